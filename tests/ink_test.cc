#include "pattern/ink.h"

#include <gtest/gtest.h>

#include <vector>

using namespace glyforge;
using namespace glyforge::pattern;

namespace {

TEST(Ink, LayoutByKindAndSize) {
  struct row {
    file_kind kind;
    std::uint32_t size, row_bytes, first_row;
    bool blank_set;
  };
  const row rows[] = {
      {KIND_CWIN, 16, 2, 0, true},  {KIND_CMEX, 16, 2, 1, false}, {KIND_RAW, 16, 2, 1, false},
      {KIND_CWIN, 24, 3, 0, true},  {KIND_CMEX, 24, 3, 0, false}, {KIND_RAW, 24, 3, 0, false},
      {KIND_CWIN, 17, 3, 0, true},  {KIND_CMEX, 64, 8, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " size " << r.size);
    const bitmap_layout l = layout_of(r.kind, r.size);
    EXPECT_EQ(l.size, r.size);
    EXPECT_EQ(l.row_bytes, r.row_bytes);
    EXPECT_EQ(l.first_row, r.first_row);
    EXPECT_EQ(l.blank_set, r.blank_set);
  }
}

// One set bit at row 2, column 9 of a 16x16 bitmap (byte 5, bit 0x40).
TEST(Ink, PolarityAndFramingRow) {
  std::vector<std::uint8_t> one(32, 0);
  one[2 * 2 + 1] = 0x40;
  const auto cwin = layout_of(KIND_CWIN, 16), cmex = layout_of(KIND_CMEX, 16);
  // CWIN: the set bit is the one blank pixel.
  EXPECT_FALSE(ink_at(cwin, one, 2, 9));
  EXPECT_TRUE(ink_at(cwin, one, 2, 8));
  EXPECT_TRUE(ink_at(cwin, one, 0, 0));
  // CMEX 16: stored row 2 is glyph row 3; glyph row 0 is never ink.
  EXPECT_TRUE(ink_at(cmex, one, 3, 9));
  EXPECT_FALSE(ink_at(cmex, one, 2, 9));
  const std::vector<std::uint8_t> full(30, 0xFF);
  for (std::uint32_t c = 0; c < 16; ++c) EXPECT_FALSE(ink_at(cmex, full, 0, c));
  EXPECT_TRUE(ink_at(cmex, full, 15, 15));
}

TEST(Ink, NothingOutsideTheGlyphOrTheStoredBytes) {
  const std::vector<std::uint8_t> full(51, 0xFF);
  const auto l = layout_of(KIND_CMEX, 17);
  EXPECT_TRUE(ink_at(l, full, 16, 16));
  EXPECT_FALSE(ink_at(l, full, 16, 17));  // a padding bit
  EXPECT_FALSE(ink_at(l, full, 17, 0));
  // A bitmap shorter than the glyph: the missing rows are blank, also in
  // CWIN polarity.
  const std::vector<std::uint8_t> two_rows(6, 0x00);
  const auto cwin = layout_of(KIND_CWIN, 24);
  EXPECT_TRUE(ink_at(cwin, two_rows, 1, 23));
  EXPECT_FALSE(ink_at(cwin, two_rows, 2, 0));
  EXPECT_FALSE(ink_at(cwin, {}, 0, 0));
}

// The whole glyph at once agrees with ink_at pixel by pixel, for every kind
// and the sizes with and without padding bits, and its padding is clear.
TEST(Ink, RowsAgreeWithPixels) {
  struct row {
    file_kind kind;
    std::uint32_t size;
  };
  const row rows[] = {{KIND_CWIN, 16}, {KIND_CMEX, 16}, {KIND_RAW, 16}, {KIND_CWIN, 17},
                      {KIND_CMEX, 23}, {KIND_RAW, 24},  {KIND_CWIN, 64}, {KIND_CMEX, 64}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " size " << r.size);
    const auto l = layout_of(r.kind, r.size);
    std::vector<std::uint8_t> stored((r.size - l.first_row) * l.row_bytes);
    std::uint32_t x = 0x2545F491u;
    for (auto& b : stored) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    std::vector<std::uint8_t> ink(r.size * l.row_bytes, 0xAA);
    ASSERT_TRUE(ink_rows(l, stored, ink));
    for (std::uint32_t y = 0; y < r.size; ++y)
      for (std::uint32_t c = 0; c < l.row_bytes * 8; ++c) {
        const bool set = (ink[y * l.row_bytes + c / 8] & (0x80u >> (c % 8))) != 0;
        ASSERT_EQ(set, c < r.size && ink_at(l, stored, y, c)) << "row " << y << " col " << c;
      }
  }
}

// Stored rows of ink come back as the same ink, and their padding bits are
// stored as ink in either polarity: clear in CWIN, set in CMEX.
TEST(Ink, StoredRowsComeBackAsTheirInk) {
  struct row {
    file_kind kind;
    std::uint32_t size;
    std::uint8_t last_pad;  // the stored padding bits of a row's last byte
  };
  const row rows[] = {{KIND_CWIN, 16, 0x00}, {KIND_CMEX, 16, 0x00}, {KIND_CWIN, 17, 0x00},
                      {KIND_CMEX, 17, 0x7F}, {KIND_CMEX, 23, 0x01}, {KIND_CWIN, 64, 0x00}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " size " << r.size);
    const auto l = layout_of(r.kind, r.size);
    std::vector<std::uint8_t> ink(r.size * l.row_bytes, 0), back(ink.size(), 0xAA);
    std::uint32_t x = 0x1234567u;
    for (std::uint32_t y = l.first_row; y < r.size; ++y)
      for (std::uint32_t c = 0; c < r.size; ++c)
        if (((x = x * 1103515245u + 12345u) >> 20) & 1) ink[y * l.row_bytes + c / 8] |= 0x80u >> (c % 8);
    std::vector<std::uint8_t> stored(512, 0x55);
    const std::size_t n = stored_rows(l, ink, stored);
    EXPECT_EQ(n, bitmap_size(r.kind, r.size));
    ASSERT_TRUE(ink_rows(l, std::span<const std::uint8_t>(stored.data(), n), back));
    EXPECT_EQ(back, ink);
    const std::uint8_t pad = static_cast<std::uint8_t>(~(0xFFu << (l.row_bytes * 8 - r.size)));
    EXPECT_EQ(stored[l.row_bytes - 1] & pad, r.last_pad);
  }
}

TEST(Ink, RowsOfAShortBitmapAreRefusedAndBlank) {
  const auto l = layout_of(KIND_CWIN, 24);
  const std::vector<std::uint8_t> short_bitmap(71, 0x00);
  std::vector<std::uint8_t> ink(72, 0xAA);
  EXPECT_FALSE(ink_rows(l, short_bitmap, ink));
  EXPECT_EQ(ink, std::vector<std::uint8_t>(72, 0));
  // A 15-row CMEX glyph needs its 30 bytes, not 32.
  const std::vector<std::uint8_t> rows15(30, 0xFF);
  std::vector<std::uint8_t> ink16(32);
  EXPECT_TRUE(ink_rows(layout_of(KIND_CMEX, 16), rows15, ink16));
  EXPECT_EQ(ink16[0], 0);
  EXPECT_EQ(ink16[31], 0xFF);
}

}  // namespace
