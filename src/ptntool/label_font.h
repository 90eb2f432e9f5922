// The pixel font of the labels in charts: printable ASCII in cells of 5x7
// pixels, readable at one image pixel a font pixel.
#ifndef GLYFORGE_PTNTOOL_LABEL_FONT_H
#define GLYFORGE_PTNTOOL_LABEL_FONT_H

#include <cstdint>
#include <string_view>

namespace glyforge::ptntool::label_font {

inline constexpr std::uint32_t width = 5;
inline constexpr std::uint32_t height = 7;
inline constexpr std::uint32_t advance = width + 1;  // a blank column between characters

// True when pixel (row, col) of character c is ink; row below height, col
// below width. A byte outside printable ASCII is drawn as '?'.
bool ink(char c, std::uint32_t row, std::uint32_t col);

// The width in pixels of text drawn in one line, without the blank column
// behind its last character.
constexpr std::uint32_t text_width(std::string_view text) {
  return text.empty() ? 0 : static_cast<std::uint32_t>(text.size()) * advance - 1;
}

}  // namespace glyforge::ptntool::label_font

#endif
