/*
 * Brackets the file work with the platform's signal watch, and gives convert the name of the noted
 * signal for its message.
 */
#include "driver/interrupt.h"

#include <array>

namespace glyforge::driver {

namespace {

struct caught {
  int sig;
  std::string_view name;
};

constexpr std::array<caught, 3> signals = {{
    {platform::sig_int, "SIGINT"},
    {platform::sig_term, "SIGTERM"},
    {platform::sig_hup, "SIGHUP"},
}};

}  // namespace

catch_signals::catch_signals() { platform::watch_stops(); }

catch_signals::~catch_signals() { platform::unwatch_stops(); }

std::string_view signal_name(int sig) {
  for (const caught& c : signals)
    if (c.sig == sig) return c.name;
  // Signal 0 would end up here too; convert rules it out before asking.
  return "a signal";
}

}  // namespace glyforge::driver
