/*
 * Turns the filled-in table structs into the bytes of their sfnt tables. Each compile step writes
 * its struct's fields into a fresh buffer in the order the format fixes and hands the bytes over;
 * the struct stays unchanged, so tables can be compiled in any order. Values that two tables share
 * are not checked here: hhea's number_of_hmetrics has to be set to what
 * hmtx_table::number_of_hmetrics() gives, and head's index_to_loc_format has to match the form of
 * loca. post, hmtx and name derive their indexes, run lengths and offsets as they write.
 */
#include "sfnt/tables.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <map>
#include <tuple>

namespace glyforge::sfnt {

// ---- head, hhea, maxp, post ----

bytes head_table::compile() const {
  buffer b;
  b.u32(0x00010000);  // version 1.0
  b.u32(font_revision);
  // Two 4-byte fields come before this one, which puts it at byte 8, the place head_adjustment_at
  // names; a change above has to keep that.
  b.u32(0);  // checkSumAdjustment, set when the file is complete
  b.u32(0x5F0F3CF5);
  b.u16(flags);
  b.u16(units_per_em);
  b.s64(created);
  b.s64(modified);
  b.s16(x_min);
  b.s16(y_min);
  b.s16(x_max);
  b.s16(y_max);
  b.u16(0);  // macStyle: regular
  b.u16(lowest_rec_ppem);
  b.s16(2);  // fontDirectionHint: left to right, with neutrals
  b.s16(index_to_loc_format);
  b.s16(0);  // glyphDataFormat
  return b.take();
}

bytes hhea_table::compile() const {
  buffer b;
  b.u32(0x00010000);
  b.s16(ascender);
  b.s16(descender);
  b.s16(line_gap);
  b.u16(advance_width_max);
  b.s16(min_left_side_bearing);
  b.s16(min_right_side_bearing);
  b.s16(x_max_extent);
  b.s16(1);  // caretSlopeRise: an upright caret
  b.s16(0);  // caretSlopeRun
  b.s16(0);  // caretOffset
  for (int i = 0; i < 4; ++i) b.s16(0);
  b.s16(0);  // metricDataFormat
  // Readers split hmtx by this count, so a value that differs from hmtx's own would make them take
  // bearings for advances or the reverse.
  b.u16(number_of_hmetrics);
  return b.take();
}

bytes maxp_table::compile() const {
  buffer b;
  b.u32(outlines ? 0x00010000 : 0x00005000);
  b.u16(num_glyphs);
  // Version 0.5 ends after the glyph count, at 6 bytes; version 1.0 goes on with thirteen more
  // 16-bit fields, to 32 bytes.
  if (!outlines) return b.take();
  b.u16(max_points);
  b.u16(max_contours);
  b.u16(0);  // maxCompositePoints
  b.u16(0);  // maxCompositeContours
  b.u16(2);  // maxZones
  b.u16(0);  // maxTwilightPoints
  b.u16(0);  // maxStorage
  b.u16(0);  // maxFunctionDefs
  b.u16(0);  // maxInstructionDefs
  b.u16(max_stack_elements);
  b.u16(0);  // maxSizeOfInstructions: no glyph program
  b.u16(0);  // maxComponentElements
  b.u16(0);  // maxComponentDepth
  return b.take();
}

namespace {

// The names of the standard Macintosh glyph order that a font of ours
// uses, by their place in it; every other name is one of the table's own.
struct standard_name {
  const char* name;
  std::uint16_t index;
};
constexpr standard_name standard_names[] = {{".notdef", 0}, {"space", 3}};
// Indexes 0 to 257 mean standard names, so 258 is the table's first own string.
constexpr std::uint16_t standard_count = 258;

}  // namespace

bytes post_table::compile() const {
  buffer b;
  b.u32(glyph_names.empty() ? 0x00030000 : 0x00020000);
  b.u32(0);  // italicAngle
  b.s16(underline_position);
  b.s16(underline_thickness);
  b.u32(fixed_pitch ? 1 : 0);
  for (int i = 0; i < 4; ++i) b.u32(0);  // memory use unknown
  if (glyph_names.empty()) return b.take();
  b.u16(static_cast<std::uint16_t>(glyph_names.size()));
  // The strings follow the whole index array, so they are gathered aside. For .notdef, space,
  // uni4E00 and uni4E01 the indexes are 0, 3, 258 and 259, and only the last two add a string,
  // each behind its length byte.
  bytes strings;
  std::uint16_t own = 0;
  for (const std::string& name : glyph_names) {
    assert(!name.empty() && name.size() <= 63);
    const auto standard = std::find_if(std::begin(standard_names), std::end(standard_names),
                                       [&](const standard_name& s) { return name == s.name; });
    if (standard != std::end(standard_names)) {
      b.u16(standard->index);
      continue;
    }
    b.u16(static_cast<std::uint16_t>(standard_count + own++));
    strings.push_back(static_cast<std::uint8_t>(name.size()));
    strings.insert(strings.end(), name.begin(), name.end());
  }
  b.append(strings);
  return b.take();
}

std::string glyph_name_of(std::uint32_t code_point) {
  if (code_point == 0x20) return "space";
  char name[12];
  // The digits are a minimum width: 0x41 gives uni0041, 0x1F600 gives u1F600 and 0x10FFFF gives
  // u10FFFF.
  std::snprintf(name, sizeof name, code_point <= 0xFFFF ? "uni%04X" : "u%05X", code_point);
  return name;
}

// ---- gasp ----

bytes gasp_table::compile() const {
  buffer b;
  b.u16(1);
  b.u16(static_cast<std::uint16_t>(ranges.size()));
  for (const gasp_range& r : ranges) {
    b.u16(r.max_ppem);
    b.u16(r.behaviour);
  }
  return b.take();
}

// ---- hmtx ----

std::uint16_t hmtx_table::number_of_hmetrics() const {
  // Advances 500, 600, 600, 600 shrink n from 4 to 2: the second entry's 600 stands for the glyphs
  // after it. Equal advances throughout leave 1, and no metrics give 0.
  std::size_t n = metrics.size();
  while (n > 1 && metrics[n - 2].first == metrics.back().first) --n;
  return static_cast<std::uint16_t>(n);
}

bytes hmtx_table::compile() const {
  buffer b;
  const std::size_t n = number_of_hmetrics();
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    // From glyph n on only the bearing is written; four glyphs with n = 2 take 12 bytes.
    if (i < n) b.u16(metrics[i].first);
    b.s16(metrics[i].second);
  }
  return b.take();
}

// ---- OS/2 ----

bytes os2_table::compile() const {
  buffer b;
  // Bit 7 of fs_selection, use typo metrics, has a meaning only from version 4 on.
  b.u16(4);
  b.s16(avg_char_width);
  b.u16(weight_class);
  b.u16(width_class);
  b.u16(fs_type);
  for (std::int16_t v : {subscript_x_size, subscript_y_size, subscript_x_offset,
                         subscript_y_offset, superscript_x_size, superscript_y_size,
                         superscript_x_offset, superscript_y_offset, strikeout_size,
                         strikeout_position})
    b.s16(v);
  b.s16(0);  // sFamilyClass: no classification
  b.append(panose);
  for (std::uint32_t r : unicode_range) b.u32(r);
  for (char c : vendor) b.u8(static_cast<std::uint8_t>(c));
  b.u16(fs_selection);
  b.u16(first_char);
  b.u16(last_char);
  b.s16(typo_ascender);
  b.s16(typo_descender);
  b.s16(typo_line_gap);
  b.u16(win_ascent);
  b.u16(win_descent);
  b.u32(code_page_range[0]);
  b.u32(code_page_range[1]);
  b.s16(x_height);
  b.s16(cap_height);
  b.u16(default_char);
  b.u16(break_char);
  b.u16(max_context);
  return b.take();
}

// ---- name ----

bytes name_table::compile() const {
  std::vector<const name_record*> sorted;
  for (const name_record& r : records) sorted.push_back(&r);
  // Sorting pointers leaves records as it was; records with equal keys keep their given order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const name_record* a, const name_record* b) {
    return std::tie(a->platform, a->encoding, a->language, a->name_id) <
           std::tie(b->platform, b->encoding, b->language, b->name_id);
  });
  buffer b;
  b.u16(0);  // format 0
  b.u16(static_cast<std::uint16_t>(sorted.size()));
  // The strings start behind a 6-byte header and 12 bytes a record: at 42 for three records.
  b.u16(static_cast<std::uint16_t>(6 + 12 * sorted.size()));
  // A string that two records hold is stored once.
  bytes strings;
  std::map<bytes, std::uint16_t> stored;
  for (const name_record* r : sorted) {
    // For a text already stored, emplace keeps the old entry, so at->second is the first copy's
    // offset, counted from the start of the strings.
    auto [at, fresh] = stored.emplace(r->text, static_cast<std::uint16_t>(strings.size()));
    if (fresh) strings.insert(strings.end(), r->text.begin(), r->text.end());
    b.u16(r->platform);
    b.u16(r->encoding);
    b.u16(r->language);
    b.u16(r->name_id);
    b.u16(static_cast<std::uint16_t>(r->text.size()));
    b.u16(at->second);
  }
  b.append(strings);
  return b.take();
}

}  // namespace glyforge::sfnt
