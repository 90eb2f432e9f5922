// A file descriptor that closes itself, and reads and writes that report
// every failure, short ones included.
#ifndef GLYFORGE_PATTERN_FILE_H
#define GLYFORGE_PATTERN_FILE_H

#include <cstddef>
#include <cstdint>

namespace glyforge::pattern {

struct fd_file {
  int fd = -1;

  fd_file() = default;
  explicit fd_file(int d) : fd(d) {}
  fd_file(const fd_file&) = delete;
  fd_file& operator=(const fd_file&) = delete;
  fd_file(fd_file&& o) noexcept : fd(o.fd) { o.fd = -1; }
  fd_file& operator=(fd_file&& o) noexcept;
  ~fd_file();

  bool is_open() const { return fd >= 0; }
  // Closes the descriptor; false when close reports an error.
  bool close();
};

// Reads up to n bytes at offset; got is how many arrived. False on an error.
bool read_at(const fd_file& f, void* buf, std::size_t n, std::uint64_t offset, std::size_t& got);

// Writes all n bytes at offset. False on an error or a short write; written
// is how many bytes reached the file.
bool write_at(const fd_file& f, const void* buf, std::size_t n, std::uint64_t offset,
              std::size_t& written);
bool write_at(const fd_file& f, const void* buf, std::size_t n, std::uint64_t offset);

// Takes an exclusive advisory lock (flock) on the file without waiting.
// False when another descriptor holds one (errno EWOULDBLOCK) or on an
// error. The lock lasts as long as the descriptor.
bool lock_now(const fd_file& f);

// True when path names the open file (same device and inode): no other
// run has replaced or removed it since it was opened.
bool names_file(const fd_file& f, const char* path);

// True when the two open files are one file (same device and inode).
bool same_file(const fd_file& a, const fd_file& b);

// Flushes to disk the directory that holds path, so that a name created or
// renamed there survives a crash. False (errno set) when it fails.
bool sync_dir_of(const char* path);

}  // namespace glyforge::pattern

#endif
