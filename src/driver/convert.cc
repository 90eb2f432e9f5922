// The conversion run: one pass over the input, one glyph at a time.
#include <algorithm>
#include <cassert>

#include "codes/codes.h"
#include "driver/run.h"
#include "messages/messages.h"
#include "pattern/sort.h"

namespace glyforge::driver {

namespace {

using messages::msg;
using messages::say;

enum class read_result { ok, end, error };

// Reads exactly n bytes; a short read is the end of the input.
read_result read_exact(std::FILE* f, std::uint8_t* buf, std::size_t n) {
  if (std::fread(buf, 1, n, f) == n) return read_result::ok;
  return std::ferror(f) ? read_result::error : read_result::end;
}

// How the loop ended, when it did not end at the end of the input.
enum class stop { none, full, write_error, read_error };

stop convert_glyphs(run_state& st, pattern::output& out) {
  std::FILE* source = st.source.get();
  const bool pattern_input = st.itype != KIND_RAW;
  const bool eten_input = st.itype == KIND_CMEX && pattern::has_eten_marker(st.oheader);
  const std::size_t at = glyph::load_offset(st.font_size, st.itype);
  std::array<std::uint8_t, 4> f_header = {0x01, 0x00, 0, 0};
  glyph::s_font_buf s_font{};
  glyph::t_font_buf t_font{};
  // Setup refused every head whose bitmaps would not fit.
  assert(at + st.ifsize <= s_font.size());

  for (;;) {
    if (pattern_input) {
      read_result r = read_exact(source, f_header.data(), f_header.size());
      if (r != read_result::ok) return r == read_result::error ? stop::read_error : stop::none;
      if (eten_input) {
        st.code = codes::eten2big(pattern::get16(f_header, 2));
        st.code1 = st.code >> 8;
        st.code2 = st.code & 0xFF;
      } else {
        st.code2 = f_header[2];
        st.code1 = f_header[3];
      }
      // The input's own head bytes 0 and 1 never reach the output.
      f_header[0] = 0x01;
      f_header[1] = 0x00;
    }
    // Bytes past this glyph are cleared, so each glyph depends on its own
    // bytes only, and a 15-row glyph keeps its zero framing row.
    s_font.fill(0);
    read_result r = read_exact(source, s_font.data() + at, st.ifsize);
    if (r != read_result::ok) return r == read_result::error ? stop::read_error : stop::none;

    glyph::resize(t_font, st.size, st.font_size, s_font, st.itype, st.otype);
    f_header[2] = static_cast<std::uint8_t>(st.code2);
    f_header[3] = static_cast<std::uint8_t>(st.code1);
    st.code = static_cast<std::uint16_t>(st.code1 * 256 + st.code2);

    if (st.otype == KIND_CWIN || codes::usr_code(st.code)) {
      switch (pattern::place_glyph(out, st.code, f_header, t_font)) {
        case pattern::place_result::ok:
          break;
        case pattern::place_result::full:
          return stop::full;
        case pattern::place_result::write_error:
          return stop::write_error;
      }
    }
    if (!pattern_input) {
      // Every raw glyph uses up one code, a dropped one too.
      st.code = codes::big5_inc_code(st.code);
      st.code1 = st.code >> 8;
      st.code2 = st.code & 0xFF;
    }
  }
}

}  // namespace

void convert(run_state& st) {
  pattern::output out;
  out.t_file = st.t_file.data();
  out.otype = st.otype;
  out.size = st.size;
  out.ofsize = st.ofsize;
  switch (pattern::open_output(out, st.outfile_exist != 0, st.header, st.right)) {
    case pattern::open_result::ok:
      break;
    case pattern::open_result::cannot_create:
      messages::refuse(msg::cannot_create, out.t_file, 1);
    case pattern::open_result::cannot_update:
      messages::refuse(msg::cannot_update, out.t_file, 1);
    case pattern::open_result::damaged:
      messages::refuse(msg::output_damaged, 1);
    case pattern::open_result::write_error:
      messages::refuse(msg::write_error, out.t_file, 1);
  }
  st.size = out.size;
  st.ofsize = out.ofsize;

  if (st.otype == KIND_CMEX)
    std::copy(pattern::eten_str.begin(), pattern::eten_str.end(),
              st.right.begin() + pattern::eten_str_at);

  stop why = stop::none;
  if (st.itype != KIND_RAW) {
    // The input's head again, for its ETen marker; records start at 256. A
    // head cut short leaves the input at its end: nothing to convert.
    st.oheader.fill(0);
    std::clearerr(st.source.get());
    if (std::fseek(st.source.get(), 0, SEEK_SET) != 0) why = stop::read_error;
    if (why == stop::none &&
        read_exact(st.source.get(), st.oheader.data(), st.oheader.size()) == read_result::error)
      why = stop::read_error;
  }
  if (why == stop::none) why = convert_glyphs(st, out);
  st.source.reset();
  st.number = out.index.number;

  // A CWIN file out of code order is rewritten through a file of its own,
  // flushed before it replaces the output; the output itself then needs no
  // flush of its own unless the rewrite fails.
  pattern::order_buf order;
  const bool rewrite = st.otype == KIND_CWIN && why != stop::write_error &&
                       pattern::code_order(out.index, order);
  if (!pattern::finish_output(out, st.header, st.right, !rewrite))
    messages::refuse(msg::write_error, out.t_file, 1);
  if (why == stop::write_error) messages::refuse(msg::write_error, out.t_file, 1);
  if (rewrite) {
    say(msg::sorting);
    if (!pattern::sort_output(out.t_file, out.index, st.ofsize, order)) {
      if (!pattern::sync_file(out.t_file)) messages::refuse(msg::write_error, out.t_file, 1);
      messages::refuse(msg::sort_error, out.t_file, 1);
    }
  }
  if (why == stop::full) messages::refuse(msg::output_full, 1);
  if (why == stop::read_error) messages::refuse(msg::read_error, st.s_file.data(), 1);
  say(msg::convert_ok);
}

int run(int argc, char** argv) {
  run_state st;
  try {
    setup(st, argc, argv);
    convert(st);
  } catch (const messages::run_end& end) {
    return end.status;
  }
  return 0;
}

}  // namespace glyforge::driver
