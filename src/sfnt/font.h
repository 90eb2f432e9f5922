// A monospaced font of square pixel glyphs as an sfnt file: TrueType with
// outlines traced from the pixels, a bitmap strike at the pixel size, the
// smart dropout control of prep.h and a name for each glyph; or the strike
// alone (an OpenType bitmap font).
#ifndef GLYFORGE_SFNT_FONT_H
#define GLYFORGE_SFNT_FONT_H

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sfnt/buffer.h"
#include "sfnt/cmap.h"

namespace glyforge::sfnt {

// A pixel is 64 units, as a pixel is 64 in FreeType's 26.6 coordinates: at
// the pixel size and at its multiples every outline edge falls on a pixel
// edge.
inline constexpr int units_per_pixel = 64;

enum class flavour {
  truetype,     // glyf outlines and the strike
  bitmap_only,  // the strike alone
};

struct pixel_font {
  flavour kind = flavour::truetype;
  int n = 0;         // pixels a side of the cell: the em, 16 to 64
  int baseline = 0;  // rows of the cell above the baseline
  // The bitmaps of glyphs 1, 2, ...: n rows of (n + 7) / 8 bytes, top row
  // first, the leftmost pixel in the most significant bit, padding bits
  // clear. Glyph 0, .notdef, is a box of the font's own. Each glyph is
  // named after a character the Unicode character maps give it.
  std::vector<std::span<const std::uint8_t>> glyphs;
  std::vector<cmap_subtable> cmaps;  // in platform and encoding order
  std::string family;                // UTF-8
  // The family of the English records (printable ASCII). When it is not
  // the family, the family's own records are in Traditional Chinese
  // (Taiwan) beside them.
  std::string english_family;
  std::string postscript_name;       // printable ASCII, no blank
  std::string version;               // "1.02"
  std::int64_t time = 0;             // created and modified, seconds since 1970
  std::array<std::uint32_t, 4> unicode_range{};
  std::array<std::uint32_t, 2> code_page_range{};
};

// The font file. Glyphs beyond max_glyphs are not taken.
inline constexpr std::size_t max_glyphs = 0xFFFE;
bytes make_font(const pixel_font& f);

// UTF-8 text as UTF-16BE; false when it is not valid UTF-8.
bool utf16be(const std::string& utf8, bytes& out);

}  // namespace glyforge::sfnt

#endif
