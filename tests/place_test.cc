// Placing rendered glyphs in the cell: where the origin puts them, moved
// back inside by rounding's slack, refused beyond it, scaled with fit, and
// the row that a CMEX file of size 16 does not store.
#include "fonts/place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace glyforge;

namespace {

// A 1-bit image of rows of '#' and '.', as FreeType lays one out.
struct image {
  std::vector<std::uint8_t> bits;
  fonts::rendering r;
  image(const std::vector<std::string>& rows, int left, int top) {
    const int w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    const int pitch = (w + 7) / 8;
    bits.assign(rows.size() * static_cast<std::size_t>(pitch) + 1, 0);
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (int x = 0; x < w; ++x)
        if (rows[y][static_cast<std::size_t>(x)] == '#')
          bits[y * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(x / 8)] |=
              static_cast<std::uint8_t>(0x80 >> (x % 8));
    r.buffer = bits.data();
    r.pitch = pitch;
    r.width = w;
    r.rows = static_cast<int>(rows.size());
    r.left = left;
    r.top = top;
  }
};

std::vector<std::pair<int, int>> ink_cells(const fonts::ink_bitmap& ink, int n) {
  std::vector<std::pair<int, int>> v;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (fonts::ink_at(ink, n, r, c)) v.push_back({r, c});
  return v;
}

TEST(place_glyph, by_the_origin_moved_refused_or_scaled) {
  using pr = fonts::place_result;
  struct row {
    const char* what;
    std::vector<std::string> rows;
    int left, top;  // of the image, from the origin
    int first_row;
    bool fit;
    pr result;
    int dx, dy, over;
    std::vector<std::pair<int, int>> ink;  // in a 16 x 16 cell, baseline 14
  };
  const row rows[] = {
      {"on the baseline at the origin", {"#.", "##"}, 0, 2, 0, false, pr::placed, 0, 0, 0,
       {{12, 0}, {13, 0}, {13, 1}}},
      {"its own offsets", {"#"}, 5, -1, 0, false, pr::placed, 0, 0, 0, {{15, 5}}},
      {"one past the left edge", {"##"}, -1, 1, 0, false, pr::moved, 1, 0, 0, {{13, 0}, {13, 1}}},
      {"two below the bottom", {"#"}, 3, -3, 0, false, pr::moved, 0, -2, 0, {{15, 3}}},
      {"two over the top and one past the right",
       {"#"}, 16, 16, 0, false, pr::moved, -1, 2, 0, {{0, 15}}},
      {"three past the right edge", {"#"}, 18, 1, 0, false, pr::outside, 0, 0, 3, {}},
      {"wider than the cell", {std::string(17, '#')}, 0, 1, 0, false, pr::too_large, 0, 0, 0, {}},
      {"no ink", {"..", ".."}, 0, 1, 0, false, pr::blank, 0, 0, 0, {}},
      {"CMEX 16: in the top row, moved down a row", {"#"}, 0, 14, 1, false, pr::moved, 0, 1, 0,
       {{1, 0}}},
      {"CMEX 16: sixteen rows high", std::vector<std::string>(16, "#"), 0, 14, 1, false,
       pr::lost_row, 0, 0, 0, {}},
      {"CMEX 16: over the top by two, then a row more", {"#"}, 0, 16, 1, false, pr::moved, 0, 3,
       0, {{1, 0}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const image im(r.rows, r.left, r.top);
    fonts::cell c;
    c.n = 16;
    c.baseline = 14;
    c.first_row = r.first_row;
    c.fit = r.fit;
    fonts::ink_bitmap ink;
    ink.fill(0xAA);
    const fonts::placement p = fonts::place_glyph(im.r, c, ink);
    EXPECT_EQ(p.result, r.result);
    EXPECT_EQ(p.dx, r.dx);
    EXPECT_EQ(p.dy, r.dy);
    EXPECT_EQ(p.over, r.over);
    EXPECT_EQ(ink_cells(ink, 16), r.ink);
  }
}

// An outline far outside its em renders a wide image that is nearly all
// blank: its ink is found wherever it lies in a row, and the bits that pad
// a row's last byte are none of the image's, whatever they hold.
TEST(place_glyph, ink_of_a_wide_blank_image_padding_aside) {
  struct row {
    const char* what;
    std::vector<std::pair<int, int>> pixels;  // (row, column) of a 150-wide image
    int left;
    std::vector<std::pair<int, int>> ink;  // in a 16 x 16 cell, baseline 14, top 10
  };
  const row rows[] = {
      {"in the last bytes", {{3, 137}, {5, 140}}, -130, {{7, 7}, {9, 10}}},
      {"in the first eight bytes", {{4, 20}}, -13, {{8, 7}}},
      {"in the last pixel", {{0, 149}}, -140, {{4, 9}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> lines(6, std::string(150, '.'));
    for (const auto& [y, x] : r.pixels) lines[std::size_t(y)][std::size_t(x)] = '#';
    image im(lines, r.left, 10);
    for (std::size_t y = 0; y < lines.size(); ++y) im.bits[y * 19 + 18] |= 0x03;  // padding
    fonts::cell c;
    c.n = 16;
    c.baseline = 14;
    fonts::ink_bitmap ink;
    const fonts::placement p = fonts::place_glyph(im.r, c, ink);
    EXPECT_EQ(p.result, fonts::place_result::placed);
    EXPECT_EQ(ink_cells(ink, 16), r.ink);
  }
}

// With fit, a glyph larger than the cell keeps its shape, scaled into the
// cell and centred; every stroke of it survives a slight reduction.
TEST(place_glyph, fit_scales_down_whole) {
  std::vector<std::string> rows(18, std::string(18, '.'));
  for (int i = 0; i < 18; ++i) {
    rows[0][static_cast<std::size_t>(i)] = rows[17][static_cast<std::size_t>(i)] = '#';
    rows[static_cast<std::size_t>(i)][0] = rows[static_cast<std::size_t>(i)][17] = '#';
  }
  const image im(rows, -1, 16);
  fonts::cell c;
  c.n = 16;
  c.baseline = 14;
  c.fit = true;
  fonts::ink_bitmap ink{};
  const fonts::placement p = fonts::place_glyph(im.r, c, ink);
  EXPECT_EQ(p.result, fonts::place_result::scaled);
  EXPECT_EQ(p.width, 18);
  EXPECT_EQ(p.height, 18);
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(fonts::ink_at(ink, 16, 0, i)) << i;
    EXPECT_TRUE(fonts::ink_at(ink, 16, 15, i)) << i;
    EXPECT_TRUE(fonts::ink_at(ink, 16, i, 0)) << i;
    EXPECT_TRUE(fonts::ink_at(ink, 16, i, 15)) << i;
  }
  EXPECT_FALSE(fonts::ink_at(ink, 16, 8, 8));
  // For CMEX 16 it goes into the 15 rows the file stores.
  c.first_row = 1;
  EXPECT_EQ(fonts::place_glyph(im.r, c, ink).result, fonts::place_result::scaled);
  EXPECT_EQ(ink_cells(ink, 16).front().first, 1);
  EXPECT_EQ(ink_cells(ink, 16).back().first, 15);
}

}  // namespace

namespace {

// A glyph drawn again smaller to fit goes to the middle of the stored rows.
TEST(place_glyph, centre_sets_the_ink_in_the_middle) {
  const image im({"##", "##"}, 40, 40);
  fonts::cell c;
  c.n = 16;
  c.baseline = 14;
  c.centre = true;
  fonts::ink_bitmap ink{};
  EXPECT_EQ(fonts::place_glyph(im.r, c, ink).result, fonts::place_result::scaled);
  EXPECT_EQ(ink_cells(ink, 16), (std::vector<std::pair<int, int>>{{7, 7}, {7, 8}, {8, 7}, {8, 8}}));
  c.first_row = 1;  // CMEX 16: rows 1 to 15
  EXPECT_EQ(fonts::place_glyph(im.r, c, ink).result, fonts::place_result::scaled);
  EXPECT_EQ(ink_cells(ink, 16), (std::vector<std::pair<int, int>>{{7, 7}, {7, 8}, {8, 7}, {8, 8}}));
  const image tall(std::vector<std::string>(16, "#"), 0, 0);
  EXPECT_EQ(fonts::place_glyph(tall.r, c, ink).result, fonts::place_result::too_large);
}

}  // namespace

namespace {

TEST(ink_rows_of, the_rows_of_the_ink_against_the_origin) {
  fonts::ink_rows rows;
  const image im({"...", ".#.", "##.", "..."}, 2, 7);
  ASSERT_TRUE(fonts::ink_rows_of(im.r, rows));
  EXPECT_EQ(rows.top, 6);  // its first row of ink is the image's second
  EXPECT_EQ(rows.height, 2);
  const image blank({"..", ".."}, 0, 2);
  EXPECT_FALSE(fonts::ink_rows_of(blank.r, rows));
}

// The baseline of a sample of a font's ideographs, each given as the rows
// of its ink (top rows above the origin, height rows high), in a 24 x 24
// cell whose metrics put the baseline at 19.
TEST(shared_baseline, keeps_the_metrics_unless_the_ink_overflows_them) {
  struct row {
    const char* what;
    std::vector<fonts::ink_rows> sample;
    int first_row;
    int want;
  };
  const row rows[] = {
      {"all inside on the metrics' baseline", {{19, 22}, {18, 21}, {10, 2}}, 0, 19},
      {"a sample that reaches a row higher than the metrics", {{20, 23}, {19, 22}, {20, 21}}, 0,
       20},
      {"one that reaches lower than the rest does not move them", {{19, 22}, {19, 22}, {17, 24}},
       0, 19},
      {"lower than the metrics: the nearest baseline that holds them", {{16, 22}, {17, 23}}, 0, 18},
      {"no sample at all", {}, 0, 19},
      {"CMEX 16's top row is not among the stored ones", {{19, 22}, {18, 21}}, 1, 20},
      {"among baselines that hold as many, the nearest to the metrics",
       {{10, 24}, {23, 24}}, 0, 23},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(fonts::shared_baseline(r.sample, 24, r.first_row, 19), r.want);
  }
}

}  // namespace
