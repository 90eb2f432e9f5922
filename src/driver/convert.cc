// The conversion run: one pass over the input, one glyph at a time, from
// the reader through the scaler into the writer.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "driver/interrupt.h"
#include "driver/run.h"
#include "glyph/glyph.h"
#include "messages/messages.h"

namespace glyforge::driver {

namespace {

using messages::msg;
using messages::say;
using pattern::outcome;

// ---- Outcomes ----

struct refusal {
  outcome o;
  msg m;
  bool names_file;  // the text names the output file
  bool reason;      // the system's reason follows
};

constexpr std::array<refusal, 11> refusals = {{
    {outcome::cannot_update, msg::cannot_update, true, true},
    {outcome::cannot_create, msg::cannot_create, true, true},
    {outcome::not_cmex, msg::not_cmex, false, false},
    {outcome::not_pattern, msg::not_pattern, false, false},
    {outcome::damaged, msg::output_damaged, false, false},
    {outcome::foreign, msg::output_foreign, false, false},
    {outcome::full, msg::output_full, false, false},
    {outcome::write_error, msg::write_error, true, false},
    {outcome::sort_error, msg::sort_error, true, false},
    {outcome::in_use, msg::output_in_use, true, false},
    {outcome::not_regular, msg::not_regular, true, false},
}};

constexpr bool refusals_sound() {
  for (std::size_t i = 0; i < refusals.size(); ++i)
    if (static_cast<std::size_t>(refusals[i].o) != i + 1) return false;
  return true;
}
static_assert(refusals_sound(), "one refusal for every outcome but ok, in order");

// ---- Glyphs ----

// The glyphs a CMEX file of size 16 took without their top row, which it
// does not store, although they had ink there: how many, and the first of
// their codes, which the summary names.
constexpr std::size_t top_row_names = 20;
struct top_row_loss {
  std::uint64_t count = 0;
  std::array<std::uint16_t, top_row_names> codes{};
};

// How the conversion loop ended, and what it took from the input.
struct stop {
  outcome placed = outcome::ok;  // full or write_error
  bool codes_end = false;        // a raw run reached the last code with glyphs to come
  int read_error = 0;            // errno of a failed read; 0 for none
  std::uint64_t left_over = 0;   // glyphs not converted (full, codes_end)
  std::uint64_t read = 0;        // glyphs taken from the input
  top_row_loss top_row;
};

stop convert_glyphs(pattern::reader& in, pattern::output& out, pattern::record_writer& w) {
  const int font_size = in.size;
  const glyph::scaler sc =
      glyph::make_scaler(out.size, font_size, pattern::blank_is_set(in.itype),
                         pattern::blank_is_set(out.otype));
  const std::size_t load_at = glyph::row_offset(
      font_size, pattern::first_stored_row(in.itype, static_cast<std::uint32_t>(font_size)));
  const int first_row = static_cast<int>(pattern::first_stored_row(out.otype, out.size));
  const std::size_t store_at = glyph::row_offset(out.size, first_row);
  glyph::s_font_buf s_font{};
  glyph::t_font_buf t_font{};

  stop st;
  // A signal stops the run between two glyphs; finishing the file is left
  // to the caller, as after any other stop.
  while (caught_signal == 0) {
    pattern::input_glyph g;
    errno = 0;
    switch (pattern::next_glyph(in, g)) {
      case pattern::next_status::glyph:
        break;
      case pattern::next_status::end:
        // Raw glyphs are numbered from a Big5 code; none follows the last.
        st.left_over = pattern::glyphs_past_last(in);
        st.codes_end = st.left_over != 0;
        return st;
      case pattern::next_status::error:
        st.read_error = errno != 0 ? errno : EIO;
        return st;
    }
    glyph::load(s_font, g.bitmap, load_at);
    glyph::resize(t_font, sc, s_font);
    const std::uint32_t dropped = w.dropped;
    const outcome r =
        pattern::place_glyph(out, w, g.code, glyph::stored(t_font, store_at, out.ofsize));
    if (r != outcome::ok) {
      st.placed = r;
      if (r == outcome::full) st.left_over = pattern::glyphs_from(in, g.offset);
      return st;
    }
    ++st.read;
    if (first_row != 0 && w.dropped == dropped && glyph::ink_in_top_rows(t_font, sc, first_row)) {
      if (st.top_row.count < top_row_names) st.top_row.codes[st.top_row.count] = g.code;
      ++st.top_row.count;
    }
  }
  return st;
}

// ---- Report ----

// A count as the messages show it.
struct number {
  std::array<char, 24> digits;
  std::size_t n = 0;
  explicit number(std::uint64_t v) {
    n = static_cast<std::size_t>(std::to_chars(digits.begin(), digits.end(), v).ptr - digits.begin());
  }
  std::string_view text() const { return std::string_view(digits.data(), n); }
};

// The codes of a top_row_loss, as "FA40 FA41", and "..." behind them when
// there are more.
struct code_list {
  std::array<char, top_row_names * 5 + 4> chars;
  std::size_t n = 0;
  explicit code_list(const top_row_loss& loss) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    const std::size_t named = loss.count < top_row_names ? loss.count : top_row_names;
    for (std::size_t i = 0; i < named; ++i) {
      if (i != 0) chars[n++] = ' ';
      for (int shift = 12; shift >= 0; shift -= 4) chars[n++] = hex[(loss.codes[i] >> shift) & 0xF];
    }
    if (loss.count > named)
      for (char c : std::string_view(" ...")) chars[n++] = c;
  }
  std::string_view text() const { return std::string_view(chars.data(), n); }
};

// The warnings about a raw input that is not a whole number of glyphs, and
// the line of what the run did, shown before its last word.
void report(const pattern::reader& in, const pattern::record_writer& w, const stop& why) {
  if (in.itype == KIND_RAW && in.length == 0) say(msg::empty_input);
  const std::uint64_t rest = in.itype == KIND_RAW ? pattern::raw_leftover(in) : 0;
  if (rest != 0) say(msg::leftover_bytes, number(rest).text());
  // A pattern input is read to its end; one that ends before the records
  // its head counts has lost the rest.
  if (in.itype != KIND_RAW) {
    const pattern::head_verdict v = pattern::judge_head(in.head, in.length);
    if (v.held < v.count) say(msg::input_cut_short, {number(v.held).text(), number(v.count).text()});
  }
  if (why.read != 0 && w.dropped == why.read) say(msg::all_dropped);
  say(msg::counts, {number(why.read).text(), number(w.added).text(),
                    number(w.replaced).text(), number(w.dropped).text()});
  if (why.top_row.count != 0)
    say(msg::top_row_lost, {number(why.top_row.count).text(), code_list(why.top_row).text()});
}

// The glyphs that a stop left out.
[[noreturn]] void stopped(msg m, const stop& why) {
  say(m);
  say(msg::left_over, number(why.left_over).text());
  messages::quit(1);
}

}  // namespace

void refuse_output(outcome o, const pattern::output& out) {
  for (const refusal& r : refusals) {
    if (r.o != o) continue;
    if (r.names_file)
      say(r.m, out.t_file);
    else
      say(r.m);
    if (r.reason) say(msg::system_reason, std::strerror(out.error));
    messages::quit(1);
  }
  messages::quit(1);
}

void convert(plan& p) {
  pattern::output& out = p.out;
  pattern::record_writer w;
  stop why;
  outcome r = outcome::ok;
  int sig = 0;
  {
    // The file work: a signal or a console that can no longer be written
    // is noted, and the work goes on to a point where the file is whole.
    const catch_signals signals;
    messages::hold_output_failures();
    r = pattern::create_output(out, w);
    if (r == outcome::ok) {
      why = convert_glyphs(p.in, out, w);
      p.in.source.close();
      const bool failed =
          why.placed != outcome::ok || why.read_error != 0 || caught_signal != 0;
      pattern::rewrite needed = pattern::rewrite::none;
      r = pattern::finish_output(out, w, failed, needed);
      if (r == outcome::ok && why.placed == outcome::write_error) r = why.placed;
      // The rewrite puts a CWIN file into code order and gives a CMEX file
      // without the marker its ETen codes; it does nothing to any other.
      if (r == outcome::ok) {
        if (needed == pattern::rewrite::code_order && caught_signal == 0) say(msg::sorting);
        // The input's read block is idle now: the sorted file goes out
        // through it.
        r = pattern::sort_output(out, w, p.in.block, needed, &caught_signal);
      }
    }
    sig = caught_signal;
    messages::release_output_failures(sig != 0 ? 128 + sig : 1);
  }

  report(p.in, w, why);
  // A rewrite that a signal called off left the file as it was: whole.
  if (r != outcome::ok && !(sig != 0 && r == outcome::sort_error)) refuse_output(r, out);
  if (sig != 0) messages::refuse(msg::interrupted, signal_name(sig), 128 + sig);
  if (why.placed == outcome::full) stopped(msg::output_full, why);
  if (why.codes_end) stopped(msg::codes_end, why);
  if (why.read_error != 0) {
    say(msg::read_error, p.s_file.data());
    messages::refuse(msg::system_reason, std::strerror(why.read_error), 1);
  }
  say(msg::convert_ok);
}

int run(int argc, char** argv) {
  plan p;
  try {
    setup(p, argc, argv);
    convert(p);
  } catch (const messages::run_end& end) {
    return end.status;
  }
  return 0;
}

}  // namespace glyforge::driver
