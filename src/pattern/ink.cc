/*
 * Converts between stored bitmaps and an ink form that is the same for every kind. layout_of
 * settles the polarity and the first stored row once, and the other functions work from that
 * layout alone. ink_rows followed by stored_rows with another kind's layout of the same size
 * carries a glyph from one kind to the other.
 */
#include "pattern/ink.h"

#include <algorithm>
#include <cassert>

namespace glyforge::pattern {

bitmap_layout layout_of(file_kind kind, std::uint32_t size) {
  bitmap_layout l;
  l.size = size;
  l.row_bytes = (size + 7) / 8;
  l.first_row = static_cast<std::uint32_t>(first_stored_row(kind, size));
  l.blank_set = blank_is_set(kind);
  return l;
}

bool ink_at(const bitmap_layout& layout, std::span<const std::uint8_t> bitmap, std::uint32_t row,
            std::uint32_t col) {
  if (row < layout.first_row || row >= layout.size || col >= layout.size) return false;
  // In a CMEX glyph of size 16, row 1, column 9 is byte (1 - 1) * 2 + 1 = 1, under mask 0x40.
  const std::uint64_t byte = std::uint64_t{row - layout.first_row} * layout.row_bytes + col / 8;
  if (byte >= bitmap.size()) return false;
  const bool set = (bitmap[byte] & (0x80u >> (col % 8))) != 0;
  return set != layout.blank_set;
}

bool ink_rows(const bitmap_layout& layout, std::span<const std::uint8_t> bitmap,
              std::span<std::uint8_t> ink) {
  const std::size_t bpr = layout.row_bytes;
  const std::size_t skip = std::size_t{layout.first_row} * bpr;
  const std::size_t stored = std::size_t{layout.size} * bpr - skip;
  assert(layout.first_row <= layout.size && ink.size() >= skip + stored);
  // Cleared before the length check, so a short bitmap leaves a blank glyph and an unstored row 0
  // stays blank.
  std::fill(ink.begin(), ink.end(), std::uint8_t{0});
  if (bitmap.size() < stored) return false;
  const std::uint8_t flip = layout.blank_set ? 0xFF : 0x00;
  // Size 20 has 3 bytes a row and 4 padding bits, so the mask is 0xF0; at a multiple of 8 it is
  // 0xFF.
  const std::uint8_t last = static_cast<std::uint8_t>(0xFF << (bpr * 8 - layout.size));
  for (std::size_t i = 0; i < stored; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(bitmap[i] ^ flip);
    if (i % bpr == bpr - 1) b &= last;
    ink[skip + i] = b;
  }
  return true;
}

std::size_t stored_rows(const bitmap_layout& layout, std::span<const std::uint8_t> ink,
                        std::span<std::uint8_t> stored) {
  const std::size_t bpr = layout.row_bytes;
  const std::size_t skip = std::size_t{layout.first_row} * bpr;
  const std::size_t n = std::size_t{layout.size} * bpr - skip;
  assert(layout.first_row <= layout.size && ink.size() >= skip + n && stored.size() >= n);
  const std::uint8_t flip = layout.blank_set ? 0xFF : 0x00;
  const std::uint8_t pad = static_cast<std::uint8_t>(~(0xFF << (bpr * 8 - layout.size)));
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = ink[skip + i];
    // Padding is set before the flip, so it takes the file's polarity along with the pixels.
    if ((skip + i) % bpr == bpr - 1) b |= pad;
    stored[i] = static_cast<std::uint8_t>(b ^ flip);
  }
  return n;
}

}  // namespace glyforge::pattern
