#include "messages/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace console = glyforge::console;
using console::status;

// Standard input replaced by the given bytes, as a script would send them.
struct feed {
  std::string data;
  std::FILE* f;
  explicit feed(std::string s) : data(std::move(s)), f(fmemopen(data.data(), data.size(), "r")) {
    console::set_input(f);
  }
  ~feed() {
    console::set_input(nullptr);
    std::fclose(f);
  }
  feed(const feed&) = delete;
  feed& operator=(const feed&) = delete;
};

// The next line as read_name gives it; nullopt at the end of input.
std::optional<std::string> next_name() {
  console::name_buf buf;
  status s = console::read_name(buf);
  if (s == status::end) return std::nullopt;
  EXPECT_EQ(s, status::ok);
  return std::string(buf.data());
}

using lines = std::vector<std::optional<std::string>>;
const std::nullopt_t eof = std::nullopt;

TEST(ReadName, Lines) {
  struct name_case {
    std::string input;
    lines expect;
  };
  const name_case cases[] = {
      {"", {eof, eof}},
      {"abc\ndef\n", {"abc", "def", eof}},
      {"abc\r\ndef\r\n", {"abc", "def", eof}},
      {"\n\n", {"", "", eof}},
      {"\r\n", {"", eof}},
      {"a\r\r\n", {"a\r", eof}},
      {"a\rb\n", {"a\rb", eof}},
      {"last", {"last", eof}},
      {"x\nlast\r", {"x", "last", eof}},
      {" spaced name \n", {" spaced name ", eof}},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    feed in(c.input);
    for (const auto& want : c.expect) EXPECT_EQ(next_name(), want);
  }
}

TEST(ReadName, EndOfInputLeavesTheBufferAlone) {
  feed in("");
  console::name_buf buf;
  std::snprintf(buf.data(), buf.size(), "keep");
  EXPECT_EQ(console::read_name(buf), status::end);
  EXPECT_STREQ(buf.data(), "keep");
}

TEST(ReadName, LongLines) {
  const std::string max(console::name_max, 'a');
  struct long_case {
    std::string input;
    status first;
    lines rest;
  };
  const long_case cases[] = {
      {max + "\nnext\n", status::ok, {"next", eof}},
      {max + "\r\nnext\n", status::ok, {"next", eof}},
      {max, status::ok, {eof}},
      {max + "b\nnext\n", status::too_long, {"next", eof}},
      {max + "b\r\nnext\n", status::too_long, {"next", eof}},
      {max + "\r\r\nnext\n", status::too_long, {"next", eof}},
      {max + max + max + "\nnext\n", status::too_long, {"next", eof}},
      {max + "b", status::too_long, {eof}},
  };
  for (const long_case& c : cases) {
    SCOPED_TRACE(c.input.size());
    feed in(c.input);
    console::name_buf buf;
    EXPECT_EQ(console::read_name(buf), c.first);
    if (c.first == status::ok) {
      EXPECT_EQ(std::string(buf.data()), max);
    }
    for (const auto& want : c.rest) EXPECT_EQ(next_name(), want);
  }
}

struct number_case {
  std::string input;
  status st;
  std::int64_t value;  // when st is ok
  lines rest;          // the lines read behind the number
};

void check_numbers(const std::vector<number_case>& cases) {
  for (const number_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    feed in(c.input);
    std::int64_t value = 12345;
    status s = console::read_decimal(value);
    EXPECT_EQ(s, c.st);
    if (s == status::ok) {
      EXPECT_EQ(value, c.value);
    }
    for (const auto& want : c.rest) EXPECT_EQ(next_name(), want);
  }
}

constexpr std::int64_t max64 = INT64_MAX;
constexpr std::int64_t min64 = INT64_MIN;

TEST(ReadNumber, Decimal) {
  check_numbers({
                           {"24\nrest\n", status::ok, 24, {"rest", eof}},
                           {"\n\n  \t-17 x\nrest\n", status::ok, -17, {"rest", eof}},
                           {"+5\r\nrest", status::ok, 5, {"rest", eof}},
                           {"24abc\nrest\n", status::ok, 24, {"rest", eof}},
                           {"007", status::ok, 7, {eof}},
                           {"65552\n", status::ok, 65552, {eof}},
                           {"0x10\nrest\n", status::ok, 0, {"rest", eof}},
                           {"1 2\n3\n", status::ok, 1, {"3", eof}},
                           {"9223372036854775807\n", status::ok, max64, {eof}},
                           {"9223372036854775808\nrest", status::ok, max64, {"rest"}},
                           {"123456789012345678901234567890x\nrest", status::ok, max64, {"rest"}},
                           {"-9223372036854775808\n", status::ok, min64, {eof}},
                           {"-9223372036854775809\n", status::ok, min64, {eof}},
                           {"-123456789012345678901234567890\n", status::ok, min64, {eof}},
                           {"abc 5\nrest\n", status::no_number, 0, {"rest", eof}},
                           {"- 5\nrest\n", status::no_number, 0, {"rest", eof}},
                           {"-\nrest\n", status::no_number, 0, {"rest", eof}},
                           {"+-5\nrest\n", status::no_number, 0, {"rest", eof}},
                           {"x", status::no_number, 0, {eof}},
                           {"", status::end, 0, {eof}},
                           {"\n  \n\t\r\n", status::end, 0, {eof}},
                           {"  -", status::end, 0, {eof}},
                       });
}

// The start code is read as a word and judged by the caller: whatever the
// word holds comes back whole, up to its length limit.
TEST(ReadWord, FirstWordOfTheFirstLineWithOne) {
  struct word_case {
    std::string input;
    status st;
    std::string word;  // when st is ok or too_long
    lines rest;        // the lines read behind the word
  };
  const std::string longest(console::word_max, '7');
  const word_case cases[] = {
      {"A140\nrest\n", status::ok, "A140", {"rest", eof}},
      {"FA4O\n", status::ok, "FA4O", {eof}},
      {"0x\nrest\n", status::ok, "0x", {"rest", eof}},
      {"\n \n  0x7e junk\nrest\n", status::ok, "0x7e", {"rest", eof}},
      {"A140\r\nrest\n", status::ok, "A140", {"rest", eof}},
      {"\tA140\tB\n", status::ok, "A140", {eof}},
      {"-1", status::ok, "-1", {eof}},
      {"\x1b[A\n", status::ok, "\x1b[A", {eof}},
      {longest + "\nrest\n", status::ok, longest, {"rest", eof}},
      {longest + "89 more\nrest\n", status::too_long, longest, {"rest", eof}},
      {"", status::end, "", {eof}},
      {"\n\n \r\n", status::end, "", {eof}},
  };
  for (const word_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    feed in(c.input);
    console::word_buf word;
    word.fill('#');
    const status s = console::read_word(word);
    EXPECT_EQ(s, c.st);
    if (s != status::end) {
      EXPECT_EQ(std::string(word.data()), c.word);
    }
    for (const auto& want : c.rest) EXPECT_EQ(next_name(), want);
  }
}

TEST(ReadKey, FromAScript) {
  struct key_case {
    std::string input;
    std::optional<unsigned char> key;  // nullopt: end of input
    lines rest;
  };
  const key_case cases[] = {
      {"y\nnext\n", 'y', {"next", eof}},
      {"Yes please\nnext\n", 'Y', {"next", eof}},
      {"\nnext\n", '\n', {"next", eof}},
      {"n", 'n', {eof}},
      {"\x1b[A\nnext\n", 0x1B, {"next", eof}},
      {"", std::nullopt, {eof}},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    feed in(c.input);
    unsigned char key = 0xEE;
    status s = console::read_key(key);
    if (c.key) {
      EXPECT_EQ(s, status::ok);
      EXPECT_EQ(key, *c.key);
    } else {
      EXPECT_EQ(s, status::end);
    }
    for (const auto& want : c.rest) EXPECT_EQ(next_name(), want);
  }
}

TEST(ReadKey, OneAnswerPerLineAcrossPrompts) {
  feed in("out.pat\ny\n\n 24 \nin.raw\r\nA140\n");
  console::name_buf buf;
  unsigned char key = 0;
  std::int64_t value = 0;
  ASSERT_EQ(console::read_name(buf), status::ok);
  EXPECT_STREQ(buf.data(), "out.pat");
  ASSERT_EQ(console::read_key(key), status::ok);
  EXPECT_EQ(key, 'y');
  ASSERT_EQ(console::read_decimal(value), status::ok);
  EXPECT_EQ(value, 24);
  ASSERT_EQ(console::read_name(buf), status::ok);
  EXPECT_STREQ(buf.data(), "in.raw");
  console::word_buf word;
  ASSERT_EQ(console::read_word(word), status::ok);
  EXPECT_STREQ(word.data(), "A140");
  EXPECT_EQ(console::read_name(buf), status::end);
}

// A pseudo-terminal whose slave side stands in for standard input.
struct pty {
  int master = -1;
  int slave = -1;
  std::FILE* in = nullptr;
  termios cooked{};
  pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);
    if (!name) return;
    slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    tcgetattr(slave, &cooked);
    cooked.c_lflag |= ICANON | ECHO;
    tcsetattr(slave, TCSANOW, &cooked);
    tcgetattr(slave, &cooked);
    in = fdopen(slave, "r");
    if (in) console::set_input(in);
  }
  ~pty() {
    console::set_input(nullptr);
    if (in)
      std::fclose(in);
    else if (slave >= 0)
      close(slave);
    if (master >= 0) close(master);
  }
  pty(const pty&) = delete;
  pty& operator=(const pty&) = delete;

  // Types bytes once the key read has left line mode, so that a read that
  // stayed in line mode shows as a failure, not a hang: the bytes then go
  // in with a line end behind them.
  status key(const std::string& typed, unsigned char& key, bool& raw) {
    std::atomic<bool> was_raw{false};
    std::thread typist([&] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      termios t;
      while (std::chrono::steady_clock::now() < deadline) {
        if (tcgetattr(slave, &t) == 0 && !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO)) {
          was_raw = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::string bytes = was_raw ? typed : typed + "\n";
      if (write(master, bytes.data(), bytes.size()) < 0) std::abort();
    });
    status s = console::read_key(key);
    typist.join();
    raw = was_raw;
    return s;
  }

  // Whatever the terminal has shown since the last call.
  std::string shown() {
    std::string out;
    pollfd p = {master, POLLIN, 0};
    char buf[256];
    while (poll(&p, 1, 100) == 1) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  bool restored() {
    termios t;
    if (tcgetattr(slave, &t) != 0) return false;
    return t.c_lflag == cooked.c_lflag && t.c_cc[VMIN] == cooked.c_cc[VMIN] &&
           t.c_cc[VTIME] == cooked.c_cc[VTIME];
  }
};

TEST(ReadKey, FromATerminal) {
  pty term;
  if (!term.in) GTEST_SKIP() << "no pseudo-terminal available";
  struct key_case {
    const char* typed;
    unsigned char key;
  };
  const key_case cases[] = {
      {"y", 'y'},
      {"\x1b[A", 0},     // cursor up
      {"n", 'n'},        // nothing of the sequence is left over
      {"\x1b[15~", 0},   // F5
      {"\x1bOP", 0},     // F1
      {"\x1b", 0x1B},    // Escape alone
      {"Y", 'Y'},
      {"\r", '\n'},      // Enter, as the terminal maps it
      {"\x03", 0x03},    // Ctrl-C: a key, not a signal
      {"\xE6\x98\xAF", 0xE6},  // a character of three bytes: its first
      {"n", 'n'},        // and nothing of it is left over
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    unsigned char key = 0xEE;
    bool raw = false;
    EXPECT_EQ(term.key(c.typed, key, raw), status::ok);
    EXPECT_TRUE(raw) << "read without leaving line mode";
    EXPECT_EQ(key, c.key);
    EXPECT_TRUE(term.restored());
    EXPECT_EQ(term.shown(), "") << "the key was echoed";
  }
}

TEST(ReadKey, LineEndBehindATerminalKeyBelongsToIt) {
  // A line end typed behind the key, at once or later, is part of the
  // answer; the next name read waits for a line of its own.
  struct owed_case {
    const char* name;
    std::string with_key;  // typed once the key read is raw
    std::string after;     // typed once it is done
    std::string expect;    // the next name
  };
  const owed_case cases[] = {
      {"Enter later", "y", "\nin.raw\n", "in.raw"},
      {"Enter at once", "y\r", "in.raw\n", "in.raw"},
      {"no Enter", "y", "in.raw\n", "in.raw"},
      {"typed ahead behind the key", "yin.raw\r", "", "in.raw"},
      {"one line end only", "y", "\n\nin.raw\n", ""},
      {"behind a cursor key", "\x1b[A", "\nx\n", "x"},
      {"Enter as the key owes nothing", "\r", "\nin.raw\n", ""},
  };
  for (const owed_case& c : cases) {
    SCOPED_TRACE(c.name);
    pty term;
    if (!term.in) GTEST_SKIP() << "no pseudo-terminal available";
    unsigned char key = 0;
    bool raw = false;
    ASSERT_EQ(term.key(c.with_key, key, raw), status::ok);
    ASSERT_TRUE(raw);
    if (!c.after.empty()) {
      ASSERT_EQ(write(term.master, c.after.data(), c.after.size()),
                static_cast<ssize_t>(c.after.size()));
    }
    EXPECT_EQ(next_name(), c.expect);
  }
}

TEST(ReadName, NoLineEndOwedToAScriptedKey) {
  // Scripted answers are one a line, as before: an empty line behind the
  // key's line is an empty name.
  feed in("y\n\nin.raw\n");
  unsigned char key = 0;
  ASSERT_EQ(console::read_key(key), status::ok);
  EXPECT_EQ(next_name(), "");
  EXPECT_EQ(next_name(), "in.raw");
}

TEST(ReadName, PromptAndBytesUnchangedOffATerminal) {
  // Off a terminal there is no editing: the prompt goes out through say and
  // the line is read as it is, escape bytes and tabs included.
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  glyforge::messages::set_output(out);
  {
    feed in("a\x1b[Db\tc\n");
    console::name_buf name;
    EXPECT_EQ(console::read_name(name, glyforge::messages::msg::output_name), status::ok);
    EXPECT_STREQ(name.data(), "a\x1b[Db\tc");
  }
  glyforge::messages::set_output(nullptr);
  std::fclose(out);
  EXPECT_EQ(std::string(buf, len), "OUTPUT file name:");
  std::free(buf);
}

}  // namespace
