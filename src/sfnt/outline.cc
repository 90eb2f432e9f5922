#include "sfnt/outline.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

namespace glyforge::sfnt {

namespace {

// ---- Edges ----

// Directions on the screen, rows going down: each turns a quarter clockwise
// into the next.
enum dir : std::uint8_t { right = 0, down = 1, left = 2, up = 3 };

constexpr int dx[4] = {1, 0, -1, 0};
constexpr int dy[4] = {0, 1, 0, -1};

constexpr dir clockwise(dir d) { return static_cast<dir>((d + 1) % 4); }
constexpr dir counterclockwise(dir d) { return static_cast<dir>((d + 3) % 4); }

constexpr int side = max_pixels + 1;  // vertices a row

// The unused edges that leave each vertex, one bit a direction.
using edge_map = std::array<std::uint8_t, side * side>;

constexpr int vertex(int x, int y) { return y * side + x; }

void add_edge(edge_map& edges, int x, int y, dir d) { edges[vertex(x, y)] |= 1u << d; }

// The edges of every ink pixel that borders no ink, ink on their right.
void find_edges(const pixels& px, edge_map& edges) {
  edges.fill(0);
  const int n = px.n;
  auto ink = [&](int r, int c) { return r >= 0 && r < n && c >= 0 && c < n && px.at(r, c); };
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      if (!ink(r, c)) continue;
      if (!ink(r - 1, c)) add_edge(edges, c, r, right);
      if (!ink(r, c + 1)) add_edge(edges, c + 1, r, down);
      if (!ink(r + 1, c)) add_edge(edges, c + 1, r + 1, left);
      if (!ink(r, c - 1)) add_edge(edges, c, r + 1, up);
    }
}

// The edge to take at a vertex after arriving heading d: at a vertex with
// two ways on, the one that turns towards the ink.
dir next_edge(const edge_map& edges, int x, int y, dir d) {
  const std::uint8_t ways = edges[vertex(x, y)];
  const dir turns[3] = {clockwise(d), d, counterclockwise(d)};
  for (dir t : turns)
    if (ways & (1u << t)) return t;
  assert(false && "an edge loop always closes");
  return d;
}

// True when the four pixels around the vertex are two ink pixels that
// touch only there, corner to corner.
bool pinched(const pixels& px, int x, int y) {
  auto ink = [&](int r, int c) { return r >= 0 && r < px.n && c >= 0 && c < px.n && px.at(r, c); };
  const bool tl = ink(y - 1, x - 1), tr = ink(y - 1, x), bl = ink(y, x - 1), br = ink(y, x);
  return tl == br && tr == bl && tl != tr;
}

// ---- Points ----

void add(outline& out, point p, bool& first) {
  out.points.push_back(p);
  if (first) {
    out.x_min = out.x_max = static_cast<std::int16_t>(p.x);
    out.y_min = out.y_max = static_cast<std::int16_t>(p.y);
    first = false;
  }
  out.x_min = std::min(out.x_min, static_cast<std::int16_t>(p.x));
  out.x_max = std::max(out.x_max, static_cast<std::int16_t>(p.x));
  out.y_min = std::min(out.y_min, static_cast<std::int16_t>(p.y));
  out.y_max = std::max(out.y_max, static_cast<std::int16_t>(p.y));
}

}  // namespace

bool pixels::at(int row, int col) const {
  const std::size_t i = static_cast<std::size_t>(row) * row_bytes + static_cast<std::size_t>(col / 8);
  return (rows[i] & (0x80u >> (col % 8))) != 0;
}

void trace(const pixels& px, int unit, int baseline, outline& out) {
  assert(unit > 2 * corner_cut);
  out = outline{};
  edge_map edges;
  find_edges(px, edges);
  // One loop's unit edges: where each starts and where it heads.
  struct step {
    std::int16_t x, y;
    dir d;
  };
  std::vector<step> loop;
  bool first = true;
  for (int y = 0; y <= px.n; ++y)
    for (int x = 0; x <= px.n; ++x) {
      while (edges[vertex(x, y)] != 0) {
        loop.clear();
        int cx = x, cy = y;
        dir d = static_cast<dir>(std::countr_zero(edges[vertex(x, y)]));
        do {
          edges[vertex(cx, cy)] &= static_cast<std::uint8_t>(~(1u << d));
          loop.push_back({static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy), d});
          cx += dx[d];
          cy += dy[d];
          if (cx == x && cy == y) break;
          d = next_edge(edges, cx, cy, d);
        } while (true);
        // The corners, from the first one of the loop.
        const std::size_t n = loop.size();
        std::size_t from = 0;
        while (loop[from].d == loop[(from + n - 1) % n].d) ++from;
        for (std::size_t k = 0; k < n; ++k) {
          const step& s = loop[(from + k) % n];
          const dir before = loop[(from + k + n - 1) % n].d;
          if (s.d == before) continue;
          const point p{s.x * unit, (baseline - s.y) * unit};
          if (!pinched(px, s.x, s.y)) {
            add(out, p, first);
            continue;
          }
          // Back along the edge that arrives, then on along the one that
          // leaves; rows go down, y up.
          add(out, {p.x - dx[before] * corner_cut, p.y + dy[before] * corner_cut}, first);
          add(out, {p.x + dx[s.d] * corner_cut, p.y - dy[s.d] * corner_cut}, first);
        }
        out.ends.push_back(static_cast<std::uint16_t>(out.points.size() - 1));
      }
    }
}

}  // namespace glyforge::sfnt
