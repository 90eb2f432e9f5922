// libFuzzer target: the sfnt writer (export to TrueType and OTB), held
// against FreeType, a reader no one here wrote.
//
// Input: byte 0 flags (1 OTB instead of TrueType, 2 the Big5 registry,
// 4 any code from 8000 to FFFE instead of Big5 codes), byte 1 the glyph
// size (16 + byte % 49), bytes 2-3 the length of a map text that follows
// (little-endian), then glyphs: two bytes of code and the ink of the size.
// A font made must open in FreeType with the glyphs it was given to keep,
// the .notdef glyph before them and blank ones for the space and the
// no-break space after them, every code point of the Unicode map at the
// glyph of its code and no other, every Big5 code in the Big5 map, and each
// glyph drawn at its size pixel for pixel as its ink. A refusal must be one
// the glyphs and the map call for.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "fonts/char_map.h"
#include "fonts/code_point.h"
#include "fonts/ink.h"
#include "fonts/sfnt_export.h"
#include "harness.h"
#include "private_dir.h"

namespace {

namespace fonts = glyforge::fonts;

struct face {
  FT_Library lib = nullptr;
  FT_Face f = nullptr;
  face(const std::vector<std::uint8_t>& font) {
    if (FT_Init_FreeType(&lib) != 0) fuzz::fail();
    if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &f) != 0) f = nullptr;
  }
  ~face() {
    if (f) FT_Done_Face(f);
    FT_Done_FreeType(lib);
  }
};

// Every code of the charmap of the encoding and its glyph.
std::map<std::uint32_t, FT_UInt> charmap(FT_Face f, FT_Encoding e) {
  std::map<std::uint32_t, FT_UInt> m;
  if (FT_Select_Charmap(f, e) != 0) fuzz::fail();
  FT_UInt gi = 0;
  for (FT_ULong c = FT_Get_First_Char(f, &gi); gi != 0; c = FT_Get_Next_Char(f, c, &gi))
    if (!m.emplace(static_cast<std::uint32_t>(c), gi).second) fuzz::fail();
  return m;
}

// The glyph as FreeType draws it in monochrome, in the cell of its size
// with the baseline n - n/8 rows below its top, against the ink.
void check_drawn(FT_Face f, FT_UInt gi, const fonts::ink_bitmap& ink, int n) {
  if (FT_Load_Glyph(f, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) fuzz::fail();
  const FT_Bitmap& b = f->glyph->bitmap;
  if (b.rows && b.pixel_mode != FT_PIXEL_MODE_MONO) fuzz::fail();
  if ((f->glyph->advance.x >> 6) != n) fuzz::fail();
  std::vector<bool> cell(static_cast<std::size_t>(n * n), false);
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c) {
      if (!(b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] & (0x80 >> (c % 8)))) continue;
      const int y = n - n / 8 - f->glyph->bitmap_top + static_cast<int>(r);
      const int x = f->glyph->bitmap_left + static_cast<int>(c);
      if (y < 0 || y >= n || x < 0 || x >= n) fuzz::fail();
      cell[static_cast<std::size_t>(y * n + x)] = true;
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (cell[static_cast<std::size_t>(y * n + x)] != fonts::ink_at(ink, n, y, x)) fuzz::fail();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t flags = data[0];
  const int n = 16 + data[1] % 49;
  const std::size_t map_len = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
  std::vector<fonts::char_pick> picks;
  std::size_t line = 0;
  const std::string_view map(reinterpret_cast<const char*>(data + 4), map_len);
  if (fonts::parse_map(map, picks, line) != fonts::map_error::none) picks.clear();

  // The glyphs, their padding bits clear as every reader leaves them.
  std::vector<fonts::ink_glyph> glyphs;
  const std::size_t bytes = fonts::ink_bytes(n);
  const std::size_t row = fonts::row_bytes(n);
  const auto pad = static_cast<std::uint8_t>(0xFF << (row * 8 - static_cast<std::size_t>(n)));
  for (std::size_t at = 4 + map_len; at + 2 + bytes <= size && glyphs.size() < 64; at += 2 + bytes) {
    fonts::ink_glyph g;
    const unsigned v = data[at] << 8 | data[at + 1];
    // Raw codes within a span that glyforge's code order orders, short of
    // FFFF, which ends every format 4 map and so has no place in the Big5
    // one.
    g.code = flags & 4 ? static_cast<std::uint16_t>(std::min(v | 0x8000, 0xFFFEu))
                       : fuzz::big5_code(v);
    std::copy_n(data + at + 2, bytes, g.ink.begin());
    for (int r = 0; r < n; ++r) g.ink[static_cast<std::size_t>(r) * row + row - 1] &= pad;
    glyphs.push_back(g);
  }

  fonts::sfnt_options o;
  o.kind = flags & 1 ? fonts::sfnt_kind::otb : fonts::sfnt_kind::ttf;
  o.reg = flags & 2 ? fonts::registry::big5 : fonts::registry::unicode;
  o.picks = picks;
  std::vector<std::uint8_t> font;
  fonts::sfnt_report report;
  const fonts::sfnt_status s = fonts::make_sfnt(glyphs, n, o, font, report);

  // What the font should hold: the first glyph of each code, in code
  // order, that has a code point (or any, for Big5), at its own code
  // point and those the map gives its code.
  static glyforge::platform::converter conv("UTF-32BE", "BIG5");
  std::map<std::uint16_t, const fonts::ink_glyph*> first;
  for (const fonts::ink_glyph& g : glyphs) first.emplace(g.code, &g);
  std::map<std::uint32_t, FT_UInt> unicode;
  std::map<std::uint32_t, FT_UInt> big5;
  std::vector<const fonts::ink_glyph*> kept;
  bool shared = false;
  for (const auto& [code, g] : first) {
    std::set<std::uint32_t> points;
    conv.reset();
    if (const std::uint32_t own = fonts::code_point_of(conv, code)) points.insert(own);
    for (const fonts::char_pick& p : picks)
      if (p.code == code) points.insert(p.code_point);
    if (points.empty() && o.reg != fonts::registry::big5) continue;
    kept.push_back(g);
    const auto gi = static_cast<FT_UInt>(kept.size());
    for (std::uint32_t cp : points) shared = !unicode.emplace(cp, gi).second || shared;
    big5.emplace(code, gi);
  }
  switch (s) {
    case fonts::sfnt_status::ok:
      break;
    case fonts::sfnt_status::no_glyphs:
      if (!kept.empty()) fuzz::fail();
      return 0;
    case fonts::sfnt_status::shared_code_point:
      if (!shared) fuzz::fail();
      return 0;
    default:
      fuzz::fail();
  }
  if (shared || report.written != kept.size()) fuzz::fail();
  // After the glyphs, a blank one for the space and one for the no-break
  // space, where no glyph of the file has them.
  FT_Long glyph_count = static_cast<FT_Long>(kept.size() + 1);
  for (std::uint32_t cp : {0x20u, 0xA0u})
    if (unicode.emplace(cp, static_cast<FT_UInt>(glyph_count)).second) ++glyph_count;

  face ft(font);
  if (!ft.f) fuzz::fail();
  if (ft.f->num_glyphs != glyph_count) fuzz::fail();
  if (charmap(ft.f, FT_ENCODING_UNICODE) != unicode) fuzz::fail();
  if (o.reg == fonts::registry::big5 && charmap(ft.f, FT_ENCODING_BIG5) != big5) fuzz::fail();
  if (FT_Set_Pixel_Sizes(ft.f, 0, static_cast<FT_UInt>(n)) != 0) fuzz::fail();
  for (std::size_t i = 0; i < kept.size(); ++i) check_drawn(ft.f, static_cast<FT_UInt>(i + 1), kept[i]->ink, n);
  return 0;
}
