#include "ptntool/glyph_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using glyforge::ptntool::draw_panels;
using glyforge::ptntool::glyph_lines;
using glyforge::ptntool::panel;
using glyforge::ptntool::text_form;

namespace {

// A glyph of size n from rows of # and .
std::vector<bool> pixels(const std::vector<std::string>& rows) {
  std::vector<bool> px;
  for (const auto& r : rows)
    for (char c : r) px.push_back(c == '#');
  return px;
}

std::string drawn(const std::vector<panel>& panels, std::uint32_t size, text_form f,
                  unsigned columns) {
  std::FILE* f_out = std::tmpfile();
  draw_panels(f_out, panels, size, f, false, columns);
  std::rewind(f_out);
  std::string s;
  for (int c; (c = std::fgetc(f_out)) != EOF;) s += static_cast<char>(c);
  std::fclose(f_out);
  return s;
}

}  // namespace

// Two pixel rows a line: both ink a full block, the upper or lower alone a
// half block, neither a space; an odd last row has a blank lower half.
TEST(GlyphText, HalfBlocksHoldTwoRows) {
  // Size 3 would not make a glyph file, but the drawing takes any size.
  std::vector<bool> px = pixels({"#.#", "##.", "..#"});
  EXPECT_EQ(glyph_lines(px, 3, text_form::half_blocks, false),
            (std::vector<std::string>{"\u2588\u2584\u2580", "  \u2580"}));
  EXPECT_EQ(glyph_lines(px, 3, text_form::half_blocks, true),
            (std::vector<std::string>{" \u2580\u2584", "\u2580\u2580 "}));
  EXPECT_EQ(glyph_lines(px, 3, text_form::ascii, false),
            (std::vector<std::string>{"#.#", "##.", "..#"}));
  EXPECT_EQ(glyph_lines(px, 3, text_form::ascii, true),
            (std::vector<std::string>{".#.", "..#", "##."}));
}

// As many panels to a row as the columns take, two blanks apart, each as
// wide as the widest of the glyph and the headings; no trailing blanks.
TEST(GlyphText, PanelsSideBySide) {
  const std::vector<bool> px = pixels({"#..", ".#.", "..#"});
  const std::vector<panel> three = {{"A", px}, {"BB", px}, {"C", {}}};
  EXPECT_EQ(drawn(three, 3, text_form::ascii, 8),
            "A    BB\n#..  #..\n.#.  .#.\n..#  ..#\n\nC\n\n\n\n\n");
  EXPECT_EQ(drawn(three, 3, text_form::ascii, 13),
            "A    BB   C\n#..  #..\n.#.  .#.\n..#  ..#\n\n");
  EXPECT_EQ(drawn(three, 3, text_form::ascii, 1),
            "A\n#..\n.#.\n..#\n\nBB\n#..\n.#.\n..#\n\nC\n\n\n\n\n");
}
