/*
 * Compares two glyph files code by code and reports what the second adds, removes or changes. Both
 * files are loaded into glyph tables, and when their glyph sizes differ the first is replaced by a
 * copy scaled to the second's size, which the pixel comparison and the drawing rely on. One pass
 * over the code space then gives an ordered list of differences, which feeds the printed lines,
 * the optional side-by-side drawings, the counts and the optional chart. The chart is built in
 * memory first and goes to its file only once it is complete.
 */
#include "ptntool/diff.h"

#include <algorithm>
#include <string>
#include <vector>

#include "glyph/glyph.h"
#include "pattern/format.h"
#include "platform/platform.h"
#include "ptntool/chart.h"
#include "ptntool/code_text.h"
#include "ptntool/glyph_text.h"
#include "ptntool/glyphs.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

// ---- Scaling ----

// The glyphs of a as glyforge would store them in a file of b's kind and
// glyph size: each scaled as a run scales it, in b's polarity and rows.
glyph_table scaled_to(const glyph_table& a, const glyph_table& b) {
  // The result takes its description from b; only the codes, offsets and glyph shapes come from a.
  glyph_table s;
  s.kind = b.kind;
  s.size = b.size;
  s.layout = b.layout;
  s.kind_text = b.kind_text;
  s.ifsize = pattern::bitmap_size(b.kind, b.size);
  const int in_size = static_cast<int>(a.size), out_size = static_cast<int>(b.size);
  const glyph::scaler sc = glyph::make_scaler(out_size, in_size, pattern::blank_is_set(a.kind),
                                              pattern::blank_is_set(b.kind));
  // A file may leave out the first rows of a glyph, so its bytes belong this far into the
  // full-size buffer. The same holds for store_at on the output side.
  const std::size_t load_at = glyph::row_offset(in_size, pattern::first_stored_row(a.kind, a.size));
  const std::size_t store_at =
      glyph::row_offset(out_size, pattern::first_stored_row(b.kind, b.size));
  // A stored glyph starts at store_at, so its length is cut to what t_font still holds from there.
  s.ifsize = static_cast<std::uint32_t>(std::min<std::size_t>(s.ifsize, glyph::t_font_bytes - store_at));
  glyph::s_font_buf s_font{};
  glyph::t_font_buf t_font{};
  a.each([&](std::uint16_t code) {
    // The bitmap is cut to the room that s_font has after load_at before it is loaded.
    std::span<const std::uint8_t> in = a.bitmap(code);
    in = in.first(std::min(in.size(), glyph::s_font_bytes - load_at));
    glyph::load(s_font, in, load_at);
    glyph::resize(t_font, sc, s_font);
    // The offset stays the one in a's own file, although the bitmap is now the scaled one.
    s.add(code, a.offset(code), glyph::stored(t_font, store_at, s.ifsize));
  });
  return s;
}

// ---- Comparing ----

enum class change { added, removed, changed };

// Indexed by the value of change, so the order must match the enum; counts in diff_command is
// indexed the same way.
constexpr const char* change_names[] = {"added", "removed", "changed"};

struct difference {
  std::uint16_t code;
  change what;
};

// Compares ink and not bytes, each side read through its own layout, so files of two kinds can
// hold equal glyphs. The loops run to b.size for both sides, so a must already have that size.
bool same_ink(const glyph_table& a, const glyph_table& b, std::uint16_t code) {
  const std::span<const std::uint8_t> in_a = a.bitmap(code), in_b = b.bitmap(code);
  for (std::uint32_t r = 0; r < b.size; ++r)
    for (std::uint32_t c = 0; c < b.size; ++c)
      if (pattern::ink_at(a.layout, in_a, r, c) != pattern::ink_at(b.layout, in_b, r, c))
        return false;
  return true;
}

// The codes that differ between a and b (of one glyph size), in code order;
// same counts the codes whose glyphs are equal.
std::vector<difference> compare(const glyph_table& a, const glyph_table& b, std::uint64_t& same) {
  std::vector<difference> d;
  same = 0;
  // The counter is wider than 16 bits because a uint16_t would wrap to 0 before reaching 0x10000
  // and the loop would never end.
  for (unsigned c = 0; c < 0x10000; ++c) {
    // Only the lead bytes that either file uses hold a code of either.
    if (!a.where.lead_used(c >> 8) && !b.where.lead_used(c >> 8)) {
      // Jumps to the last code of the lead byte: from 0x8100 to 0x81FF, which the loop's increment
      // turns into 0x8200.
      c |= 0xFF;
      continue;
    }
    const auto code = static_cast<std::uint16_t>(c);
    const bool in_a = a.holds(code), in_b = b.holds(code);
    if (in_a && in_b) {
      if (same_ink(a, b, code))
        ++same;
      else
        d.push_back({code, change::changed});
    } else if (in_a) {
      // The first file is the older side: a code found only there was removed, one found only in b
      // was added.
      d.push_back({code, change::removed});
    } else if (in_b) {
      d.push_back({code, change::added});
    }
  }
  return d;
}

// ---- Drawing ----

void show_difference(const glyph_table& a, const glyph_table& b, const difference& d,
                     const diff_request& o, std::FILE* out) {
  // There are two panels even when one side lacks the code; that panel gets no pixels and says so
  // in its heading.
  std::vector<panel> panels(2);
  panels[0].heading = "before";
  panels[1].heading = "after";
  if (a.holds(d.code))
    panels[0].px = pixels_of(a, d.code);
  else
    panels[0].heading += " (none)";
  if (b.holds(d.code))
    panels[1].px = pixels_of(b, d.code);
  else
    panels[1].heading += " (none)";
  draw_panels(out, panels, b.size, form_for(out, o.ascii), o.invert, columns_for(out));
}

// A chart of the listed codes, per_row to a row: each its label, its glyph
// in a, then in b.
constexpr std::size_t per_row = 8;

// Builds the chart from top to bottom: a title band, one band per row of codes, then a closing
// band. Each step runs only while ok holds. On failure why is set and bytes is left as it was.
bool draw_chart(const glyph_table& a, const glyph_table& b, const std::vector<difference>& diffs,
                const std::string& title, const diff_request& o, std::vector<std::uint8_t>& bytes,
                std::string& why) {
  // Sized for the longest label: four hex digits, a space and seven letters make 12 characters,
  // and "changed" is as long as "removed".
  const std::size_t label_chars = std::string("FA40 removed").size();
  const chart::geometry g = chart::make_geometry(static_cast<std::uint32_t>(o.scale), b.size, 2,
                                                 static_cast<std::uint32_t>(label_chars));
  // Three codes give a chart 3 across, twenty give 8. An empty list gives 1, which keeps the
  // divisions by across below from dividing by zero.
  const std::size_t across = std::clamp<std::size_t>(diffs.size(), 1, per_row);
  const std::uint32_t step = g.width + 2 * g.s;  // of one code's group
  chart::geometry whole = chart::shifted(g, static_cast<std::uint32_t>(across - 1) * step);
  // A long title widens the chart: 50 bytes of title ask for at least 304 times g.s.
  whole.width = std::max(whole.width, (4 + 6 * static_cast<std::uint32_t>(title.size())) * g.s);
  // Rounds up: 20 codes at 8 across make (20 + 7) / 8 = 3 rows.
  const std::uint64_t rows = (diffs.size() + across - 1) / across;
  if (rows > chart::max_rows) {
    why = std::to_string(diffs.size()) + " codes differ, more than a chart of " +
          std::to_string(chart::max_rows) + " rows shows; the list names them all";
    return false;
  }
  chart::image im;
  if (!chart::begin(im, whole, chart::height_of(g, rows))) {
    why = im.w.error;
    return false;
  }
  chart::band band;
  band.start(whole.width, g.top);
  chart::draw_title(band, g, title);
  const std::string labels[] = {"A", "B"};
  for (std::size_t k = 0; k < across; ++k)
    chart::draw_column_labels(band, chart::shifted(g, static_cast<std::uint32_t>(k) * step), labels);
  bool ok = chart::put(im, band);
  const auto group = [&](std::size_t k) {
    return chart::shifted(g, static_cast<std::uint32_t>(k) * step);
  };
  for (std::size_t first = 0; ok && first < diffs.size(); first += across) {
    band.start(whole.width, g.pitch);
    for (std::size_t k = 0; k < across; ++k) {
      // A short last row closes the groups above its empty places.
      if (first + k >= diffs.size()) {
        chart::draw_end(band, group(k));
        continue;
      }
      const difference& d = diffs[first + k];
      chart::draw_row_frame(band, group(k), hex4(d.code) + " " + change_names[static_cast<int>(d.what)]);
      const glyph_table* sides[] = {&a, &b};
      for (std::uint32_t col = 0; col < 2; ++col) {
        if (sides[col]->holds(d.code))
          chart::draw_glyph(band, group(k), col, *sides[col], d.code);
        else
          chart::draw_empty(band, group(k), col);
      }
    }
    ok = chart::put(im, band);
  }
  if (ok) {
    band.start(whole.width, 1 + g.s);
    // Only the groups filled in the last row still need closing, as the row loop has closed the
    // others. With 10 codes at 8 across this is 9 % 8 + 1 = 2.
    const std::size_t last_row = diffs.empty() ? 0 : (diffs.size() - 1) % across + 1;
    for (std::size_t k = 0; k < last_row; ++k) chart::draw_end(band, group(k));
    ok = chart::put(im, band) && chart::end(im);
  }
  if (!ok) {
    why = im.w.error;
    return false;
  }
  // Handed over only after chart::end has succeeded, so the caller never gets a partial image.
  bytes = std::move(im.bytes);
  return true;
}

}  // namespace

int diff_command(const diff_request& o, std::FILE* out, std::FILE* err) {
  const std::string& name_a = o.operands[0];
  const std::string& name_b = o.operands[1];
  const std::string& sheet = o.sheet_out;
  if (!sheet.empty()) {
    // Tested before --force is looked at, so that option cannot make the chart replace one of the
    // inputs.
    if (same_file(name_a, sheet) || same_file(name_b, sheet)) {
      std::fprintf(err, "ptntool: %s is a file read; ptntool never writes to it\n",
                   sheet.c_str());
      return 2;
    }
    // Refused before any glyph is loaded or line printed; chart::write is given o.force again for
    // the write itself.
    if (!o.force && platform::name_exists(sheet.c_str())) {
      std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", sheet.c_str());
      return 2;
    }
  }

  glyph_table a, b;
  if (!load_glyphs(name_a, o.raw, err, a) || !load_glyphs(name_b, o.raw, err, b)) return 2;
  const bool scaled = a.size != b.size;
  if (scaled) {
    // Lines that are not about a code begin with #, as the counts line does, so a reader of the
    // list can tell them apart.
    std::fprintf(out,
                 "# %s has glyph size %u, %s %u: the glyphs of %s are compared scaled to %u as "
                 "glyforge scales them\n",
                 name_a.c_str(), static_cast<unsigned>(a.size), name_b.c_str(),
                 static_cast<unsigned>(b.size), name_a.c_str(), static_cast<unsigned>(b.size));
    a = scaled_to(a, b);
  }

  std::uint64_t same = 0;
  const std::vector<difference> diffs = compare(a, b, same);
  std::uint64_t counts[3] = {0, 0, 0};
  for (const auto& d : diffs) {
    ++counts[static_cast<int>(d.what)];
    std::fprintf(out, "%s\t%s\t%s\n", hex4(d.code).c_str(), code_point(d.code).c_str(),
                 change_names[static_cast<int>(d.what)]);
    if (o.show_glyphs) show_difference(a, b, d, o, out);
  }
  const std::string count_text = std::to_string(counts[0]) + " added, " +
                                 std::to_string(counts[1]) + " removed, " +
                                 std::to_string(counts[2]) + " changed, " +
                                 std::to_string(same) + " the same";
  std::fprintf(out, "# %s\n", count_text.c_str());

  if (!sheet.empty()) {
    std::string title = "A " + name_a + ", B " + name_b + (scaled ? ", A scaled" : "") + ": " +
                        count_text;
    std::vector<std::uint8_t> bytes;
    std::string why;
    // Puts the list out before anything the chart step may say on err, which keeps the two in
    // order when both go to one place.
    std::fflush(out);
    if (!draw_chart(a, b, diffs, title, o, bytes, why)) {
      std::fprintf(err, "ptntool: cannot write %s: %s\n", sheet.c_str(), why.c_str());
      return 2;
    }
    if (chart::write(bytes, sheet, o.force, err) != 0) return 2;
  }
  // A chart that was written does not change the status; it still tells whether the files differ.
  return diffs.empty() ? 0 : 1;
}

}  // namespace glyforge::ptntool
