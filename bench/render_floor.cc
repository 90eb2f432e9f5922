// The floor of a match: every character of a font within the ideograph
// blocks drawn once, in monochrome, at one size, by a plain loop of
// FreeType calls on one thread. ptntool match draws each candidate once
// at the glyph size of the file it matches, as this does.
//
// Usage: render_floor FONT FACE SIZE   (prints the number of glyphs drawn)
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

#include "match/ranges.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: render_floor FONT FACE SIZE\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], std::atol(argv[2]), &face) != 0 ||
      FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    std::fprintf(stderr, "render_floor: cannot open %s\n", argv[1]);
    return 1;
  }
  const FT_UInt n = static_cast<FT_UInt>(std::atoi(argv[3]));
  FT_Set_Pixel_Sizes(face, n, n);
  const auto ranges = glyforge::match::default_ranges();
  unsigned long drawn = 0;
  FT_UInt gi = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi)) {
    if (!glyforge::match::in_ranges(ranges, static_cast<std::uint32_t>(c))) continue;
    if (FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) continue;
    ++drawn;
  }
  std::printf("%lu\n", drawn);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
