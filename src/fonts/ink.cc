/*
 * Addresses single pixels in packed ink bitmaps, maps between Big5 user-defined codes and ETen
 * code points, and hands bitmaps and code lists to the pattern layer for their stored form and
 * order. No state is kept here: results go into buffers that the caller owns.
 */
#include "fonts/ink.h"

#include <cassert>

#include "codes/codes.h"
#include "pattern/ink.h"

namespace glyforge::fonts {

bool ink_at(const ink_bitmap& ink, int n, int row, int col) {
  assert(valid_size(n) && row >= 0 && row < n && col >= 0 && col < n);
  // At size 24 a row takes 3 bytes, so row 2, column 10 is byte 2 * 3 + 1 = 7 under mask 0x80 >> 2
  // = 0x20.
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
  // The range test must precede the cast, which would fold 0x1E000 onto 0xE000.
  if (cp > 0xFFFF || !codes::eten_code(static_cast<std::uint16_t>(cp))) return 0;
  return codes::eten2big(static_cast<std::uint16_t>(cp));
}

std::size_t stored_from_ink(file_kind kind, int size, const ink_bitmap& ink,
                            std::span<std::uint8_t, pattern::max_bitmap> stored) {
  assert(valid_size(size) && kind != KIND_RAW);
  return pattern::stored_rows(pattern::layout_of(kind, static_cast<std::uint32_t>(size)),
                              std::span<const std::uint8_t>(ink.data(), ink_bytes(size)), stored);
}

std::span<const std::uint16_t> in_code_order(std::span<const ink_glyph> glyphs,
                                             pattern::order_buf& order) {
  assert(glyphs.size() <= pattern::max_records);
  std::array<std::uint16_t, pattern::max_records> codes;
  for (std::size_t i = 0; i < glyphs.size(); ++i) codes[i] = glyphs[i].code;
  pattern::code_order(std::span<const std::uint16_t>(codes.data(), glyphs.size()), order);
  // The result views order, so it lasts only as long as the caller's buffer.
  return std::span<const std::uint16_t>(order.data(), glyphs.size());
}

}  // namespace glyforge::fonts
