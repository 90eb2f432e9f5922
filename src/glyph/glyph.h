// Glyph bitmaps: layout, the 15-row framing rules and scaling.
//
// A glyph of size n is n rows of (n + 7) / 8 bytes, top row first, the
// leftmost pixel in the most significant bit. CMEX files and raw ETen font
// files store a blank pixel as a clear bit, CWIN files as a set bit.
#ifndef GLYFORGE_GLYPH_GLYPH_H
#define GLYFORGE_GLYPH_GLYPH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pattern/kind.h"

namespace glyforge::glyph {

inline constexpr std::size_t s_font_bytes = 72;   // one 24x24 input glyph
inline constexpr std::size_t t_font_bytes = 512;  // one 64x64 output glyph

using s_font_buf = std::array<std::uint8_t, s_font_bytes>;
using t_font_buf = std::array<std::uint8_t, t_font_bytes>;

inline constexpr std::array<std::uint8_t, 8> bitmask = {0x80, 0x40, 0x20, 0x10,
                                                        0x08, 0x04, 0x02, 0x01};

// Bytes of a bitmap of glyph size n: ((n + 7) / 8) * n.
constexpr std::uint32_t bitmap_bytes(std::uint32_t n) { return ((n + 7) / 8) * n; }

// Where a glyph's stored bytes are loaded into s_font: a 15-row glyph
// (font_size 16 and an input that is not CWIN) goes behind the two zero
// bytes of the framing row, at byte 2; any other glyph at byte 0.
std::size_t load_offset(int font_size, file_kind itype);

// Largest ifsize that fits s_font behind load_offset.
std::size_t load_room(int font_size, file_kind itype);

// Scales the glyph in s_font (in_size square, from byte 0) into all 512 bytes
// of t_font (out_size square) and brings it from the polarity of itype into
// that of otype. out_size at most 64, in_size at most 24. s_font is left as
// it was, so each glyph's result depends on its own bytes only.
void resize(t_font_buf& t_font, int out_size, int in_size, const s_font_buf& s_font,
            file_kind itype, file_kind otype);

// The bytes of t_font that a record stores: for CMEX output of size 16 the 30
// bytes from byte 2 on (rows 1 to 15); otherwise the first ofsize bytes.
// ofsize must be at most 512.
std::span<const std::uint8_t> stored_bitmap(const t_font_buf& t_font, file_kind otype,
                                            int size, std::uint32_t ofsize);

}  // namespace glyforge::glyph

#endif
