// One character of a font on this machine as an ink glyph, through the
// import and its placement in the cell.
#ifndef GLYFORGE_EDITOR_FONT_GLYPH_H
#define GLYFORGE_EDITOR_FONT_GLYPH_H

#include <cstdint>
#include <string>

#include "fonts/ink.h"

namespace glyforge::editor {

enum class font_glyph_status {
  ok,
  bad_char,      // not one character or U+XXXX
  cannot_read,   // the font file is missing, not a regular file, or unreadable
  cannot_open,   // not a font that FreeType opens
  not_in_font,   // the font has no glyph of the character at this size
  clipped,       // larger than the cell, or its ink lies outside it
};

struct font_glyph {
  std::uint32_t code_point = 0;
  fonts::ink_bitmap ink{};
  bool from_strike = false;
};

// The glyph of the character ch ("丟", or "U+4E1F") in the font file font,
// at glyph size size, placed as the import places every glyph. The font is
// only read. why says what went wrong, in a few words.
font_glyph_status glyph_from_font(const std::string& font, const std::string& ch, int size,
                                  font_glyph& out, std::string& why);

}  // namespace glyforge::editor

#endif
