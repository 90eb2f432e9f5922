#include "fonts/import.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_BITMAP_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "codes/codes.h"
#include "pattern/file.h"

namespace glyforge::fonts {

namespace {

// ---- Constants ----

constexpr FT_ULong pua_first = 0xE000;
constexpr FT_ULong pua_last = 0xF8FF;

// ---- FreeType handles ----

struct ft_library {
  FT_Library lib = nullptr;
  ~ft_library() {
    if (lib) FT_Done_FreeType(lib);
  }
};

struct ft_face {
  FT_Face face = nullptr;
  ~ft_face() {
    if (face) FT_Done_Face(face);
  }
};

struct ft_bitmap {
  FT_Library lib;
  FT_Bitmap bitmap;
  explicit ft_bitmap(FT_Library l) : lib(l) { FT_Bitmap_Init(&bitmap); }
  ~ft_bitmap() { FT_Bitmap_Done(lib, &bitmap); }
  ft_bitmap(const ft_bitmap&) = delete;
  ft_bitmap& operator=(const ft_bitmap&) = delete;
};

// ---- File reading ----

// The whole file, which must be a regular one. Opened without blocking, so
// that a FIFO with no writer does not hang.
bool read_whole(const char* path, std::vector<FT_Byte>& data) {
  pattern::fd_file f(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!f.is_open()) return false;
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  if (!pattern::read_at(f, data.data(), data.size(), 0, got)) return false;
  data.resize(got);
  return true;
}

// ---- Charmaps ----

bool select_charmap(FT_Face face, registry reg) {
  if (reg == registry::unicode) return FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
  if (FT_Select_Charmap(face, FT_ENCODING_BIG5) == 0) return true;
  // BDF and PCF fonts name their encoding in CHARSET_REGISTRY; FreeType
  // gives a font that is not Unicode a single charmap of its ENCODING values.
  const char* encoding = nullptr;
  const char* reg_name = nullptr;
  if (FT_Get_BDF_Charset_ID(face, &encoding, &reg_name) != 0 || !reg_name) return false;
  if (::strncasecmp(reg_name, "big5", 4) != 0 || face->num_charmaps < 1) return false;
  return FT_Set_Charmap(face, face->charmaps[0]) == 0;
}

// The Big5 user-defined code of a charmap entry, 0 for none; false when
// the entry plays no part (a code point outside the private-use area).
bool user_code_of(registry reg, FT_ULong c, std::uint16_t& code) {
  if (reg == registry::unicode) {
    if (c < pua_first || c > pua_last) return false;
    code = big5_of_pua(static_cast<std::uint32_t>(c));
    return true;
  }
  code = c <= 0xFFFF && codes::usr_code(static_cast<std::uint16_t>(c))
             ? static_cast<std::uint16_t>(c)
             : 0;
  return true;
}

// ---- Sizes ----

int strike_of(FT_Face face, int n) {
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& s = face->available_sizes[i];
    const long ppem = s.y_ppem != 0 ? (s.y_ppem + 32) >> 6 : s.height;
    if (ppem == n) return i;
  }
  return -1;
}

// ---- Glyphs ----

enum class place_result { ok, clipped };

// Sets the ink of the rendered glyph in the n x n cell whose baseline lies
// ascent rows below its top.
place_result place(const FT_GlyphSlot slot, const FT_Bitmap& b, int n, int ascent,
                   ink_bitmap& ink) {
  ink.fill(0);
  const long advance = (slot->advance.x + 32) >> 6;
  const long left = (advance < n ? (n - advance) / 2 : 0) + slot->bitmap_left;
  const long top = ascent - slot->bitmap_top;
  const bool mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
  const long step = b.pitch < 0 ? -static_cast<long>(b.pitch) : b.pitch;
  for (unsigned r = 0; r < b.rows; ++r) {
    const unsigned char* row =
        b.buffer + (b.pitch >= 0 ? r : b.rows - 1 - r) * static_cast<unsigned long>(step);
    for (unsigned c = 0; c < b.width; ++c) {
      const bool set = mono ? (row[c / 8] & (0x80 >> (c % 8))) != 0
                            : 2u * row[c] >= static_cast<unsigned>(b.num_grays);
      if (!set) continue;
      const long y = top + r, x = left + c;
      if (y < 0 || y >= n || x < 0 || x >= n) return place_result::clipped;
      put_ink(ink, n, static_cast<int>(y), static_cast<int>(x));
    }
  }
  return place_result::ok;
}

}  // namespace

import_status import_font(const char* path, const import_options& options, glyph_set& out,
                          import_report& report, int* ft_error) {
  out.count = 0;
  out.size = options.size;
  report = import_report{};
  if (ft_error) *ft_error = 0;
  const int n = options.size;
  if (!valid_size(n)) return import_status::bad_size;

  std::vector<FT_Byte> data;
  if (!read_whole(path, data)) return import_status::cannot_read;

  ft_library library;
  ft_face handle;
  FT_Error e = FT_Init_FreeType(&library.lib);
  if (e == 0)
    e = FT_New_Memory_Face(library.lib, data.data(), static_cast<FT_Long>(data.size()), 0,
                           &handle.face);
  if (e != 0) {
    if (ft_error) *ft_error = e;
    return import_status::cannot_open;
  }
  FT_Face face = handle.face;
  if (!select_charmap(face, options.reg)) return import_status::no_charmap;

  int ascent = 0;
  FT_Int32 flags = FT_LOAD_TARGET_MONO;
  const int strike = strike_of(face, n);
  if (strike >= 0) {
    if (FT_Select_Size(face, strike) != 0) return import_status::no_strike;
    ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    report.from_strike = true;
  } else if (FT_IS_SCALABLE(face) && face->units_per_EM != 0) {
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(n), static_cast<FT_UInt>(n)) != 0)
      return import_status::no_strike;
    // The cell is one em; the baseline sits at the font's ascent in it.
    ascent = static_cast<int>((2L * n * face->ascender + face->units_per_EM) /
                              (2L * face->units_per_EM));
    flags |= FT_LOAD_NO_BITMAP;
  } else {
    return import_status::no_strike;
  }

  ft_bitmap gray(library.lib);
  FT_UInt gi = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi)) {
    std::uint16_t code = 0;
    if (!user_code_of(options.reg, c, code)) continue;
    if (code == 0) {
      report.skipped.push_back({static_cast<std::uint32_t>(c), import_skip_reason::no_user_code});
      continue;
    }
    if (out.count == pattern::max_records) return import_status::too_many;

    FT_GlyphSlot slot = face->glyph;
    bool loaded = FT_Load_Glyph(face, gi, flags) == 0;
    if (loaded && slot->format != FT_GLYPH_FORMAT_BITMAP)
      loaded = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
    const FT_Bitmap* b = &slot->bitmap;
    if (loaded && b->pixel_mode != FT_PIXEL_MODE_MONO && b->pixel_mode != FT_PIXEL_MODE_GRAY) {
      loaded = FT_Bitmap_Convert(library.lib, b, &gray.bitmap, 1) == 0;
      b = &gray.bitmap;
    }
    if (!loaded) {
      report.skipped.push_back({static_cast<std::uint32_t>(c), import_skip_reason::no_image});
      continue;
    }
    ink_glyph& g = out.glyphs[out.count];
    if (place(slot, *b, n, ascent, g.ink) == place_result::clipped) {
      report.skipped.push_back({static_cast<std::uint32_t>(c), import_skip_reason::clipped});
      continue;
    }
    g.code = code;
    ++out.count;
  }
  if (out.count == 0) return import_status::no_glyphs;
  // Distinct user-defined codes, which the code order orders strictly.
  std::sort(out.glyphs.begin(), out.glyphs.begin() + out.count,
            [](const ink_glyph& a, const ink_glyph& b) { return codes::code_before(a.code, b.code); });
  return import_status::ok;
}

}  // namespace glyforge::fonts
