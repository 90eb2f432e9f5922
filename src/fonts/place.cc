#include "fonts/place.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace glyforge::fonts {

namespace {

bool set_at(const rendering& g, int r, int c) {
  const std::uint8_t* row = g.buffer + static_cast<long>(r) * g.pitch;
  if (g.mono) return (row[c / 8] & (0x80 >> (c % 8))) != 0;
  return 2 * static_cast<int>(row[c]) >= g.grays;
}

struct box {
  int r0, r1, c0, c1;  // inclusive, in the image's own rows and columns
};

// The first and the last pixel of ink in row r, false when it has none.
// A one-bit row is read a byte at a time, its empty bytes eight at a time:
// an outline far outside its em renders an image of millions of pixels,
// nearly all blank.
bool row_ink(const rendering& g, int r, int& first, int& last) {
  const std::uint8_t* row = g.buffer + static_cast<long>(r) * g.pitch;
  if (!g.mono) {
    first = 0;
    while (first < g.width && !set_at(g, r, first)) ++first;
    if (first == g.width) return false;
    last = g.width - 1;
    while (!set_at(g, r, last)) --last;
    return true;
  }
  const int n = (g.width + 7) / 8;
  // The pixels of the last byte past the width are none of the image's.
  const auto byte = [&](int i) {
    const int past = (i + 1) * 8 - g.width;
    return past > 0 ? static_cast<std::uint8_t>(row[i] & (0xFF << past)) : row[i];
  };
  int i = 0;
  for (std::uint64_t eight = 0; i + 8 <= n - 1; i += 8) {
    std::memcpy(&eight, row + i, 8);
    if (eight != 0) break;
  }
  while (i < n && byte(i) == 0) ++i;
  if (i == n) return false;
  int j = n - 1;
  while (byte(j) == 0) --j;
  first = i * 8 + std::countl_zero(byte(i));
  last = j * 8 + 7 - std::countr_zero(byte(j));
  return true;
}

bool ink_box(const rendering& g, box& b) {
  b = {g.rows, -1, g.width, -1};
  for (int r = 0; r < g.rows; ++r) {
    int first = 0, last = 0;
    if (!row_ink(g, r, first, last)) continue;
    b.r0 = std::min(b.r0, r), b.r1 = r;
    b.c0 = std::min(b.c0, first), b.c1 = std::max(b.c1, last);
  }
  return b.r1 >= 0;
}

// The shift that brings lo..hi into first..last, 0 when it lies there.
int shift_into(int lo, int hi, int first, int last) {
  if (lo < first) return first - lo;
  if (hi > last) return last - hi;
  return 0;
}

// The ink box scaled by the centre of each cell pixel into a box of the
// same shape that fits the rows first..n-1, centred there.
void scale_into(const rendering& g, const box& b, const cell& c, ink_bitmap& ink) {
  const int w = b.c1 - b.c0 + 1, h = b.r1 - b.r0 + 1;
  const int room = c.n - c.first_row;
  const int side = std::max(w, h);
  const int tw = std::max(1, (w * room + side / 2) / side);
  const int th = std::max(1, (h * room + side / 2) / side);
  const int x0 = (c.n - tw) / 2, y0 = c.first_row + (room - th) / 2;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const int sr = b.r0 + static_cast<int>((2L * y + 1) * h / (2L * th));
      const int sc = b.c0 + static_cast<int>((2L * x + 1) * w / (2L * tw));
      if (set_at(g, sr, sc)) put_ink(ink, c.n, y0 + y, x0 + x);
    }
}

}  // namespace

placement place_glyph(const rendering& g, const cell& c, ink_bitmap& ink) {
  ink.fill(0);
  placement p;
  box b;
  if (g.width <= 0 || g.rows <= 0 || !g.buffer || !ink_box(g, b)) {
    p.result = place_result::blank;
    return p;
  }
  p.width = b.c1 - b.c0 + 1;
  p.height = b.r1 - b.r0 + 1;
  if (p.width > c.n || p.height > c.n || (c.centre && p.height > c.n - c.first_row)) {
    if (!c.fit) {
      p.result = place_result::too_large;
      return p;
    }
    scale_into(g, b, c, ink);
    p.result = place_result::scaled;
    return p;
  }
  if (c.centre) {
    const int x0 = (c.n - p.width) / 2, y0 = c.first_row + (c.n - c.first_row - p.height) / 2;
    for (int r = b.r0; r <= b.r1; ++r)
      for (int col = b.c0; col <= b.c1; ++col)
        if (set_at(g, r, col)) put_ink(ink, c.n, y0 + r - b.r0, x0 + col - b.c0);
    p.result = place_result::scaled;
    return p;
  }
  // Where the origin puts the ink, in the cell's rows and columns.
  const int x0 = g.left + b.c0, x1 = g.left + b.c1;
  const int y0 = c.baseline - g.top + b.r0, y1 = c.baseline - g.top + b.r1;
  p.dx = shift_into(x0, x1, 0, c.n - 1);
  p.dy = shift_into(y0, y1, 0, c.n - 1);
  const int over = std::max(std::abs(p.dx), std::abs(p.dy));
  if (over > c.slack) {
    p.result = place_result::outside;
    p.over = over;
    p.dx = p.dy = 0;
    return p;
  }
  // A row the file does not store may be left by one row more.
  const int row_dy = shift_into(y0 + p.dy, y1 + p.dy, c.first_row, c.n - 1);
  if (row_dy != 0) {
    if (p.height > c.n - c.first_row || row_dy > 1) {
      p.result = place_result::lost_row;
      p.dx = p.dy = 0;
      return p;
    }
    p.dy += row_dy;
  }
  for (int r = b.r0; r <= b.r1; ++r)
    for (int col = b.c0; col <= b.c1; ++col)
      if (set_at(g, r, col))
        put_ink(ink, c.n, c.baseline - g.top + r + p.dy, g.left + col + p.dx);
  p.result = p.dx != 0 || p.dy != 0 ? place_result::moved : place_result::placed;
  return p;
}

bool ink_rows_of(const rendering& g, ink_rows& rows) {
  box b;
  if (g.width <= 0 || g.rows <= 0 || !g.buffer || !ink_box(g, b)) return false;
  rows.top = g.top - b.r0;
  rows.height = b.r1 - b.r0 + 1;
  return true;
}

int shared_baseline(std::span<const ink_rows> sample, int n, int first_row, int from_metrics) {
  const auto inside = [&](int baseline) {
    int count = 0;
    for (const ink_rows& r : sample)
      if (baseline - r.top >= first_row && baseline - r.top + r.height <= n) ++count;
    return count;
  };
  const int all = static_cast<int>(sample.size());
  int best = from_metrics, most = inside(from_metrics);
  if (most == all) return from_metrics;
  const auto nearer = [&](int a, int b) { return std::abs(a - from_metrics) < std::abs(b - from_metrics); };
  for (int b = 0; b <= n; ++b)
    if (const int k = inside(b); k > most || (k == most && nearer(b, best))) best = b, most = k;
  return best;
}

}  // namespace glyforge::fonts
