#include "fonts/out_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "pattern/durable.h"
#include "platform/platform.h"

namespace glyforge::fonts {

write_status write_new_file(const char* path, std::span<const std::uint8_t> data, bool force) {
  // A stop request during the write is held off until the temporary file
  // is gone or in place; then the process ends by it as it would have.
  platform::watch_stops();
  const pattern::durable_status s = pattern::write_durable(
      path, data, force ? pattern::placement::replace : pattern::placement::create,
      &platform::stop_signal);
  const int sig = platform::stop_signal;
  platform::unwatch_stops();
  if (sig != 0) {
    std::raise(sig);
    std::_Exit(128 + sig);  // a stop that the C library cannot raise (Windows' SIGHUP)
  }
  switch (s) {
    case pattern::durable_status::ok:
      return write_status::ok;
    case pattern::durable_status::exists:
      return write_status::exists;
    case pattern::durable_status::cannot_create:
      return write_status::cannot_create;
    case pattern::durable_status::write_error:
    case pattern::durable_status::stopped:
    case pattern::durable_status::unsynced:
      break;
  }
  return write_status::write_error;
}

}  // namespace glyforge::fonts
