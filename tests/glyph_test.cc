/*
 * Checks glyph scaling, loading and the cutting out of stored bitmaps against expectations worked
 * out in the tests themselves. Most checks put known bits into an s_font_buf, run them through
 * scale(), which builds a scaler from two sizes and two kinds and calls glyph::resize, and then
 * compare pixels or raw bytes of the returned t_font_buf. Expected geometry comes from three
 * independent places: the closed formula source_of, the table in pairings(), and the step-by-step
 * reference_resize. Polarity runs through all of it: in CWIN a set bit is blank, in CMEX and RAW a
 * set bit is ink, so a bit test means ink or blank depending on the kind.
 */
#include "glyph/glyph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "pattern/format.h"
#include "support.h"

using namespace glyforge;
using glyph::s_font_buf;
using glyph::t_font_buf;

namespace {

// The kinds' rules, as the run hands them to the glyph unit: polarity
// flags and row offsets.
glyph::scaler scaler_for(int out, int in, file_kind itype, file_kind otype) {
  // The output size comes before the input size here, in scale and in reference_resize, while the
  // tables below list the input size first. Both are plain ints, so a swapped pair still compiles.
  return glyph::make_scaler(out, in, pattern::blank_is_set(itype), pattern::blank_is_set(otype));
}

// Byte position in s_font where a stored glyph of this input kind begins. At size 16 the RAW and
// CMEX kinds store no row 0, so they start one 2-byte row in, at offset 2; CWIN starts at 0.
std::size_t load_offset(int font_size, file_kind itype) {
  return glyph::row_offset(font_size,
                           pattern::first_stored_row(itype, static_cast<std::uint32_t>(font_size)));
}

// Uses the output kind's first stored row, where load_offset uses the input kind's. The two can
// differ within one run: a CWIN input at size 16 loads at 0, while its CMEX output is taken from
// byte 2.
std::span<const std::uint8_t> stored_bitmap(const t_font_buf& t, file_kind otype, int size,
                                            std::uint32_t ofsize) {
  return glyph::stored(
      t, glyph::row_offset(size, pattern::first_stored_row(otype, static_cast<std::uint32_t>(size))),
      ofsize);
}

using pixel = std::pair<int, int>;  // row, column

// Rows are padded to whole bytes, so the stride is (n + 7) / 8. For n = 20, pixel (1, 9) is in
// byte 3 * 1 + 1 = 4 under bitmask[1]. The result is the raw bit, whatever the polarity.
bool get_px(std::span<const std::uint8_t> b, int n, int r, int c) {
  return b[static_cast<std::size_t>((n + 7) / 8 * r + c / 8)] & glyph::bitmask[c % 8];
}

// Bits are only ever added, so the buffer has to start zeroed for the result to hold just the
// chosen pixels.
void set_px(std::span<std::uint8_t> b, int n, int r, int c) {
  b[static_cast<std::size_t>((n + 7) / 8 * r + c / 8)] |= glyph::bitmask[c % 8];
}

// The input row (column) that output row (column) k takes.
int source_of(int k, int in, int out) { return ((k + 1) * in + out - 1) / out - 1; }

// Collects set bits, which are ink only when t was made for CMEX output; callers here pass that
// kind. Columns stop at n, so set padding bits at the end of a row are left out.
std::set<pixel> inked(const t_font_buf& t, int n) {
  std::set<pixel> px;
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++)
      if (get_px(t, n, r, c)) px.insert({r, c});
  return px;
}

// A fresh output buffer is used per call, so a result cannot owe anything to an earlier output.
t_font_buf scale(const s_font_buf& s, int out, int in, file_kind itype, file_kind otype) {
  t_font_buf t;
  t.fill(0xA5);  // every byte must be rewritten
  glyph::resize(t, scaler_for(out, in, itype, otype), s);
  return t;
}

// Glyph i of a raw ETen fixture, loaded as the run loads it.
s_font_buf load_raw(const test::bytes& file, int font_size, std::size_t i) {
  // A 16-size raw glyph holds 15 rows of 2 bytes, any other size is taken as 24 rows of 3 bytes.
  // At 16 the copy lands at bytes 2 to 31, and the zeroed buffer supplies the blank row 0.
  const std::size_t n = font_size == 16 ? 30 : 72;
  const std::size_t off = load_offset(font_size, KIND_RAW);
  s_font_buf s{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(i * n), n, s.begin() + off);
  return s;
}

// Copies the half-open range [from, to), so from == to gives an empty vector; the size-64 cases
// rely on that when they compare what lies past the glyph.
std::vector<std::uint8_t> bytes_of(std::span<const std::uint8_t> s, std::size_t from,
                                   std::size_t to) {
  return {s.begin() + static_cast<std::ptrdiff_t>(from),
          s.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::vector<std::uint8_t> complement(std::vector<std::uint8_t> v) {
  for (auto& b : v) b = static_cast<std::uint8_t>(~b);
  return v;
}

// --- Scaling geometry ---

struct pairing {
  // An input row that is in none of the three lists is expected exactly once. The same lists serve
  // for columns, since glyphs are square and both axes scale alike.
  int in, out;
  std::vector<int> dropped;  // taken by no output row
  std::vector<int> twice;    // taken by two output rows
  std::vector<int> thrice;   // taken by three output rows
};

// The predicate is a plain function pointer, so the lambdas passed in cannot capture; sizes have
// to be written into them as literals.
std::vector<int> rows_where(int in, bool (*pred)(int)) {
  std::vector<int> v;
  for (int r = 0; r < in; r++)
    if (pred(r)) v.push_back(r);
  return v;
}

// The predicates follow from the remainder carried into a row, (r * out) % in. For 40 -> 17 a row
// is emitted when remainder + 17 reaches 40, so a remainder below 23 means dropped. For 17 -> 32
// each row is emitted at least once, and twice when remainder + 32 reaches 34, hence the test for
// >= 2. A new pairing must also make the counts add up to its output size.
const std::vector<pairing>& pairings() {
  static const std::vector<pairing> table = {
      {16, 16, {}, {}, {}},
      {24, 24, {}, {}, {}},
      {24, 16, {0, 3, 6, 9, 12, 15, 18, 21}, {}, {}},
      {24, 17, {0, 3, 6, 10, 13, 17, 20}, {}, {}},
      {24, 20, {0, 6, 12, 18}, {}, {}},
      {24, 32, {}, {2, 5, 8, 11, 14, 17, 20, 23}, {}},
      {24, 36, {}, rows_where(24, [](int r) { return r % 2 == 1; }), {}},
      {24, 40, {}, rows_where(24, [](int r) { return r % 3 != 0; }), {}},
      {24, 48, {}, rows_where(24, [](int) { return true; }), {}},
      {24, 56, {}, rows_where(24, [](int r) { return r % 3 != 2; }),
       rows_where(24, [](int r) { return r % 3 == 2; })},
      {24, 64, {}, rows_where(24, [](int r) { return r % 3 == 0; }),
       rows_where(24, [](int r) { return r % 3 != 0; })},
      {16, 24, {}, rows_where(16, [](int r) { return r % 2 == 1; }), {}},
      {64, 64, {}, {}, {}},
      {32, 24, rows_where(32, [](int r) { return r % 4 == 0; }), {}, {}},
      {64, 24, rows_where(64, [](int r) { return r % 8 != 2 && r % 8 != 5 && r % 8 != 7; }), {},
       {}},
      {40, 17, rows_where(40, [](int r) { return (r * 17) % 40 < 23; }), {}, {}},
      {17, 32, {}, rows_where(17, [](int r) { return (r * 32) % 17 >= 2; }), {}},
  };
  return table;
}

int expected_count(const pairing& p, int r) {
  auto has = [r](const std::vector<int>& v) { return std::find(v.begin(), v.end(), r) != v.end(); };
  if (has(p.dropped)) return 0;
  if (has(p.twice)) return 2;
  if (has(p.thrice)) return 3;
  return 1;
}

// One set bit goes in at a time, and the wanted set is the cross product of the output rows that
// take r and the output columns that take c. If either is dropped, the set is empty and the output
// must have no set pixel. CMEX on both sides keeps bits uninverted, so the set bits read back are
// the ink.
TEST(Resize, EachInputPixelLandsOnItsSourceRowsAndColumns) {
  for (const auto& p : pairings()) {
    SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out);
    for (int r = 0; r < p.in; r++) {
      for (int c = 0; c < p.in; c++) {
        s_font_buf s{};
        set_px(s, p.in, r, c);
        std::set<pixel> want;
        for (int k = 0; k < p.out; k++)
          for (int l = 0; l < p.out; l++)
            if (source_of(k, p.in, p.out) == r && source_of(l, p.in, p.out) == c)
              want.insert({k, l});
        ASSERT_EQ(inked(scale(s, p.out, p.in, KIND_CMEX, KIND_CMEX), p.out), want)
            << "input pixel " << r << "," << c;
      }
    }
  }
}

// Ties the table, the formula and the scaler together. A full input row taken n times fills n
// output rows across their whole width, giving n * out pixels; a column does the same the other
// way round. RAW to CMEX does not invert, so the sizes of the sets can be compared directly.
TEST(Resize, DropsAndRepeatsTheTabledRowsAndColumns) {
  for (const auto& p : pairings()) {
    SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out);
    int total_rows = 0;
    for (int r = 0; r < p.in; r++) {
      // Ink input row r alone, then input column r alone.
      s_font_buf row{}, col{};
      for (int c = 0; c < p.in; c++) {
        set_px(row, p.in, r, c);
        // Row and column are swapped against the line above, which makes r the column that is
        // inked.
        set_px(col, p.in, c, r);
      }
      const auto row_px = inked(scale(row, p.out, p.in, KIND_RAW, KIND_CMEX), p.out);
      const auto col_px = inked(scale(col, p.out, p.in, KIND_RAW, KIND_CMEX), p.out);
      const int n = expected_count(p, r);
      EXPECT_EQ(row_px.size(), static_cast<std::size_t>(n * p.out)) << "row " << r;
      EXPECT_EQ(col_px.size(), static_cast<std::size_t>(n * p.out)) << "column " << r;
      int by_formula = 0;
      for (int k = 0; k < p.out; k++) by_formula += source_of(k, p.in, p.out) == r;
      EXPECT_EQ(by_formula, n) << "row " << r;
      total_rows += n;
    }
    // Each output row takes exactly one input row, so the counts must sum to the output size. For
    // 24 -> 16, 8 rows are dropped and 16 are taken once. This catches a row missing from the
    // table or listed wrongly.
    EXPECT_EQ(total_rows, p.out);
  }
}

struct single_pixel {
  int in, out;
  pixel from;
  // Empty when the input pixel lies in a dropped row or column.
  std::set<pixel> to;
};

// Hand-worked positions that do not go through source_of. For 16 -> 24, input row 2 is taken by
// output row 3 alone and input column 3 by output columns 4 and 5, so pixel (2, 3) becomes (3, 4)
// and (3, 5). For 64 -> 16 the taken rows are 3, 7, 11 and so on, so (3, 59) lands on (0, 14).
TEST(Resize, SinglePixels) {
  const single_pixel cases[] = {
      {24, 16, {1, 1}, {{0, 0}}},
      {24, 16, {2, 2}, {{1, 1}}},
      {24, 16, {23, 23}, {{15, 15}}},
      {24, 16, {0, 0}, {}},
      {24, 16, {3, 3}, {}},
      {16, 24, {0, 0}, {{0, 0}}},
      {16, 24, {1, 1}, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
      {16, 24, {15, 15}, {{22, 22}, {22, 23}, {23, 22}, {23, 23}}},
      {16, 24, {2, 3}, {{3, 4}, {3, 5}}},
      {24, 20, {1, 1}, {{0, 0}}},
      {24, 20, {5, 7}, {{4, 5}}},
      {24, 20, {23, 23}, {{19, 19}}},
      {24, 20, {0, 0}, {}},
      {24, 20, {6, 6}, {}},
      {64, 24, {2, 2}, {{0, 0}}},
      {64, 24, {63, 63}, {{23, 23}}},
      {64, 24, {5, 7}, {{1, 2}}},
      {64, 24, {0, 0}, {}},
      {64, 24, {62, 62}, {}},
      {32, 24, {1, 1}, {{0, 0}}},
      {32, 24, {31, 31}, {{23, 23}}},
      {32, 24, {4, 4}, {}},
      {32, 16, {1, 1}, {{0, 0}}},
      {32, 16, {0, 0}, {}},
      {64, 16, {3, 59}, {{0, 14}}},
  };
  for (const auto& c : cases) {
    s_font_buf s{};
    set_px(s, c.in, c.from.first, c.from.second);
    EXPECT_EQ(inked(scale(s, c.out, c.in, KIND_CMEX, KIND_CMEX), c.out), c.to)
        << c.in << " -> " << c.out << " pixel " << c.from.first << "," << c.from.second;
  }
}

// The steps of the algorithm one pixel at a time, as the reference for calls
// whose sizes change from one call to the next.
t_font_buf reference_resize(int out, int in, s_font_buf s, file_kind itype, file_kind otype) {
  // Works on its own copy of s, which a CWIN input complements first so that a set bit means ink
  // from here on. The output is built as CWIN, starting from zero, and turned into CMEX at the end
  // if asked.
  t_font_buf t{};
  if (itype == KIND_CWIN)
    for (auto& b : s) b = static_cast<std::uint8_t>(~b);
  int diffy = 0;
  int y = 0;
  for (int i = 0; i < in; i++) {
    // An accumulator decides how often input row i is emitted: it gains out per row and pays in
    // per output row. For 24 -> 16, row 0 reaches 16 and is dropped, row 1 reaches 32 and becomes
    // output row 0 with 8 left, row 2 reaches 24 and becomes output row 1. With out = 0 the
    // threshold is never reached, so nothing is emitted.
    diffy += out;
    while (diffy >= in) {
      // The column accumulator and x restart for each output row, so a repeated input row is drawn
      // again from its left edge.
      int diffx = 0;
      int x = 0;
      for (int j = 0; j < in; j++) {
        diffx += out;
        while (diffx >= in) {
          // Blank input pixels set a bit, which is CWIN polarity. Bits no pixel reaches stay 0.
          if (!get_px(s, in, i, j)) set_px(t, out, y, x);
          x++;
          diffx -= in;
        }
      }
      y++;
      diffy -= in;
    }
  }
  // The whole buffer is complemented, not just the glyph, which is why padding bits and the bytes
  // past the glyph are 0xFF for CMEX and 0x00 for CWIN.
  if (otype == KIND_CMEX)
    for (auto& b : t) b = static_cast<std::uint8_t>(~b);
  return t;
}

// Input glyphs of every size: the raw glyphs themselves at 16 (framed) and
// 24, and at the other sizes the 24x24 one scaled there. The scaled ones
// come in CMEX polarity, so their padding bits and the bytes past them are
// set, which no scaling may read.
s_font_buf glyph_of_size(int in, const s_font_buf& s16, const s_font_buf& s24) {
  if (in == 16) return s16;
  if (in == 24) return s24;
  return reference_resize(in, 24, s24, KIND_RAW, KIND_CMEX);
}

// Bytes of a fixed pseudo-random run: every byte position of a row meets
// many values, blank and inked bits mixed.
s_font_buf noise(std::uint32_t seed) {
  s_font_buf s;
  for (auto& b : s) {
    // Unsigned arithmetic wraps modulo 2^32, so the run is the same on each platform. Bits 23 to
    // 30 are taken because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 23);
  }
  return s;
}

// Results are compared as whole 512-byte buffers, so padding and trailing bytes count as well as
// pixels. The call order matters: by_out changes the input size fastest and by_in the output size,
// so a value wrongly kept from the previous call would show up in one of them.
TEST(Resize, EveryInputSizeToEveryOutputSizeMatchesTheReference) {
  const auto file24 = test::test_data("eten24_common.raw");
  const auto file15 = test::test_data("eten15_common.raw");
  // Both orders of the loops: in_size alone, out_size alone and both change.
  std::vector<std::pair<int, int>> by_out, by_in;  // in, out
  for (int out = 0; out <= 64; out++)
    for (int in = 16; in <= 64; in++) by_out.push_back({in, out});
  for (int in = 16; in <= 64; in++)
    for (int out = 0; out <= 64; out++) by_in.push_back({in, out});
  const auto check = [](const std::vector<std::pair<int, int>>& calls, const auto& input_of,
                        const char* what) {
    for (const auto& [in, out] : calls) {
      const s_font_buf s = input_of(in);
      for (file_kind itype : {KIND_CWIN, KIND_CMEX, KIND_RAW})
        for (file_kind otype : {KIND_CWIN, KIND_CMEX})
          ASSERT_EQ(scale(s, out, in, itype, otype), reference_resize(out, in, s, itype, otype))
              << what << ", " << in << " -> " << out << ", kinds " << itype << " -> " << otype;
    }
  };
  for (std::size_t g : {3u, 250u}) {
    const s_font_buf s16 = load_raw(file15, 16, g);
    const s_font_buf s24 = load_raw(file24, 24, g);
    // Indexed directly by size, so 65 entries are needed for size 64; entries below 16 stay zero
    // and are not asked for.
    std::array<s_font_buf, 65> glyphs{};
    for (int in = 16; in <= 64; in++)
      glyphs[static_cast<std::size_t>(in)] = glyph_of_size(in, s16, s24);
    const auto real = [&](int in) { return glyphs[static_cast<std::size_t>(in)]; };
    check(g == 3 ? by_out : by_in, real, g == 3 ? "glyph 3" : "glyph 250");
  }
  // The same bytes are read as a glyph of each size in turn. Padding positions hold random bits
  // too, so reading one as a pixel would break the match.
  const s_font_buf mixed = noise(12);
  check(by_out, [&](int) { return mixed; }, "noise");
}

// --- Polarity ---

struct polarity {
  file_kind itype, otype;
  // True when a set bit means different things in the two kinds. The fill, by contrast, depends on
  // the output kind alone: 0x00 for CWIN and 0xFF for CMEX.
  bool inverts;
  std::uint8_t fill;  // padding bits and bytes past the glyph
};

constexpr polarity polarities[] = {
    {KIND_CWIN, KIND_CWIN, false, 0x00}, {KIND_CWIN, KIND_CMEX, true, 0xFF},
    {KIND_CMEX, KIND_CWIN, true, 0x00},  {KIND_CMEX, KIND_CMEX, false, 0xFF},
    {KIND_RAW, KIND_CWIN, true, 0x00},   {KIND_RAW, KIND_CMEX, false, 0xFF},
};

// A 24x24 glyph takes 24 * 3 = 72 bytes, which must come through unchanged or complemented; the
// other 440 of the 512 must hold the fill.
TEST(Resize, EqualSizeCopiesOrComplementsByKind) {
  const auto file = test::test_data("eten24_common.raw");
  for (const auto& p : polarities) {
    SCOPED_TRACE(testing::Message() << "kinds " << p.itype << " -> " << p.otype);
    for (std::size_t g : {0u, 1u, 137u, 499u}) {
      const s_font_buf s = load_raw(file, 24, g);
      const auto t = scale(s, 24, 24, p.itype, p.otype);
      const auto in = bytes_of(s, 0, 72);
      EXPECT_EQ(bytes_of(t, 0, 72), p.inverts ? complement(in) : in) << "glyph " << g;
      EXPECT_EQ(bytes_of(t, 72, 512), std::vector<std::uint8_t>(440, p.fill));
    }
  }
}

TEST(Resize, ScaledPixelsFollowPolarityOfBothKinds) {
  const auto file = test::test_data("eten24_common.raw");
  const s_font_buf s = load_raw(file, 24, 42);
  for (const auto& p : polarities) {
    for (int out : {17, 20, 33, 64}) {
      SCOPED_TRACE(testing::Message() << "kinds " << p.itype << " -> " << p.otype
                                      << ", 24 -> " << out);
      const auto t = scale(s, out, 24, p.itype, p.otype);
      // Comparing with != p.inverts acts as an exclusive or: the output bit equals its source bit
      // when the polarities agree and is its opposite when they differ.
      for (int k = 0; k < out; k++)
        for (int l = 0; l < out; l++)
          ASSERT_EQ(get_px(t, out, k, l),
                    get_px(s, 24, source_of(k, 24, out), source_of(l, 24, out)) != p.inverts)
              << "pixel " << k << "," << l;
    }
  }
}

// --- Bits that belong to no pixel ---

struct padding_case {
  file_kind itype;
  std::uint8_t in_fill;
  file_kind otype;
  int out;
  // Expected bytes of each output row; its length doubles as the row stride. A blank 20-wide CWIN
  // row is 20 set bits and 4 clear padding bits, FF FF F0, and the CMEX one is the opposite, 00 00
  // 0F.
  std::vector<std::uint8_t> row;
  std::uint8_t past;
};

TEST(Resize, PaddingBitsAndBytesPastTheGlyph) {
  const padding_case cases[] = {
      {KIND_RAW, 0x00, KIND_CWIN, 20, {0xFF, 0xFF, 0xF0}, 0x00},
      {KIND_RAW, 0x00, KIND_CMEX, 20, {0x00, 0x00, 0x0F}, 0xFF},
      {KIND_RAW, 0xFF, KIND_CWIN, 20, {0x00, 0x00, 0x00}, 0x00},
      {KIND_RAW, 0xFF, KIND_CMEX, 20, {0xFF, 0xFF, 0xFF}, 0xFF},
      {KIND_CWIN, 0xFF, KIND_CWIN, 20, {0xFF, 0xFF, 0xF0}, 0x00},
      {KIND_CWIN, 0xFF, KIND_CMEX, 20, {0x00, 0x00, 0x0F}, 0xFF},
      {KIND_CMEX, 0x00, KIND_CWIN, 17, {0xFF, 0xFF, 0x80}, 0x00},
      {KIND_CMEX, 0x00, KIND_CMEX, 17, {0x00, 0x00, 0x7F}, 0xFF},
      {KIND_CMEX, 0x00, KIND_CWIN, 25, {0xFF, 0xFF, 0xFF, 0x80}, 0x00},
      // 64 rows of 8 bytes fill t_font: nothing lies past the glyph.
      {KIND_RAW, 0x00, KIND_CWIN, 64, std::vector<std::uint8_t>(8, 0xFF), 0x00},
      {KIND_RAW, 0x00, KIND_CMEX, 64, std::vector<std::uint8_t>(8, 0x00), 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kinds " << c.itype << " -> " << c.otype << ", 24 -> "
                                    << c.out << ", input bytes " << int(c.in_fill));
    s_font_buf s;
    s.fill(c.in_fill);
    const auto t = scale(s, c.out, 24, c.itype, c.otype);
    const std::size_t xsize = c.row.size();
    // At size 64 this is 8 * 64 = 512, so the final comparison is between two empty vectors.
    const std::size_t end = xsize * static_cast<std::size_t>(c.out);
    for (std::size_t off = 0; off < end; off += xsize)
      ASSERT_EQ(bytes_of(t, off, off + xsize), c.row) << "row " << off / xsize;
    EXPECT_EQ(bytes_of(t, end, 512), std::vector<std::uint8_t>(512 - end, c.past));
  }
}

// --- Framing rows and the stored bitmap ---

TEST(Glyph, LoadOffsetAndFit) {
  struct {
    int font_size;
    file_kind itype;
    std::size_t offset;
  } const cases[] = {
      {16, KIND_RAW, 2},  {16, KIND_CMEX, 2}, {16, KIND_CWIN, 0},
      {24, KIND_RAW, 0},  {24, KIND_CMEX, 0}, {24, KIND_CWIN, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(load_offset(c.font_size, c.itype), c.offset) << c.font_size << " " << c.itype;
  // The stored bitmap of every input that a run takes ends its glyph, behind
  // its load offset, within s_font.
  for (file_kind itype : {KIND_CWIN, KIND_CMEX})
    for (int size = 16; size <= 64; size++) {
      // Offset plus stored size must equal the full square bitmap. CMEX at 16 gives 2 + 30 = 32
      // and CWIN gives 0 + 32, so a wrong first row in either helper breaks the sum.
      const std::size_t end =
          load_offset(size, itype) + pattern::bitmap_size(itype, static_cast<std::uint32_t>(size));
      EXPECT_EQ(end, glyph::bitmap_bytes(static_cast<std::uint32_t>(size))) << size << " " << itype;
      EXPECT_LE(end, s_font_buf{}.size());
    }
}

TEST(Glyph, StoredBitmapSpan) {
  struct {
    file_kind otype;
    int size;
    std::uint32_t ofsize;
    std::size_t from, length;
  } const cases[] = {
      {KIND_CMEX, 16, 30, 2, 30},   {KIND_CWIN, 16, 32, 0, 32},
      {KIND_CMEX, 17, 51, 0, 51},   {KIND_CMEX, 24, 72, 0, 72},
      {KIND_CWIN, 24, 72, 0, 72},   {KIND_CWIN, 64, 512, 0, 512},
      {KIND_CMEX, 64, 512, 0, 512},
  };
  const t_font_buf t{};
  for (const auto& c : cases) {
    const auto s = stored_bitmap(t, c.otype, c.size, c.ofsize);
    // Compares addresses, not contents: the returned span has to be a view into t itself, starting
    // at the expected byte.
    EXPECT_EQ(s.data(), t.data() + c.from) << c.otype << " " << c.size;
    EXPECT_EQ(s.size(), c.length) << c.otype << " " << c.size;
  }
}

// The row that a 15-row glyph lacks must come out blank in the output's own polarity, 00 00 for
// CMEX and FF FF for CWIN. The CMEX record of 30 bytes leaves that row out again, giving back the
// input, while the 32-byte CWIN record includes it before the complemented rows.
TEST(Glyph, FramingRowOfFifteenRowGlyphs) {
  const auto file = test::test_data("eten15_common.raw");
  ASSERT_EQ(file.size(), 500u * 30);
  for (std::size_t g = 0; g < 500; g++) {
    SCOPED_TRACE(testing::Message() << "glyph " << g);
    const s_font_buf s = load_raw(file, 16, g);
    const auto in = bytes_of(file, g * 30, g * 30 + 30);
    for (file_kind itype : {KIND_RAW, KIND_CMEX}) {
      const auto cmex = scale(s, 16, 16, itype, KIND_CMEX);
      ASSERT_EQ(bytes_of(cmex, 0, 2), std::vector<std::uint8_t>(2, 0x00));
      ASSERT_EQ(bytes_of(cmex, 2, 32), in);
      ASSERT_EQ(bytes_of(cmex, 32, 512), std::vector<std::uint8_t>(480, 0xFF));
      const auto cmex_rec = stored_bitmap(cmex, KIND_CMEX, 16, 30);
      ASSERT_EQ(bytes_of(cmex_rec, 0, cmex_rec.size()), in);

      const auto cwin = scale(s, 16, 16, itype, KIND_CWIN);
      ASSERT_EQ(bytes_of(cwin, 0, 2), std::vector<std::uint8_t>(2, 0xFF));
      ASSERT_EQ(bytes_of(cwin, 2, 32), complement(in));
      ASSERT_EQ(bytes_of(cwin, 32, 512), std::vector<std::uint8_t>(480, 0x00));
      const auto cwin_rec = stored_bitmap(cwin, KIND_CWIN, 16, 32);
      std::vector<std::uint8_t> want = {0xFF, 0xFF};
      const auto inv = complement(in);
      want.insert(want.end(), inv.begin(), inv.end());
      ASSERT_EQ(bytes_of(cwin_rec, 0, cwin_rec.size()), want);
    }
  }
}

TEST(Glyph, LoadPutsTheStoredBytesAtTheirRowAndClearsTheRest) {
  const auto file = test::test_data("eten15_common.raw");
  const std::vector<std::uint8_t> in(file.begin() + 30, file.begin() + 60);
  s_font_buf s;
  // A non-zero fill before each load proves that the bytes outside the copied part are cleared by
  // load and were not zero already.
  s.fill(0xEE);
  glyph::load(s, in, glyph::row_offset(16, 1));
  EXPECT_EQ(bytes_of(s, 0, 2), std::vector<std::uint8_t>(2, 0));
  EXPECT_EQ(bytes_of(s, 2, 32), in);
  EXPECT_EQ(bytes_of(s, 32, 512), std::vector<std::uint8_t>(480, 0));
  s.fill(0xEE);
  glyph::load(s, std::span(in).first(24), 0);
  EXPECT_EQ(bytes_of(s, 0, 24), std::vector<std::uint8_t>(in.begin(), in.begin() + 24));
  EXPECT_EQ(bytes_of(s, 24, 512), std::vector<std::uint8_t>(488, 0));
  // A 64x64 glyph fills s_font.
  const auto file24 = test::test_data("eten24_common.raw");
  // The file serves purely as a source of 512 real bytes; no glyph boundary matters here.
  const std::vector<std::uint8_t> big(file24.begin(), file24.begin() + 512);
  s.fill(0xEE);
  glyph::load(s, big, 0);
  EXPECT_EQ(bytes_of(s, 0, 512), big);
}

// A CWIN glyph of size 16 made from a real glyph, with ink in its row 0.
s_font_buf cwin16_glyph() {
  const auto file = test::test_data("eten15_common.raw");
  s_font_buf s{};
  // Row 0 is written with set bits as ink, like the copied raw rows. The loop then complements the
  // 32 glyph bytes together into CWIN, leaving the rest of the buffer zero.
  s[0] = 0x81;
  s[1] = 0x3C;
  std::copy_n(file.begin() + 7 * 30, 30, s.begin() + 2);
  for (std::size_t i = 0; i < 32; i++) s[i] = static_cast<std::uint8_t>(~s[i]);
  return s;
}

TEST(Glyph, CwinSixteenKeepsRowZeroOnlyForCwinOutput) {
  ASSERT_EQ(load_offset(16, KIND_CWIN), 0u);
  const s_font_buf s = cwin16_glyph();
  const auto in = bytes_of(s, 0, 32);

  const auto cwin = scale(s, 16, 16, KIND_CWIN, KIND_CWIN);
  const auto cwin_rec = stored_bitmap(cwin, KIND_CWIN, 16, 32);
  EXPECT_EQ(bytes_of(cwin_rec, 0, cwin_rec.size()), in);

  // Ink in row 0 is still scaled, but the CMEX record begins at row 1, so it does not reach the
  // stored bytes.
  const auto cmex = scale(s, 16, 16, KIND_CWIN, KIND_CMEX);
  const auto cmex_rec = stored_bitmap(cmex, KIND_CMEX, 16, 30);
  EXPECT_EQ(bytes_of(cmex_rec, 0, cmex_rec.size()), complement(bytes_of(s, 2, 32)));
}

// The run loads each glyph into the same s_font; what one glyph leaves there
// must not reach the next.
TEST(Glyph, ConsecutiveGlyphsAreIndependent) {
  // s is deliberately not cleared between glyphs, while fresh starts from zero each time; equal
  // results mean nothing left by the previous glyph is visible. Comparing s with loaded afterwards
  // checks that scaling leaves its input untouched, since both output kinds are made from the same
  // s. The files are just byte sources for the sizes they were not drawn for.
  const auto file24 = test::test_data("eten24_common.raw");
  const auto file15 = test::test_data("eten15_common.raw");
  struct {
    file_kind itype;
    int font_size;
    const test::bytes& file;
    std::size_t ifsize;
  } const runs[] = {
      {KIND_CWIN, 24, file24, 72},
      {KIND_CWIN, 16, file24, 32},
      {KIND_RAW, 16, file15, 30},
      {KIND_CMEX, 16, file15, 30},
      {KIND_CMEX, 32, file24, 128},
      {KIND_CWIN, 64, file24, 512},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(testing::Message() << "kind " << run.itype << ", size " << run.font_size);
    const std::size_t off = load_offset(run.font_size, run.itype);
    s_font_buf s{};
    for (std::size_t g = 0; g < 20; g++) {
      const auto from = run.file.begin() + static_cast<std::ptrdiff_t>(g * run.ifsize);
      std::copy_n(from, run.ifsize, s.begin() + static_cast<std::ptrdiff_t>(off));
      const s_font_buf loaded = s;
      s_font_buf fresh{};
      std::copy_n(from, run.ifsize, fresh.begin() + static_cast<std::ptrdiff_t>(off));
      for (file_kind otype : {KIND_CWIN, KIND_CMEX}) {
        const auto t = scale(s, run.font_size, run.font_size, run.itype, otype);
        ASSERT_EQ(t, scale(fresh, run.font_size, run.font_size, run.itype, otype))
            << "glyph " << g << ", output kind " << otype;
        ASSERT_EQ(s, loaded) << "glyph " << g;
      }
    }
  }
}

// --- Limits ---

TEST(GlyphDeathTest, SizesOutsideTheBuffersNeverTouchMemoryPastThem) {
  // The expectations depend on the build. With NDEBUG, an out-of-range size yields just the fill,
  // a stored span is cut to the buffer's end (offset 2 with length 512 gives 510), and a load that
  // would not fit copies nothing, as with 2 + 511 = 513. Without NDEBUG each of these calls must
  // end the process, and for scaling that already happens while the scaler is being made.
  const s_font_buf s{};
  t_font_buf t{};
  s_font_buf loaded{};
  const std::vector<std::uint8_t> big(513, 0x11);
#ifdef NDEBUG
  glyph::resize(t, scaler_for(65, 24, KIND_RAW, KIND_CWIN), s);
  EXPECT_EQ(t, t_font_buf{});
  glyph::resize(t, scaler_for(24, 65, KIND_RAW, KIND_CMEX), s);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(stored_bitmap(t, KIND_CWIN, 64, 513).size(), 512u);
  EXPECT_EQ(glyph::stored(t, 2, 512).size(), 510u);
  glyph::load(loaded, std::span(big).first(511), 2);
  EXPECT_EQ(loaded, s_font_buf{});
  glyph::load(loaded, big, 0);
  EXPECT_EQ(loaded, s_font_buf{});
#else
  EXPECT_DEATH(scaler_for(65, 24, KIND_RAW, KIND_CWIN), "");
  EXPECT_DEATH(scaler_for(24, 65, KIND_RAW, KIND_CMEX), "");
  EXPECT_DEATH(stored_bitmap(t, KIND_CWIN, 64, 513), "");
  EXPECT_DEATH(glyph::stored(t, 2, 512), "");
  EXPECT_DEATH(glyph::load(loaded, std::span(big).first(511), 2), "");
  EXPECT_DEATH(glyph::load(loaded, big, 0), "");
#endif
}

// Zero is an accepted size on either side, unlike 65: there is no row to take or to emit, so the
// whole buffer is fill in the output's polarity.
TEST(Resize, SizeZeroLeavesOnlyTheFill) {
  const s_font_buf s{};
  EXPECT_EQ(scale(s, 0, 24, KIND_RAW, KIND_CWIN), t_font_buf{});
  const auto t = scale(s, 24, 0, KIND_RAW, KIND_CMEX);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

}  // namespace

namespace {

// Ink in a glyph's first rows, in both output polarities; padding bits,
// which resize leaves looking like ink, are no pixels.
TEST(Glyph, InkInTopRowsSeesPixelsNotPadding) {
  struct {
    const char* what;
    int out;
    std::vector<pixel> ink;  // of a CWIN input glyph of the same size
    // How many rows from the top are examined; 0 must give false even with ink in row 0.
    int rows;
    bool want;
  } const cases[] = {
      {"blank", 16, {}, 1, false},
      {"a pixel in row 0", 16, {{0, 15}}, 1, true},
      {"a pixel in row 1 only", 16, {{1, 0}}, 1, false},
      {"row 1 among two rows", 16, {{1, 0}}, 2, true},
      {"no rows asked", 16, {{0, 0}}, 0, false},
      {"20 wide: padding only", 20, {{5, 19}}, 1, false},
      {"20 wide: the last pixel of row 0", 20, {{0, 19}}, 1, true},
  };
  for (const auto& c : cases) {
    for (file_kind otype : {KIND_CWIN, KIND_CMEX}) {
      SCOPED_TRACE(testing::Message() << c.what << ", output kind " << otype);
      s_font_buf s;
      s.fill(0xFF);  // CWIN: blank is a set bit
      // Clearing a bit makes ink in CWIN. Column 19 of a 20-wide row is byte 2 under bitmask[3],
      // the last bit before the four padding bits, so the two 20-wide cases pin down exactly where
      // the pixels end.
      for (const auto& [r, col] : c.ink)
        s[static_cast<std::size_t>((c.out + 7) / 8 * r + col / 8)] &=
            static_cast<std::uint8_t>(~glyph::bitmask[static_cast<std::size_t>(col % 8)]);
      // The output buffer carries neither its width nor its polarity, so the scaler given to
      // ink_in_top_rows has to be built from the same sizes and kinds as the one that produced t.
      const auto sc = scaler_for(c.out, c.out, KIND_CWIN, otype);
      const auto t = scale(s, c.out, c.out, KIND_CWIN, otype);
      EXPECT_EQ(glyph::ink_in_top_rows(t, sc, c.rows), c.want);
    }
  }
}

}  // namespace
