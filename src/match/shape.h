// The shape of a glyph as matching compares it: the ink spread to fill a
// square by its line density (a thin glyph keeps some of its proportions;
// where strokes crowd they are drawn apart), the direction of its
// stroke edges in eight planes, each pooled over a coarse grid of blurred
// cells. Another foundry's drawing of a character, a stroke a pixel
// thicker or a glyph a pixel off lands near the same point; equal ink
// anywhere in the bitmap gives the same shape.
#ifndef GLYFORGE_MATCH_SHAPE_H
#define GLYFORGE_MATCH_SHAPE_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace glyforge::match {

// A one-bit bitmap: height rows of pitch bytes, the leftmost pixel of a row
// in the most significant bit, a set bit for ink. The layout of ink bitmaps
// and of FreeType's monochrome glyphs alike.
struct bitmap_view {
  const std::uint8_t* bits = nullptr;
  int width = 0, height = 0, pitch = 0;
  bool at(int row, int col) const {
    return (bits[std::size_t(row) * std::size_t(pitch) + std::size_t(col / 8)] &
            (0x80 >> (col % 8))) != 0;
  }
};

inline constexpr int shape_dirs = 8;   // edge directions, 45 degrees apart
inline constexpr int shape_cells = 8;  // cells a side
inline constexpr int shape_dims = shape_dirs * shape_cells * shape_cells;
inline constexpr int projected_dims = 128;  // of the learnt projection (projection.h)

// The components, none below 0, in fixed point; norm is their length. And
// the same projected (projection.h), of length 32767 in fixed point, which
// the ranking compares. 1.3 KiB, so that tens of thousands of candidates
// stay in a few tens of MB.
struct shape {
  std::array<std::int16_t, shape_dims> v{};
  float norm = 0;
  std::array<std::int16_t, projected_dims> p{};
  float p_norm = 0;
};

// The shape of the ink of b; false, with s all zero, when b has no ink.
bool shape_of(const bitmap_view& b, shape& s);

// The dot product of the projected components. Every partial sum of two
// shapes' products fits: each is at most the product of the norms, below
// 2^30.
std::int32_t dot(const shape& a, const shape& b);

// The cosine of the angle between the two projected shapes, -1 to 1.
float cosine(const shape& a, const shape& b);

// 0 (nothing alike) to 1 (the same shape): the cosine of the angle between
// the two unprojected shapes, the second look's ground.
float likeness(const shape& a, const shape& b);

// 0 to 1 (the same shape): the projected cosine brought into 0..1, the
// ranking's score; it orders candidates as the projected cosine does.
float projected_likeness(const shape& a, const shape& b);

}  // namespace glyforge::match

#endif
