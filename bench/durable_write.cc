// The floor of a durable write, for bench/run: writes the bytes of SOURCE to
// the new file TARGET in one call, flushes the file to disk, then flushes
// the directory that holds it. What glyforge must do at the least to leave
// the same output safely on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: durable_write SOURCE TARGET\n");
    return 2;
  }
  int in = ::open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || ::fstat(in, &st) != 0) fail(argv[1]);
  std::vector<char> buf(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t r = ::read(in, buf.data() + got, buf.size() - got);
    if (r <= 0) fail(argv[1]);
    got += static_cast<std::size_t>(r);
  }
  ::close(in);

  int out = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out < 0) fail(argv[2]);
  std::size_t put = 0;
  while (put < buf.size()) {
    ssize_t r = ::write(out, buf.data() + put, buf.size() - put);
    if (r <= 0) fail(argv[2]);
    put += static_cast<std::size_t>(r);
  }
  if (::fsync(out) != 0 || ::close(out) != 0) fail(argv[2]);

  std::string dir(argv[2]);
  std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d < 0 || ::fsync(d) != 0 || ::close(d) != 0) fail(dir.c_str());
  return 0;
}
