// Ink pixels of a stored glyph bitmap, whatever the polarity of its kind,
// and the stored bitmap of ink pixels: the one place where the format's
// rules of polarity and stored rows (pattern/format.h) meet a bitmap.
#ifndef GLYFORGE_PATTERN_INK_H
#define GLYFORGE_PATTERN_INK_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "pattern/format.h"
#include "pattern/kind.h"

namespace glyforge::pattern {

struct bitmap_layout {
  std::uint32_t size = 0;       // glyph width and height in pixels
  std::uint32_t row_bytes = 0;  // (size + 7) / 8
  std::uint32_t first_row = 0;  // glyph row of the first stored row
  bool blank_set = false;       // a set bit is a blank pixel
};

// The layout of the bitmaps of a file of this kind and glyph size; a raw
// 15x15 file has glyph size 16.
bitmap_layout layout_of(file_kind kind, std::uint32_t size);

// True when pixel (row, col) of the glyph is ink. Pixels whose bits lie
// outside the stored bytes, and the unstored row 0, are blank.
bool ink_at(const bitmap_layout& layout, std::span<const std::uint8_t> bitmap, std::uint32_t row,
            std::uint32_t col);

// The whole glyph in ink form: size rows of row_bytes, top row first, a set
// bit for ink, padding bits clear, an unstored row 0 blank. ink must hold
// size * row_bytes bytes. False, with ink all blank, when the bitmap holds
// fewer bytes than the stored rows need.
bool ink_rows(const bitmap_layout& layout, std::span<const std::uint8_t> bitmap,
              std::span<std::uint8_t> ink);

// The other way: the stored rows of an ink glyph (size rows of row_bytes,
// a set bit for ink) into stored, which holds them. The padding bits at the
// end of a row are stored as ink, as glyforge's scaler leaves them: clear
// in a CWIN file, set in a CMEX file. Returns the bytes stored.
std::size_t stored_rows(const bitmap_layout& layout, std::span<const std::uint8_t> ink,
                        std::span<std::uint8_t> stored);

}  // namespace glyforge::pattern

#endif
