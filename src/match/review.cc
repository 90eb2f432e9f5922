#include "match/review.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "fonts/ink.h"
#include "match/variants.h"

namespace glyforge::match {

namespace {

// ---- Constants ----

constexpr int max_side = 64;
constexpr int margin = 2;             // blank canvas border around the ink
constexpr float min_aspect = 0.4f;    // a thin glyph keeps its shape to this ratio, as shapes do
constexpr int sub = 16;               // point units a canvas pixel
constexpr int eighth = 8;             // distance units a canvas pixel
constexpr int far_line = 2 * eighth;  // a centre line point this far has no counterpart
constexpr int far_ink = eighth;       // an ink pixel this far lies off the other's ink
constexpr int cap = 4 * eighth;       // a distance counts at most this much
constexpr float mark_reach = 3.0f;    // canvas pixels within which an end or crossing has its match

// The alignment: moves of half a canvas pixel up to 2.5, scales of 3% up
// to 12%, searched downhill from where the ink boxes put the two.
constexpr float move_step = 0.5f, move_limit = 2.5f;
constexpr float scale_step = 0.03f, scale_limit = 0.12f;
constexpr int max_steps = 16;

// The weights of review_score, chosen on the tuning halves of bench/match's
// labelled sets as those that make the true character the most likely to
// come first (a softmax over each glyph's candidates), refit for the
// ranking by projected shapes: bench/match_review_fit.py writes them. How
// sure a best is, confidence.h's model says.
constexpr float w_line = 0.0150f, w_stray = 0.0000f, w_ink = 0.0327f, w_ends = 0.0112f,
                w_crossings = 0.0069f, w_holes = 0.0002f, w_parts = 0.0000f, w_moved = 0.0000f;
constexpr int small_glyph = 20;  // and smaller: 16-pixel glyphs

// ---- Bitmaps ----

// A bitmap of up to 64 x 64 with a blank border of one pixel.
struct grid {
  static constexpr int side = max_side + 2;
  std::array<std::uint8_t, side * side> px{};
  std::uint8_t& at(int r, int c) { return px[std::size_t((r + 1) * side + c + 1)]; }
  std::uint8_t at(int r, int c) const { return px[std::size_t((r + 1) * side + c + 1)]; }
};

// The eight neighbours in order around a pixel, from north clockwise.
constexpr int ring_r[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int ring_c[8] = {0, 1, 1, 1, 0, -1, -1, -1};

int neighbours(const grid& g, int r, int c) {
  int n = 0;
  for (int k = 0; k < 8; ++k) n += g.at(r + ring_r[k], c + ring_c[k]) != 0;
  return n;
}

// Changes from paper to ink going once around the pixel.
int transitions(const grid& g, int r, int c) {
  int t = 0;
  for (int k = 0; k < 8; ++k)
    t += g.at(r + ring_r[k], c + ring_c[k]) == 0 && g.at(r + ring_r[(k + 1) % 8], c + ring_c[(k + 1) % 8]) != 0;
  return t;
}

// Zhang and Suen's thinning: the strokes worn down to lines a pixel wide
// along their middles.
void thin(grid& g, int h, int w) {
  static thread_local std::array<std::pair<std::uint8_t, std::uint8_t>, max_side * max_side> gone;
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      std::size_t n = 0;
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          if (!g.at(r, c)) continue;
          const int b = neighbours(g, r, c);
          if (b < 2 || b > 6 || transitions(g, r, c) != 1) continue;
          const bool n_ = g.at(r - 1, c), e = g.at(r, c + 1), s = g.at(r + 1, c), w_ = g.at(r, c - 1);
          if (pass == 0 ? (n_ && e && s) || (e && s && w_) : (n_ && e && w_) || (n_ && s && w_))
            continue;
          gone[n++] = {std::uint8_t(r), std::uint8_t(c)};
        }
      for (std::size_t i = 0; i < n; ++i) g.at(gone[i].first, gone[i].second) = 0;
      changed = changed || n != 0;
    }
  }
}

// Pieces of value v (ink: eight neighbours; paper: four). Paper pieces
// that reach the border are not counted: they are no enclosed area.
int pieces(const grid& g, int h, int w, std::uint8_t v, bool enclosed_only) {
  static thread_local std::array<std::uint8_t, grid::side * grid::side> seen;
  static thread_local std::array<std::uint16_t, grid::side * grid::side> stack;
  seen.fill(0);
  int count = 0;
  const int steps = v ? 8 : 4;
  constexpr int four_r[4] = {-1, 0, 1, 0}, four_c[4] = {0, 1, 0, -1};
  for (int r0 = -1; r0 <= h; ++r0)
    for (int c0 = -1; c0 <= w; ++c0) {
      const std::size_t i0 = std::size_t((r0 + 1) * grid::side + c0 + 1);
      if (seen[i0] || (g.px[i0] != 0) != (v != 0)) continue;
      bool border = false;
      std::size_t top = 0;
      stack[top++] = std::uint16_t(i0);
      seen[i0] = 1;
      while (top) {
        const int i = stack[--top];
        const int r = i / grid::side - 1, c = i % grid::side - 1;
        if (r <= -1 || r >= h || c <= -1 || c >= w) border = true;
        for (int k = 0; k < steps; ++k) {
          const int rr = r + (v ? ring_r[k] : four_r[k]), cc = c + (v ? ring_c[k] : four_c[k]);
          if (rr < -1 || rr > h || cc < -1 || cc > w) continue;
          const std::size_t j = std::size_t((rr + 1) * grid::side + cc + 1);
          if (seen[j] || (g.px[j] != 0) != (v != 0)) continue;
          seen[j] = 1;
          stack[top++] = std::uint16_t(j);
        }
      }
      if (!enclosed_only || !border) ++count;
    }
  return count;
}

// ---- The canvas ----

struct placing {
  float cx = 0, cy = 0;  // centre of the ink box, in bitmap pixels
  float sx = 1, sy = 1;  // canvas pixels a bitmap pixel
  point at(float c, float r) const {
    const float x = float(frame) / 2 + (c + 0.5f - cx) * sx;
    const float y = float(frame) / 2 + (r + 0.5f - cy) * sy;
    return {std::int16_t(std::lround(x * sub)), std::int16_t(std::lround(y * sub))};
  }
};

// Chamfer distances, in eighths, to the seeded cells (0), others 255.
void distances(std::array<std::uint8_t, frame * frame>& d) {
  const auto relax = [&](int y, int x, int yy, int xx, int cost) {
    if (yy < 0 || yy >= frame || xx < 0 || xx >= frame) return;
    const int v = d[std::size_t(yy * frame + xx)] + cost;
    std::uint8_t& here = d[std::size_t(y * frame + x)];
    if (v < here) here = std::uint8_t(v);
  };
  constexpr int straight = eighth, diagonal = 11;
  for (int y = 0; y < frame; ++y)
    for (int x = 0; x < frame; ++x) {
      relax(y, x, y - 1, x - 1, diagonal), relax(y, x, y - 1, x, straight);
      relax(y, x, y - 1, x + 1, diagonal), relax(y, x, y, x - 1, straight);
    }
  for (int y = frame - 1; y >= 0; --y)
    for (int x = frame - 1; x >= 0; --x) {
      relax(y, x, y + 1, x + 1, diagonal), relax(y, x, y + 1, x, straight);
      relax(y, x, y + 1, x - 1, diagonal), relax(y, x, y, x + 1, straight);
    }
}

void seed(std::array<std::uint8_t, frame * frame>& d, point p) {
  const int x = p.x / sub, y = p.y / sub;
  if (x >= 0 && x < frame && y >= 0 && y < frame) d[std::size_t(y * frame + x)] = 0;
}

// Every step-th of n points kept, so that at most max_line_points remain.
int keep_points(std::array<point, max_line_points>& out, const point* all, int n) {
  const int step = (n + max_line_points - 1) / max_line_points;
  int k = 0;
  for (int i = 0; i < n && k < max_line_points; i += std::max(step, 1)) out[std::size_t(k++)] = all[i];
  return k;
}

// ---- Comparing ----

struct align {
  float sx = 1, sy = 1, dx = 0, dy = 0;
};

// The distance at canvas point p (in point units), capped.
int lookup(const std::array<std::uint8_t, frame * frame>& d, float x, float y) {
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  if (ix < 0 || ix >= frame || iy < 0 || iy >= frame) return cap;
  return std::min<int>(d[std::size_t(iy * frame + ix)], cap);
}

// The glyph's points moved by a onto the candidate's canvas, or the
// candidate's moved back.
struct mover {
  align a;
  bool back = false;
  void operator()(point p, float& x, float& y) const {
    const float c = float(frame) / 2;
    const float px = float(p.x) / sub, py = float(p.y) / sub;
    if (!back) {
      x = c + (px - c) * a.sx + a.dx, y = c + (py - c) * a.sy + a.dy;
    } else {
      x = c + (px - a.dx - c) / a.sx, y = c + (py - a.dy - c) / a.sy;
    }
  }
};

// Sum of capped distances of the points, and how many lie beyond far.
void sum_of(const point* pts, int n, const std::array<std::uint8_t, frame * frame>& d,
            const mover& m, int far, long& sum, int& beyond) {
  sum = 0, beyond = 0;
  for (int i = 0; i < n; ++i) {
    float x, y;
    m(pts[i], x, y);
    const int v = lookup(d, x, y);
    sum += v;
    beyond += v > far;
  }
}

float line_cost(const profile& g, const profile& c, const align& a) {
  long s1, s2;
  int b1, b2;
  sum_of(g.line.data(), g.lines, c.to_line, {a, false}, far_line, s1, b1);
  sum_of(c.line.data(), c.lines, g.to_line, {a, true}, far_line, s2, b2);
  return (float(s1) / float(std::max(g.lines, 1)) + float(s2) / float(std::max(c.lines, 1))) /
         (2.0f * eighth);
}

float unmatched_marks(const point* a, int na, const point* b, int nb, const mover& m) {
  if (na + nb == 0) return 0;
  const auto count = [&](const point* p, int np, const point* q, int nq, bool back) {
    int alone = 0;
    for (int i = 0; i < np; ++i) {
      float x, y;
      mover mm = m;
      mm.back = back;
      mm(p[i], x, y);
      bool near = false;
      for (int j = 0; j < nq && !near; ++j) {
        const float qx = float(q[j].x) / sub, qy = float(q[j].y) / sub;
        near = std::abs(qx - x) <= mark_reach && std::abs(qy - y) <= mark_reach;
      }
      alone += !near;
    }
    return alone;
  };
  return float(count(a, na, b, nb, false) + count(b, nb, a, na, true)) / float(na + nb);
}

}  // namespace

bool profile_of(const bitmap_view& b, profile& p) {
  p.lines = p.inks = p.n_ends = p.n_crossings = p.holes = p.parts = 0;
  if (b.width <= 0 || b.height <= 0 || b.width > max_side || b.height > max_side) return false;
  static thread_local grid ink, line;
  ink.px.fill(0);
  int x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
  for (int r = 0; r < b.height; ++r)
    for (int c = 0; c < b.width; ++c)
      if (b.at(r, c)) {
        ink.at(r, c) = 1;
        x0 = std::min(x0, c), x1 = std::max(x1, c), y0 = std::min(y0, r), y1 = std::max(y1, r);
      }
  if (x1 < 0) return false;

  const float w = float(x1 - x0 + 1), h = float(y1 - y0 + 1), big = std::max(w, h);
  const float inner = float(frame - 2 * margin);
  placing pl;
  pl.cx = float(x0) + w / 2, pl.cy = float(y0) + h / 2;
  pl.sx = inner / std::max(w, big * min_aspect);
  pl.sy = inner / std::max(h, big * min_aspect);

  p.parts = pieces(ink, b.height, b.width, 1, false);
  p.holes = pieces(ink, b.height, b.width, 0, true);

  // The ink: its pixels as points, and the canvas cells whose centres it covers.
  static thread_local std::array<point, max_side * max_side> all;
  int n = 0;
  for (int r = y0; r <= y1; ++r)
    for (int c = x0; c <= x1; ++c)
      if (ink.at(r, c)) all[std::size_t(n++)] = pl.at(float(c), float(r));
  p.inks = keep_points(p.ink, all.data(), n);
  p.to_ink.fill(255);
  for (int y = 0; y < frame; ++y)
    for (int x = 0; x < frame; ++x) {
      const int c = int(std::floor(pl.cx + (float(x) + 0.5f - float(frame) / 2) / pl.sx));
      const int r = int(std::floor(pl.cy + (float(y) + 0.5f - float(frame) / 2) / pl.sy));
      if (r >= 0 && r < b.height && c >= 0 && c < b.width && ink.at(r, c))
        p.to_ink[std::size_t(y * frame + x)] = 0;
    }
  for (int i = 0; i < n; ++i) seed(p.to_ink, all[std::size_t(i)]);
  distances(p.to_ink);

  // The centre lines: their pixels, and between each and its neighbours
  // half way, so that an enlarged line stays unbroken on the canvas.
  line = ink;
  thin(line, b.height, b.width);
  n = 0;
  p.to_line.fill(255);
  for (int r = y0; r <= y1; ++r)
    for (int c = x0; c <= x1; ++c) {
      if (!line.at(r, c)) continue;
      all[std::size_t(n++)] = pl.at(float(c), float(r));
      seed(p.to_line, all[std::size_t(n - 1)]);
      for (int k = 1; k <= 4; ++k)
        if (line.at(r + ring_r[k], c + ring_c[k]))
          seed(p.to_line, pl.at(float(c) + float(ring_c[k]) / 2, float(r) + float(ring_r[k]) / 2));
      const int t = transitions(line, r, c), nb = neighbours(line, r, c);
      if ((nb == 1 || (nb == 2 && t == 1)) && p.n_ends < max_marks)
        p.ends[std::size_t(p.n_ends++)] = all[std::size_t(n - 1)];
      if (t >= 3 && p.n_crossings < max_marks) {
        // One crossing for a knot of them.
        const point q = all[std::size_t(n - 1)];
        bool known = false;
        for (int j = 0; j < p.n_crossings && !known; ++j)
          known = std::abs(p.crossings[std::size_t(j)].x - q.x) <= 2 * sub &&
                  std::abs(p.crossings[std::size_t(j)].y - q.y) <= 2 * sub;
        if (!known) p.crossings[std::size_t(p.n_crossings++)] = q;
      }
    }
  p.lines = keep_points(p.line, all.data(), n);
  distances(p.to_line);
  return p.lines > 0;
}

closeness compare(const profile& g, const profile& c) {
  closeness k;
  if (g.lines == 0 || c.lines == 0) {
    k.line = float(cap) / eighth, k.stray = k.ink = 1;
    return k;
  }
  align best;
  float cost = line_cost(g, c, best);
  for (int step = 0; step < max_steps; ++step) {
    align next = best;
    float next_cost = cost;
    const align tries[8] = {
        {best.sx, best.sy, best.dx + move_step, best.dy}, {best.sx, best.sy, best.dx - move_step, best.dy},
        {best.sx, best.sy, best.dx, best.dy + move_step}, {best.sx, best.sy, best.dx, best.dy - move_step},
        {best.sx + scale_step, best.sy, best.dx, best.dy}, {best.sx - scale_step, best.sy, best.dx, best.dy},
        {best.sx, best.sy + scale_step, best.dx, best.dy}, {best.sx, best.sy - scale_step, best.dx, best.dy},
    };
    for (const align& a : tries) {
      if (std::abs(a.dx) > move_limit || std::abs(a.dy) > move_limit ||
          std::abs(a.sx - 1) > scale_limit + 1e-4f || std::abs(a.sy - 1) > scale_limit + 1e-4f)
        continue;
      const float v = line_cost(g, c, a);
      if (v < next_cost) next = a, next_cost = v;
    }
    if (next_cost >= cost) break;
    best = next, cost = next_cost;
  }
  k.line = cost;
  long s;
  int b1, b2;
  sum_of(g.line.data(), g.lines, c.to_line, {best, false}, far_line, s, b1);
  sum_of(c.line.data(), c.lines, g.to_line, {best, true}, far_line, s, b2);
  k.stray = float(b1 + b2) / float(g.lines + c.lines);
  sum_of(g.ink.data(), g.inks, c.to_ink, {best, false}, far_ink, s, b1);
  sum_of(c.ink.data(), c.inks, g.to_ink, {best, true}, far_ink, s, b2);
  k.ink = float(b1 + b2) / float(std::max(g.inks + c.inks, 1));
  k.ends = unmatched_marks(g.ends.data(), g.n_ends, c.ends.data(), c.n_ends, {best, false});
  k.crossings =
      unmatched_marks(g.crossings.data(), g.n_crossings, c.crossings.data(), c.n_crossings, {best, false});
  k.holes = float(std::abs(g.holes - c.holes));
  k.parts = float(std::abs(g.parts - c.parts));
  k.moved = std::abs(best.dx) + std::abs(best.dy) + 10 * (std::abs(best.sx - 1) + std::abs(best.sy - 1));
  return k;
}

float review_score(float rank_score, const closeness& k) {
  return rank_score - w_line * k.line - w_stray * k.stray - w_ink * k.ink - w_ends * k.ends -
         w_crossings * k.crossings - w_holes * k.holes - w_parts * k.parts - w_moved * k.moved;
}

sureness default_sureness(int size) {
  const confidence_model& m = fitted_model;
  return size < small_glyph ? sureness{m.sure_small, m.agree_small, m.least_small}
                            : sureness{m.sure, m.agree, m.least};
}

bool sure_by(const evidence& e, sureness s) {
  const confidence_model& m = fitted_model;
  const float variant = e.size < small_glyph ? m.sure_variant_small : m.sure_variant;
  return e.score >= s.least && confidence(e) >= (e.variant_near ? std::max(s.sure, variant) : s.sure);
}

namespace {

// The next entry of another character than best_first's first, or none.
template <class entry>
const entry* runner_up(std::span<const entry> best_first, const candidate_set& c) {
  const std::uint32_t character = unified_of(c.code_points[best_first[0].candidate]);
  for (const entry& e : best_first.subspan(1)) {
    if (e.candidate == no_candidate) break;
    if (unified_of(c.code_points[e.candidate]) != character) return &e;
  }
  return nullptr;
}

}  // namespace

float lead_of(std::span<const reviewed> best_first, const candidate_set& c) {
  if (best_first.empty() || best_first[0].candidate == no_candidate) return 0;
  const reviewed* r = runner_up(best_first, c);
  return best_first[0].score - (r ? r->score : 0.0f);
}

namespace {

// The most fonts a candidate is drawn by that the second look tells apart.
constexpr std::size_t max_fonts = 16;

// A lead below this is a tie: the font draws the two alike.
constexpr float tie_lead = 0.001f;

// A candidate as one font's drawing of it looked at again.
struct look_entry {
  std::uint32_t candidate = no_candidate;
  float score = 0;  // review_score
  float rank = 0;   // the ranking's likeness
  closeness k;
  std::uint16_t design = 0;  // of the candidate's drawings, the font's
};

struct font_look {
  std::array<look_entry, max_top> best{};
  int count = 0;
  std::uint32_t same = no_candidate;  // the one candidate whose drawing has the glyph's very shape
  int n_same = 0;
  evidence e;
  float z = 0;  // the model's log-odds of best[0]
  bool sure = false;
};

template <class entry>
void sort_best(std::array<entry, max_top>& best, int count) {
  std::stable_sort(best.begin(), best.begin() + count,
                   [](const entry& a, const entry& b) { return a.score > b.score; });
}

// The share of b's pixels that are ink.
float ink_share(const bitmap_view& b) {
  int n = 0;
  for (int r = 0; r < b.height; ++r)
    for (int col = 0; col < b.width; ++col) n += b.at(r, col);
  return float(n) / float(std::max(1, b.width * b.height));
}

// How alike the font draws two candidates: the second look's score of the
// one's drawing against the other's.
float twin_score(const candidate_set& c, const look_entry& a, const look_entry& b, profile& pa,
                 profile& pb) {
  pa.lines = pb.lines = 0;
  const int pitch = static_cast<int>(fonts::row_bytes(c.size));
  const drawing da = c.design(a.candidate, a.design), db = c.design(b.candidate, b.design);
  if (!profile_of({da.ink.data(), c.size, c.size, pitch}, pa) ||
      !profile_of({db.ink.data(), c.size, c.size, pitch}, pb))
    return 0;
  return review_score(likeness(*da.form, *db.form), compare(pa, pb));
}

// Where the drawings of two candidates differ (ink of the one, none of the
// other's within a pixel), how the glyph sides: the share of the first's
// own ink that the glyph has near, less the share of the second's. Of the
// canvas, differ is the share that differs.
float pair_support(const profile& g, const profile& a, const profile& b, float& differ) {
  constexpr int off = eighth, near = eighth + eighth / 2;
  int na = 0, nb = 0, sa = 0, sb = 0;
  for (std::size_t i = 0; i < g.to_ink.size(); ++i) {
    if (a.to_ink[i] == 0 && b.to_ink[i] > off) ++na, sa += g.to_ink[i] <= near;
    if (b.to_ink[i] == 0 && a.to_ink[i] > off) ++nb, sb += g.to_ink[i] <= near;
  }
  differ = float(na + nb) / float(g.to_ink.size());
  return (na ? float(sa) / float(na) : 0.0f) - (nb ? float(sb) / float(nb) : 0.0f);
}

// What font look l weighs of its best (l.best sorted, l.count > 0); pg is
// the glyph's profile.
evidence evidence_of(const font_look& l, const candidate_set& c, int size, float ink, const profile& pg,
                     profile& pa, profile& pb) {
  evidence e;
  const std::span<const look_entry> all(l.best.data(), std::size_t(l.count));
  const look_entry& b = all[0];
  const look_entry* r = runner_up(all, c);
  const std::uint32_t character = unified_of(c.code_points[b.candidate]);
  e.score = b.score;
  e.lead = b.score - (r ? r->score : 0.0f);
  e.rank_score = b.rank;
  float other_rank = 0;
  const look_entry* first_look = &b;
  for (const look_entry& x : all) {
    if (x.rank > first_look->rank) first_look = &x;
    const std::uint32_t other = unified_of(c.code_points[x.candidate]);
    if (other != character) {
      other_rank = std::max(other_rank, x.rank);
      e.near += x.score >= b.score - near_reach;
      e.variant_near = e.variant_near || variants(character, other);
    }
  }
  e.variant_runner = r && variants(character, unified_of(c.code_points[r->candidate]));
  e.rank_lead = b.rank - other_rank;
  e.same_best = unified_of(c.code_points[first_look->candidate]) == character;
  e.best = b.k;
  e.runner = r ? r->k : far_apart();
  if (r) {
    e.twin = twin_score(c, b, *r, pa, pb);
    if (pa.lines && pb.lines) e.pair = pair_support(pg, pa, pb, e.differ);
  }
  e.size = size;
  e.ink = ink;
  return e;
}

void review_one(const bitmap_view& glyph, const candidate_set& c, std::span<const ranked> ranking,
                std::uint32_t prior, sureness s, profile& pg, profile& pc, profile& pt, glyph_review& out,
                std::size_t index, std::vector<font_look_evidence>* looks) {
  out = glyph_review{};
  shape gs;
  if (ranking.empty() || ranking[0].candidate == no_candidate || !shape_of(glyph, gs) ||
      !profile_of(glyph, pg)) {
    out.why = doubt::no_ink;
    return;
  }
  // The prior's candidate among them, in the last place if the ranking
  // left it out.
  std::array<ranked, max_top> list{};
  const std::size_t n = std::min(ranking.size(), list.size());
  std::copy_n(ranking.begin(), n, list.begin());
  std::size_t used = std::size_t(ranked_count(std::span<const ranked>(list.data(), n)));
  if (prior != no_candidate &&
      std::none_of(list.begin(), list.begin() + std::ptrdiff_t(used),
                   [&](const ranked& r) { return r.candidate == prior; })) {
    if (used == list.size()) --used;
    list[used++] = {prior, likeness(gs, c.shapes[prior])};
  }
  const std::span<const ranked> mine(list.data(), used);
  const int pitch = static_cast<int>(fonts::row_bytes(c.size));
  std::array<font_look, max_fonts> by_font{};
  std::size_t fonts_seen = 0;
  for (const ranked& r : mine) {
    if (r.candidate == no_candidate) break;
    // The ranking's likeness for the first font's drawing (of the whole
    // drawing, ink beyond the cell too), for the others' of their cells.
    float top_score = 0;
    for (std::size_t k = 0; k < c.designs(r.candidate); ++k) {
      const drawing d = c.design(r.candidate, k);
      const bitmap_view v{d.ink.data(), c.size, c.size, pitch};
      look_entry e{r.candidate, 0, likeness(gs, *d.form), far_apart(), std::uint16_t(k)};
      if (profile_of(v, pc)) {
        e.k = compare(pg, pc);
        e.score = review_score(e.rank, e.k);
        if (r.candidate == prior) e.score += prior_lift;
      }
      top_score = std::max(top_score, e.score);
      if (d.font >= max_fonts) continue;
      font_look& f = by_font[d.font];
      f.best[std::size_t(f.count++)] = e;
      if (d.form->v == gs.v) f.same = r.candidate, ++f.n_same;
      fonts_seen = std::max<std::size_t>(fonts_seen, std::size_t(d.font) + 1);
    }
    out.best[std::size_t(out.count++)] = {r.candidate, top_score};
  }
  sort_best(out.best, out.count);

  // Each font's verdict on its own drawings, then theirs together.
  const float ink = ink_share(glyph);
  std::uint32_t sure_of = no_candidate;
  bool conflict = false, any_low = false, any = false;
  float surest = 0;
  for (std::size_t f = 0; f < fonts_seen; ++f) {
    font_look& l = by_font[f];
    if (l.count == 0) continue;
    sort_best(l.best, l.count);
    // A glyph drawn by the font itself is the character it was drawn from,
    // however near a twin is, when no other has that very drawing.
    const bool drawn = l.n_same == 1;
    if (drawn) {
      const auto at = std::find_if(l.best.begin(), l.best.begin() + l.count,
                                   [&](const look_entry& e) { return e.candidate == l.same; });
      std::rotate(l.best.begin(), at, at + 1);
    }
    l.e = evidence_of(l, c, c.size, ink, pg, pc, pt);
    l.z = confidence(l.e);
    if (!any || l.z > surest) surest = l.z, any = true;
    if (looks) {
      font_look_evidence& v = looks->emplace_back(font_look_evidence{index, std::uint16_t(f), l.best[0].candidate, drawn, l.e, l.z});
      for (int k = 0; k < l.count; ++k) v.drawn[std::size_t(v.n_drawn++)] = l.best[std::size_t(k)].candidate;
    }
    any_low = any_low || l.best[0].score < s.least;
    l.sure = drawn || sure_by(l.e, s);
    if (!l.sure) continue;
    if (sure_of != no_candidate && sure_of != l.best[0].candidate) conflict = true;
    sure_of = l.best[0].candidate;
    out.confidence = l.z;
  }
  if (sure_of == no_candidate) {
    out.confidence = surest;
    // Designs that agree: every font of candidates finds the same best
    // character, each by the agreeing log-odds.
    int agreeing = 0;
    bool apart = false;
    std::uint32_t together = no_candidate;
    for (std::size_t f = 0; f < fonts_seen && !apart; ++f) {
      const font_look& l = by_font[f];
      if (l.count == 0) continue;
      const std::uint32_t x = unified_of(c.code_points[l.best[0].candidate]);
      if (together != no_candidate && unified_of(c.code_points[together]) != x) apart = true;
      if (l.z < s.agree || l.best[0].score < s.least) apart = true;
      together = l.best[0].candidate, ++agreeing;
    }
    if (apart || agreeing < 2) {
      out.why = any_low && out.best[0].score < s.least ? doubt::low : doubt::unsure;
      return;
    }
    sure_of = together;
    out.confidence = by_font[0].z;
    for (std::size_t f = 0; f < fonts_seen; ++f)
      if (by_font[f].count != 0) out.confidence = std::min(out.confidence, by_font[f].z);
  }
  // Every font that draws it finds it its best, and can tell it from the
  // next other character: a font that draws two characters alike (UMing's
  // 彥 and 彦) leaves the choice to no other font, whose design may be of
  // another region's forms.
  for (std::size_t f = 0; f < fonts_seen && !conflict; ++f) {
    const font_look& l = by_font[f];
    bool draws = false;
    for (int k = 0; k < l.count; ++k) draws = draws || l.best[std::size_t(k)].candidate == sure_of;
    if (draws && (l.best[0].candidate != sure_of || (l.e.lead < tie_lead && l.n_same != 1)))
      conflict = true;
  }
  if (conflict) {
    out.why = doubt::disagree;
    return;
  }
  const auto at = std::find_if(out.best.begin(), out.best.begin() + out.count,
                               [&](const reviewed& r) { return r.candidate == sure_of; });
  std::rotate(out.best.begin(), at, at + 1);
  out.why = doubt::none;
}

}  // namespace

void review_all(std::span<const std::uint8_t> ink, int size, const candidate_set& c,
                std::span<const ranked> best, int top, sureness s, unsigned threads,
                std::vector<glyph_review>& out, std::span<const std::uint32_t> prior,
                std::vector<font_look_evidence>* looks) {
  const std::size_t bytes = fonts::ink_bytes(size);
  const std::size_t n = bytes == 0 ? 0 : ink.size() / bytes;
  out.assign(n, glyph_review{});
  const int depth = std::min(top, max_top);
  const unsigned t = std::max(1u, std::min<unsigned>(threads, unsigned(n / 16 + 1)));
  // Each thread's looks apart, joined in glyph order at the end.
  std::vector<std::vector<font_look_evidence>> seen(looks ? t : 0);
  const auto part = [&](std::size_t first, std::size_t step) {
    auto pg = std::make_unique<profile>(), pc = std::make_unique<profile>(), pt = std::make_unique<profile>();
    std::vector<font_look_evidence>* mine = looks ? &seen[first] : nullptr;
    for (std::size_t i = first; i < n; i += step) {
      const bitmap_view v{ink.data() + i * bytes, size, size, static_cast<int>(fonts::row_bytes(size))};
      review_one(v, c, best.subspan(i * std::size_t(top), std::size_t(depth)),
                 i < prior.size() ? prior[i] : no_candidate, s, *pg, *pc, *pt, out[i], i, mine);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < t; ++k) pool.emplace_back(part, k, t);
  part(0, t);
  for (std::thread& th : pool) th.join();
  if (looks) {
    looks->clear();
    for (const auto& v : seen) looks->insert(looks->end(), v.begin(), v.end());
    std::stable_sort(looks->begin(), looks->end(),
                     [](const font_look_evidence& a, const font_look_evidence& b) { return a.glyph < b.glyph; });
  }
}

}  // namespace glyforge::match
