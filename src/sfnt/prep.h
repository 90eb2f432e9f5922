// The control value program (prep), which a TrueType rasterizer runs at
// every size before it draws a glyph, and the gasp ranges: how the pixel
// outlines are to be drawn.
//
// At the pixel size and its multiples every outline edge lies on a pixel
// edge, and the outlines need no hinting at all. Below the pixel size a
// one-pixel stroke is narrower than a pixel and may cover no pixel centre:
// a monochrome rasterizer would leave it out. Smart dropout control turns
// on the pixel nearest to such a stroke instead, so that every stroke keeps
// some ink; a greyscale rasterizer draws the stroke's coverage anyway. The
// glyphs carry no programs of their own: rounding their edges to the grid
// below the pixel size closes the gaps between strokes as often as it
// keeps them. (A TrueType font with no program at all is one FreeType
// hands to its autohinter, which snaps strokes to the grid and drops some;
// with this program it draws the outlines as they are.)
#ifndef GLYFORGE_SFNT_PREP_H
#define GLYFORGE_SFNT_PREP_H

#include <array>
#include <cstdint>

#include "sfnt/tables.h"

namespace glyforge::sfnt {

inline constexpr std::array<std::uint8_t, 7> prep_program = {
    0xB8, 0x01, 0xFF,  // PUSHW[0] 0x01FF: dropout control at every size up to 255
    0x85,              // SCANCTRL
    0xB0, 0x04,        // PUSHB[0] 4: smart dropout control, stubs included
    0x8D,              // SCANTYPE
};

// The deepest the program's stack gets.
inline constexpr std::uint16_t prep_stack_depth = 1;

// Grid-fitting and smoothing at every size: where the edges fall on pixel
// edges smoothing changes no pixel, and elsewhere it keeps the strokes
// that a pixel cannot hold.
inline constexpr std::array<gasp_range, 1> gasp_ranges = {{
    {0xFFFF, gasp_gridfit | gasp_do_gray | gasp_symmetric_gridfit | gasp_symmetric_smoothing},
}};

}  // namespace glyforge::sfnt

#endif
