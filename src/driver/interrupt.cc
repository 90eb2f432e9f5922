#include "driver/interrupt.h"

namespace glyforge::driver {

namespace {

struct caught {
  int sig;
  std::string_view name;
};

constexpr std::array<caught, 3> signals = {{
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
}};

void note(int sig) {
  if (caught_signal == 0) caught_signal = sig;
}

}  // namespace

catch_signals::catch_signals() {
  caught_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = note;
  sigemptyset(&sa.sa_mask);
  for (const caught& c : signals) sigaddset(&sa.sa_mask, c.sig);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    // A signal the run was started to ignore (nohup) stays ignored.
    if (sigaction(signals[i].sig, nullptr, &saved_[i]) != 0 || saved_[i].sa_handler == SIG_IGN)
      continue;
    set_[i] = sigaction(signals[i].sig, &sa, nullptr) == 0;
  }
}

catch_signals::~catch_signals() {
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (set_[i]) sigaction(signals[i].sig, &saved_[i], nullptr);
}

std::string_view signal_name(int sig) {
  for (const caught& c : signals)
    if (c.sig == sig) return c.name;
  return "a signal";
}

}  // namespace glyforge::driver
