// Setup: everything from the start of the process up to the conversion.
// Nothing here writes a file; every refusal ends the run with its status.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "codes/codes.h"
#include "driver/font_input.h"
#include "driver/run.h"
#include "messages/messages.h"

namespace glyforge::driver {

namespace {

using messages::msg;
using messages::refuse;
using messages::say;

// ---- Command line ----

// A switch: '/', '-' or '\\' and a letter; "--help" and "--version" are
// the two long ones.
bool is_switch(const char* arg) { return arg[0] == '\\' || arg[0] == '-' || arg[0] == '/'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One switch of the command line, in the order given: its letter, and the
// font name of a /f.
struct given_switch {
  char letter;
  const char* name;
};

// The command line, read once. The first --help or --version is answered
// before the banner; the switches /c, /f and /h are acted on in turn after
// it, each saying what it did; anything else is left alone.
struct command_line {
  enum class answer { none, help, version } first = answer::none;
  std::vector<given_switch> switches;
};

command_line read_command_line(int argc, char** argv) {
  command_line c;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const std::string_view word = arg;
    if (c.first == command_line::answer::none && (word == "--help" || word == "--version"))
      c.first = word == "--help" ? command_line::answer::help : command_line::answer::version;
    if (!is_switch(arg)) continue;
    const char letter = lower(arg[1]);
    // /? is how Windows programs are asked for their usage: it is /h.
    if (letter == 'c' || letter == 'h') c.switches.push_back({letter, nullptr});
    if (letter == '?') c.switches.push_back({'h', nullptr});
    if (letter == 'f') {
      // The argument behind a bare /f is the font name, not an option.
      const char* name = arg + 2;
      if (*name == '\0') name = (i + 1 < argc) ? argv[++i] : "";
      c.switches.push_back({letter, name});
    }
  }
  return c;
}

// Twelve bytes, zero behind the end, in the console's own codeset made Big5.
pattern::font_name_buf name_of(const char* name) {
  const auto field = messages::font_name_field(name);
  static_assert(field.size() == pattern::name_bytes);
  pattern::font_name_buf b{};
  std::copy(field.begin(), field.end(), b.begin());
  return b;
}

// The switches acted on, into the plan's options.
options take_switches(const command_line& c) {
  options o;
  for (const given_switch& s : c.switches) {
    if (s.letter == 'c') {
      o.cmex = true;
      say(msg::cmex_output);
    }
    if (s.letter == 'h') {
      say(msg::usage);
      messages::quit(0);
    }
    if (s.letter == 'f') {
      o.font_name = name_of(s.name);
      say(msg::font_name, reinterpret_cast<const char*>(o.font_name->data()));
    }
  }
  return o;
}

// ---- Answers ----

// A file name; the end of input or an overlong line ends the run.
void ask_name(msg prompt, console::name_buf& buf) {
  switch (console::read_name(buf, prompt)) {
    case console::status::ok:
      return;
    case console::status::too_long:
      refuse(msg::name_too_long, 1);
    default:
      refuse(msg::end_of_input, 1);
  }
}

std::uint16_t ask_size() {
  for (;;) {
    say(msg::size_prompt);
    std::int64_t value = 0;
    console::status s = console::read_decimal(value);
    if (s == console::status::end) refuse(msg::end_of_input, 1);
    // An answer without a number is out of range like any other.
    if (s == console::status::ok && pattern::glyph_size_ok(value))
      return static_cast<std::uint16_t>(value);
    say(msg::out_of_range);
  }
}

// The code of the first glyph of a raw input: hexadecimal digits, with 0x or
// 0X before them, of a Big5 two-byte code. Counting on from such a code
// meets only Big5 codes, up to the last.
std::optional<std::uint16_t> start_code_of(std::string_view word) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.remove_prefix(2);
  unsigned value = 0;
  const char* end = word.data() + word.size();
  const auto [at, ec] = std::from_chars(word.data(), end, value, 16);
  if (word.empty() || ec != std::errc{} || at != end || value > 0xFFFF) return std::nullopt;
  const auto code = static_cast<std::uint16_t>(value);
  if (!codes::big5_code(code)) return std::nullopt;
  return code;
}

// The answer as the refusal shows it: what the console cannot show as
// itself becomes '?', and a cut word ends in "...".
using shown_buf = std::array<char, console::word_max + 3>;

std::string_view shown_word(const console::word_buf& word, bool cut, shown_buf& shown) {
  std::size_t n = 0;
  for (; word[n] != '\0'; ++n) {
    const auto c = static_cast<unsigned char>(word[n]);
    shown[n] = c < 0x20 || c >= 0x7F ? '?' : word[n];
  }
  if (cut) {
    std::copy_n("...", 3, shown.begin() + static_cast<std::ptrdiff_t>(n));
    n += 3;
  }
  return std::string_view(shown.data(), n);
}

std::uint16_t ask_start_code() {
  say(msg::start_code);
  console::word_buf word{};
  const console::status s = console::read_word(word);
  if (s == console::status::end) refuse(msg::end_of_input, 1);
  const std::optional<std::uint16_t> code = start_code_of(word.data());
  if (s != console::status::ok || !code) {
    shown_buf shown;
    refuse(msg::bad_start_code, shown_word(word, s == console::status::too_long, shown), 1);
  }
  return *code;
}

// ---- Output file ----

void ask_before_using() {
  say(msg::exist_question);
  unsigned char key = 0;
  if (console::read_key(key) != console::status::ok) refuse(msg::end_of_input, 1);
  messages::echo_key(key);
  if (key != 'y' && key != 'Y') messages::quit(0);
}

void choose_output(plan& p) {
  const options& o = p.opts;
  ask_name(msg::output_name, p.t_file);
  if (p.t_file[0] == '\0') messages::quit(0);

  pattern::output& out = p.out;
  const pattern::font_name_buf* name = o.font_name ? &*o.font_name : nullptr;
  pattern::outcome r = pattern::open_output(out, p.t_file.data(), o.cmex, name);
  if (r != pattern::outcome::ok) refuse_output(r, out);
  if (out.exists) {
    ask_before_using();
    return;
  }
  const file_kind otype = o.cmex ? KIND_CMEX : KIND_CWIN;
  pattern::new_output(out, otype, ask_size(), name ? *name : pattern::default_font_name(otype));
}

// ---- Input file ----

void choose_input(plan& p) {
  // A raw input holds 15x15 glyphs for an output of size 16, else 24x24.
  const int cell = p.out.size == 16 ? 15 : 24;
  ask_name(cell == 24 ? msg::input24_prompt : msg::input15_prompt, p.s_file);

  pattern::reader& in = p.in;
  switch (pattern::open_input(in, p.s_file.data())) {
    case pattern::open_status::ok:
      break;
    case pattern::open_status::not_found:
      refuse(msg::input_not_found, 1);
    case pattern::open_status::cannot_read: {
      // It is there: what keeps it from being read is the system's to say.
      const int e = errno;
      say(msg::read_error, p.s_file.data());
      refuse(msg::system_reason, std::strerror(e), 1);
    }
    case pattern::open_status::not_regular:
      // A directory cannot be read; a FIFO or a device is no font file.
      if (errno == EISDIR) refuse(msg::read_error, p.s_file.data(), 1);
      refuse(msg::not_regular, p.s_file.data(), 1);
  }
  refuse_font_input(std::span<const std::uint8_t>(in.head.data(),
                                                  std::min<std::uint64_t>(in.head.size(), in.length)),
                    p.s_file.data());
  // Converting a file into itself would read back what the run writes.
  if (p.out.exists && pattern::same_file(in.source, p.out.target))
    refuse(msg::same_file, p.s_file.data(), 1);

  if (in.itype != KIND_RAW) {
    // A pattern input of any glyph size is scaled to the output's.
    if (!pattern::judge_head(in.head, in.length).input()) refuse(msg::input_size_error, 1);
    pattern::start_pattern(in);
    return;
  }

  pattern::start_raw(in, cell, ask_start_code());
}
}  // namespace

void setup(plan& p, int argc, char** argv) {
  const command_line c = read_command_line(argc, argv);
  messages::begin();
  if (c.first == command_line::answer::help) refuse(msg::usage, 0);
  if (c.first == command_line::answer::version) refuse(msg::version, 0);
  say(msg::banner);
  p.opts = take_switches(c);
  choose_output(p);
  choose_input(p);
}

}  // namespace glyforge::driver
