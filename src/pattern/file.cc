/*
 * Owns a file descriptor through moves and turns the platform layer's partial transfers into whole
 * ones. Each pass of the read and write loops works out its offset from the bytes already moved.
 * Failures come back as false, and the callers decide what they mean for the run.
 */
#include "pattern/file.h"

#include <cerrno>

#include "platform/platform.h"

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
  const bool ok = platform::close(fd);
  // Cleared even when the close failed, so the number is never closed twice. The destructor drops
  // the result, so a caller that must know calls close itself.
  fd = -1;
  return ok;
}

bool read_at(const fd_file& f, void* buf, std::size_t n, std::uint64_t offset, std::size_t& got) {
  got = 0;
  auto* p = static_cast<unsigned char*>(buf);
  while (got < n) {
    const std::int64_t r = platform::read_at(f.fd, p + got, n - got, offset + got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // End of file still counts as success; got below n is the only sign that bytes were lacking.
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
    const std::int64_t r = platform::write_at(f.fd, p + written, n - written, offset + written);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Retrying a write that moves nothing could loop forever. errno is not set here; durable.cc
    // clears it beforehand and reports a remaining 0 as EIO.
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
  switch (platform::lock_exclusive(f.fd)) {
    case platform::lock_result::ok:
      return true;
    case platform::lock_result::busy:
      errno = EWOULDBLOCK;
      return false;
    case platform::lock_result::error:
      break;
  }
  return false;
}

bool names_file(const fd_file& f, const char* path) {
  platform::file_info open_info, path_info;
  // A failed query counts as a different file, so put_in_place then refuses the rename.
  if (!platform::info_of(f.fd, open_info) || !platform::info_of(path, path_info)) return false;
  return platform::same_file(open_info.id, path_info.id);
}

bool same_file(const fd_file& a, const fd_file& b) {
  platform::file_info ia, ib;
  if (!platform::info_of(a.fd, ia) || !platform::info_of(b.fd, ib)) return false;
  return platform::same_file(ia.id, ib.id);
}

bool sync_dir_of(const char* path) {
  char dir[platform::path_max];
  if (!platform::dir_of(path, dir, sizeof dir)) return false;
  return platform::sync_directory(dir);
}

}  // namespace glyforge::pattern
