// Setup: everything from the start of the process up to the conversion.
// Nothing here writes a file; every refusal ends the run with its status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/run.h"
#include "messages/messages.h"
#include "pattern/file.h"

namespace glyforge::driver {

namespace {

using messages::msg;
using messages::refuse;
using messages::say;

bool is_switch(const char* arg) { return arg[0] == '\\' || arg[0] == '-' || arg[0] == '/'; }

// ---- Options ----

void set_font_name(run_state& st, const char* name) {
  const auto field = messages::font_name_field(name);
  static_assert(field.size() == pattern::name_bytes);
  for (std::size_t i = 0; i < pattern::name_bytes; ++i) {
    st.font_name[i] = field[i];
    st.cmex_font[i] = field[i];
  }
}

void read_options(run_state& st, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!is_switch(arg)) continue;
    char letter = arg[1];
    if (letter == 'c' || letter == 'C') {
      st.otype = KIND_CMEX;
      st.font_space = ' ';
      std::memcpy(st.font_name.data(), st.cmex_font.data(), pattern::name_bytes);
      say(msg::cmex_output);
    }
    if (letter == 'h' || letter == 'H') {
      say(msg::usage);
      messages::quit(0);
    }
    if (letter == 'f' || letter == 'F') {
      st.usr_spec_font = 1;
      const char* name = arg + 2;
      if (*name == '\0') name = (i + 1 < argc) ? argv[++i] : "";
      set_font_name(st, name);
      say(msg::font_name, reinterpret_cast<const char*>(st.font_name.data()));
    }
  }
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

// The first 256 bytes of a file, the missing ones taken as zero. False on
// a read error.
bool read_head(std::FILE* f, pattern::head_buf& head) {
  head.fill(0);
  std::fread(head.data(), 1, head.size(), f);
  return !std::ferror(f);
}

// ---- Output file ----

void existing_output(run_state& st, pattern::fd_file& f) {
  std::size_t got = 0;
  std::uint64_t length = 0;
  st.oheader.fill(0);
  if (!pattern::read_at(f, st.oheader.data(), st.oheader.size(), 0, got) ||
      !pattern::file_length(f, length))
    refuse(msg::cannot_update, st.t_file.data(), 1);

  file_kind kind = pattern::check_type(st.oheader);
  if (st.otype == KIND_CMEX && kind != KIND_CMEX) refuse(msg::not_cmex, 1);
  if (kind == KIND_RAW) refuse(msg::not_pattern, 1);
  st.otype = kind;
  if (!pattern::output_head_ok(st.oheader, kind, length)) refuse(msg::output_damaged, 1);
  if (kind == KIND_CMEX && !pattern::has_eten_marker(st.oheader)) {
    // Its records store Big5 codes; the run gives them their ETen codes,
    // which exist only inside the user-defined areas.
    pattern::glyph_index index;
    if (!pattern::read_index(f, st.oheader, kind, index)) refuse(msg::output_damaged, 1);
    if (!pattern::codes_in_areas(index)) refuse(msg::output_foreign, 1);
  }
  f.close();

  pattern::existing_header(st.header, st.oheader, st.usr_spec_font != 0, st.font_name);
  st.outfile_exist = 1;

  say(msg::exist_question);
  if (console::read_key(st.key) != console::status::ok) refuse(msg::end_of_input, 1);
  messages::echo_key(st.key);
  if (st.key != 'y' && st.key != 'Y') messages::quit(0);

  st.number = pattern::get32(st.oheader, pattern::count_field);
  st.size = pattern::get16(st.oheader, pattern::size_field);
  st.ofsize = pattern::get32(st.oheader, pattern::bitmap_field);
}

void new_output(run_state& st) {
  for (;;) {
    say(msg::size_prompt);
    std::int64_t value = 0;
    console::status s = console::read_decimal(value);
    if (s == console::status::end) refuse(msg::end_of_input, 1);
    // An answer without a number is out of range like any other.
    if (s == console::status::ok && value >= 16 && value <= 64) {
      st.size = static_cast<std::uint16_t>(value);
      break;
    }
    say(msg::out_of_range);
  }
  pattern::new_header(st.header, st.ofsize, st.otype, st.size, st.font_name, st.font_space);
  st.number = 0;
}

void choose_output(run_state& st) {
  ask_name(msg::output_name, st.t_file);
  if (st.t_file[0] == '\0') messages::quit(0);

  pattern::fd_file f(::open(st.t_file.data(), O_RDONLY | O_CLOEXEC));
  if (f.is_open()) {
    existing_output(st, f);
    return;
  }
  // A file that exists but cannot be read is not taken for a new one.
  if (errno != ENOENT) refuse(msg::cannot_update, st.t_file.data(), 1);
  new_output(st);
}

// ---- Input file ----

void choose_input(run_state& st) {
  st.font_size = st.size == 16 ? 16 : 24;
  ask_name(st.font_size == 24 ? msg::input24_prompt : msg::input15_prompt, st.s_file);

  st.source.reset(std::fopen(st.s_file.data(), "rb"));
  if (!st.source) refuse(msg::input_not_found, 1);
  if (!read_head(st.source.get(), st.oheader)) refuse(msg::read_error, st.s_file.data(), 1);
  st.itype = pattern::check_type(st.oheader);

  if (st.itype != KIND_RAW) {
    st.ifsize = pattern::get32(st.oheader, pattern::bitmap_field);
    if (pattern::get16(st.oheader, pattern::size_field) != st.font_size)
      refuse(msg::input_size_error, 1);
    if (!pattern::input_head_ok(st.oheader, glyph::load_room(st.font_size, st.itype)))
      refuse(msg::input_damaged, 1);
    return;
  }

  st.ifsize = st.font_size == 16 ? 30 : 72;
  say(msg::start_code);
  std::int64_t value = 0;
  console::status s = console::read_hex(value);
  if (s == console::status::end) refuse(msg::end_of_input, 1);
  if (s != console::status::ok || value < 0 || value > 0xFFFF) refuse(msg::bad_start_code, 1);
  st.code = static_cast<std::uint16_t>(value);
  st.code1 = st.code >> 8;
  st.code2 = st.code & 0xFF;
  if (std::fseek(st.source.get(), 0, SEEK_SET) != 0) refuse(msg::read_error, st.s_file.data(), 1);
}

}  // namespace

void setup(run_state& st, int argc, char** argv) {
  messages::begin(argc, argv);
  say(msg::banner);
  read_options(st, argc, argv);
  choose_output(st);
  choose_input(st);
}

}  // namespace glyforge::driver
