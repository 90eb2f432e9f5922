// Font files as FreeType faces: the file read whole (a gzipped one
// unpacked), checked that it is whole, one face of it opened, and what an
// import needs to know of that face: its charmaps, its strikes and where
// its em box puts the baseline.
#ifndef GLYFORGE_FONTS_FACE_H
#define GLYFORGE_FONTS_FACE_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/magic.h"

namespace glyforge::fonts {

inline constexpr std::size_t max_font_bytes = std::size_t{256} << 20;

enum class font_read {
  ok,
  cannot_read,  // missing, not a regular file, unreadable; errno says why
  too_large,    // more than max_font_bytes, also once unpacked
  cut_short,    // a gzip stream that ends early, or table directories past the end
};

struct font_data {
  std::vector<std::uint8_t> bytes;  // unpacked
  file_magic kind = file_magic::none;
};

// Reads the font file path, which must be a regular file, opened without
// blocking so that a FIFO does not hang. An sfnt or PCF font whose table
// directories do not lie in the file is cut short; a BDF font is left to
// check_bdf.
font_read read_font(const char* path, font_data& out);

// The bytes of the regular file path as they are, at most max_font_bytes
// (EFBIG beyond); false with errno set when it cannot be read.
bool read_whole_file(const char* path, std::vector<std::uint8_t>& data);

// The same for the bytes of a font file held in memory.
font_read prepare_font(std::vector<std::uint8_t> bytes, font_data& out);

// A FreeType library with one face of a font_data, which must outlive it.
struct face_handle {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int error = 0;  // FreeType's error code of a failed open

  face_handle() = default;
  face_handle(const face_handle&) = delete;
  face_handle& operator=(const face_handle&) = delete;
  ~face_handle();

  // Face number index (from 0) of the font, in place of the one open;
  // false with error set when FreeType cannot open it.
  bool open(const font_data& data, int index);
};

// The strike of n pixels: one whose pixels per em round to n, else one n
// rows high (a BDF font without PIXEL_SIZE at a resolution other than 72
// dpi); -1 for none.
int strike_of(FT_Face face, int n);

struct strike_size {
  int ppem = 0;  // pixels per em, rounded
  int rows = 0;  // the strike's height in pixels
  bool operator==(const strike_size&) const = default;
};

// Every strike, in the font's order.
std::vector<strike_size> strike_sizes(FT_Face face);

// The names of the face's charmaps, for a message: "Unicode", "Big5",
// "Apple Roman", or a BDF or PCF font's CHARSET_REGISTRY.
std::vector<std::string> charmap_names(FT_Face face);

enum class baseline_source {
  typo_metrics,  // OS/2 typo ascender and descender that span the em
  base_table,    // the BASE table's ideographic em-box bottom
  ascender,      // the ascender and descender, scaled to the cell
  strike,        // a BDF or PCF font's FONT_ASCENT and FONT_DESCENT
  ideograph_ink, // the ink of common ideographs, which overflow the em box
                 // that one of the others gives
};

// Rows from the top of an n x n cell, the em square, down to the
// baseline. The face's size must be set already for a BDF or PCF font.
int baseline_of(FT_Face face, const font_data& data, int index, int n, baseline_source& source);

// The Windows language ID (as an sfnt name table numbers languages) of a
// locale name such as "zh_TW.UTF-8"; 0 for none that one knows.
std::uint16_t language_of_locale(std::string_view locale);

// The face's family (name_id 1) or style (name_id 2) in UTF-8. Of an sfnt
// font, the name table's Unicode record of it in the language lang, else
// in another of lang's primary language, else in English, else the first
// there is; FreeType's own name (ASCII, a '?' for each other character)
// for any other font or when the table has none.
std::string sfnt_name(FT_Face face, int name_id, std::uint16_t lang);

}  // namespace glyforge::fonts

#endif
