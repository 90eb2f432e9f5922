#include "fonts/ink.h"

#include <cassert>

#include "codes/codes.h"

namespace glyforge::fonts {

namespace {

// ETen codes of the 5809 user-defined codes: 0xE000 to 0xF6B0.
constexpr std::uint32_t eten_first = 0xE000;
constexpr std::uint32_t eten_last = 0xF6B0;

// The bits of a row's last byte that belong to pixels.
std::uint8_t last_byte_mask(int n) {
  const int pad = static_cast<int>(row_bytes(n)) * 8 - n;
  return static_cast<std::uint8_t>(0xFF << pad);
}

}  // namespace

bool ink_at(const ink_bitmap& ink, int n, int row, int col) {
  assert(valid_size(n) && row >= 0 && row < n && col >= 0 && col < n);
  const std::size_t at = static_cast<std::size_t>(row) * row_bytes(n) + static_cast<std::size_t>(col / 8);
  return (ink[at] & (0x80 >> (col % 8))) != 0;
}

void put_ink(ink_bitmap& ink, int n, int row, int col) {
  assert(valid_size(n) && row >= 0 && row < n && col >= 0 && col < n);
  const std::size_t at = static_cast<std::size_t>(row) * row_bytes(n) + static_cast<std::size_t>(col / 8);
  ink[at] = static_cast<std::uint8_t>(ink[at] | (0x80 >> (col % 8)));
}

std::uint32_t pua_of(std::uint16_t code) {
  return codes::usr_code(code) ? codes::big2eten(code) : 0;
}

std::uint16_t big5_of_pua(std::uint32_t cp) {
  if (cp < eten_first || cp > eten_last) return 0;
  return codes::eten2big(static_cast<std::uint16_t>(cp));
}

std::size_t stored_from_ink(file_kind kind, int size, const ink_bitmap& ink,
                            std::span<std::uint8_t, pattern::max_bitmap> stored) {
  assert(valid_size(size) && kind != KIND_RAW);
  const std::size_t bpr = row_bytes(size);
  const std::size_t n = pattern::bitmap_size(kind, static_cast<std::uint32_t>(size));
  const std::size_t skip = ink_bytes(size) - n;  // row 0 of a CMEX glyph of size 16
  const std::uint8_t last = last_byte_mask(size);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = ink[skip + i];
    const bool end = (skip + i) % bpr == bpr - 1;
    if (kind == KIND_CWIN)
      stored[i] = static_cast<std::uint8_t>(end ? ~b & last : ~b);
    else
      stored[i] = static_cast<std::uint8_t>(end ? b | ~last : b);
  }
  return n;
}

}  // namespace glyforge::fonts
