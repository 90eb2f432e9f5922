// The checks that a font file is whole: sfnt and PCF table directories
// built here byte by byte, and BDF glyphs line by line.
#include "fonts/font_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace glyforge;

namespace {

using bytes = std::vector<std::uint8_t>;

void put_be(bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

void put_le32(bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct table {
  std::uint32_t offset, length;
};

// An sfnt of size bytes whose directory at dir names the tables (cut at
// size when the directory reaches past it).
bytes sfnt(std::size_t size, std::size_t dir, const std::vector<table>& tables) {
  bytes b(std::max(size, dir + 12 + 16 * tables.size()), 0);
  put_be(b, dir, 0x00010000, 4);
  put_be(b, dir + 4, static_cast<std::uint32_t>(tables.size()), 2);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    put_be(b, dir + 12 + 16 * i, 0x61616161 + static_cast<std::uint32_t>(i), 4);
    put_be(b, dir + 12 + 16 * i + 8, tables[i].offset, 4);
    put_be(b, dir + 12 + 16 * i + 12, tables[i].length, 4);
  }
  b.resize(size);
  return b;
}

TEST(sfnt_whole, directories_and_tables_in_the_file) {
  // The directory of two tables ends at 44.
  EXPECT_TRUE(fonts::sfnt_whole(sfnt(100, 0, {{44, 20}, {64, 36}})));
  EXPECT_TRUE(fonts::sfnt_whole(sfnt(100, 0, {{44, 20}, {100, 0}})));  // empty, at the end
  EXPECT_FALSE(fonts::sfnt_whole(sfnt(100, 0, {{44, 20}, {64, 37}})));  // one byte past
  EXPECT_FALSE(fonts::sfnt_whole(sfnt(100, 0, {{44, 20}, {0xFFFFFFF0u, 0x20}})));  // wraps 32 bits
  EXPECT_FALSE(fonts::sfnt_whole(sfnt(100, 0, {{40, 20}, {64, 36}})));  // over the directory
  EXPECT_FALSE(fonts::sfnt_whole(sfnt(40, 0, {{44, 0}, {44, 0}})));     // directory cut
  EXPECT_FALSE(fonts::sfnt_whole(bytes{0, 1, 0, 0, 0, 1}));
  // A collection of two faces, its header 20 bytes, the faces' directories at 20 and 60.
  bytes c = sfnt(120, 20, {{100, 10}});
  const bytes second = sfnt(120, 60, {{110, 10}});
  std::copy(second.begin() + 60, second.begin() + 60 + 28, c.begin() + 60);
  c[0] = 't', c[1] = 't', c[2] = 'c', c[3] = 'f';
  put_be(c, 8, 2, 4);
  put_be(c, 12, 20, 4);
  put_be(c, 16, 60, 4);
  EXPECT_TRUE(fonts::sfnt_whole(c));
  put_be(c, 16, 110, 4);  // the second directory past the end
  EXPECT_FALSE(fonts::sfnt_whole(c));
  put_be(c, 16, 8, 4);  // over the collection header
  EXPECT_FALSE(fonts::sfnt_whole(c));
  put_be(c, 8, 0x40000000, 4);  // more faces than the file holds
  EXPECT_FALSE(fonts::sfnt_whole(c));
}

TEST(pcf_whole, tables_start_in_the_file_and_all_but_the_last_end_there) {
  bytes b(100, 0);
  b[0] = 1, b[1] = 'f', b[2] = 'c', b[3] = 'p';
  put_le32(b, 4, 2);
  put_le32(b, 8 + 8, 30), put_le32(b, 8 + 12, 40);    // 40..70
  put_le32(b, 24 + 8, 40), put_le32(b, 24 + 12, 70);  // 70..110: the last, as bdftopcf sizes it
  EXPECT_TRUE(fonts::pcf_whole(b));
  put_le32(b, 8 + 8, 70);  // the first runs past the end
  EXPECT_FALSE(fonts::pcf_whole(b));
  put_le32(b, 8 + 8, 30);
  put_le32(b, 24 + 12, 100);  // the last starts at the end
  EXPECT_FALSE(fonts::pcf_whole(b));
  put_le32(b, 24 + 12, 20);  // inside the table of contents
  EXPECT_FALSE(fonts::pcf_whole(b));
  put_le32(b, 4, 7);  // a table of contents past the end
  EXPECT_FALSE(fonts::pcf_whole(b));
}

std::string glyph(const std::string& name, const std::string& body) {
  return "STARTCHAR " + name + "\nENCODING 65\nBBX 8 2 0 0\n" + body;
}

constexpr char font_head[] = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nCHARS 1\n";  // 3 lines

TEST(check_bdf, every_fault_with_its_line) {
  struct row {
    const char* what;
    std::string glyphs;
    fonts::bdf_fault_kind kind;
    std::size_t line;
  };
  using k = fonts::bdf_fault_kind;
  const row rows[] = {
      {"no BITMAP", glyph("a", "ENDCHAR\n"), k::no_bitmap, 7},
      {"BITMAP before BBX", "STARTCHAR a\nBITMAP\nENDCHAR\n", k::no_bbx, 5},
      {"negative BBX", "STARTCHAR a\nBBX -5 -5 0 0\nBITMAP\nENDCHAR\n", k::negative_bbx, 5},
      {"BBX of three numbers", "STARTCHAR a\nBBX 8 2 0\nBITMAP\nFF\nFF\nENDCHAR\n", k::negative_bbx, 5},
      {"BBX wider than the font", "STARTCHAR a\nBBX 9 2 0 0\nBITMAP\nFF00\nFF00\nENDCHAR\n",
       k::bbx_too_large, 5},
      {"a row not hex", glyph("a", "BITMAP\nFF\nFG\nENDCHAR\n"), k::not_hex, 9},
      {"a row of two words", glyph("a", "BITMAP\nFF\nF F\nENDCHAR\n"), k::not_hex, 9},
      {"a short row", glyph("a", "BITMAP\nFF\nF\nENDCHAR\n"), k::short_row, 9},
      {"too few rows", glyph("a", "BITMAP\nFF\nENDCHAR\n"), k::row_count, 9},
      {"too many rows", glyph("a", "BITMAP\nFF\nFF\nFF\nENDCHAR\n"), k::row_count, 11},
      {"no ENDCHAR", glyph("a", "BITMAP\nFF\nFF\n") + glyph("b", "BITMAP\nFF\nFF\nENDCHAR\n"),
       k::no_endchar, 10},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const fonts::bdf_check c = fonts::check_bdf(font_head + r.glyphs + "ENDFONT\n");
    EXPECT_FALSE(c.cut_short);
    ASSERT_EQ(c.faults.size(), 1u);
    EXPECT_EQ(c.faults[0].what, r.kind);
    EXPECT_EQ(c.faults[0].line, r.line);
    EXPECT_EQ(c.faults[0].name, "a");
    EXPECT_EQ(c.faults[0].encoding, r.glyphs.find("ENCODING") == std::string::npos ? -1 : 65);
  }
}

TEST(check_bdf, whole_fonts_cut_fonts_and_one_fault_a_glyph) {
  const std::string good = glyph("capital A", "BITMAP\nFF\n0f\nENDCHAR\n");
  EXPECT_TRUE(fonts::check_bdf(font_head + good + "ENDFONT\n").faults.empty());
  EXPECT_FALSE(fonts::check_bdf(font_head + good + "ENDFONT\n").cut_short);
  EXPECT_FALSE(fonts::check_bdf(font_head + good + "ENDFONT").cut_short);
  // CRLF line ends are whole lines too.
  EXPECT_TRUE(fonts::check_bdf("STARTFONT 2.1\r\nSTARTCHAR a\r\nBBX 8 1 0 0\r\nBITMAP\r\n"
                               "FF\r\nENDCHAR\r\nENDFONT\r\n").faults.empty());
  EXPECT_TRUE(fonts::check_bdf(font_head + good).cut_short);
  EXPECT_TRUE(fonts::check_bdf(font_head + good.substr(0, good.size() - 4)).cut_short);
  EXPECT_TRUE(fonts::check_bdf("").cut_short);
  // Two faults in one glyph count once; each damaged glyph counts.
  const fonts::bdf_check c = fonts::check_bdf(
      font_head + glyph("b", "BITMAP\nXX\nENDCHAR\n") + good + glyph("c", "ENDCHAR\n") +
      "ENDFONT\n");
  ASSERT_EQ(c.faults.size(), 2u);
  EXPECT_EQ(c.faults[0].name, "b");
  EXPECT_EQ(c.faults[0].what, fonts::bdf_fault_kind::not_hex);
  EXPECT_EQ(c.faults[1].name, "c");
  EXPECT_EQ(c.faults[1].what, fonts::bdf_fault_kind::no_bitmap);
  EXPECT_EQ(c.faults[1].line, 20u);
}

}  // namespace
