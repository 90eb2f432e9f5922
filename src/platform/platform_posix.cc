// The platform on POSIX systems (Linux).
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace glyforge::platform {

static_assert(PATH_MAX == path_max, "names are kept in buffers of PATH_MAX bytes");

// ---- File names ----

bool is_separator(char c) { return c == '/'; }

std::size_t dir_prefix(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

bool dir_of(const char* path, char* dir, std::size_t size) {
  std::size_t n = dir_prefix(path);
  const char* from = path;
  if (n == 0) {
    from = ".";
    n = 1;
  } else if (n > 1) {
    --n;  // the separator goes; the root's stays
  }
  if (n + 1 > size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(dir, from, n);
  dir[n] = '\0';
  return true;
}

// ---- Descriptors ----

int open_existing(const char* name, access a) {
  const int how = a == access::read ? O_RDONLY : O_RDWR;
  return ::open(name, how | O_NONBLOCK | O_CLOEXEC);
}

int create_new(const char* name) { return ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

int create_temp(char* tmpl) { return ::mkstemp(tmpl); }

bool close(int fd) {
  // After EINTR the descriptor is gone on Linux; what was written may not be.
  return ::close(fd) == 0;
}

std::int64_t read_at(int fd, void* buf, std::size_t n, std::uint64_t offset) {
  return ::pread(fd, buf, n, static_cast<off_t>(offset));
}

std::int64_t write_at(int fd, const void* buf, std::size_t n, std::uint64_t offset) {
  return ::pwrite(fd, buf, n, static_cast<off_t>(offset));
}

std::int64_t read_some(int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); }

bool same_file(const file_id& a, const file_id& b) {
  return a.device == b.device && a.inode == b.inode;
}

namespace {

void fill(const struct stat& st, file_info& info) {
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.mode = st.st_mode & 07777;
  info.owner = st.st_uid;
  info.group = st.st_gid;
}

}  // namespace

bool info_of(int fd, file_info& info) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  fill(st, info);
  return true;
}

bool info_of(const char* name, file_info& info) {
  struct stat st;
  if (::stat(name, &st) != 0) return false;
  fill(st, info);
  return true;
}

bool set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool sync(int fd) { return ::fsync(fd) == 0; }

bool sync_data(int fd) { return ::fdatasync(fd) == 0; }

bool sync_directory(const char* dir) {
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  const int saved = errno;
  if (!close(fd)) ok = false;
  else errno = saved;
  return ok;
}

bool can_add_name(const char* dir) { return ::faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) == 0; }

bool remove(const char* name) { return ::unlink(name) == 0; }

bool real_path(const char* name, char* buf, std::size_t size) {
  if (size < PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  return ::realpath(name, buf) != nullptr;
}

bool keep_owner_and_mode(int fd, const file_info& info) {
  // The owner is kept where the system lets this process keep it; the
  // permission bits always, set after the owner, which may clear them.
  if (info.owner != ::geteuid() || info.group != ::getegid())
    (void)!::fchown(fd, info.owner, info.group);
  return ::fchmod(fd, info.mode) == 0;
}

bool give_new_file_mode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0;
}

bool replace(const char* from, const char* to, int) { return ::rename(from, to) == 0; }

bool place_new(const char* from, const char* to) {
  // One rename that refuses a name that exists, whenever it appeared.
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without it: link() refuses such a name as well.
  if (::link(from, to) != 0) return false;
  ::unlink(from);
  return true;
}

bool name_exists(const char* name) {
  struct stat st;
  return ::lstat(name, &st) == 0;
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

lock_result lock_exclusive(int fd) {
  int r;
  do
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return lock_result::ok;
  return errno == EWOULDBLOCK ? lock_result::busy : lock_result::error;
}

lock_result lock_shared(int fd) {
  int r;
  do
    r = ::flock(fd, LOCK_SH | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return lock_result::ok;
  return errno == EWOULDBLOCK ? lock_result::busy : lock_result::error;
}

std::FILE* stream_of(int fd, const char* mode) { return ::fdopen(fd, mode); }

std::FILE* temp_stream() { return std::tmpfile(); }

// ---- Console ----

void init_console() {}

void take_arguments(int&, char**&) {}

bool names_utf8() { return false; }

void set_text_codeset(const char*) {}

std::string shown_text(std::string_view s) { return std::string(s); }

bool write_text(std::FILE* f, std::string_view s) {
  if (!s.empty() && std::fwrite(s.data(), 1, s.size(), f) != s.size()) return false;
  return std::fflush(f) == 0;
}

key_status read_console_line(std::FILE*, std::string&) { return key_status::not_terminal; }

void name_from_bytes(char*, std::size_t) {}

void begin_output_relay() {}

bool end_output_relay() { return true; }

bool is_terminal(std::FILE* f) {
  const int fd = ::fileno(f);
  return fd >= 0 && ::isatty(fd);
}

unsigned terminal_columns(std::FILE* f) {
  const int fd = ::fileno(f);
  winsize ws{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

namespace {

constexpr int esc = 0x1B;

// Raw, no-echo mode for the life of the object; the terminal gets its own
// settings back on every way out of a key read.
struct raw_mode {
  int fd;
  termios saved;
  bool on = false;

  raw_mode(int fd_, const termios& saved_) : fd(fd_), saved(saved_) {
    termios t = saved;
    // Without ISIG, Ctrl-C is a key like any other, so the question is
    // declined and the terminal is restored, rather than the process killed
    // with echo still off.
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    on = tcsetattr(fd, TCSANOW, &t) == 0;
  }
  ~raw_mode() {
    if (on) tcsetattr(fd, TCSANOW, &saved);
  }
  raw_mode(const raw_mode&) = delete;
  raw_mode& operator=(const raw_mode&) = delete;

  // Reads return after a tenth of a second without a byte.
  void timed() {
    termios t;
    if (tcgetattr(fd, &t) != 0) return;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 1;
    tcsetattr(fd, TCSANOW, &t);
  }
};

// One byte straight from the terminal, not through the stream's buffer,
// so that nothing typed ahead is kept where the line editor cannot see it.
int read_byte(int fd) {
  unsigned char b;
  ssize_t n;
  do
    n = ::read(fd, &b, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? b : EOF;
}

}  // namespace

// A key without a character arrives as a sequence that starts with ESC and
// follows at once; a lone ESC is followed by nothing.
key_status read_terminal_key(std::FILE* f, unsigned char& key) {
  const int fd = ::fileno(f);
  termios saved;
  if (fd < 0 || !::isatty(fd) || tcgetattr(fd, &saved) != 0) return key_status::not_terminal;
  raw_mode raw(fd, saved);
  if (!raw.on) return key_status::not_terminal;
  int c = read_byte(fd);
  if (c == EOF) return key_status::end;
  if (c == esc || c >= 0x80) {
    // What follows at once is the rest of one key: a sequence, or the
    // other bytes of a character.
    raw.timed();
    bool more = false;
    while (read_byte(fd) != EOF) more = true;
    if (c == esc && more) c = 0;
  }
  key = static_cast<unsigned char>(c);
  return key_status::ok;
}

bool write_error_output(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

unsigned console_code_page() { return 0; }

const char* console_codeset() { return ::nl_langinfo(CODESET); }

// ---- Codesets ----

converter::converter(const char* to, const char* from) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd != reinterpret_cast<iconv_t>(-1)) cd_ = cd;
}

converter::~converter() {
  if (cd_) ::iconv_close(static_cast<iconv_t>(cd_));
}

bool converter::ok() const { return cd_ != nullptr; }

void converter::reset() {
  if (cd_) ::iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
}

std::size_t converter::convert(char** in, std::size_t* in_left, char** out,
                               std::size_t* out_left) {
  if (!cd_) {
    errno = EBADF;
    return static_cast<std::size_t>(-1);
  }
  return ::iconv(static_cast<iconv_t>(cd_), in, in_left, out, out_left);
}

std::size_t converter::finish(char** out, std::size_t* out_left) {
  if (!cd_) {
    errno = EBADF;
    return static_cast<std::size_t>(-1);
  }
  return ::iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, out, out_left);
}

// ---- Signals ----

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

static_assert(sig_hup == SIGHUP && sig_int == SIGINT && sig_term == SIGTERM);

namespace {

constexpr std::array<int, 3> stops = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, 3> saved{};
std::array<bool, 3> caught{};

extern "C" void on_stop(int sig) {
  if (stop_signal == 0) stop_signal = sig;
}

}  // namespace

void watch_stops() {
  stop_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  for (int sig : stops) sigaddset(&sa.sa_mask, sig);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    caught[i] = false;
    if (::sigaction(stops[i], nullptr, &saved[i]) != 0 || saved[i].sa_handler == SIG_IGN) continue;
    caught[i] = ::sigaction(stops[i], &sa, nullptr) == 0;
  }
}

void unwatch_stops() {
  for (std::size_t i = 0; i < stops.size(); ++i)
    if (caught[i]) ::sigaction(stops[i], &saved[i], nullptr);
  caught = {};
}

// ---- Browser ----

bool random_bytes(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t r = ::getrandom(p, n, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool open_in_browser(const char* url) {
  std::string arg = url;
  char* const argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
  pid_t pid;
  const int e = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (e != 0) {
    errno = e;
    return false;
  }
  // xdg-open may stay as long as the browser it started; it is reaped
  // whenever it ends.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

const char* browser_opener() { return "xdg-open"; }

}  // namespace glyforge::platform
