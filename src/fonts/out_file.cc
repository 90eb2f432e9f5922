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

replace_status replace_held_file(const char* path, std::span<const std::uint8_t> data,
                                 const pattern::fd_file& held, const platform::file_info& like) {
  pattern::durable_file d;
  switch (pattern::begin_durable(d, path, true)) {
    case pattern::durable_status::ok:
      break;
    case pattern::durable_status::cannot_create:
      return replace_status::cannot_create;
    default:
      return replace_status::write_error;
  }
  // d removes its temporary file on the way out unless it is in place.
  errno = 0;
  if (!pattern::write_at(d.file, data.data(), data.size(), 0) ||
      !platform::keep_owner_and_mode(d.file.fd, like)) {
    if (errno == 0) errno = EIO;
    return replace_status::write_error;
  }
  pattern::put_options o;
  o.how = pattern::placement::replace;
  o.held = held.fd;
  o.still_names = &held;
  switch (pattern::put_in_place(d, o)) {
    case pattern::durable_status::ok:
      return replace_status::ok;
    case pattern::durable_status::unsynced:
      return replace_status::unsynced;
    default:
      return replace_status::write_error;
  }
}

}  // namespace glyforge::fonts
