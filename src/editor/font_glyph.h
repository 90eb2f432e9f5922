// One character of a font on this machine as an ink glyph, through the
// import and its placement in the cell.
#ifndef GLYFORGE_EDITOR_FONT_GLYPH_H
#define GLYFORGE_EDITOR_FONT_GLYPH_H

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/ink.h"
#include "pattern/kind.h"

namespace glyforge::editor {

enum class font_glyph_status {
  ok,
  bad_char,      // not one character or U+XXXX
  cannot_read,   // the font file is missing, not a regular file, or unreadable
  cannot_open,   // not a font that FreeType opens
  no_face,       // the collection has no face of that number
  not_in_font,   // the font has no glyph of the character at this size
  clipped,       // larger than the cell, or its ink lies outside it (or, in a
                 // CMEX file of size 16, in the top row with no room below)
};

struct font_glyph_request {
  std::string font;  // the font file
  std::string ch;    // "丟", or "U+4E1F"
  int size = 24;     // the pattern file's glyph size
  file_kind kind = KIND_CWIN;  // and its kind: a CMEX file of size 16 has no top row
  int face = 0;      // the face of a collection, from 0
};

struct font_glyph {
  std::uint32_t code_point = 0;
  fonts::ink_bitmap ink{};
  bool from_strike = false;
};

// Why a glyph could not be taken: reason names the case for a page that
// says it in its own language, why says it in English, and faces is the
// number of faces of a collection asked for one it lacks, error the
// system's error of a font that cannot be read.
struct font_glyph_refusal {
  const char* reason = "";
  std::string why;
  int faces = 0;
  int error = 0;  // font_unreadable: errno
};

// The glyph of the request's character in its font, placed as the import
// places every glyph of a file of that kind and size (a CMEX glyph of size
// 16 moved down a row where its bottom row is free). The font is only read.
font_glyph_status glyph_from_font(const font_glyph_request& request, font_glyph& out,
                                  font_glyph_refusal& refusal);

// The faces of the font file: their family and style names, one a face
// ("AR PL UMing TW", "Light"): ok, cannot_read (errno says why) or
// cannot_open.
struct font_face_name {
  std::string family, style;
};
font_glyph_status faces_of_font(const std::string& font, std::vector<font_face_name>& faces);

}  // namespace glyforge::editor

#endif
