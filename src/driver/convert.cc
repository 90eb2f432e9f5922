// The conversion run: one pass over the input, one glyph at a time, from
// the reader through the scaler into the writer.
#include <array>
#include <cstring>

#include "codes/codes.h"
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

// How the conversion loop ended, when it did not end at the end of the
// input with every glyph placed.
struct stop {
  outcome placed = outcome::ok;  // full or write_error
  bool read_error = false;
};

stop convert_glyphs(pattern::reader& in, pattern::output& out, int font_size) {
  const glyph::scaler sc =
      glyph::make_scaler(out.size, font_size, pattern::blank_is_set(in.itype),
                         pattern::blank_is_set(out.otype));
  const std::size_t load_at = glyph::row_offset(
      font_size, pattern::first_stored_row(in.itype, static_cast<std::uint32_t>(font_size)));
  const std::size_t store_at =
      glyph::row_offset(out.size, pattern::first_stored_row(out.otype, out.size));
  glyph::s_font_buf s_font{};
  glyph::t_font_buf t_font{};

  for (;;) {
    pattern::input_glyph g;
    switch (pattern::next_glyph(in, g)) {
      case pattern::next_status::glyph:
        break;
      case pattern::next_status::end:
        return {};
      case pattern::next_status::error:
        return {outcome::ok, true};
    }
    glyph::load(s_font, g.bitmap, load_at);
    glyph::resize(t_font, sc, s_font);
    const outcome r = pattern::place_glyph(out, g.code, glyph::stored(t_font, store_at, out.ofsize));
    if (r != outcome::ok) return {r, false};
  }
}

}  // namespace

void refuse(outcome o, const pattern::output& out) {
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
  outcome r = pattern::create_output(out);
  if (r != outcome::ok) refuse(r, out);

  const stop why = convert_glyphs(p.in, out, p.font_size);
  p.in.source.close();

  r = pattern::finish_output(out, why.placed != outcome::ok || why.read_error);
  if (r != outcome::ok) refuse(r, out);
  if (why.placed == outcome::write_error) refuse(why.placed, out);
  if (out.unsorted) say(msg::sorting);
  r = pattern::sort_output(out);
  if (r != outcome::ok) refuse(r, out);
  if (why.placed != outcome::ok) refuse(why.placed, out);
  if (why.read_error) messages::refuse(msg::read_error, p.s_file.data(), 1);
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
