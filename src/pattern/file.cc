#include "pattern/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace glyforge::pattern {

fd_file& fd_file::operator=(fd_file&& o) noexcept {
  if (this != &o) {
    close();
    fd = o.fd;
    o.fd = -1;
  }
  return *this;
}

fd_file::~fd_file() { close(); }

bool fd_file::close() {
  if (fd < 0) return true;
  int r = ::close(fd);
  fd = -1;
  // After EINTR the descriptor is gone on Linux; what was written may not be.
  return r == 0;
}

bool read_at(const fd_file& f, void* buf, std::size_t n, std::uint64_t offset, std::size_t& got) {
  got = 0;
  auto* p = static_cast<unsigned char*>(buf);
  while (got < n) {
    ssize_t r = ::pread(f.fd, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool write_at(const fd_file& f, const void* buf, std::size_t n, std::uint64_t offset,
              std::size_t& written) {
  written = 0;
  const auto* p = static_cast<const unsigned char*>(buf);
  while (written < n) {
    ssize_t r = ::pwrite(f.fd, p + written, n - written, static_cast<off_t>(offset + written));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    written += static_cast<std::size_t>(r);
  }
  return true;
}

bool write_at(const fd_file& f, const void* buf, std::size_t n, std::uint64_t offset) {
  std::size_t written;
  return write_at(f, buf, n, offset, written);
}

bool lock_now(const fd_file& f) {
  for (;;) {
    if (::flock(f.fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool names_file(const fd_file& f, const char* path) {
  struct stat open_st, path_st;
  if (::fstat(f.fd, &open_st) != 0 || ::stat(path, &path_st) != 0) return false;
  return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

bool same_file(const fd_file& a, const fd_file& b) {
  struct stat sa, sb;
  if (::fstat(a.fd, &sa) != 0 || ::fstat(b.fd, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool file_length(const fd_file& f, std::uint64_t& length) {
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return false;
  length = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool dir_of(const char* path, char* dir, std::size_t size) {
  const char* slash = std::strrchr(path, '/');
  std::size_t n = slash ? static_cast<std::size_t>(slash - path) : 0;
  const char* from = path;
  if (!slash) {
    from = ".";
    n = 1;
  } else if (n == 0) {
    from = "/";
    n = 1;
  }
  if (n + 1 > size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(dir, from, n);
  dir[n] = '\0';
  return true;
}

bool sync_dir_of(const char* path) {
  char dir[PATH_MAX];
  if (!dir_of(path, dir, sizeof dir)) return false;
  fd_file d(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.is_open()) return false;
  bool ok = ::fsync(d.fd) == 0;
  const int saved = errno;
  if (!d.close()) ok = false;
  else errno = saved;
  return ok;
}

}  // namespace glyforge::pattern
