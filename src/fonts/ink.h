// Ink glyphs: the form in which glyphs pass between pattern files and fonts.
//
// An ink bitmap of glyph size n (16 to 64) is n rows of (n + 7) / 8 bytes,
// top row first, the leftmost pixel in the most significant bit; a set bit
// is ink, whatever the polarity of the file it came from. Padding bits at
// the end of a row are clear.
#ifndef GLYFORGE_FONTS_INK_H
#define GLYFORGE_FONTS_INK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pattern/format.h"
#include "pattern/kind.h"

namespace glyforge::fonts {

using ink_bitmap = std::array<std::uint8_t, pattern::max_bitmap>;

struct ink_glyph {
  std::uint16_t code = 0;  // Big5 code
  ink_bitmap ink{};
};

// Up to max_records glyphs of one size, as an import yields them. About 2 MB:
// allocate it, do not put it on the stack.
struct glyph_set {
  int size = 0;
  std::uint32_t count = 0;
  std::array<ink_glyph, pattern::max_records> glyphs{};

  std::span<const ink_glyph> view() const { return {glyphs.data(), count}; }
};

constexpr bool valid_size(int n) { return pattern::glyph_size_ok(n); }
constexpr std::size_t row_bytes(int n) { return static_cast<std::size_t>(n + 7) / 8; }
constexpr std::size_t ink_bytes(int n) { return row_bytes(n) * static_cast<std::size_t>(n); }

// Pixel access; row and col must lie in 0..n-1.
bool ink_at(const ink_bitmap& ink, int n, int row, int col);
void put_ink(ink_bitmap& ink, int n, int row, int col);

// The private-use code point of a Big5 user-defined code (its ETen code),
// or 0 for any other code.
std::uint32_t pua_of(std::uint16_t code);

// The Big5 user-defined code whose ETen code is the code point cp, or 0.
std::uint16_t big5_of_pua(std::uint32_t cp);

// The bitmap a new pattern file of the kind (KIND_CWIN or KIND_CMEX) and
// size stores for the ink, exactly as glyforge writes it: CWIN complements
// the pixels and clears the padding bits, CMEX keeps them and sets the
// padding bits, CMEX of size 16 stores rows 1 to 15. Returns the number of
// bytes, pattern::bitmap_size(kind, size).
std::size_t stored_from_ink(file_kind kind, int size, const ink_bitmap& ink,
                            std::span<std::uint8_t, pattern::max_bitmap> stored);

// The positions of the glyphs (at most max_records of them) in glyforge's
// code order, kept in order: the order a font made from them lists them in.
std::span<const std::uint16_t> in_code_order(std::span<const ink_glyph> glyphs,
                                             pattern::order_buf& order);

}  // namespace glyforge::fonts

#endif
