#include "match/shape.h"

#include <algorithm>
#include <cmath>

#include "match/projection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glyforge::match {

namespace {

// ---- Constants ----

// Chosen by measuring bench/match: a canvas of 64 and cells of 8 pixels,
// Gaussian pooling of 0.6 cell, and a thin glyph stretched to at most 2.5
// times its proportions (so that one stroke does not fill the square).
constexpr int canvas = 64;             // side of the normalised image
constexpr int margin = 4;              // blank border around the ink
constexpr int sub = 4;                 // subsamples a side for each canvas pixel
constexpr float min_aspect = 0.4f;     // a thin glyph keeps its shape to this ratio
constexpr float pool_sigma = 0.6f;     // of a cell's Gaussian, in cell widths
constexpr int cell = canvas / shape_cells;
constexpr int reach = 15;              // of the Gaussian, in pixels: 3 sigma
constexpr float unit = 32767.0f;       // fixed point of a unit-length shape
constexpr int max_side = 1024;         // of a bitmap that is scaled
// Of the line density that spreads the ink (bench/match_rank.py on the
// tuning halves: 0.5 and 6 rank worse, 1.2 to 3 alike), the even share,
// as a multiple of the mean density.
constexpr float even_density = 2.0f;
// Of the projected cosine c to the ranking's score 1 - spread * (1 - c),
// which keeps the score within 0..1 and near the unprojected likeness's
// range. Only the order counts for the ranking; the second look starts
// from the unprojected likeness.
constexpr float likeness_spread = 0.025f;

static_assert(canvas % shape_cells == 0);
static_assert(reach >= int(3 * pool_sigma * cell));

using plane = std::array<float, canvas * canvas>;
// For each direction and canvas row, the row's pooled sum in each cell column.
using across_planes = std::array<std::array<std::array<float, shape_cells>, canvas>, shape_dirs>;

// ---- Normalisation ----

struct box {
  int x0, y0, x1, y1;  // inclusive
};

bool ink_box(const bitmap_view& b, box& out) {
  out = {b.width, b.height, -1, -1};
  for (int r = 0; r < b.height; ++r)
    for (int c = 0; c < b.width; ++c)
      if (b.at(r, c)) {
        out.x0 = std::min(out.x0, c), out.x1 = std::max(out.x1, c);
        out.y0 = std::min(out.y0, r), out.y1 = std::max(out.y1, r);
      }
  return out.x1 >= 0;
}

// Source pixel of each subsample along one side, or -1 outside the box:
// the box's length pixels fill the extent of the canvas (centred) in
// proportion to each one's share of density, so that where strokes lie
// close they are drawn apart, and one design's crowded part lands where
// another's roomier one does.
void spread(const std::array<float, max_side>& density, int length, float extent,
            std::array<int, canvas * sub>& at) {
  std::array<float, max_side + 1> upto{};
  for (int i = 0; i < length; ++i) upto[std::size_t(i + 1)] = upto[std::size_t(i)] + density[std::size_t(i)];
  const float total = upto[std::size_t(length)];
  const float start = canvas / 2.0f - extent / 2;
  int c = 0;
  for (int i = 0; i < canvas * sub; ++i) {
    const float t = ((float(i) + 0.5f) / sub - start) / extent * total;
    if (t < 0 || t >= total) {
      at[std::size_t(i)] = -1;
      continue;
    }
    while (c + 1 < length && upto[std::size_t(c + 1)] <= t) ++c;
    at[std::size_t(i)] = c;
  }
}

// The line density of the box along each side (Tsukumo and Nishimura):
// each pixel of paper between two strokes of a row weighs the inverse of
// its gap's length in its column's density, and likewise down the
// columns; plus an even share, so that empty parts keep some room.
void densities(const bitmap_view& b, const box& k, std::array<float, max_side>& across,
               std::array<float, max_side>& down) {
  const int w = k.x1 - k.x0 + 1, h = k.y1 - k.y0 + 1;
  across.fill(0), down.fill(0);
  const auto ink = [&](int r, int c) { return b.at(k.y0 + r, k.x0 + c); };
  for (int r = 0; r < h; ++r) {
    int last = -1;  // the last ink pixel of the row so far
    for (int c = 0; c < w; ++c) {
      if (!ink(r, c)) continue;
      if (last >= 0 && c - last > 1)
        for (int x = last + 1; x < c; ++x) across[std::size_t(x)] += 1.0f / float(c - last - 1);
      last = c;
    }
  }
  for (int c = 0; c < w; ++c) {
    int last = -1;
    for (int r = 0; r < h; ++r) {
      if (!ink(r, c)) continue;
      if (last >= 0 && r - last > 1)
        for (int y = last + 1; y < r; ++y) down[std::size_t(y)] += 1.0f / float(r - last - 1);
      last = r;
    }
  }
  float sa = 0, sd = 0;
  for (int c = 0; c < w; ++c) sa += across[std::size_t(c)];
  for (int r = 0; r < h; ++r) sd += down[std::size_t(r)];
  const float ea = sa > 0 ? even_density * sa / float(w) : 1.0f, ed = sd > 0 ? even_density * sd / float(h) : 1.0f;
  for (int c = 0; c < w; ++c) across[std::size_t(c)] += ea;
  for (int r = 0; r < h; ++r) down[std::size_t(r)] += ed;
}

// The ink of the box scaled into the canvas, as coverage 0..1.
void normalise(const bitmap_view& b, const box& k, plane& img) {
  const int w = k.x1 - k.x0 + 1, h = k.y1 - k.y0 + 1;
  const float inner = float(canvas - 2 * margin);
  const float big = float(std::max(w, h));
  const float sx = inner / std::max(float(w), big * min_aspect);
  const float sy = inner / std::max(float(h), big * min_aspect);
  std::array<int, canvas * sub> col{}, row{};
  static thread_local std::array<float, max_side> across_density, down_density;
  densities(b, k, across_density, down_density);
  spread(across_density, w, float(w) * sx, col);
  spread(down_density, h, float(h) * sy, row);

  // Rows of the box once, then counted across: each source row's ink in
  // each canvas column.
  static thread_local std::array<std::array<std::uint8_t, canvas>, max_side> across;
  for (int r = 0; r < h; ++r) {
    std::array<std::uint8_t, max_side> ink{};
    for (int c = 0; c < w; ++c) ink[std::size_t(c)] = b.at(k.y0 + r, k.x0 + c);
    for (int x = 0; x < canvas; ++x) {
      std::uint8_t n = 0;
      for (int i = 0; i < sub; ++i) {
        const int c = col[std::size_t(x * sub + i)];
        if (c >= 0) n = std::uint8_t(n + ink[std::size_t(c)]);
      }
      across[std::size_t(r)][std::size_t(x)] = n;
    }
  }
  for (int y = 0; y < canvas; ++y) {
    std::array<int, canvas> n{};
    for (int j = 0; j < sub; ++j) {
      const int r = row[std::size_t(y * sub + j)];
      if (r < 0) continue;
      for (int x = 0; x < canvas; ++x) n[std::size_t(x)] += across[std::size_t(r)][std::size_t(x)];
    }
    for (int x = 0; x < canvas; ++x)
      img[std::size_t(y * canvas + x)] = float(n[std::size_t(x)]) / (sub * sub);
  }
}

// ---- Pooling ----

// The weight of each canvas pixel (along one side) in each cell, 0 beyond
// the Gaussian's reach.
struct pool_weights {
  std::array<std::array<float, shape_cells>, canvas> by_pixel{};
  pool_weights() {
    const float sigma = pool_sigma * cell;
    for (int k = 0; k < shape_cells; ++k) {
      const float centre = (float(k) + 0.5f) * cell;
      for (int x = 0; x < canvas; ++x) {
        const float d = (float(x) + 0.5f - centre) / sigma;
        const bool near = std::abs(float(x) + 0.5f - centre) <= float(reach);
        by_pixel[std::size_t(x)][std::size_t(k)] = near ? std::exp(-0.5f * d * d) : 0.0f;
      }
    }
  }
};

const pool_weights weights;

// ---- Directions ----

// Sobel gradients, each split between the two of eight directions (0 is
// +x, counted towards +y, 45 degrees apart) that enclose it, as the sum of
// a step along each; each part pooled at once across into the cell
// columns of its canvas row.
void directions(const plane& img, across_planes& rows) {
  for (auto& r : rows) r = {};
  // The image with a blank border of one pixel, and the rows and columns
  // that hold ink: a gradient lies within them and one pixel around.
  static thread_local std::array<float, (canvas + 2) * (canvas + 2)> pad;
  pad.fill(0.0f);
  constexpr int stride = canvas + 2;
  int y0 = canvas, y1 = -1, x0 = canvas, x1 = -1;
  for (int y = 0; y < canvas; ++y)
    for (int x = 0; x < canvas; ++x) {
      const float v = img[std::size_t(y * canvas + x)];
      if (v == 0) continue;
      pad[std::size_t((y + 1) * stride + x + 1)] = v;
      y0 = std::min(y0, y), y1 = std::max(y1, y), x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
  const auto p = [&](int y, int x) { return pad[std::size_t((y + 1) * stride + x + 1)]; };
  const float root2 = std::sqrt(2.0f);
  for (int y = std::max(0, y0 - 1); y <= std::min(canvas - 1, y1 + 1); ++y)
    for (int x = std::max(0, x0 - 1); x <= std::min(canvas - 1, x1 + 1); ++x) {
      const float gx = (p(y - 1, x + 1) + 2 * p(y, x + 1) + p(y + 1, x + 1)) -
                       (p(y - 1, x - 1) + 2 * p(y, x - 1) + p(y + 1, x - 1));
      const float gy = (p(y + 1, x - 1) + 2 * p(y + 1, x) + p(y + 1, x + 1)) -
                       (p(y - 1, x - 1) + 2 * p(y - 1, x) + p(y - 1, x + 1));
      if (gx == 0 && gy == 0) continue;
      const float ax = std::abs(gx), ay = std::abs(gy);
      // The octant, and the steps along its axis and its diagonal.
      const int quadrant = gx > 0 && gy >= 0 ? 0 : gx <= 0 && gy > 0 ? 1 : gx < 0 ? 2 : 3;
      const bool odd = quadrant % 2 == 1;
      const float u = odd ? ay : ax, v = odd ? ax : ay;  // along the quadrant's first axis, across
      int axis, diag;
      float on_axis, on_diag;
      if (u >= v) {
        axis = 2 * quadrant, diag = 2 * quadrant + 1;
        on_axis = u - v, on_diag = root2 * v;
      } else {
        axis = (2 * quadrant + 2) % shape_dirs, diag = 2 * quadrant + 1;
        on_axis = v - u, on_diag = root2 * u;
      }
      const auto& w = weights.by_pixel[std::size_t(x)];
      auto& ra = rows[std::size_t(axis)][std::size_t(y)];
      auto& rd = rows[std::size_t(diag)][std::size_t(y)];
      for (int k = 0; k < shape_cells; ++k) {
        ra[std::size_t(k)] += on_axis * w[std::size_t(k)];
        rd[std::size_t(k)] += on_diag * w[std::size_t(k)];
      }
    }
}

}  // namespace

bool shape_of(const bitmap_view& b, shape& s) {
  s = shape{};
  box k;
  if (b.width <= 0 || b.height <= 0 || b.width > max_side || b.height > max_side) return false;
  if (!ink_box(b, k)) return false;
  static thread_local plane img;
  static thread_local across_planes across;
  normalise(b, k, img);
  directions(img, across);

  std::array<float, shape_dims> f{};
  for (int d = 0; d < shape_dirs; ++d) {
    // Down from the rows into the cell rows; the inner loop runs over the
    // cells, which vectorises.
    const auto& rows = across[std::size_t(d)];
    std::array<std::array<float, shape_cells>, shape_cells> cells{};
    for (int y = 0; y < canvas; ++y) {
      const auto& w = weights.by_pixel[std::size_t(y)];
      const auto& row = rows[std::size_t(y)];
      for (int ky = 0; ky < shape_cells; ++ky) {
        if (w[std::size_t(ky)] == 0) continue;
        auto& out = cells[std::size_t(ky)];
        for (int kx = 0; kx < shape_cells; ++kx) out[std::size_t(kx)] += row[std::size_t(kx)] * w[std::size_t(ky)];
      }
    }
    // The square root evens out the weight of long and short strokes.
    for (int ky = 0; ky < shape_cells; ++ky)
      for (int kx = 0; kx < shape_cells; ++kx)
        f[std::size_t((d * shape_cells + ky) * shape_cells + kx)] =
            std::sqrt(cells[std::size_t(ky)][std::size_t(kx)]);
  }
  float length = 0;
  for (float x : f) length += x * x;
  length = std::sqrt(length);
  if (!(length > 0)) return false;
  double sq = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const auto q = static_cast<std::int16_t>(std::lround(f[i] / length * unit));
    s.v[i] = q;
    sq += double(q) * q;
  }
  s.norm = static_cast<float>(std::sqrt(sq));
  if (!(s.norm > 0) || !project(s.v, s.p)) {
    s = shape{};
    return false;
  }
  sq = 0;
  for (std::int16_t q : s.p) sq += double(q) * q;
  s.p_norm = static_cast<float>(std::sqrt(sq));
  return true;
}

// Hot: every glyph against its shortlist of candidates.
std::int32_t dot(const shape& a, const shape& b) {
#if defined(__SSE2__)
  static_assert(projected_dims % 16 == 0);
  __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
  const auto* pa = reinterpret_cast<const __m128i*>(a.p.data());
  const auto* pb = reinterpret_cast<const __m128i*>(b.p.data());
  for (std::size_t i = 0; i < projected_dims / 8; i += 2) {
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_loadu_si128(pa + i), _mm_loadu_si128(pb + i)));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_loadu_si128(pa + i + 1), _mm_loadu_si128(pb + i + 1)));
  }
  acc0 = _mm_add_epi32(acc0, acc1);
  alignas(16) std::array<std::int32_t, 4> lanes;
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), acc0);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
  std::int32_t acc = 0;
  for (std::size_t i = 0; i < a.p.size(); ++i) acc += std::int32_t(a.p[i]) * b.p[i];
  return acc;
#endif
}

float cosine(const shape& a, const shape& b) {
  if (a.p_norm <= 0 || b.p_norm <= 0) return 0.0f;
  if (a.v == b.v) return 1.0f;
  return std::clamp(float(double(dot(a, b)) / (double(a.p_norm) * b.p_norm)), -1.0f, 1.0f);
}

float likeness(const shape& a, const shape& b) {
  if (a.norm <= 0 || b.norm <= 0) return 0.0f;
  if (a.v == b.v) return 1.0f;
  std::int32_t acc = 0;
  for (std::size_t i = 0; i < a.v.size(); ++i) acc += std::int32_t(a.v[i]) * b.v[i];
  return std::clamp(float(double(acc) / (double(a.norm) * b.norm)), 0.0f, 1.0f);
}

float projected_likeness(const shape& a, const shape& b) {
  if (a.p_norm <= 0 || b.p_norm <= 0) return 0.0f;
  return std::clamp(1.0f - likeness_spread * (1.0f - cosine(a, b)), 0.0f, 1.0f);
}

}  // namespace glyforge::match
