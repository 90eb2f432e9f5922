// The floors of a durable write, for bench/run.
//
//   durable_write SOURCE TARGET         writes the bytes of SOURCE to the new
//                                       file TARGET in one call, flushes the
//                                       file, then the directory that holds it;
//   durable_write --over SOURCE TARGET  writes them over the existing file
//                                       TARGET in one call and flushes it.
//
// What glyforge must do at the least to leave the same output safely on
// disk: as a new file, or as an update of a file that is already there.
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
  const bool over = argc == 4 && std::strcmp(argv[1], "--over") == 0;
  if (argc != 3 && !over) {
    std::fprintf(stderr, "usage: durable_write [--over] SOURCE TARGET\n");
    return 2;
  }
  const char* source = argv[argc - 2];
  const char* target = argv[argc - 1];
  int in = ::open(source, O_RDONLY);
  struct stat st;
  if (in < 0 || ::fstat(in, &st) != 0) fail(source);
  std::vector<char> buf(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t r = ::read(in, buf.data() + got, buf.size() - got);
    if (r <= 0) fail(source);
    got += static_cast<std::size_t>(r);
  }
  ::close(in);

  int out = over ? ::open(target, O_WRONLY) : ::open(target, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out < 0) fail(target);
  std::size_t put = 0;
  while (put < buf.size()) {
    ssize_t r = ::pwrite(out, buf.data() + put, buf.size() - put, static_cast<off_t>(put));
    if (r <= 0) fail(target);
    put += static_cast<std::size_t>(r);
  }
  if (::fsync(out) != 0 || ::close(out) != 0) fail(target);
  if (over) return 0;

  std::string dir(target);
  std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d < 0 || ::fsync(d) != 0 || ::close(d) != 0) fail(dir.c_str());
  return 0;
}
