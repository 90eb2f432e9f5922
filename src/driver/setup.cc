// Setup: everything from the start of the process up to the conversion.
// Nothing here writes a file; every refusal ends the run with its status.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "driver/run.h"
#include "glyph/glyph.h"
#include "messages/messages.h"

namespace glyforge::driver {

namespace {

using messages::msg;
using messages::refuse;
using driver::refuse;
using messages::say;

bool is_switch(const char* arg) { return arg[0] == '\\' || arg[0] == '-' || arg[0] == '/'; }

// ---- Options ----

struct options {
  bool cmex = false;                               // /c
  std::optional<pattern::font_name_buf> font_name;  // /f NAME
};

// Twelve bytes, zero behind the end, in the console's own codeset made Big5.
pattern::font_name_buf name_of(const char* name) {
  const auto field = messages::font_name_field(name);
  static_assert(field.size() == pattern::name_bytes);
  pattern::font_name_buf b{};
  std::copy(field.begin(), field.end(), b.begin());
  return b;
}

options read_options(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!is_switch(arg)) continue;
    char letter = arg[1];
    if (letter == 'c' || letter == 'C') {
      o.cmex = true;
      say(msg::cmex_output);
    }
    if (letter == 'h' || letter == 'H') {
      say(msg::usage);
      messages::quit(0);
    }
    if (letter == 'f' || letter == 'F') {
      const char* name = arg + 2;
      if (*name == '\0') name = (i + 1 < argc) ? argv[++i] : "";
      o.font_name = name_of(name);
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
    if (s == console::status::ok && value >= 16 && value <= 64)
      return static_cast<std::uint16_t>(value);
    say(msg::out_of_range);
  }
}

// ---- Output file ----

void ask_before_using() {
  say(msg::exist_question);
  unsigned char key = 0;
  if (console::read_key(key) != console::status::ok) refuse(msg::end_of_input, 1);
  messages::echo_key(key);
  if (key != 'y' && key != 'Y') messages::quit(0);
}

void choose_output(plan& p, const options& o) {
  ask_name(msg::output_name, p.t_file);
  if (p.t_file[0] == '\0') messages::quit(0);

  pattern::output& out = p.out;
  const pattern::font_name_buf* name = o.font_name ? &*o.font_name : nullptr;
  pattern::outcome r = pattern::open_output(out, p.t_file.data(), o.cmex, name);
  if (r != pattern::outcome::ok) refuse(r, out);
  if (out.exists) {
    ask_before_using();
    return;
  }
  const file_kind otype = o.cmex ? KIND_CMEX : KIND_CWIN;
  pattern::new_output(out, otype, ask_size(), name ? *name : pattern::default_font_name(otype));
}

// ---- Input file ----

void choose_input(plan& p) {
  p.font_size = p.out.size == 16 ? 16 : 24;
  ask_name(p.font_size == 24 ? msg::input24_prompt : msg::input15_prompt, p.s_file);

  pattern::reader& in = p.in;
  switch (pattern::open_input(in, p.s_file.data())) {
    case pattern::open_status::ok:
      break;
    case pattern::open_status::cannot_read:
      // A file that opens but cannot be read is told apart from one that
      // cannot be opened at all.
      if (in.source.is_open()) refuse(msg::read_error, p.s_file.data(), 1);
      refuse(msg::input_not_found, 1);
    case pattern::open_status::not_found:
      refuse(msg::input_not_found, 1);
    case pattern::open_status::not_regular:
      // A directory cannot be read; a FIFO or a device is no font file.
      if (errno == EISDIR) refuse(msg::read_error, p.s_file.data(), 1);
      refuse(msg::not_regular, p.s_file.data(), 1);
  }
  // Converting a file into itself would read back what the run writes.
  if (p.out.exists && pattern::same_file(in.source, p.out.target))
    refuse(msg::same_file, p.s_file.data(), 1);

  if (in.itype != KIND_RAW) {
    if (pattern::get16(in.head, pattern::size_field) != p.font_size)
      refuse(msg::input_size_error, 1);
    const int row = pattern::first_stored_row(in.itype, static_cast<std::uint32_t>(p.font_size));
    if (!pattern::input_head_ok(in.head, glyph::load_room(glyph::row_offset(p.font_size, row))))
      refuse(msg::input_damaged, 1);
    pattern::start_pattern(in);
    return;
  }

  say(msg::start_code);
  std::int64_t value = 0;
  console::status s = console::read_hex(value);
  if (s == console::status::end) refuse(msg::end_of_input, 1);
  if (s != console::status::ok || value < 0 || value > 0xFFFF) refuse(msg::bad_start_code, 1);
  pattern::start_raw(in, p.font_size == 16 ? 15 : 24, static_cast<std::uint16_t>(value));
}

}  // namespace

void setup(plan& p, int argc, char** argv) {
  messages::begin(argc, argv);
  say(msg::banner);
  const options o = read_options(argc, argv);
  choose_output(p, o);
  choose_input(p);
}

}  // namespace glyforge::driver
