#include "ptntool/label_font.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace lf = glyforge::ptntool::label_font;

namespace {

// A character of the font as rows of # and .
std::vector<std::string> drawn(char c) {
  std::vector<std::string> rows;
  for (std::uint32_t r = 0; r < lf::height; ++r) {
    std::string row;
    for (std::uint32_t col = 0; col < lf::width; ++col) row += lf::ink(c, r, col) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(LabelFont, CodesReadAsTheyAreWritten) {
  const std::map<char, std::vector<std::string>> known = {
      {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
      {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
      {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
      {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
      {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
      {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
  };
  for (const auto& [c, rows] : known) EXPECT_EQ(drawn(c), rows) << c;
}

// Every printable character is its own picture with ink in it (but the
// space), so no two labels read alike; anything else is drawn as '?'.
TEST(LabelFont, EveryPrintableCharacterDistinct) {
  std::set<std::vector<std::string>> seen;
  for (int c = 0x21; c <= 0x7E; ++c) {
    const auto rows = drawn(static_cast<char>(c));
    EXPECT_NE(rows, drawn(' ')) << char(c);
    EXPECT_TRUE(seen.insert(rows).second) << char(c) << " looks like another character";
  }
  for (char c : {'\0', '\n', '\x7F', '\xA4', '\xFF'}) EXPECT_EQ(drawn(c), drawn('?'));
  EXPECT_FALSE(lf::ink('#', lf::height, 0));
  EXPECT_FALSE(lf::ink('#', 0, lf::width));
  EXPECT_EQ(lf::text_width(""), 0u);
  EXPECT_EQ(lf::text_width("FA40"), 23u);
}
