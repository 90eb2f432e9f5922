// The signals that end a run from outside: SIGINT (Ctrl-C), SIGTERM and
// SIGHUP, on Windows Ctrl-C and Ctrl-Break as SIGINT. While the output file
// is worked on they are caught and only noted; the conversion and the
// rewrite look at the note between steps and stop where the file is whole,
// so nothing is ever done in a handler.
#ifndef GLYFORGE_DRIVER_INTERRUPT_H
#define GLYFORGE_DRIVER_INTERRUPT_H

#include <csignal>
#include <string_view>

#include "platform/platform.h"

namespace glyforge::driver {

// The number of the first of these signals that arrived, 0 for none. Set
// only by the handler.
inline volatile std::sig_atomic_t& caught_signal = platform::stop_signal;

// Catches the signals for the life of the object, from a clean note on,
// and gives the earlier handling back after. Interrupted system calls are
// not restarted: a console write blocked on a full pipe gives up.
class catch_signals {
 public:
  catch_signals();
  ~catch_signals();
  catch_signals(const catch_signals&) = delete;
  catch_signals& operator=(const catch_signals&) = delete;
};

// The name of a signal that catch_signals catches ("SIGINT"); "a signal"
// for any other.
std::string_view signal_name(int sig);

}  // namespace glyforge::driver

#endif
