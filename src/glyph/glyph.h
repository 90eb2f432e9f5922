// Glyph bitmaps: layout, loading and storing rows, and scaling.
//
// A glyph of size n is n rows of (n + 7) / 8 bytes, top row first, the
// leftmost pixel in the most significant bit. Which bit value is a blank
// pixel, and which rows a file stores, are the file formats' business: they
// come in here as plain flags and row offsets.
#ifndef GLYFORGE_GLYPH_GLYPH_H
#define GLYFORGE_GLYPH_GLYPH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace glyforge::glyph {

inline constexpr std::size_t s_font_bytes = 512;  // one 64x64 input glyph
inline constexpr std::size_t t_font_bytes = 512;  // one 64x64 output glyph
inline constexpr int max_in_size = 64;
inline constexpr int max_out_size = 64;

using s_font_buf = std::array<std::uint8_t, s_font_bytes>;
using t_font_buf = std::array<std::uint8_t, t_font_bytes>;

inline constexpr std::array<std::uint8_t, 8> bitmask = {0x80, 0x40, 0x20, 0x10,
                                                        0x08, 0x04, 0x02, 0x01};

// Bytes of a bitmap of glyph size n: ((n + 7) / 8) * n.
constexpr std::uint32_t bitmap_bytes(std::uint32_t n) { return ((n + 7) / 8) * n; }

static_assert(bitmap_bytes(max_in_size) <= s_font_bytes && bitmap_bytes(max_out_size) <= t_font_bytes);

// Byte offset of row `row` in a bitmap of glyph size n.
constexpr std::size_t row_offset(int n, int row) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>((n + 7) / 8);
}

// Loads a glyph's stored bytes into s_font at byte offset `at`; every other
// byte is cleared, so each glyph depends on its own bytes only, and the
// rows before `at` are blank in the polarity of a clear bit.
void load(s_font_buf& s_font, std::span<const std::uint8_t> stored, std::size_t at);

// The bytes of t_font a record stores: n bytes from byte offset `at`.
std::span<const std::uint8_t> stored(const t_font_buf& t_font, std::size_t at, std::size_t n);

// The work of one pair of sizes and polarities, built once for a run: for
// each byte position of an input row and each byte value, the output
// columns that its blank pixels are taken by.
struct scaler {
  using row_bits = std::uint64_t;  // the 8 bytes of an output row, in memory order
  static constexpr std::size_t max_row_bytes = 8;  // of an input glyph of size 64

  int in_size = 0;
  int out_size = 0;
  bool usable = false;           // the sizes fit the buffers
  std::uint8_t in_blank = 0xFF;  // an input byte of blank pixels
  bool out_blank_set = false;    // the output stores a blank pixel as a set bit
  std::array<std::array<row_bits, 256>, max_row_bytes> bits{};
};

// A scaler from in_size to out_size (each at most 64); in_blank_set and out_blank_set say whether input and output store a
// blank pixel as a set bit.
scaler make_scaler(int out_size, int in_size, bool in_blank_set, bool out_blank_set);

// Scales the glyph in s_font (from byte 0) into all 512 bytes of t_font by
// nearest neighbour, in the output's polarity. Padding bits and the bytes
// past the glyph are clear when the output's blank is a set bit, and set
// when it is a clear bit. A scaler that is not usable leaves only that fill.
void resize(t_font_buf& t_font, const scaler& sc, const s_font_buf& s_font);

// True when a glyph that resize left in t_font has ink in any of its first
// `rows` rows (padding bits are no pixels).
bool ink_in_top_rows(const t_font_buf& t_font, const scaler& sc, int rows);

}  // namespace glyforge::glyph

#endif
