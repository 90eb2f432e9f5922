/*
 * Turns lists of code and glyph pairs into the bytes of a cmap table. The table has each subtable
 * compile itself, then writes the records in front and the subtable data behind them. For format 4
 * the list is cut into runs of consecutive codes, split_run divides each run where that saves
 * bytes, and every segment gets either a delta or a stretch of one shared glyph array. Both
 * formats rely on the list being in code order without duplicates.
 */
#include "sfnt/cmap.h"

#include <map>

namespace glyforge::sfnt {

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
    // A run at one edge adds one segment, whose 8 bytes equal 4 glyph array entries; a run in the
    // middle also cuts off a remainder on both sides, so it adds two and has to beat 8 codes. A
    // tie stays unsplit.
    const std::uint32_t threshold = s.start == start || s.end == end ? 4 : 8;
    if (s.end - s.start + 1 > threshold) kept.push_back(s);
  }
  if (kept.empty()) {
    out.push_back({start, end});
    return;
  }
  // The kept runs and the gaps around them must cover start to end without a hole. If only the
  // first five of the codes 41 to 4A (hex) have consecutive glyphs, the result is 41 to 45 and 46
  // to 4A.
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
  // i goes one past the last entry so that the final run is closed as well.
  for (std::size_t i = 1; i <= map.size(); ++i) {
    if (i < map.size() && map[i].first == map[i - 1].first + 1) continue;
    if (!map.empty()) split_run(map, run, i - 1, segments);
    run = i;
  }
  // Format 4 requires a last segment ending at FFFF. The loop over segments stops before it, and
  // its delta and range offset are appended afterwards.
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
      // Deltas add modulo 65536: code 41 hex with glyph 1 gives FFC0, and 41 + FFC0 wraps to 1.
      deltas.push_back(static_cast<std::uint16_t>(g0 - s.start));
      range_offsets.push_back(0);
    } else {
      deltas.push_back(0);
      // The offset counts bytes from this entry's own place in the range offsets to the segment's
      // first glyph. With 3 segments, i 1 and an empty glyph array it is 4: past entries 1 and 2.
      range_offsets.push_back(static_cast<std::uint16_t>(2 * (count + glyph_array.size() - i)));
      for (std::uint32_t c = s.start; c <= s.end; ++c) glyph_array.push_back(glyph_of.at(c));
    }
  }
  deltas.push_back(1);  // FFFF + 1 is glyph 0
  range_offsets.push_back(0);

  buffer b;
  const search_fields sf = search_fields_of(count, 2);
  b.u16(4);
  // 14 bytes of header fields, 2 of padding, and 8 for each segment's end, start, delta and range
  // offset.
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
    // A group grows only while code and glyph both advance by one; a jump in either starts a new
    // one.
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
    // The map keeps its own copy of d as the key, so d can be moved into data. at advances only
    // for new bytes, which keeps it in step with what is appended below.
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

}  // namespace glyforge::sfnt
