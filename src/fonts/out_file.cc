#include "fonts/out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pattern/file.h"

namespace glyforge::fonts {

namespace {

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool sync_directory(const std::string& dir) {
  pattern::fd_file d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.is_open()) return false;
  const bool ok = ::fsync(d.fd) == 0;
  const int saved = errno;
  const bool closed = d.close();
  errno = saved;
  return ok && closed;
}

// Removes the temporary file without losing the errno of the failure.
void discard(const std::string& tmp) {
  const int saved = errno;
  ::unlink(tmp.c_str());
  errno = saved;
}

}  // namespace

write_status write_new_file(const char* path, std::span<const std::uint8_t> data, bool force) {
  struct stat st;
  if (!force && ::lstat(path, &st) == 0) {
    errno = EEXIST;
    return write_status::exists;
  }

  // The temporary file is created exclusively under a name of this process,
  // with the permission bits that the umask leaves of 0666.
  const std::string target = path;
  std::string tmp;
  pattern::fd_file f;
  for (int attempt = 0; attempt < 100 && !f.is_open(); ++attempt) {
    tmp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    f = pattern::fd_file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!f.is_open() && errno != EEXIST) break;
  }
  if (!f.is_open()) return write_status::cannot_create;

  if (!pattern::write_at(f, data.data(), data.size(), 0) || ::fsync(f.fd) != 0) {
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
    if (::rename(tmp.c_str(), path) != 0) {
      discard(tmp);
      return write_status::write_error;
    }
  } else {
    // link() refuses a name that appeared since the check above.
    if (::link(tmp.c_str(), path) != 0) {
      const bool exists = errno == EEXIST;
      discard(tmp);
      return exists ? write_status::exists : write_status::write_error;
    }
    ::unlink(tmp.c_str());
  }

  if (!sync_directory(directory_of(target))) {
    // A file that this call linked is taken back; a forced rename cannot be.
    if (!force) discard(target);
    return write_status::write_error;
  }
  return write_status::ok;
}

}  // namespace glyforge::fonts
