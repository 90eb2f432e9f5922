#include "glyph/glyph.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace glyforge::glyph {

namespace {

using row_bits = scaler::row_bits;
using row_bytes = std::array<std::uint8_t, 8>;

bool fits(int out_size, int in_size) {
  return out_size >= 0 && in_size >= 0 && out_size <= max_out_size && in_size <= max_in_size;
}

row_bits pixel_bit(int x) {
  row_bytes b{};
  b[static_cast<std::size_t>(x / 8)] = bitmask[static_cast<std::size_t>(x % 8)];
  return std::bit_cast<row_bits>(b);
}

}  // namespace

void load(s_font_buf& s_font, std::span<const std::uint8_t> bytes, std::size_t at) {
  s_font.fill(0);
  assert(at <= s_font.size() && bytes.size() <= s_font.size() - at);
  if (at > s_font.size() || bytes.size() > s_font.size() - at) return;
  std::copy(bytes.begin(), bytes.end(), s_font.begin() + static_cast<std::ptrdiff_t>(at));
}

std::span<const std::uint8_t> stored(const t_font_buf& t_font, std::size_t at, std::size_t n) {
  const std::span<const std::uint8_t> all(t_font);
  assert(at <= all.size() && n <= all.size() - at);
  at = std::min(at, all.size());
  return all.subspan(at, std::min(n, all.size() - at));
}

// An input column j is taken by the output columns that its out_size step
// carries diffx over in_size for: output column k takes input column
// ceil((k + 1) * in / out) - 1.
scaler make_scaler(int out_size, int in_size, bool in_blank_set, bool out_blank_set) {
  scaler sc;
  sc.in_size = in_size;
  sc.out_size = out_size;
  sc.in_blank = in_blank_set ? 0xFF : 0x00;
  sc.out_blank_set = out_blank_set;
  assert(fits(out_size, in_size));
  sc.usable = fits(out_size, in_size);
  if (!sc.usable) return sc;

  std::array<row_bits, 8 * scaler::max_row_bytes> taken_by{};  // per input column
  int diffx = 0;
  int x = 0;
  for (int j = 0; j < in_size; j++) {
    diffx += out_size;
    while (diffx >= in_size) {
      taken_by[static_cast<std::size_t>(j)] |= pixel_bit(x);
      x++;
      diffx -= in_size;
    }
  }
  for (std::size_t p = 0; p < scaler::max_row_bytes; p++) {
    auto& t = sc.bits[p];
    t[0] = 0;
    // v is the value v & (v - 1) plus its lowest set bit, column 8p + 7 - bit.
    for (unsigned v = 1; v < 256; v++)
      t[v] = t[v & (v - 1)] | taken_by[8 * p + 7 - static_cast<std::size_t>(std::countr_zero(v))];
  }
  return sc;
}

// Rows by the same accumulator as the columns. The table is indexed by the
// pixels that are blank, and its bits are set where an output pixel is
// blank; the row is complemented for an output whose blank is a clear bit,
// so padding bits and the bytes past the glyph are clear for a set-bit
// output and set for the other.
void resize(t_font_buf& t_font, const scaler& sc, const s_font_buf& s_font) {
  t_font.fill(sc.out_blank_set ? 0x00 : 0xFF);
  if (!sc.usable) return;

  const int in_size = sc.in_size, out_size = sc.out_size;
  const std::size_t sxsize = static_cast<std::size_t>(in_size + 7) / 8;
  const std::size_t xsize = static_cast<std::size_t>(out_size + 7) / 8;
  const std::uint8_t ink = static_cast<std::uint8_t>(~sc.in_blank);
  int diffy = 0;
  std::size_t y = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(in_size); i++) {
    diffy += out_size;
    if (diffy < in_size) continue;
    row_bits row = 0;
    for (std::size_t p = 0; p < sxsize; p++) row |= sc.bits[p][s_font[sxsize * i + p] ^ ink];
    if (!sc.out_blank_set) row = ~row;
    const auto bytes = std::bit_cast<row_bytes>(row);
    // All 8 bytes go out: those past xsize hold the fill, and what they
    // cover is the start of the next row or lies past the glyph. The last
    // row, at most row 63 at 8 bytes a row, ends by byte 512.
    for (; diffy >= in_size; diffy -= in_size, y++) {
      assert(xsize * y + bytes.size() <= t_font.size());
      std::copy_n(bytes.begin(), bytes.size(),
                  t_font.begin() + static_cast<std::ptrdiff_t>(xsize * y));
    }
  }
}

bool ink_in_top_rows(const t_font_buf& t_font, const scaler& sc, int rows) {
  const int n = std::clamp(sc.out_size, 0, max_out_size);
  const std::size_t xsize = static_cast<std::size_t>(n + 7) / 8;
  const std::uint8_t blank = sc.out_blank_set ? 0xFF : 0x00;
  rows = std::clamp(rows, 0, n);
  for (std::size_t r = 0; r < static_cast<std::size_t>(rows); r++)
    for (std::size_t b = 0; b < xsize; b++) {
      const int pixels = std::min(8, n - static_cast<int>(b) * 8);
      const auto mask = static_cast<std::uint8_t>(0xFF << (8 - pixels));
      if (((t_font[r * xsize + b] ^ blank) & mask) != 0) return true;
    }
  return false;
}

}  // namespace glyforge::glyph
