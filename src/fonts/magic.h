// What a file is by its first bytes: the fonts that the import reads, and
// the images that are no glyph file of any kind. glyforge refuses all of
// them as its input; the import decides by them how to check a font.
#ifndef GLYFORGE_FONTS_MAGIC_H
#define GLYFORGE_FONTS_MAGIC_H

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace glyforge::fonts {

enum class file_magic {
  none,  // none of those below: perhaps a pattern file or a raw ETen font
  sfnt,  // TrueType or OpenType: 00010000, OTTO or true
  ttc,   // a collection of sfnt faces: ttcf
  bdf,   // STARTFONT
  pcf,   // \1fcp
  gzip,  // gzip, as X11 keeps its BDF and PCF fonts
  png,
};

struct magic_entry {
  std::string_view bytes;
  file_magic kind;
};

inline constexpr std::array<magic_entry, 8> magics = {{
    {std::string_view("\x00\x01\x00\x00", 4), file_magic::sfnt},
    {"OTTO", file_magic::sfnt},
    {"true", file_magic::sfnt},
    {"ttcf", file_magic::ttc},
    {"STARTFONT", file_magic::bdf},
    {"\x01" "fcp", file_magic::pcf},
    {"\x1f\x8b\x08", file_magic::gzip},  // deflate, the only method gzip has
    {"\x89PNG\r\n\x1a\n", file_magic::png},
}};

// A TrueType font names at least one table and no more than any font has;
// a raw ETen glyph whose first bytes happen to be 00 01 00 00 rarely does.
inline constexpr unsigned max_sfnt_tables = 255;

// The kind of a file that begins with head (as many of its first bytes as
// there are, up to its whole length).
constexpr file_magic magic_of(std::span<const std::uint8_t> head) {
  for (const magic_entry& m : magics) {
    if (head.size() < m.bytes.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < m.bytes.size() && same; ++i)
      same = head[i] == static_cast<std::uint8_t>(m.bytes[i]);
    if (!same) continue;
    if (m.bytes[0] == '\0') {
      const unsigned tables = head.size() >= 6 ? (unsigned{head[4]} << 8 | head[5]) : 0;
      if (tables == 0 || tables > max_sfnt_tables) continue;
    }
    return m.kind;
  }
  return file_magic::none;
}

}  // namespace glyforge::fonts

#endif
