// The character map (cmap): format 4 for codes up to FFFF, format 12 for
// any, segments and groups chosen as fontTools chooses them, so that a font
// compiled again from its dump keeps its bytes.
#ifndef GLYFORGE_SFNT_CMAP_H
#define GLYFORGE_SFNT_CMAP_H

#include <cstdint>
#include <utility>
#include <vector>

#include "sfnt/buffer.h"

namespace glyforge::sfnt {

struct cmap_subtable {
  std::uint16_t platform = 3, encoding = 1;
  std::uint16_t format = 4;  // 4 (codes up to FFFF) or 12
  // Code and glyph, in code order, each code once.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
  bytes compile() const;
};

struct cmap_table {
  std::vector<cmap_subtable> subtables;  // in platform and encoding order
  bytes compile() const;
};

}  // namespace glyforge::sfnt

#endif
