#include "fonts/out_file.h"

#include <array>
#include <cerrno>
#include <string>

#include "pattern/file.h"
#include "platform/platform.h"

namespace glyforge::fonts {

namespace {

bool sync_directory(const std::string& path) {
  std::array<char, platform::path_max> dir;
  return platform::dir_of(path.c_str(), dir.data(), dir.size()) &&
         platform::sync_directory(dir.data());
}

// Removes the temporary file without losing the errno of the failure.
void discard(const std::string& tmp) {
  const int saved = errno;
  platform::remove(tmp.c_str());
  errno = saved;
}

}  // namespace

write_status write_new_file(const char* path, std::span<const std::uint8_t> data, bool force,
                            const platform::file_info* keep) {
  if (!force && platform::name_exists(path)) {
    errno = EEXIST;
    return write_status::exists;
  }

  // The temporary file is created exclusively under a name of this process,
  // with the permission bits that the umask leaves of 0666.
  const std::string target = path;
  std::string tmp;
  pattern::fd_file f;
  for (int attempt = 0; attempt < 100 && !f.is_open(); ++attempt) {
    tmp = target + "." + std::to_string(platform::process_id()) + "-" + std::to_string(attempt) + ".tmp";
    f = pattern::fd_file(platform::create_new(tmp.c_str()));
    if (!f.is_open() && errno != EEXIST) break;
  }
  if (!f.is_open()) return write_status::cannot_create;

  if (!pattern::write_at(f, data.data(), data.size(), 0) ||
      (keep && !platform::keep_owner_and_mode(f.fd, *keep)) || !platform::sync(f.fd)) {
    if (errno == 0) errno = EIO;
    const int saved = errno;
    f.close();
    errno = saved;
    discard(tmp);
    return write_status::write_error;
  }
  if (!f.close()) {
    discard(tmp);
    return write_status::write_error;
  }

  if (force) {
    if (!platform::replace(tmp.c_str(), path)) {
      discard(tmp);
      return write_status::write_error;
    }
  } else {
    // Refused for a name that appeared since the check above.
    if (!platform::place_new(tmp.c_str(), path)) {
      const bool exists = errno == EEXIST;
      discard(tmp);
      return exists ? write_status::exists : write_status::write_error;
    }
  }

  if (!sync_directory(target)) {
    // A file that this call linked is taken back; a forced rename cannot be.
    if (!force) discard(target);
    return write_status::write_error;
  }
  return write_status::ok;
}

}  // namespace glyforge::fonts
