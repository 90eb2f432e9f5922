#include "sfnt/tables.h"

#include <algorithm>
#include <map>

namespace glyforge::sfnt {

// ---- head, hhea, maxp, post ----

bytes head_table::compile() const {
  buffer b;
  b.u32(0x00010000);  // version 1.0
  b.u32(font_revision);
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
  b.u16(number_of_hmetrics);
  return b.take();
}

bytes maxp_table::compile() const {
  buffer b;
  b.u32(outlines ? 0x00010000 : 0x00005000);
  b.u16(num_glyphs);
  if (!outlines) return b.take();
  b.u16(max_points);
  b.u16(max_contours);
  b.u16(0);  // maxCompositePoints
  b.u16(0);  // maxCompositeContours
  b.u16(2);  // maxZones
  for (int i = 0; i < 8; ++i) b.u16(0);  // no instructions, no composites
  return b.take();
}

bytes post_table::compile() const {
  buffer b;
  b.u32(0x00030000);
  b.u32(0);  // italicAngle
  b.s16(underline_position);
  b.s16(underline_thickness);
  b.u32(fixed_pitch ? 1 : 0);
  for (int i = 0; i < 4; ++i) b.u32(0);  // memory use unknown
  return b.take();
}

// ---- hmtx ----

std::uint16_t hmtx_table::number_of_hmetrics() const {
  std::size_t n = metrics.size();
  while (n > 1 && metrics[n - 2].first == metrics.back().first) --n;
  return static_cast<std::uint16_t>(n);
}

bytes hmtx_table::compile() const {
  buffer b;
  const std::size_t n = number_of_hmetrics();
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    if (i < n) b.u16(metrics[i].first);
    b.s16(metrics[i].second);
  }
  return b.take();
}

// ---- OS/2 ----

bytes os2_table::compile() const {
  buffer b;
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
  std::stable_sort(sorted.begin(), sorted.end(), [](const name_record* a, const name_record* b) {
    return std::tie(a->platform, a->encoding, a->language, a->name_id) <
           std::tie(b->platform, b->encoding, b->language, b->name_id);
  });
  buffer b;
  b.u16(0);  // format 0
  b.u16(static_cast<std::uint16_t>(sorted.size()));
  b.u16(static_cast<std::uint16_t>(6 + 12 * sorted.size()));
  // A string that two records hold is stored once.
  bytes strings;
  std::map<bytes, std::uint16_t> stored;
  for (const name_record* r : sorted) {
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

// ---- cmap ----

namespace {

using code_map = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

struct segment {
  std::uint32_t start, end;
};

// Splits a run of consecutive codes [first, last] (indices into map) into
// segments where a run of consecutive glyphs is long enough to pay for a
// segment of its own: one more segment costs 8 bytes, each code left in a
// segment with a glyph array 2 bytes.
void split_run(const code_map& map, std::size_t first, std::size_t last,
               std::vector<segment>& out) {
  const std::uint32_t start = map[first].first, end = map[last].first;
  if (first == last) {
    out.push_back({start, end});
    return;
  }
  std::vector<segment> ordered;  // runs of consecutive glyphs, as codes
  bool in_order = false;
  std::uint32_t begun = 0;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (map[i].second == map[i - 1].second + 1) {
      if (!in_order) {
        in_order = true;
        begun = map[i - 1].first;
      }
    } else if (in_order) {
      in_order = false;
      ordered.push_back({begun, map[i - 1].first});
    }
  }
  if (in_order) ordered.push_back({begun, end});

  std::vector<segment> kept;
  for (const segment& s : ordered) {
    if (s.start == start && s.end == end) break;  // the whole run
    const std::uint32_t threshold = s.start == start || s.end == end ? 4 : 8;
    if (s.end - s.start + 1 > threshold) kept.push_back(s);
  }
  if (kept.empty()) {
    out.push_back({start, end});
    return;
  }
  std::vector<segment> all;
  if (kept.front().start != start) all.push_back({start, kept.front().start - 1});
  for (const segment& s : kept) {
    if (!all.empty() && all.back().end + 1 != s.start) all.push_back({all.back().end + 1, s.start - 1});
    all.push_back(s);
  }
  if (all.back().end != end) all.push_back({all.back().end + 1, end});
  out.insert(out.end(), all.begin(), all.end());
}

bytes format4(const code_map& full) {
  code_map map;
  for (const auto& e : full)
    if (e.first <= 0xFFFF) map.push_back(e);
  std::vector<segment> segments;
  std::size_t run = 0;
  for (std::size_t i = 1; i <= map.size(); ++i) {
    if (i < map.size() && map[i].first == map[i - 1].first + 1) continue;
    if (!map.empty()) split_run(map, run, i - 1, segments);
    run = i;
  }
  segments.push_back({0xFFFF, 0xFFFF});

  std::map<std::uint32_t, std::uint16_t> glyph_of(map.begin(), map.end());
  const auto count = static_cast<std::uint16_t>(segments.size());
  std::vector<std::uint16_t> deltas, range_offsets, glyph_array;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const segment& s = segments[i];
    bool consecutive = true;
    const std::uint16_t g0 = glyph_of.at(s.start);
    for (std::uint32_t c = s.start; c <= s.end; ++c)
      if (glyph_of.at(c) != g0 + (c - s.start)) consecutive = false;
    if (consecutive) {
      deltas.push_back(static_cast<std::uint16_t>(g0 - s.start));
      range_offsets.push_back(0);
    } else {
      deltas.push_back(0);
      range_offsets.push_back(static_cast<std::uint16_t>(2 * (count + glyph_array.size() - i)));
      for (std::uint32_t c = s.start; c <= s.end; ++c) glyph_array.push_back(glyph_of.at(c));
    }
  }
  deltas.push_back(1);  // FFFF + 1 is glyph 0
  range_offsets.push_back(0);

  buffer b;
  const search_fields sf = search_fields_of(count, 2);
  b.u16(4);
  b.u16(static_cast<std::uint16_t>(16 + 8 * count + 2 * glyph_array.size()));
  b.u16(0);  // language
  b.u16(static_cast<std::uint16_t>(2 * count));
  b.u16(sf.range);
  b.u16(sf.selector);
  b.u16(sf.shift);
  for (const segment& s : segments) b.u16(static_cast<std::uint16_t>(s.end));
  b.u16(0);  // reservedPad
  for (const segment& s : segments) b.u16(static_cast<std::uint16_t>(s.start));
  for (std::uint16_t d : deltas) b.u16(d);
  for (std::uint16_t r : range_offsets) b.u16(r);
  for (std::uint16_t g : glyph_array) b.u16(g);
  return b.take();
}

bytes format12(const code_map& map) {
  struct group {
    std::uint32_t start, end, glyph;
  };
  std::vector<group> groups;
  for (const auto& [code, glyph] : map) {
    if (!groups.empty() && groups.back().end + 1 == code &&
        groups.back().glyph + (code - groups.back().start) == glyph)
      groups.back().end = code;
    else
      groups.push_back({code, code, glyph});
  }
  buffer b;
  b.u16(12);
  b.u16(0);
  b.u32(static_cast<std::uint32_t>(16 + 12 * groups.size()));
  b.u32(0);  // language
  b.u32(static_cast<std::uint32_t>(groups.size()));
  for (const group& g : groups) {
    b.u32(g.start);
    b.u32(g.end);
    b.u32(g.glyph);
  }
  return b.take();
}

}  // namespace

bytes cmap_subtable::compile() const { return format == 12 ? format12(map) : format4(map); }

bytes cmap_table::compile() const {
  buffer b;
  b.u16(0);
  b.u16(static_cast<std::uint16_t>(subtables.size()));
  std::size_t at = 4 + 8 * subtables.size();
  std::vector<bytes> data;
  std::map<bytes, std::uint32_t> stored;  // a subtable compiled twice is stored once
  for (const cmap_subtable& s : subtables) {
    bytes d = s.compile();
    auto [it, fresh] = stored.emplace(d, static_cast<std::uint32_t>(at));
    if (fresh) {
      at += d.size();
      data.push_back(std::move(d));
    }
    b.u16(s.platform);
    b.u16(s.encoding);
    b.u32(it->second);
  }
  for (const bytes& d : data) b.append(d);
  return b.take();
}

// ---- glyf and loca ----

glyf_loca compile_glyf(std::span<const bytes> records) {
  std::vector<bytes> data(records.begin(), records.end());
  std::size_t total = 0, odd = 0;
  for (const bytes& d : data) {
    total += d.size();
    odd += d.size() % 2;
  }
  if (odd != 0 && total + odd < 0x20000) {
    for (bytes& d : data)
      if (d.size() % 2 != 0) d.push_back(0);
    total += odd;
    odd = 0;
  }
  glyf_loca out;
  out.index_to_loc_format = total < 0x20000 && odd == 0 ? 0 : 1;
  buffer glyf, loca;
  for (std::size_t i = 0; i <= data.size(); ++i) {
    const auto at = static_cast<std::uint32_t>(glyf.size());
    if (out.index_to_loc_format == 0)
      loca.u16(static_cast<std::uint16_t>(at / 2));
    else
      loca.u32(at);
    if (i < data.size()) glyf.append(data[i]);
  }
  // A glyf table of no bytes at all is refused by some readers.
  if (glyf.size() == 0) glyf.u8(0);
  out.glyf = glyf.take();
  out.loca = loca.take();
  return out;
}

// ---- EBLC and EBDT ----

namespace {

void line_metrics(buffer& b, const bitmap_strike& s) {
  b.u8(static_cast<std::uint8_t>(s.ascender));
  b.u8(static_cast<std::uint8_t>(s.descender));
  b.u8(s.advance);  // widthMax
  b.u8(1);          // caretSlopeNumerator: upright
  b.u8(0);          // caretSlopeDenominator
  b.u8(0);          // caretOffset
  b.u8(static_cast<std::uint8_t>(s.bearing_x));                        // minOriginSB
  b.u8(static_cast<std::uint8_t>(s.advance - s.bearing_x - s.width));  // minAdvanceSB
  b.u8(static_cast<std::uint8_t>(s.bearing_y));                        // maxBeforeBL
  b.u8(static_cast<std::uint8_t>(s.bearing_y - s.height));             // minAfterBL
  b.u16(0);                                                            // padding
}

}  // namespace

eblc_ebdt compile_bitmaps(const bitmap_strike& s) {
  const std::size_t count = s.images.size();
  const std::size_t image_bytes = static_cast<std::size_t>((s.width + 7) / 8) * s.height;

  buffer ebdt;
  ebdt.u32(0x00020000);
  std::vector<std::uint32_t> offsets;
  for (const auto& image : s.images) {
    offsets.push_back(static_cast<std::uint32_t>(ebdt.size()));
    ebdt.u8(s.height);
    ebdt.u8(s.width);
    ebdt.u8(static_cast<std::uint8_t>(s.bearing_x));
    ebdt.u8(static_cast<std::uint8_t>(s.bearing_y));
    ebdt.u8(s.advance);
    ebdt.append(image.first(image_bytes));
  }
  offsets.push_back(static_cast<std::uint32_t>(ebdt.size()));

  constexpr std::uint32_t array_at = 8 + 48;  // header and one bitmapSizeTable
  const std::uint32_t subtable_at = 8;        // behind the one-entry array
  const auto subtable_size = static_cast<std::uint32_t>(8 + 4 * offsets.size());
  const auto last_glyph = static_cast<std::uint16_t>(s.first_glyph + count - 1);

  buffer eblc;
  eblc.u32(0x00020000);
  eblc.u32(1);  // numSizes
  eblc.u32(array_at);
  eblc.u32(subtable_at + subtable_size);  // indexTablesSize
  eblc.u32(1);                            // numberOfIndexSubTables
  eblc.u32(0);                            // colorRef
  line_metrics(eblc, s);                  // hori
  line_metrics(eblc, s);                  // vert, which no one reads of a horizontal strike
  eblc.u16(s.first_glyph);
  eblc.u16(last_glyph);
  eblc.u8(s.ppem);
  eblc.u8(s.ppem);
  eblc.u8(1);     // bitDepth
  eblc.u8(0x01);  // flags: horizontal metrics
  // The index subtable array of one entry, and the subtable.
  eblc.u16(s.first_glyph);
  eblc.u16(last_glyph);
  eblc.u32(subtable_at);
  eblc.u16(1);  // indexFormat 1: 4-byte offsets
  eblc.u16(1);  // imageFormat 1: small metrics, byte-aligned
  eblc.u32(offsets.front());
  for (std::uint32_t o : offsets) eblc.u32(o - offsets.front());
  return {eblc.take(), ebdt.take()};
}

}  // namespace glyforge::sfnt
