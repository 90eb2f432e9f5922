#include "driver/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using glyforge::driver::catch_signals;
using glyforge::driver::caught_signal;
using glyforge::driver::signal_name;

void (*handler_of(int sig))(int) {
  struct sigaction sa {};
  sigaction(sig, nullptr, &sa);
  return sa.sa_handler;
}

// While caught, a signal is noted and the process goes on; the first one
// is kept. Afterwards each signal is handled as it was before.
TEST(CatchSignals, NotesTheFirstAndGivesTheHandlingBack) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(sig));
    const auto before = handler_of(sig);
    {
      const catch_signals caught;
      EXPECT_EQ(caught_signal, 0);
      ASSERT_EQ(std::raise(sig), 0);
      EXPECT_EQ(caught_signal, sig);
      ASSERT_EQ(std::raise(sig == SIGINT ? SIGTERM : SIGINT), 0);
      EXPECT_EQ(caught_signal, sig);
    }
    EXPECT_EQ(handler_of(sig), before);
  }
}

// A signal the run was started to ignore (nohup) stays ignored.
TEST(CatchSignals, IgnoredSignalStaysIgnored) {
  const auto before = std::signal(SIGHUP, SIG_IGN);
  {
    const catch_signals caught;
    EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_EQ(caught_signal, 0);
  }
  EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
  std::signal(SIGHUP, before);
}

TEST(CatchSignals, Names) {
  EXPECT_EQ(signal_name(SIGINT), "SIGINT");
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(signal_name(SIGHUP), "SIGHUP");
  EXPECT_EQ(signal_name(SIGUSR1), "a signal");
}

}  // namespace
