// Embedded bitmaps: the EBLC locations and the EBDT data of one strike.
#ifndef GLYFORGE_SFNT_BITMAPS_H
#define GLYFORGE_SFNT_BITMAPS_H

#include <cstdint>
#include <span>
#include <vector>

#include "sfnt/buffer.h"

namespace glyforge::sfnt {

// One strike of bitmaps that all share one size and one set of metrics, of
// consecutive glyphs: image format 1 (small metrics, byte-aligned rows)
// found through index format 1.
struct bitmap_strike {
  std::uint8_t ppem = 0;
  std::uint8_t width = 0, height = 0;
  std::int8_t bearing_x = 0, bearing_y = 0;
  std::uint8_t advance = 0;
  std::int8_t ascender = 0, descender = 0;  // the line, descender below zero
  std::uint16_t first_glyph = 1;
  std::vector<std::span<const std::uint8_t>> images;  // height rows of (width + 7) / 8 bytes
};

struct eblc_ebdt {
  bytes eblc, ebdt;
};

eblc_ebdt compile_bitmaps(const bitmap_strike& s);

}  // namespace glyforge::sfnt

#endif
