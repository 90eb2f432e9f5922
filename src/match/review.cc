#include "match/review.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "fonts/ink.h"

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

// The weights of review_score and the default sureness, chosen by
// bench/match_fit.py on the tuning halves of bench/match's labelled sets:
// the weights the most likely for the true character to come first; the
// sureness the one that kept the most glyphs with no kept line wrong on any
// tuning set (least 0.958 and lead 0.0265 at 24 pixels, 0.967 and 0.021 at
// 16), its lead raised to 0.028 and the least at 16 pixels to
// 0.970 to leave room for designs not seen. Two designs that agree (the
// Ming and Hei fonts on the ETen set) kept no wrong line at least 0.930 and
// lead 0.012 each, raised to 0.940 and 0.014; at 16 pixels no two-font set
// was tuned, and agreeing designs need what one does.
constexpr float w_line = 0.0150f, w_stray = 0.0f, w_ink = 0.0327f, w_ends = 0.0112f,
                w_crossings = 0.0069f, w_holes = 0.0002f, w_parts = 0.0f, w_moved = 0.0f;
constexpr sureness default_sure = {0.958f, 0.028f, 0.940f, 0.014f};
constexpr int small_glyph = 20;  // and smaller: 16-pixel glyphs
constexpr sureness default_sure_small = {0.970f, 0.028f, 0.970f, 0.028f};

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

sureness default_sureness(int size) { return size < small_glyph ? default_sure_small : default_sure; }

bool is_sure(std::span<const reviewed> best_first, const candidate_set& c, sureness s) {
  if (best_first.empty() || best_first[0].candidate == no_candidate) return false;
  const std::uint32_t character = unified_of(c.code_points[best_first[0].candidate]);
  float runner_up = 0;
  for (const reviewed& r : best_first.subspan(1)) {
    if (r.candidate == no_candidate) break;
    if (unified_of(c.code_points[r.candidate]) == character) continue;
    runner_up = r.score;
    break;
  }
  return best_first[0].score >= s.least && best_first[0].score - runner_up >= s.lead;
}

namespace {

// The most fonts a candidate is drawn by that the second look tells apart.
constexpr std::size_t max_fonts = 16;

struct font_look {
  std::array<reviewed, max_top> best{};
  int count = 0;
  std::uint32_t same = no_candidate;  // the one candidate whose drawing has the glyph's very shape
  int n_same = 0;
};

void sort_best(std::array<reviewed, max_top>& best, int count) {
  std::stable_sort(best.begin(), best.begin() + count,
                   [](const reviewed& a, const reviewed& b) { return a.score > b.score; });
}

void review_one(const bitmap_view& glyph, const candidate_set& c, std::span<const ranked> ranking,
                std::uint32_t prior, sureness s, profile& pg, profile& pc, glyph_review& out) {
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
      float score = 0;
      if (profile_of(v, pc)) {
        score = review_score(likeness(gs, *d.form), compare(pg, pc));
        if (r.candidate == prior) score += prior_lift;
      }
      top_score = std::max(top_score, score);
      if (d.font >= max_fonts) continue;
      font_look& f = by_font[d.font];
      f.best[std::size_t(f.count++)] = {r.candidate, score};
      if (d.form->v == gs.v) f.same = r.candidate, ++f.n_same;
      fonts_seen = std::max<std::size_t>(fonts_seen, std::size_t(d.font) + 1);
    }
    out.best[std::size_t(out.count++)] = {r.candidate, top_score};
  }
  sort_best(out.best, out.count);

  // Each font's verdict on its own drawings, then theirs together.
  std::uint32_t sure_of = no_candidate;
  bool conflict = false, any_low = false, drawn_by_font = false;
  for (std::size_t f = 0; f < fonts_seen; ++f) {
    font_look& l = by_font[f];
    if (l.count == 0) continue;
    sort_best(l.best, l.count);
    // A glyph drawn by the font itself is the character it was drawn from,
    // however near a twin is, when no other has that very drawing.
    if (l.n_same == 1) {
      const auto at = std::find_if(l.best.begin(), l.best.begin() + l.count,
                                   [&](const reviewed& e) { return e.candidate == l.same; });
      std::rotate(l.best.begin(), at, at + 1);
      drawn_by_font = true;
    } else if (!is_sure(std::span<const reviewed>(l.best.data(), std::size_t(l.count)), c, s)) {
      any_low = any_low || l.best[0].score < s.least;
      continue;
    }
    if (sure_of != no_candidate && sure_of != l.best[0].candidate) conflict = true;
    sure_of = l.best[0].candidate;
  }
  if (sure_of == no_candidate) {
    // Designs that agree: every font of candidates finds the same best
    // character, by the agreeing score and lead over its next other one.
    int agreeing = 0;
    bool apart = false;
    std::uint32_t together = no_candidate;
    for (std::size_t f = 0; f < fonts_seen && !apart; ++f) {
      const font_look& l = by_font[f];
      if (l.count == 0) continue;
      const std::uint32_t x = unified_of(c.code_points[l.best[0].candidate]);
      if (together != no_candidate && unified_of(c.code_points[together]) != x) apart = true;
      if (!is_sure(std::span<const reviewed>(l.best.data(), std::size_t(l.count)), c,
                   {s.agree_least, s.agree_lead}))
        apart = true;
      together = l.best[0].candidate, ++agreeing;
    }
    if (apart || agreeing < 2) {
      out.why = any_low && out.best[0].score < s.least ? doubt::low : doubt::close;
      return;
    }
    sure_of = together;
    s.lead = s.agree_lead;  // the lead over every other character, below
  }
  for (std::size_t f = 0; f < fonts_seen && !conflict; ++f) {
    const font_look& l = by_font[f];
    bool draws = false;
    for (int k = 0; k < l.count; ++k) draws = draws || l.best[std::size_t(k)].candidate == sure_of;
    if (draws && l.best[0].candidate != sure_of) conflict = true;
  }
  if (conflict) {
    out.why = doubt::disagree;
    return;
  }
  // The sure candidate first, ahead of every other character by the lead
  // in the font that draws that best.
  const auto at = std::find_if(out.best.begin(), out.best.begin() + out.count,
                               [&](const reviewed& r) { return r.candidate == sure_of; });
  std::rotate(out.best.begin(), at, at + 1);
  if (!drawn_by_font &&
      !is_sure(std::span<const reviewed>(out.best.data(), std::size_t(out.count)), c, {0.0f, s.lead})) {
    out.why = doubt::disagree;
    return;
  }
  out.why = doubt::none;
}

}  // namespace

void review_all(std::span<const std::uint8_t> ink, int size, const candidate_set& c,
                std::span<const ranked> best, int top, sureness s, unsigned threads,
                std::vector<glyph_review>& out, std::span<const std::uint32_t> prior) {
  const std::size_t bytes = fonts::ink_bytes(size);
  const std::size_t n = bytes == 0 ? 0 : ink.size() / bytes;
  out.assign(n, glyph_review{});
  const int depth = std::min(top, max_top);
  const auto part = [&](std::size_t first, std::size_t step) {
    auto pg = std::make_unique<profile>(), pc = std::make_unique<profile>();
    for (std::size_t i = first; i < n; i += step) {
      const bitmap_view v{ink.data() + i * bytes, size, size, static_cast<int>(fonts::row_bytes(size))};
      review_one(v, c, best.subspan(i * std::size_t(top), std::size_t(depth)),
                 i < prior.size() ? prior[i] : no_candidate, s, *pg, *pc, out[i]);
    }
  };
  const unsigned t = std::max(1u, std::min<unsigned>(threads, unsigned(n / 16 + 1)));
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < t; ++k) pool.emplace_back(part, k, t);
  part(0, t);
  for (std::thread& th : pool) th.join();
}

}  // namespace glyforge::match
