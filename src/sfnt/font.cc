/*
 * Builds a complete bitmap font file in memory from a pixel_font, in one pass of make_font. The
 * glyph images, with a drawn .notdef put in front, are traced once, and that loop gathers the
 * glyph records, the advance widths and the bounds that several tables share. The tables are then
 * filled one by one, glyf, loca, prep and gasp only for the TrueType flavour, and handed to
 * assemble. The same images also become the embedded bitmap strike. The helpers before make_font
 * supply names, the revision number and the .notdef picture.
 */
#include "sfnt/font.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "sfnt/bitmaps.h"
#include "sfnt/file.h"
#include "sfnt/glyf.h"
#include "sfnt/outline.h"
#include "sfnt/prep.h"
#include "sfnt/tables.h"

namespace glyforge::sfnt {

namespace {

// ---- Constants ----

// head's times count from 1904, pixel_font's from 1970.
constexpr std::int64_t seconds_1904_to_1970 = 2082844800;
// head flags: the baseline at y 0, every left side bearing the glyph's
// xMin, and sizes in whole pixels.
constexpr std::uint16_t head_flags = 0x0001 | 0x0002 | 0x0008;

// These are the name identifiers that the sfnt name table defines and are written into the records
// as they stand, so the values are fixed by the format.
enum name_id : std::uint16_t {
  family_name = 1,
  subfamily_name = 2,
  unique_id = 3,
  full_name = 4,
  version_string = 5,
  postscript = 6,
};

// post format 2 numbers its own names from 258 on, below 32768.
constexpr std::size_t max_named_glyphs = 32768 - 258;

// The parameter takes a literal of exactly four letters and its terminating zero, so a tag of
// another length does not compile; only the four letters are copied.
table make_table(const char (&tag)[5], bytes data) {
  table t;
  std::memcpy(t.tag.data(), tag, 4);
  t.data = std::move(data);
  return t;
}

// Windows language identifiers: US English and the Chinese of Taiwan.
constexpr std::uint16_t english = 0x0409, chinese_taiwan = 0x0404;

name_record name_of(std::uint16_t id, const std::string& text, std::uint16_t language = english) {
  name_record r;
  r.name_id = id;
  r.language = language;
  utf16be(text, r.text);
  return r;
}

// Reads leading digits, an optional point and the digits after it, and ignores whatever follows; a
// text without leading digits has a whole part of 0.
std::uint32_t revision_of(const std::string& version) {
  // "1.02" as 16.16, rounded as fontTools reads it back.
  unsigned whole = 0, frac = 0, scale = 1;
  std::size_t i = 0;
  while (i < version.size() && version[i] >= '0' && version[i] <= '9')
    whole = whole * 10 + static_cast<unsigned>(version[i++] - '0');
  if (i < version.size() && version[i] == '.') ++i;
  while (i < version.size() && version[i] >= '0' && version[i] <= '9' && scale < 100000) {
    frac = frac * 10 + static_cast<unsigned>(version[i++] - '0');
    scale *= 10;
  }
  // Adding half of scale before the division rounds to the nearest 65536th. For "1.02", frac is 2
  // and scale 100, so (131072 + 50) / 100 gives 1311, and the result is 65536 + 1311 = 66847.
  return (whole << 16) + (frac * 65536u + scale / 2) / scale;
}

// Maps of other encodings, such as Big5 (3, 4), hold codes that are no Unicode code points; they
// must neither name a glyph nor count towards OS/2's first and last character.
bool unicode_map(const cmap_subtable& c) {
  return c.platform == 0 || (c.platform == 3 && (c.encoding == 1 || c.encoding == 10));
}

// The private-use area of the BMP, and everything from plane 15 up, as planes 15 and 16 are
// private use too.
bool private_use(std::uint32_t cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
}

// .notdef: a box of strokes n/16 pixels wide (at least one), as far in
// from the cell's edges.
std::vector<std::uint8_t> notdef_box(int n) {
  // Below 16 pixels the division gives 0, and the minimum of 1 keeps the box visible.
  const int w = std::max(1, n / 16);
  const auto row_bytes = static_cast<std::size_t>(n + 7) / 8;
  // Rows start zeroed and are packed like the font's own glyphs, (n + 7) / 8 bytes each with the
  // leftmost pixel in the top bit, so that .notdef goes through the same tracing and bitmap code.
  std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(n));
  for (int r = w; r < n - w; ++r)
    for (int c = w; c < n - w; ++c) {
      // With n 32, w is 2: the loops cover pixels 2 to 29, and 4 to 27 are left blank in both
      // directions, which leaves strokes at 2, 3, 28 and 29.
      const bool inside = r >= 2 * w && r < n - 2 * w && c >= 2 * w && c < n - 2 * w;
      if (!inside)
        rows[static_cast<std::size_t>(r) * row_bytes + static_cast<std::size_t>(c / 8)] |=
            static_cast<std::uint8_t>(0x80u >> (c % 8));
    }
  return rows;
}

// Each glyph's name: .notdef for glyph 0; else the name of its character
// outside the private-use area where a map gives it one (a text copied
// from a document is the real character), else of its private-use one,
// else glyphN.
std::vector<std::string> glyph_names(const std::vector<cmap_subtable>& cmaps,
                                     std::size_t num_glyphs) {
  std::vector<std::uint32_t> named(num_glyphs, 0);
  std::vector<bool> found(num_glyphs, false);
  for (const cmap_subtable& c : cmaps) {
    if (!unicode_map(c)) continue;
    for (const auto& [cp, g] : c.map) {
      // Glyph 0 keeps its fixed name, and a map may still name glyphs past num_glyphs, as
      // make_font caps the count; without this test they would index beyond the vectors.
      if (g == 0 || g >= num_glyphs) continue;
      // Among characters of the same kind the lowest code point wins, so the result does not
      // depend on the order of the maps. A glyph at both E000 and 4E00 gets the name of 4E00,
      // whichever is met first.
      const bool better = !found[g] || (private_use(named[g]) && !private_use(cp)) ||
                          (private_use(named[g]) == private_use(cp) && cp < named[g]);
      if (better) named[g] = cp;
      found[g] = true;
    }
  }
  // Maps that disagree could give two glyphs one character: the second
  // is glyphN, as post takes each name once.
  std::vector<std::string> names(num_glyphs);
  std::set<std::string> taken = {".notdef"};
  names[0] = ".notdef";
  for (std::size_t g = 1; g < num_glyphs; ++g) {
    names[g] = found[g] ? glyph_name_of(named[g]) : "";
    // Covers both a glyph without a usable name and a name already taken; insert reports the
    // latter by returning false in second.
    if (names[g].empty() || !taken.insert(names[g]).second) names[g] = "glyph" + std::to_string(g);
  }
  return names;
}

}  // namespace

// Decodes strictly and writes two bytes for each UTF-16 unit. On false, out holds the units of the
// characters before the bad sequence, not an empty result.
bool utf16be(const std::string& utf8, bytes& out) {
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      return false;
    }
    // Checked before the trail bytes are read, so a character cut off at the end of the text is
    // refused without reading past it.
    if (i + len > utf8.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    constexpr std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by sequence length, least refuses overlong forms: C1 81 decodes to 41, which is
    // below 80 and belongs in one byte. Surrogates and values above 10FFFF are refused as well.
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    auto unit = [&](std::uint32_t u) {
      out.push_back(static_cast<std::uint8_t>(u >> 8));
      out.push_back(static_cast<std::uint8_t>(u));
    };
    if (cp >= 0x10000) {
      // A code point beyond the BMP takes two units: for 1F600 the remainder is F600, whose upper
      // bits give D83D and whose low ten bits give DE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
    i += len;
  }
  return true;
}

bytes make_font(const pixel_font& f) {
  const int n = f.n;
  const int u = units_per_pixel;
  const int em = n * u;
  // Both are positive and add up to em; the tables that want a descender below the baseline negate
  // descent, while win_descent takes it as it is.
  const int ascent = f.baseline * u, descent = (n - f.baseline) * u;
  const bool outlines = f.kind == flavour::truetype;
  const std::size_t count = std::min(f.glyphs.size(), max_glyphs);
  // One more than the given glyphs, for .notdef; a map's glyph g therefore stands for f.glyphs[g -
  // 1].
  const auto num_glyphs = static_cast<std::uint16_t>(count + 1);
  const std::size_t row_bytes = static_cast<std::size_t>(n + 7) / 8;

  // Outlines, metrics and bounds, of .notdef and then the glyphs.
  const std::vector<std::uint8_t> notdef = notdef_box(n);
  // These spans only refer to pixels: notdef and the caller's glyph data have to stay alive until
  // compile_bitmaps has copied them near the end.
  std::vector<std::span<const std::uint8_t>> images = {notdef};
  images.insert(images.end(), f.glyphs.begin(), f.glyphs.begin() + static_cast<std::ptrdiff_t>(count));
  std::vector<bytes> records;
  hmtx_table hmtx;
  head_table head;
  maxp_table maxp;
  hhea_table hhea;
  bool inked = false;
  int min_lsb = std::numeric_limits<int>::max(), min_rsb = min_lsb, max_extent = 0;
  outline o;
  for (const std::span<const std::uint8_t> image : images) {
    // Tracing runs for either flavour, since head's bounds are taken from the outlines even where
    // no glyf table is written.
    trace({image, n, row_bytes}, u, f.baseline, o);
    records.push_back(glyf_record(o));
    hmtx.metrics.push_back({static_cast<std::uint16_t>(em), o.x_min});
    // A blank glyph has its record and metric by now, which keeps both lists in step with the
    // glyph numbers, but it must not pull the bounds towards zero.
    if (o.ends.empty()) continue;
    // The first inked glyph seeds the bounds; otherwise the initial values of head would take part
    // in the minimum and maximum.
    if (!inked) {
      head.x_min = o.x_min;
      head.y_min = o.y_min;
      head.x_max = o.x_max;
      head.y_max = o.y_max;
      inked = true;
    }
    head.x_min = std::min(head.x_min, o.x_min);
    head.y_min = std::min(head.y_min, o.y_min);
    head.x_max = std::max(head.x_max, o.x_max);
    head.y_max = std::max(head.y_max, o.y_max);
    maxp.max_points = std::max(maxp.max_points, static_cast<std::uint16_t>(o.points.size()));
    maxp.max_contours = std::max(maxp.max_contours, static_cast<std::uint16_t>(o.ends.size()));
    min_lsb = std::min(min_lsb, static_cast<int>(o.x_min));
    min_rsb = std::min(min_rsb, em - o.x_max);
    max_extent = std::max(max_extent, static_cast<int>(o.x_max));
  }

  std::vector<table> tables;
  head.font_revision = revision_of(f.version);
  head.flags = head_flags;
  head.units_per_em = static_cast<std::uint16_t>(em);
  head.created = head.modified = f.time + seconds_1904_to_1970;
  head.lowest_rec_ppem = static_cast<std::uint16_t>(n);
  if (outlines) {
    // Has to come before head is compiled, because the offset format of loca is a field of head.
    const glyf_loca gl = compile_glyf(records);
    head.index_to_loc_format = gl.index_to_loc_format;
    tables.push_back(make_table("glyf", gl.glyf));
    tables.push_back(make_table("loca", gl.loca));
  }
  tables.push_back(make_table("head", head.compile()));

  hhea.ascender = static_cast<std::int16_t>(ascent);
  hhea.descender = static_cast<std::int16_t>(-descent);
  hhea.advance_width_max = static_cast<std::uint16_t>(em);
  if (outlines && inked) {  // a font without outlines has no side bearings to give
    hhea.min_left_side_bearing = static_cast<std::int16_t>(min_lsb);
    hhea.min_right_side_bearing = static_cast<std::int16_t>(min_rsb);
    hhea.x_max_extent = static_cast<std::int16_t>(max_extent);
  }
  // Needs the finished metrics list, as hhea tells readers how many full entries hmtx holds.
  hhea.number_of_hmetrics = hmtx.number_of_hmetrics();
  tables.push_back(make_table("hhea", hhea.compile()));
  tables.push_back(make_table("hmtx", hmtx.compile()));

  maxp.outlines = outlines;
  maxp.num_glyphs = num_glyphs;
  maxp.max_stack_elements = prep_stack_depth;
  tables.push_back(make_table("maxp", maxp.compile()));
  if (outlines) {
    tables.push_back(make_table("prep", bytes(prep_program.begin(), prep_program.end())));
    gasp_table gasp;
    gasp.ranges.assign(gasp_ranges.begin(), gasp_ranges.end());
    tables.push_back(make_table("gasp", gasp.compile()));
  }

  os2_table os2;
  os2.avg_char_width = static_cast<std::int16_t>(em);
  os2.subscript_x_size = os2.subscript_y_size = static_cast<std::int16_t>(em * 65 / 100);
  os2.subscript_y_offset = static_cast<std::int16_t>(em * 14 / 100);
  os2.superscript_x_size = os2.superscript_y_size = os2.subscript_x_size;
  os2.superscript_y_offset = static_cast<std::int16_t>(em * 48 / 100);
  os2.strikeout_size = static_cast<std::int16_t>(u);
  os2.strikeout_position = static_cast<std::int16_t>(ascent / 2);
  os2.panose[3] = 9;  // bProportion: monospaced
  os2.panose[0] = 2;  // bFamilyType: Latin text, the only family with a proportion
  os2.unicode_range = f.unicode_range;
  os2.code_page_range = f.code_page_range;
  os2.fs_selection = fs_selection_regular | fs_selection_use_typo_metrics;
  // The first and last Unicode character, as far as 16 bits reach.
  std::uint32_t first = 0xFFFF, last = 0;
  for (const cmap_subtable& c : f.cmaps) {
    if (!unicode_map(c) || c.map.empty()) continue;
    // Each map is in code order, so its ends are its extremes. Without any Unicode code, first
    // stays FFFF and last 0.
    first = std::min(first, c.map.front().first);
    last = std::max(last, c.map.back().first);
  }
  os2.first_char = static_cast<std::uint16_t>(std::min<std::uint32_t>(first, 0xFFFF));
  // A last character such as 20000 does not fit the field and is written as FFFF.
  os2.last_char = static_cast<std::uint16_t>(std::min<std::uint32_t>(last, 0xFFFF));
  // The em from the typographic ascender to the descender, the baseline
  // where the bitmaps have it.
  os2.typo_ascender = static_cast<std::int16_t>(ascent);
  os2.typo_descender = static_cast<std::int16_t>(-descent);
  os2.win_ascent = static_cast<std::uint16_t>(ascent);
  os2.win_descent = static_cast<std::uint16_t>(descent);
  tables.push_back(make_table("OS/2", os2.compile()));

  cmap_table cmap;
  cmap.subtables = f.cmaps;
  tables.push_back(make_table("cmap", cmap.compile()));

  // Readers that look for an English family (FreeType's family_name, and
  // so fontconfig's first family) find one in ASCII; a family of other
  // characters is given in Traditional Chinese beside it.
  const std::string& english_family = f.english_family.empty() ? f.family : f.english_family;
  name_table name;
  name.records.push_back(name_of(family_name, english_family));
  name.records.push_back(name_of(subfamily_name, "Regular"));
  name.records.push_back(
      name_of(unique_id, "glyforge " + f.version + ": " + f.family + " " + std::to_string(n)));
  name.records.push_back(name_of(full_name, english_family));
  // Skipped when no separate English family is given, as both names are then the same string.
  if (english_family != f.family) {
    name.records.push_back(name_of(family_name, f.family, chinese_taiwan));
    name.records.push_back(name_of(subfamily_name, "Regular", chinese_taiwan));
    name.records.push_back(name_of(full_name, f.family, chinese_taiwan));
  }
  name.records.push_back(name_of(version_string, "Version " + f.version));
  name.records.push_back(name_of(postscript, f.postscript_name));
  tables.push_back(make_table("name", name.compile()));

  post_table post;
  post.underline_position = static_cast<std::int16_t>(-u);
  post.underline_thickness = static_cast<std::int16_t>(u);
  post.fixed_pitch = true;
  // A larger font leaves the list of names empty, because the numbering of post format 2 could not
  // reach them all.
  if (num_glyphs <= max_named_glyphs) post.glyph_names = glyph_names(f.cmaps, num_glyphs);
  tables.push_back(make_table("post", post.compile()));

  bitmap_strike strike;
  // The strike's fields have 8 bits, so n must not exceed 255, and the baseline, stored signed,
  // must not exceed 127.
  strike.ppem = static_cast<std::uint8_t>(n);
  strike.width = strike.height = strike.advance = static_cast<std::uint8_t>(n);
  strike.bearing_y = static_cast<std::int8_t>(f.baseline);
  strike.ascender = static_cast<std::int8_t>(f.baseline);
  strike.descender = static_cast<std::int8_t>(f.baseline - n);
  // The images begin with .notdef, so the strike starts at glyph 0 instead of the default 1;
  // otherwise each bitmap would belong to the glyph after its own.
  strike.first_glyph = 0;
  strike.images = images;
  const eblc_ebdt bitmaps = compile_bitmaps(strike);
  tables.push_back(make_table("EBDT", bitmaps.ebdt));
  tables.push_back(make_table("EBLC", bitmaps.eblc));
  return assemble(std::move(tables));
}

}  // namespace glyforge::sfnt
