#include "pattern/ink.h"

namespace glyforge::pattern {

bitmap_layout layout_of(file_kind kind, std::uint32_t size) {
  bitmap_layout l;
  l.size = size;
  l.row_bytes = (size + 7) / 8;
  l.first_row = (kind != KIND_CWIN && size == 16) ? 1 : 0;
  l.blank_set = kind == KIND_CWIN;
  return l;
}

bool ink_at(const bitmap_layout& layout, std::span<const std::uint8_t> bitmap, std::uint32_t row,
            std::uint32_t col) {
  if (row < layout.first_row || row >= layout.size || col >= layout.size) return false;
  const std::uint64_t byte = std::uint64_t{row - layout.first_row} * layout.row_bytes + col / 8;
  if (byte >= bitmap.size()) return false;
  const bool set = (bitmap[byte] & (0x80u >> (col % 8))) != 0;
  return set != layout.blank_set;
}

}  // namespace glyforge::pattern
