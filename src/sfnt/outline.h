// Outlines traced from the pixels of a one-bit bitmap.
//
// Every edge between an ink pixel and a blank one (or the bitmap's border)
// becomes part of a closed contour that keeps the ink on its right: outer
// contours run clockwise, holes counterclockwise, as TrueType fills them.
// Where two ink pixels touch only at a corner the contours turn towards the
// ink, and each cuts its pixel's corner there by corner_cut units, so that
// the contours never meet: TrueType fills a point of contact as drawn, but
// FontForge, "Remove Overlap" and conversion to cubic outlines take it for
// a contour that crosses itself. Only the corners are kept: no two points
// of a contour coincide and no point lies on a straight run between its
// neighbours.
#ifndef GLYFORGE_SFNT_OUTLINE_H
#define GLYFORGE_SFNT_OUTLINE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sfnt/buffer.h"

namespace glyforge::sfnt {

inline constexpr int max_pixels = 64;  // bitmaps up to 64 x 64

// The cut of a corner where two pixels touch: a step of corner_cut units
// along each of its edges, so that two such corners lie 4.2 units apart.
// It stays clear of every pixel centre at the pixel size and at its
// multiples up to twenty (a centre lies unit / (2 * multiple) units in
// from a corner on each axis), and of the baseline and the other lines of
// the font by more than the 2 units within which checkers take a point
// for one that missed the line.
inline constexpr int corner_cut = 3;

// A bitmap of n x n pixels: n rows of row_bytes bytes, top row first, the
// leftmost pixel in the most significant bit of a row's first byte.
struct pixels {
  std::span<const std::uint8_t> rows;
  int n = 0;
  std::size_t row_bytes = 0;
  bool at(int row, int col) const;
};

struct point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const point&) const = default;
};

struct outline {
  std::vector<point> points;       // every contour's corners, one after another
  std::vector<std::uint16_t> ends;  // the index of each contour's last point
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // all 0 without ink
};

// The contours of the ink in font units: a pixel is unit x unit units,
// column c starts at x = c * unit, and row r lies between y = (baseline - r)
// * unit and y = (baseline - r - 1) * unit, so that the baseline lies
// below row baseline - 1. The contours follow one another in the order of
// the first vertex on them, row by row, each from its first corner (a cut
// corner's first point, where the corner is cut). unit is at least 16.
void trace(const pixels& px, int unit, int baseline, outline& out);

}  // namespace glyforge::sfnt

#endif
