// Glyphs of user-defined Big5 codes from any font that FreeType opens.
#ifndef GLYFORGE_FONTS_IMPORT_H
#define GLYFORGE_FONTS_IMPORT_H

#include <cstdint>
#include <vector>

#include "fonts/bdf.h"
#include "fonts/ink.h"

namespace glyforge::fonts {

struct import_options {
  int size = 24;                     // glyph size N of the result, 16..64
  registry reg = registry::unicode;  // which charmap numbers the glyphs
};

enum class import_skip_reason {
  no_user_code,  // a private-use code point (or a Big5 code) of no user-defined code
  clipped,       // ink outside the N x N cell
  no_image,      // FreeType could not load or render the glyph
};

struct import_skip {
  std::uint32_t char_code = 0;  // in the charmap: a code point, or a Big5 code
  import_skip_reason why = import_skip_reason::no_user_code;
};

struct import_report {
  bool from_strike = false;  // taken from a bitmap strike of size N, else rendered
  std::vector<import_skip> skipped;  // in charmap order
};

enum class import_status {
  ok,
  bad_size,     // N outside 16..64
  cannot_read,  // the file is missing, not a regular file, or unreadable; errno says why
  cannot_open,  // FreeType cannot open the file as a font; ft_error says why
  no_charmap,  // unicode: no Unicode charmap; big5: no Big5 charmap
  no_strike,   // no strike of N pixels and no outlines to render
  no_glyphs,   // nothing imported: no glyph of a user-defined code (see skipped)
  too_many,    // more than max_records glyphs to import
};

// Takes every glyph that the charmap maps to a user-defined Big5 code (a
// private-use code point that is the ETen code of one, or with registry
// big5 the Big5 code itself) as an ink glyph of size N: from a bitmap
// strike of N pixels when the font has one, else rendered from the outline
// in monochrome at N pixels. Each glyph stands on the baseline at the
// font's ascent from the top of the cell, centred horizontally when its
// advance is narrower than N; a glyph with ink outside the cell is skipped.
// out holds the glyphs in Big5 code order; out.size is N. ft_error, when
// given, receives FreeType's error code of a failure to open.
import_status import_font(const char* path, const import_options& options, glyph_set& out,
                          import_report& report, int* ft_error = nullptr);

}  // namespace glyforge::fonts

#endif
