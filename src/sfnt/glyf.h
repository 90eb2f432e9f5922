// The outlines' tables: each glyph's glyf record, and glyf and loca.
#ifndef GLYFORGE_SFNT_GLYF_H
#define GLYFORGE_SFNT_GLYF_H

#include <cstdint>
#include <span>

#include "sfnt/buffer.h"
#include "sfnt/outline.h"

namespace glyforge::sfnt {

// The glyph's record in a glyf table, with no instructions; empty without
// contours. Coordinates are packed one point at a time in their shortest
// form and equal flags run together, as fontTools does.
bytes glyf_record(const outline& o);

struct glyf_loca {
  bytes glyf, loca;
  std::int16_t index_to_loc_format = 0;
};

// The glyf records one after another, an odd one padded to even length
// where that lets loca take short offsets, and loca in the shorter form
// that holds them (fontTools compiles them so).
glyf_loca compile_glyf(std::span<const bytes> records);

}  // namespace glyforge::sfnt

#endif
