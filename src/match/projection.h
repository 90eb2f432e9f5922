// The projection that the ranking compares shapes in: a learnt linear
// discriminant of the shapes, that keeps the directions in which
// characters differ and shrinks those in which one character's drawings by
// other designs, sizes and weights differ. tools/train-projection learns
// it from fonts that bench/match does not use and writes
// projection_table.cc.
#ifndef GLYFORGE_MATCH_PROJECTION_H
#define GLYFORGE_MATCH_PROJECTION_H

#include <array>
#include <cstdint>

#include "match/shape.h"

namespace glyforge::match {

// The mean of the training shapes, in the shapes' fixed point, and the
// directions, most discriminant first, each scaled alike.
extern const std::array<std::int16_t, shape_dims> projection_mean;
extern const std::array<std::array<std::int16_t, shape_dims>, projected_dims> projection_directions;

// The shape's components seen along the directions, their length 32767 in
// fixed point; false, with out all zero, when the shape projects to nothing.
bool project(const std::array<std::int16_t, shape_dims>& v,
             std::array<std::int16_t, projected_dims>& out);

}  // namespace glyforge::match

#endif
