// Glyphs drawn as text for a terminal: side by side as its width takes,
// with # and . or, on a UTF-8 terminal, with half blocks that hold two
// pixel rows a line.
#ifndef GLYFORGE_PTNTOOL_GLYPH_TEXT_H
#define GLYFORGE_PTNTOOL_GLYPH_TEXT_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "ptntool/glyphs.h"

namespace glyforge::ptntool {

enum class text_form {
  ascii,        // one line a pixel row, # for ink and . for blank
  half_blocks,  // one line two pixel rows: U+2580, U+2584, U+2588 and space
};

// Half blocks on a terminal whose codeset is UTF-8, unless ascii is asked.
text_form form_for(std::FILE* out, bool ascii);

// The width of the terminal behind out: its window size, else the number in
// COLUMNS, else 80.
unsigned columns_for(std::FILE* out);

// A glyph of size * size pixels, true for ink, under a heading; a panel
// without pixels stands as blank space.
struct panel {
  std::string heading;
  std::vector<bool> px;
};

// The pixels of a code that the table holds.
std::vector<bool> pixels_of(const glyph_table& t, std::uint16_t code);

// The lines of one glyph in the form, each size characters (half blocks
// and spaces count one), ink and blank swapped with invert.
std::vector<std::string> glyph_lines(const std::vector<bool>& px, std::uint32_t size,
                                     text_form f, bool invert);

// Draws the panels of glyphs of one size in rows that fit columns
// characters, two spaces between panels, a blank line after each row.
// Lines end without trailing blanks.
void draw_panels(std::FILE* out, std::span<const panel> panels, std::uint32_t size, text_form f,
                 bool invert, unsigned columns);

}  // namespace glyforge::ptntool

#endif
