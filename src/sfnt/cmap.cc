#include "sfnt/cmap.h"

#include <algorithm>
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

// ---- Format 4 ----

// The codes that a format 4 subtable can hold: those below FFFF, which
// ends its last segment.
code_map below_ffff(const code_map& full) {
  code_map map;
  for (const auto& e : full)
    if (e.first < 0xFFFF) map.push_back(e);
  return map;
}

// A segment of a format 4 subtable: the codes first..last, whose glyphs
// follow one another (a delta) or stand in the glyph array.
struct segment4 {
  segment codes;
  std::size_t at;  // index into the map of its first code
  bool delta;
};

// The segments of the map, its codes all below FFFF, and the one of FFFF
// that ends them.
std::vector<segment4> segments_of(const code_map& map) {
  std::vector<segment> ranges;
  std::size_t run = 0;
  for (std::size_t i = 1; i <= map.size(); ++i) {
    if (i < map.size() && map[i].first == map[i - 1].first + 1) continue;
    if (!map.empty()) split_run(map, run, i - 1, ranges);
    run = i;
  }
  std::vector<segment4> out;
  std::size_t at = 0;
  for (const segment& r : ranges) {
    while (map[at].first != r.start) ++at;
    bool delta = true;
    for (std::uint32_t c = r.start; c <= r.end; ++c)
      if (map[at + (c - r.start)].second != map[at].second + (c - r.start)) delta = false;
    out.push_back({r, at, delta});
  }
  out.push_back({{0xFFFF, 0xFFFF}, map.size(), true});
  return out;
}

std::size_t format4_length(const std::vector<segment4>& segments) {
  std::size_t n = 16 + 8 * segments.size();
  for (const segment4& s : segments)
    if (!s.delta) n += 2 * (s.codes.end - s.codes.start + 1);
  return n;
}

// Its length field, and with it every offset into its glyph array, has 16
// bits: a map of more than about 8,000 separate ranges does not fit.
constexpr std::size_t format4_limit = 0xFFFF;

bool fits_format4(const code_map& map) {
  return map.size() == below_ffff(map).size() && format4_length(segments_of(map)) <= format4_limit;
}

bytes format4_of(const code_map& map, const std::vector<segment4>& segments) {
  const auto count = static_cast<std::uint16_t>(segments.size());
  std::vector<std::uint16_t> deltas, range_offsets, glyph_array;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const segment4& s = segments[i];
    if (s.delta) {
      deltas.push_back(static_cast<std::uint16_t>(map[s.at].second - s.codes.start));
      range_offsets.push_back(0);
    } else {
      deltas.push_back(0);
      range_offsets.push_back(static_cast<std::uint16_t>(2 * (count + glyph_array.size() - i)));
      for (std::uint32_t c = s.codes.start; c <= s.codes.end; ++c)
        glyph_array.push_back(map[s.at + (c - s.codes.start)].second);
    }
  }
  deltas.push_back(1);  // FFFF + 1 is glyph 0
  range_offsets.push_back(0);

  buffer b;
  const search_fields sf = search_fields_of(count, 2);
  b.u16(4);
  b.u16(static_cast<std::uint16_t>(format4_length(segments)));
  b.u16(0);  // language
  b.u16(static_cast<std::uint16_t>(2 * count));
  b.u16(sf.range);
  b.u16(sf.selector);
  b.u16(sf.shift);
  for (const segment4& s : segments) b.u16(static_cast<std::uint16_t>(s.codes.end));
  b.u16(0);  // reservedPad
  for (const segment4& s : segments) b.u16(static_cast<std::uint16_t>(s.codes.start));
  for (std::uint16_t d : deltas) b.u16(d);
  for (std::uint16_t r : range_offsets) b.u16(r);
  for (std::uint16_t g : glyph_array) b.u16(g);
  return b.take();
}

// Format 4 of the longest start of the map, in code order, that fits: all
// of it where it can. Where it cannot, the format 12 subtable beside it
// holds the whole map (cmap_table::compile adds one).
bytes format4(const code_map& full) {
  code_map map = below_ffff(full);
  std::vector<segment4> segments = segments_of(map);
  if (format4_length(segments) > format4_limit) {
    std::size_t fits = 0, too_long = map.size();  // lengths of starts that fit and do not
    while (too_long - fits > 1) {
      const std::size_t mid = fits + (too_long - fits) / 2;
      const code_map start(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(mid));
      (format4_length(segments_of(start)) <= format4_limit ? fits : too_long) = mid;
    }
    map.resize(fits);
    segments = segments_of(map);
  }
  return format4_of(map, segments);
}

// ---- Format 12 ----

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

// ---- The table ----

bool unicode_bmp(const cmap_subtable& s) {
  return (s.platform == 3 && s.encoding == 1) || (s.platform == 0 && s.encoding == 3);
}

bool unicode_full(const cmap_subtable& s) {
  return (s.platform == 3 && s.encoding == 10) || (s.platform == 0 && s.encoding == 4);
}

// The subtables as given, and where a Unicode one of format 4 cannot hold
// its map, a format 12 one of Windows' full repertoire (3, 10) with it all,
// unless one is given: as fonts of large repertoires have it, a reader
// that takes format 12 finds every code, and one that knows only format 4
// finds as many as fit.
std::vector<cmap_subtable> with_full_map(const std::vector<cmap_subtable>& given) {
  std::vector<cmap_subtable> all = given;
  if (std::any_of(all.begin(), all.end(), unicode_full)) return all;
  for (const cmap_subtable& s : given) {
    if (s.format == 12 || !unicode_bmp(s) || fits_format4(s.map)) continue;
    cmap_subtable full;
    full.platform = 3;
    full.encoding = 10;
    full.format = 12;
    full.map = s.map;
    all.push_back(std::move(full));
    break;
  }
  std::stable_sort(all.begin(), all.end(), [](const cmap_subtable& a, const cmap_subtable& b) {
    return std::pair(a.platform, a.encoding) < std::pair(b.platform, b.encoding);
  });
  return all;
}

}  // namespace

bytes cmap_subtable::compile() const { return format == 12 ? format12(map) : format4(map); }

bytes cmap_table::compile() const {
  const std::vector<cmap_subtable> subtables = with_full_map(this->subtables);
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

}  // namespace glyforge::sfnt
