// The sfnt writer: outlines traced from pixels, the tables' fixed forms,
// the file's checksums, and whole fonts read back by FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GASP_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sfnt/buffer.h"
#include "sfnt/file.h"
#include "sfnt/font.h"
#include "sfnt/glyf.h"
#include "sfnt/outline.h"
#include "sfnt/tables.h"

namespace {

using glyforge::sfnt::bytes;
using glyforge::sfnt::outline;
using glyforge::sfnt::pixels;
using glyforge::sfnt::point;

// A bitmap of n x n pixels drawn as text, # for ink, one string a row.
struct bitmap {
  int n = 0;
  std::vector<std::uint8_t> rows;
  // A row is rounded up to whole bytes, so 17 pixels take 3 bytes a row; the vector starts zeroed,
  // which is a blank glyph.
  explicit bitmap(int size) : n(size), rows(static_cast<std::size_t>(size * ((size + 7) / 8))) {}
  std::size_t row_bytes() const { return static_cast<std::size_t>((n + 7) / 8); }
  // The leftmost pixel is the highest bit of its byte. In a 16-pixel bitmap, row 2, column 9 is
  // byte 2 * 2 + 1 = 5, mask 0x40. Nothing checks the range, so r and c must be below n.
  void set(int r, int c) { rows[static_cast<std::size_t>(r) * row_bytes() + static_cast<std::size_t>(c / 8)] |= 0x80 >> (c % 8); }
  bool at(int r, int c) const { return pixels{rows, n, row_bytes()}.at(r, c); }
  pixels view() const { return {rows, n, row_bytes()}; }
};

// Rows or columns that the text leaves out stay blank, so a small shape sits in the top left
// corner; the text must not be larger than n either way.
bitmap drawn(int n, const std::vector<std::string>& text) {
  bitmap b(n);
  for (int r = 0; r < static_cast<int>(text.size()); ++r)
    for (int c = 0; c < static_cast<int>(text[static_cast<std::size_t>(r)].size()); ++c)
      if (text[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') b.set(r, c);
  return b;
}

bitmap random_bitmap(int n, std::mt19937& rng, int percent) {
  bitmap b(n);
  // Draws run from 0 to 99, so 0 percent gives a blank bitmap and 100 a full one. One number is
  // drawn for each pixel from the caller's generator, so the order of calls decides what later
  // bitmaps look like.
  std::uniform_int_distribution<int> d(0, 99);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (d(rng) < percent) b.set(r, c);
  return b;
}

std::vector<std::vector<point>> contours_of(const outline& o) {
  std::vector<std::vector<point>> out;
  std::size_t from = 0;
  for (std::uint16_t e : o.ends) {
    // An entry of ends is the index of a contour's last point, not one past it, hence the + 1.
    // With ends {3, 7} the contours are points 0 to 3 and 4 to 7.
    out.emplace_back(o.points.begin() + static_cast<std::ptrdiff_t>(from),
                     o.points.begin() + e + 1);
    from = e + 1u;
  }
  return out;
}

// Twice the signed area, positive for a clockwise contour (y up).
long long twice_area(const std::vector<point>& c) {
  long long a = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const point& p = c[i];
    const point& q = c[(i + 1) % c.size()];
    // Sums twice the area between each edge and the x axis, signed by the edge's direction. For
    // the square (128, 64), (192, 64), (192, 0), (128, 0) only the top edge counts: 64 * 128 =
    // 8192, twice 64 * 64. A hole runs the other way and comes out negative.
    a += static_cast<long long>(q.x - p.x) * (q.y + p.y);
  }
  return a;
}

// True when segments ab and cd share a point.
bool segments_touch(point a, point b, point c, point d) {
  auto side = [](point p, point q, point r) {
    const long long v = static_cast<long long>(q.x - p.x) * (r.y - p.y) -
                        static_cast<long long>(q.y - p.y) * (r.x - p.x);
    return (v > 0) - (v < 0);
  };
  auto within = [](point p, point q, point r) {  // r on the line pq: between them?
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  const int d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && within(a, b, c)) || (d2 == 0 && within(a, b, d)) ||
         (d3 == 0 && within(c, d, a)) || (d4 == 0 && within(c, d, b));
}

// The vertices of the grid where two ink pixels touch only corner to corner.
int pinched_vertices(const bitmap& b) {
  auto ink = [&](int r, int c) { return r >= 0 && r < b.n && c >= 0 && c < b.n && b.at(r, c); };
  int count = 0;
  for (int y = 0; y <= b.n; ++y)
    for (int x = 0; x <= b.n; ++x) {
      const bool tl = ink(y - 1, x - 1), tr = ink(y - 1, x), bl = ink(y, x - 1), br = ink(y, x);
      count += tl == br && tr == bl && tl != tr;
    }
  return count;
}

// What every traced outline must be: closed contours of corner points
// only, each step a straight move along the grid or the cut of a corner
// where two pixels touch; whose signed areas add up to the ink less the
// corners cut; no two segments of which meet but neighbours at their
// common point (with touches, when the outline is small enough to look at
// every pair); and the bounds of its points.
void expect_sound(const bitmap& b, int unit, const outline& o, bool touches = true) {
  constexpr int cut = glyforge::sfnt::corner_cut;
  long long ink = 0;
  for (int r = 0; r < b.n; ++r)
    for (int c = 0; c < b.n; ++c) ink += b.at(r, c);
  long long area = 0;
  int cuts = 0;
  auto off_grid = [&](int v) {
    const int m = (v % unit + unit) % unit;
    return m == 0 ? 0 : (m == cut || m == unit - cut) ? 1 : 2;
  };
  for (const auto& c : contours_of(o)) {
    ASSERT_GE(c.size(), 4u);
    for (std::size_t i = 0; i < c.size(); ++i) {
      const point& p = c[i];
      const point& q = c[(i + 1) % c.size()];
      const point& s = c[(i + 2) % c.size()];
      const bool straight = (p.x == q.x) != (p.y == q.y);
      const bool corner_cut = std::abs(p.x - q.x) == cut && std::abs(p.y - q.y) == cut;
      EXPECT_TRUE(straight || corner_cut) << "a step that is neither a move along the grid nor a cut";
      cuts += corner_cut;
      EXPECT_FALSE((p.x == q.x && q.x == s.x) || (p.y == q.y && q.y == s.y)) << "no corner";
      // A point lies on the grid, or corner_cut from a vertex along one axis.
      EXPECT_LE(off_grid(p.x) + off_grid(p.y), 1) << p.x << "," << p.y;
    }
    area += twice_area(c);
  }
  EXPECT_EQ(cuts, 2 * pinched_vertices(b));
  EXPECT_EQ(area, 2 * ink * unit * unit - static_cast<long long>(cuts) * cut * cut);
  if (touches) {
    std::vector<std::pair<point, point>> segs;
    std::vector<std::pair<std::size_t, std::size_t>> ring;  // a segment's first and last in segs
    for (const auto& c : contours_of(o)) {
      const std::size_t from = segs.size();
      for (std::size_t i = 0; i < c.size(); ++i) segs.push_back({c[i], c[(i + 1) % c.size()]});
      for (std::size_t i = 0; i < c.size(); ++i) ring.push_back({from, segs.size() - 1});
    }
    int met = 0;
    for (std::size_t i = 0; i < segs.size(); ++i)
      for (std::size_t j = i + 1; j < segs.size(); ++j) {
        const bool same = ring[i] == ring[j];
        const bool neighbours = same && (j == i + 1 || (i == ring[i].first && j == ring[i].second));
        if (!neighbours && segments_touch(segs[i].first, segs[i].second, segs[j].first, segs[j].second))
          ++met;
      }
    EXPECT_EQ(met, 0) << "segments that meet";
  }
  if (o.points.empty()) return;
  int x0 = o.points[0].x, x1 = x0, y0 = o.points[0].y, y1 = y0;
  for (const point& p : o.points) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  EXPECT_EQ(o.x_min, x0);
  EXPECT_EQ(o.x_max, x1);
  EXPECT_EQ(o.y_min, y0);
  EXPECT_EQ(o.y_max, y1);
}

// =====================================================================
// Outlines
// =====================================================================

TEST(SfntOutline, ContoursOfShapes) {
  struct row {
    const char* what;
    std::vector<std::string> pixels;
    std::vector<int> clockwise;  // one a contour: 1 outer, 0 a hole
    std::vector<std::size_t> corners;
  };
  const row rows[] = {
      {"blank", {}, {}, {}},
      {"one pixel", {"#"}, {1}, {4}},
      {"a block", {"###", "###"}, {1}, {4}},
      {"an L", {"#", "#", "##"}, {1}, {6}},
      {"a ring: a hole wound the other way", {"###", "#.#", "###"}, {1, 0}, {4, 4}},
      {"two pixels corner to corner: two contours, each corner cut", {"#.", ".#"}, {1, 1}, {5, 5}},
      {"the other diagonal", {".#", "#."}, {1, 1}, {5, 5}},
      {"a ring pinched at two corners: two contours, each corner cut", {"##..", "#.#.", ".###", "..##"}, {1, 1}, {8, 12}},
      {"a plus", {".#.", "###", ".#."}, {1}, {12}},
      {"a checkerboard", {"#.#", ".#.", "#.#"}, {1, 1, 1, 1, 1}, {5, 5, 8, 5, 5}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const bitmap b = drawn(16, r.pixels);
    outline o;
    glyforge::sfnt::trace(b.view(), 64, 14, o);
    expect_sound(b, 64, o);
    const auto cs = contours_of(o);
    ASSERT_EQ(cs.size(), r.clockwise.size());
    for (std::size_t i = 0; i < cs.size(); ++i) {
      EXPECT_EQ(twice_area(cs[i]) > 0, r.clockwise[i] == 1) << "contour " << i;
      if (!r.corners.empty()) {
        EXPECT_EQ(cs[i].size(), r.corners[i]) << "contour " << i;
      }
    }
  }
}

TEST(SfntOutline, PixelsPlacedOnTheGridAboveTheBaseline) {
  // The pixel of row 13, column 2, with the baseline below row 13: x 128 to
  // 192, y 0 to 64, clockwise from its top-left corner.
  bitmap b(16);
  b.set(13, 2);
  outline o;
  glyforge::sfnt::trace(b.view(), 64, 14, o);
  EXPECT_EQ(o.points, (std::vector<point>{{128, 64}, {192, 64}, {192, 0}, {128, 0}}));
  EXPECT_EQ(o.ends, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(o.x_min, 128);
  EXPECT_EQ(o.y_min, 0);
  EXPECT_EQ(o.x_max, 192);
  EXPECT_EQ(o.y_max, 64);
}

TEST(SfntOutline, RandomBitmapsOfEverySizeTraceSoundly) {
  std::mt19937 rng(19);
  for (int n = 16; n <= 64; ++n)
    for (int percent : {10, 50, 90, 100}) {
      SCOPED_TRACE(std::to_string(n) + " pixels, " + std::to_string(percent) + "% ink");
      const bitmap b = random_bitmap(n, rng, percent);
      outline o;
      glyforge::sfnt::trace(b.view(), 64, n - n / 8, o);
      expect_sound(b, 64, o, n <= 24);
    }
}

TEST(SfntOutline, GlyfRecordPacksCoordinatesShortest) {
  bitmap b(16);
  b.set(13, 2);
  outline o;
  glyforge::sfnt::trace(b.view(), 64, 14, o);
  // Deltas (128, 64), (64, 0), (0, -64), (-64, 0): each coordinate in one
  // byte with its sign in the flag, or none when it does not move.
  const bytes expected = {
      0x00, 0x01,                                      // one contour
      0x00, 0x80, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x40,  // bounds
      0x00, 0x03,                                      // its last point
      0x00, 0x00,                                      // no instructions
      0x37, 0x33, 0x15, 0x23,                          // flags
      128, 64, 64,                                     // x
      64, 64,                                          // y
  };
  // The flags carry what the coordinate bytes leave out. The third point, 0x15, has y in one byte
  // with the positive bit clear, so 64 means -64, and x marked as unchanged with no byte at all.
  // The record is 23 bytes long, so no padding is added at this stage.
  EXPECT_EQ(glyforge::sfnt::glyf_record(o), expected);
  // An outline without points gives no bytes at all, not a record with zero contours.
  EXPECT_TRUE(glyforge::sfnt::glyf_record(outline{}).empty());
}

// =====================================================================
// Tables and the file
// =====================================================================

TEST(SfntFile, ChecksumsAndDirectory) {
  using glyforge::sfnt::table;
  glyforge::sfnt::head_table head;
  table h{{'h', 'e', 'a', 'd'}, head.compile()};
  table odd{{'a', 'b', 'c', 'd'}, {1, 2, 3, 4, 5}};
  // The tables are handed over out of tag order on purpose, and the five bytes of abcd need
  // padding, so sorting and alignment are both put to the test.
  const bytes font = glyforge::sfnt::assemble({h, odd});
  // Every word of a whole font adds up to the magic number.
  EXPECT_EQ(glyforge::sfnt::checksum(font), 0xB1B0AFBAu);
  // Two tables: searchRange 32, entrySelector 1, rangeShift 0; in tag order.
  EXPECT_EQ(bytes(font.begin(), font.begin() + 12),
            (bytes{0, 1, 0, 0, 0, 2, 0, 32, 0, 1, 0, 0}));
  EXPECT_EQ(std::string(font.begin() + 12, font.begin() + 16), "abcd");
  EXPECT_EQ(std::string(font.begin() + 28, font.begin() + 32), "head");
  // abcd: checksum 0x01020304 + 0x05000000, at 44, 5 bytes padded to 8;
  // head behind it at 52, 54 bytes padded to 56.
  EXPECT_EQ(bytes(font.begin() + 16, font.begin() + 20), (bytes{0x06, 0x02, 0x03, 0x04}));
  // Offsets and lengths are four bytes, high byte first, and these are small enough for their last
  // byte to tell. The directory takes 12 bytes and 16 for each of the two tables, which puts the
  // first table at 44.
  EXPECT_EQ(font[23], 44);
  // The directory gives the true length, without the padding.
  EXPECT_EQ(font[27], 5);
  EXPECT_EQ(font[39], 52);
  EXPECT_EQ(font.size(), 52u + 56);
  EXPECT_EQ(font[44 + 5], 0);  // padding
}

TEST(SfntTables, SearchFields) {
  struct row {
    std::uint16_t n, unit, range, selector, shift;
  };
  // The range is the unit times the largest power of two not above n, the selector is that power's
  // exponent, and the shift is what remains. For 12 entries of 16 bytes: 8 * 16 = 128, 3, and 192
  // - 128 = 64.
  const row rows[] = {{1, 16, 16, 0, 0}, {12, 16, 128, 3, 64}, {16, 16, 256, 4, 0},
                      {3, 2, 4, 1, 2}, {39, 2, 64, 5, 14}};
  for (const row& r : rows) {
    const auto f = glyforge::sfnt::search_fields_of(r.n, r.unit);
    EXPECT_EQ(f.range, r.range) << r.n;
    EXPECT_EQ(f.selector, r.selector) << r.n;
    EXPECT_EQ(f.shift, r.shift) << r.n;
  }
}

// =====================================================================
// Whole fonts through FreeType
// =====================================================================

struct ft {
  // Owns a FreeType library and one face. FreeType reads the font from the caller's memory without
  // copying it, so the bytes must outlive this object; the tests declare them first for that
  // reason. A font that fails to open leaves face null, which the tests check before using it.
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit ft(const bytes& font) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face), 0);
  }
  ~ft() {
    // The face goes first, because closing the library also frees the faces still open in it.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};

// The glyph drawn by FreeType into an n*scale square cell whose baseline
// lies ascent*scale rows below its top.
std::vector<bool> drawn_by_freetype(FT_Face face, FT_UInt gi, int n, int scale, int ascent,
                                    FT_Int32 flags) {
  std::vector<bool> cell(static_cast<std::size_t>(n * scale * n * scale), false);
  EXPECT_EQ(FT_Load_Glyph(face, gi, flags | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
  const FT_Bitmap& b = face->glyph->bitmap;
  EXPECT_EQ(b.pixel_mode, FT_PIXEL_MODE_MONO);
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c) {
      if (!(b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] & (0x80 >> (c % 8)))) continue;
      // bitmap_top counts up from the baseline while the cell's rows count down from its top. With
      // an ascent of 14 at scale 1, an image whose top is 1 starts in row 13, just above the
      // baseline.
      const int y = ascent * scale - face->glyph->bitmap_top + static_cast<int>(r);
      const int x = face->glyph->bitmap_left + static_cast<int>(c);
      EXPECT_TRUE(y >= 0 && y < n * scale && x >= 0 && x < n * scale) << "ink outside the cell";
      // EXPECT_TRUE reports but carries on, so the range is tested again to keep the write inside
      // the vector.
      if (y >= 0 && y < n * scale && x >= 0 && x < n * scale)
        cell[static_cast<std::size_t>(y * n * scale + x)] = true;
    }
  return cell;
}

// The expected picture at a whole-number scale: each pixel becomes a square of scale x scale,
// found by dividing the coordinates back.
std::vector<bool> scaled(const bitmap& b, int scale) {
  const int m = b.n * scale;
  std::vector<bool> cell(static_cast<std::size_t>(m * m));
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < m; ++x) cell[static_cast<std::size_t>(y * m + x)] = b.at(y / scale, x / scale);
  return cell;
}

TEST(SfntFont, FreeTypeDrawsRandomGlyphsPixelForPixel) {
  std::mt19937 rng(1904);
  for (int n : {16, 17, 24, 31, 64}) {
    for (auto kind : {glyforge::sfnt::flavour::truetype, glyforge::sfnt::flavour::bitmap_only}) {
      const bool outlines = kind == glyforge::sfnt::flavour::truetype;
      SCOPED_TRACE(std::to_string(n) + (outlines ? " TrueType" : " bitmap only"));
      std::vector<bitmap> glyphs;
      for (int percent : {0, 5, 30, 50, 70, 100}) glyphs.push_back(random_bitmap(n, rng, percent));
      glyphs.push_back(drawn(n, {"#.#.#.#.#.#.#.#.", ".#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#."}));
      glyforge::sfnt::pixel_font f;
      f.kind = kind;
      f.n = n;
      f.baseline = n - n / 8;
      f.family = "Test";
      f.postscript_name = "Test";
      f.version = "1.0";
      glyforge::sfnt::cmap_subtable cmap;
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        f.glyphs.push_back(glyphs[i].rows);
        cmap.map.push_back({0xE000 + static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(i + 1)});
      }
      f.cmaps.push_back(cmap);
      const bytes font = glyforge::sfnt::make_font(f);
      ft t(font);
      ASSERT_NE(t.face, nullptr);
      EXPECT_EQ(t.face->num_glyphs, static_cast<FT_Long>(glyphs.size() + 1));
      EXPECT_EQ(FT_IS_SCALABLE(t.face) != 0, outlines);
      EXPECT_EQ(t.face->num_fixed_sizes, 1);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        SCOPED_TRACE("glyph " + std::to_string(i));
        const FT_UInt gi = FT_Get_Char_Index(t.face, 0xE000 + static_cast<FT_ULong>(i));
        EXPECT_EQ(gi, i + 1);
        ASSERT_EQ(FT_Set_Pixel_Sizes(t.face, 0, static_cast<FT_UInt>(n)), 0);
        EXPECT_EQ(drawn_by_freetype(t.face, gi, n, 1, f.baseline, FT_LOAD_DEFAULT), scaled(glyphs[i], 1));
        if (!outlines) continue;
        EXPECT_EQ(drawn_by_freetype(t.face, gi, n, 1, f.baseline, FT_LOAD_NO_BITMAP), scaled(glyphs[i], 1));
        for (int scale : {2, 3}) {
          ASSERT_EQ(FT_Set_Pixel_Sizes(t.face, 0, static_cast<FT_UInt>(scale * n)), 0);
          EXPECT_EQ(drawn_by_freetype(t.face, gi, n, scale, f.baseline, FT_LOAD_NO_BITMAP), scaled(glyphs[i], scale))
              << scale << " times the size";
        }
      }
    }
  }
}

// Every pattern of a 4x4 block, in the corner of the cell where it meets
// the border and in the middle, traces soundly and is drawn back by
// FreeType from its outline pixel for pixel: every way that pixels meet
// at a corner, in a hole, or along the edge.
TEST(SfntFont, EveryFourByFourPatternDrawnBackFromItsOutline) {
  for (int half = 0; half < 2; ++half) {
    for (int at : {0, 6}) {
      std::vector<bitmap> glyphs;
      for (int p = half * 32768; p < (half + 1) * 32768; ++p) {
        bitmap b(16);
        for (int k = 0; k < 16; ++k)
          if (p & (1 << k)) b.set(at + k / 4, at + k % 4);
        glyphs.push_back(b);
      }
      glyforge::sfnt::pixel_font f;
      f.n = 16;
      f.baseline = 14;
      f.family = "Test";
      f.postscript_name = "Test";
      f.version = "1.0";
      for (const bitmap& b : glyphs) f.glyphs.push_back(b.rows);
      const bytes font = glyforge::sfnt::make_font(f);
      ft t(font);
      ASSERT_NE(t.face, nullptr);
      ASSERT_EQ(FT_Set_Pixel_Sizes(t.face, 0, 16), 0);
      int wrong = 0;
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        outline o;
        glyforge::sfnt::trace(glyphs[i].view(), 64, 14, o);
        expect_sound(glyphs[i], 64, o);
        const auto gi = static_cast<FT_UInt>(i + 1);
        if (drawn_by_freetype(t.face, gi, 16, 1, 14, FT_LOAD_NO_BITMAP) != scaled(glyphs[i], 1) &&
            ++wrong <= 3)
          ADD_FAILURE() << "pattern " << half * 32768 + static_cast<int>(i) << " at " << at;
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// .notdef is a box, drawn from its outline and from the strike, with ink
// on every side and none in the middle; each glyph is named for the
// character the Unicode maps give it, a real one before a private-use one,
// and glyphN without one or with one another glyph is named for; gasp asks
// for grid-fitting and smoothing at every size.
TEST(SfntFont, NotdefBoxGlyphNamesAndGasp) {
  for (int n : {16, 24, 64}) {
    SCOPED_TRACE(n);
    bitmap dot(n), blank(n);
    dot.set(n / 2, n / 2);
    glyforge::sfnt::pixel_font f;
    f.n = n;
    f.baseline = n - n / 8;
    f.family = "Test";
    f.postscript_name = "Test";
    f.version = "1.0";
    f.glyphs = {dot.rows, dot.rows, blank.rows, dot.rows, dot.rows, dot.rows};
    glyforge::sfnt::cmap_subtable unicode, bmp, full, big5;
    unicode.platform = 0;
    unicode.encoding = 3;
    unicode.map = {{0x4E00, 6}};  // which the Windows maps give glyph 2: not a second uni4E00
    full.encoding = 10;
    full.format = 12;
    big5.encoding = 4;
    bmp.map = {{0x20, 3}, {0x4E00, 2}, {0xE000, 1}, {0xE001, 2}, {0xF8FF, 5}};
    full.map = {{0x20, 3}, {0x4E00, 2}, {0xE000, 1}, {0xE001, 2}, {0xF8FF, 5}, {0x20000, 5}};
    big5.map = {{0xFA40, 4}};  // not Unicode: gives no name
    f.cmaps = {unicode, bmp, big5, full};
    const bytes font = glyforge::sfnt::make_font(f);
    ft t(font);
    ASSERT_NE(t.face, nullptr);
    ASSERT_TRUE(FT_HAS_GLYPH_NAMES(t.face));
    const char* names[] = {".notdef", "uniE000", "uni4E00", "space", "glyph4", "u20000", "glyph6"};
    for (FT_UInt gi = 0; gi < 7; ++gi) {
      char name[64] = {};
      ASSERT_EQ(FT_Get_Glyph_Name(t.face, gi, name, sizeof name), 0);
      EXPECT_STREQ(name, names[gi]);
      EXPECT_EQ(FT_Get_Name_Index(t.face, names[gi]), gi);
    }
    ASSERT_EQ(FT_Set_Pixel_Sizes(t.face, 0, static_cast<FT_UInt>(n)), 0);
    for (FT_Int32 from : {FT_Int32{FT_LOAD_DEFAULT}, FT_Int32{FT_LOAD_NO_BITMAP}}) {
      const std::vector<bool> box = drawn_by_freetype(t.face, 0, n, 1, f.baseline, from);
      auto ink = [&](int r, int c) { return box[static_cast<std::size_t>(r * n + c)]; };
      const int w = std::max(1, n / 16);
      for (int k = 2 * w; k < n - 2 * w; ++k) {
        EXPECT_TRUE(ink(w, k) && ink(n - w - 1, k) && ink(k, w) && ink(k, n - w - 1)) << k;
        EXPECT_FALSE(ink(k, 0) || ink(0, k) || ink(n / 2, k == n / 2 ? 0 : n / 2)) << k;
      }
      EXPECT_FALSE(ink(n / 2, n / 2));
    }
    for (FT_UInt ppem : {8u, 12u, static_cast<FT_UInt>(n), 300u})
      EXPECT_EQ(FT_Get_Gasp(t.face, ppem), FT_GASP_DO_GRIDFIT | FT_GASP_DO_GRAY |
                                               FT_GASP_SYMMETRIC_GRIDFIT | FT_GASP_SYMMETRIC_SMOOTHING);
  }
}

TEST(SfntFont, CharacterMapsOfBothFormats) {
  // Codes in runs and alone, glyphs in and out of order, past the BMP.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
  std::mt19937 rng(12);
  std::uint16_t glyph = 1;
  for (std::uint32_t cp = 0x20; cp < 0x30; ++cp) map.push_back({cp, glyph++});
  for (std::uint32_t cp = 0x4E00; cp < 0x4E40; cp += 1 + rng() % 3) map.push_back({cp, static_cast<std::uint16_t>(1 + rng() % 200)});
  // Each seventh code, from E000 on, goes to glyph 5 without using up a number, so the run of
  // consecutive glyphs is broken again and again and one glyph serves many codes.
  for (std::uint32_t cp = 0xE000; cp < 0xE100; ++cp) map.push_back({cp, cp % 7 == 0 ? static_cast<std::uint16_t>(5) : glyph++});
  map.push_back({0xFFFD, 3});
  for (std::uint32_t cp = 0x20000; cp < 0x20010; ++cp) map.push_back({cp, glyph++});
  // The highest glyph mapped is 251, so all targets exist among these.
  const std::uint16_t glyphs = 260;

  bitmap blank(16);
  glyforge::sfnt::pixel_font f;
  f.n = 16;
  f.baseline = 14;
  f.family = "Test";
  f.postscript_name = "Test";
  f.version = "1.0";
  f.glyphs.assign(glyphs, blank.rows);
  glyforge::sfnt::cmap_subtable bmp, full;
  full.encoding = 10;
  full.format = 12;
  for (const auto& e : map) {
    // Codes past FFFF go only into the format 12 table. Both lists come out in ascending order of
    // code, as map was built.
    if (e.first <= 0xFFFF) bmp.map.push_back(e);
    full.map.push_back(e);
  }
  f.cmaps = {bmp, full};
  const bytes font = glyforge::sfnt::make_font(f);
  ft t(font);
  ASSERT_NE(t.face, nullptr);
  for (int cm = 0; cm < t.face->num_charmaps; ++cm) {
    FT_CharMap c = t.face->charmaps[cm];
    ASSERT_EQ(FT_Set_Charmap(t.face, c), 0);
    SCOPED_TRACE("encoding " + std::to_string(c->encoding_id));
    std::size_t found = 0;
    for (const auto& [cp, g] : map) {
      if (c->encoding_id == 1 && cp > 0xFFFF) continue;
      EXPECT_EQ(FT_Get_Char_Index(t.face, cp), g) << std::hex << cp;
      ++found;
    }
    // And nothing else.
    std::size_t listed = 0;
    FT_UInt gi = 0;
    // The walk ends when gi becomes 0. Since the expected codes were looked up above, an equal
    // count means that the font maps no others.
    for (FT_ULong c2 = FT_Get_First_Char(t.face, &gi); gi != 0; c2 = FT_Get_Next_Char(t.face, c2, &gi)) ++listed;
    EXPECT_EQ(listed, found);
  }
  // Without this, a font with a missing character map would pass, as the loop would merely run
  // fewer times.
  EXPECT_EQ(t.face->num_charmaps, 2);
}

// Every code and its glyph in the charmap FreeType reads, in code order.
std::vector<std::pair<FT_ULong, FT_UInt>> listed(FT_Face face, FT_CharMap c) {
  EXPECT_EQ(FT_Set_Charmap(face, c), 0);
  std::vector<std::pair<FT_ULong, FT_UInt>> out;
  FT_UInt gi = 0;
  for (FT_ULong cp = FT_Get_First_Char(face, &gi); gi != 0; cp = FT_Get_Next_Char(face, cp, &gi))
    out.push_back({cp, gi});
  return out;
}

// More separate ranges than the 16-bit fields of format 4 can hold: the
// table holds the whole map in format 12 beside a format 4 subtable of as
// many codes as fit; and the one code format 4 cannot take, FFFF, which
// ends its segments.
TEST(SfntFont, CharacterMapsOfMoreRangesThanFormat4Holds) {
  struct row {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    bool whole_in_format4;
  };
  std::vector<std::pair<std::uint32_t, std::uint16_t>> ranges, under, ffff = {{0x41, 1}, {0xFFFF, 2}};
  for (std::uint32_t i = 0; i < 10000; ++i)
    ranges.push_back({0x4E00 + 2 * i, static_cast<std::uint16_t>(1 + i % 250)});
  // The most separate codes that fit: 16 + 8 * (n + 1) bytes.
  for (std::uint32_t i = 0; i < (0xFFFF - 24) / 8; ++i)
    under.push_back({0x4E00 + 2 * i, static_cast<std::uint16_t>(1 + i % 250)});
  const row rows[] = {
      {"10,000 ranges", ranges, false},
      {"as many ranges as fit", under, true},
      {"U+FFFF", ffff, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    glyforge::sfnt::pixel_font f;
    f.n = 16;
    f.baseline = 14;
    f.family = "Test";
    f.postscript_name = "Test";
    f.version = "1.0";
    const bitmap blank(16);  // the glyphs are views of its rows
    f.glyphs.assign(250, blank.rows);
    glyforge::sfnt::cmap_subtable bmp;
    bmp.map = r.map;
    f.cmaps = {bmp};
    const bytes font = glyforge::sfnt::make_font(f);
    ft t(font);
    ASSERT_NE(t.face, nullptr);
    ASSERT_EQ(t.face->num_charmaps, r.whole_in_format4 ? 1 : 2);
    const FT_CharMap format4 = t.face->charmaps[0];
    EXPECT_EQ(format4->encoding_id, 1);
    EXPECT_EQ(FT_Get_CMap_Format(format4), 4);
    const auto short_map = listed(t.face, format4);
    if (r.whole_in_format4) {
      EXPECT_EQ(short_map.size(), r.map.size());
    } else {
      const FT_CharMap format12 = t.face->charmaps[1];
      EXPECT_EQ(format12->encoding_id, 10);
      EXPECT_EQ(FT_Get_CMap_Format(format12), 12);
      const auto whole = listed(t.face, format12);
      ASSERT_EQ(whole.size(), r.map.size());
      for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].first, r.map[i].first);
        EXPECT_EQ(whole[i].second, r.map[i].second);
      }
      EXPECT_LT(short_map.size(), r.map.size());
      EXPECT_GT(short_map.size(), 0u);
    }
    // Format 4 holds the first codes of the map, each with its own glyph.
    for (std::size_t i = 0; i < short_map.size(); ++i) {
      EXPECT_EQ(short_map[i].first, r.map[i].first);
      EXPECT_EQ(short_map[i].second, r.map[i].second);
    }
  }
}

TEST(SfntFont, NamesInUtf16) {
  bytes out;
  EXPECT_TRUE(glyforge::sfnt::utf16be("A細\xF0\xA0\x80\x80", out));
  // U+20000 lies past the BMP and becomes a surrogate pair: less 0x10000 it leaves 0x10000, whose
  // upper ten bits give D840 and lower ten DC00.
  EXPECT_EQ(out, (bytes{0x00, 0x41, 0x7D, 0x30, 0xD8, 0x40, 0xDC, 0x00}));
  // In turn: a byte that never occurs in UTF-8, an overlong form, a sequence cut short, an encoded
  // surrogate, and a code past U+10FFFF.
  for (const char* bad : {"\xFF", "\xC0\x80", "\xE7\xB4", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(glyforge::sfnt::utf16be(bad, out)) << bad;
}

}  // namespace
