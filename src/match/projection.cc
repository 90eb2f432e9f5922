/*
 * Projects a shape onto the stored directions: subtracts the mean, takes a dot product with each
 * direction, and scales the result to a fixed length.
 */
#include "match/projection.h"

#include <cmath>

namespace glyforge::match {

namespace {

// The directions once in floating point: the projection is a few hundred
// products a component, for every candidate drawn.
struct float_directions {
  std::array<std::array<float, shape_dims>, projected_dims> d{};
  std::array<float, shape_dims> mean{};
  float_directions() {
    for (int i = 0; i < shape_dims; ++i) mean[std::size_t(i)] = projection_mean[std::size_t(i)];
    for (int k = 0; k < projected_dims; ++k)
      for (int i = 0; i < shape_dims; ++i)
        d[std::size_t(k)][std::size_t(i)] = float(projection_directions[std::size_t(k)][std::size_t(i)]);
  }
};

const float_directions directions;

}  // namespace

bool project(const std::array<std::int16_t, shape_dims>& v,
             std::array<std::int16_t, projected_dims>& out) {
  // Cleared first, so that a false return leaves it all zero.
  out = {};
  std::array<float, shape_dims> x{};
  for (int i = 0; i < shape_dims; ++i)
    x[std::size_t(i)] = float(v[std::size_t(i)]) - directions.mean[std::size_t(i)];
  std::array<float, projected_dims> p{};
  double length = 0;
  for (int k = 0; k < projected_dims; ++k) {
    const auto& d = directions.d[std::size_t(k)];
    float sum = 0;
    for (int i = 0; i < shape_dims; ++i) sum += d[std::size_t(i)] * x[std::size_t(i)];
    p[std::size_t(k)] = sum;
    length += double(sum) * sum;
  }
  // Written as a negation so that a NaN is refused too, before the division.
  if (!(length > 0)) return false;
  // length is still squared here. Components 3 and 4 give 25, a scale of 6553.4, and 19660 and
  // 26214; no component can exceed 32767, so each fits 16 bits.
  const double scale = 32767.0 / std::sqrt(length);
  for (int k = 0; k < projected_dims; ++k)
    out[std::size_t(k)] = static_cast<std::int16_t>(std::lround(double(p[std::size_t(k)]) * scale));
  return true;
}

}  // namespace glyforge::match
