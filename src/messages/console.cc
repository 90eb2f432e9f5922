#include "messages/console.h"

#include <termios.h>
#include <unistd.h>

namespace glyforge::console {

namespace {

std::FILE* in_stream = nullptr;  // nullptr: standard input

std::FILE* input() { return in_stream ? in_stream : stdin; }

// c is the byte just read; everything up to and including the line end goes.
void drop_line(std::FILE* f, int c) {
  while (c != '\n' && c != EOF) c = std::getc(f);
}

// White space as the C locale has it, whatever the process locale says.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int digit(int c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  return d < base ? d : -1;
}

// The number read as scanf's %d or %x would take it, but never wrapped: an
// answer of 65552 must not pass for 16.
status read_number(int base, std::int64_t& value) {
  std::FILE* f = input();
  int c;
  do
    c = std::getc(f);
  while (is_space(c));
  if (c == EOF) return status::end;

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::getc(f);
    if (c == EOF) return status::end;
  }

  constexpr std::uint64_t max = std::uint64_t{1} << 63;  // magnitude of INT64_MIN
  const std::uint64_t limit = negative ? max : max - 1;
  std::uint64_t magnitude = 0;
  bool any = false;
  if (base == 16 && c == '0') {
    any = true;
    c = std::getc(f);
    if (c == 'x' || c == 'X') c = std::getc(f);
  }
  for (int d; (d = digit(c, base)) >= 0; c = std::getc(f)) {
    any = true;
    auto ud = static_cast<std::uint64_t>(d);
    auto ubase = static_cast<std::uint64_t>(base);
    magnitude = magnitude > (limit - ud) / ubase ? limit : magnitude * ubase + ud;
  }
  drop_line(f, c);
  if (!any) return status::no_number;

  if (!negative)
    value = static_cast<std::int64_t>(magnitude);
  else if (magnitude == max)
    value = INT64_MIN;
  else
    value = -static_cast<std::int64_t>(magnitude);
  return status::ok;
}

// Terminal keys. A key without a character arrives as a sequence that
// starts with ESC and follows at once; a lone ESC is followed by nothing.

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

status read_terminal_key(std::FILE* f, raw_mode& raw, unsigned char& key) {
  int c = std::getc(f);
  if (c == EOF) return status::end;
  if (c == esc) {
    raw.timed();
    bool sequence = false;
    while (std::getc(f) != EOF) sequence = true;
    // The timeout reads as end of file, and glibc keeps that state.
    std::clearerr(f);
    if (sequence) c = 0;
  }
  key = static_cast<unsigned char>(c);
  return status::ok;
}

}  // namespace

void set_input(std::FILE* in) { in_stream = in; }

status read_name(name_buf& buf) {
  std::FILE* f = input();
  std::size_t n = 0;
  bool any = false;
  bool over = false;
  bool cr = false;  // a '\r' not stored yet: it is dropped if the line ends behind it
  int c;
  auto store = [&](int b) {
    if (n < name_max)
      buf[n++] = static_cast<char>(b);
    else
      over = true;
  };
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (cr) store('\r');
    cr = c == '\r';
    if (!cr) store(c);
  }
  if (!any) return status::end;
  buf[n] = '\0';
  return over ? status::too_long : status::ok;
}

status read_decimal(std::int64_t& value) { return read_number(10, value); }

status read_hex(std::int64_t& value) { return read_number(16, value); }

status read_key(unsigned char& key) {
  std::FILE* f = input();
  int fd = fileno(f);
  termios saved;
  if (fd >= 0 && isatty(fd) && tcgetattr(fd, &saved) == 0) {
    raw_mode raw(fd, saved);
    if (raw.on) return read_terminal_key(f, raw, key);
  }

  int c = std::getc(f);
  if (c == EOF) return status::end;
  key = static_cast<unsigned char>(c);
  drop_line(f, c);
  return status::ok;
}

}  // namespace glyforge::console
