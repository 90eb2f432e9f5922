// Shapes, their likeness and ranking, the second look, and the candidate
// ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/projection.h"
#include "match/rank.h"
#include "match/ranges.h"
#include "match/review.h"
#include "match/variants.h"
#include "match/shape.h"
#include "ptntool/match.h"
#include "support.h"

namespace {

using glyforge::match::bitmap_view;
using glyforge::match::range;
using glyforge::match::shape;

// ---- Bitmaps ----

// A one-bit bitmap of its own, pitch 8 bytes (64 pixels), height 64.
struct bitmap {
  // Rows are 8 bytes apart whatever the width, so a pixel keeps its byte when the cell size
  // changes. Neither set nor at checks its range: r and c must stay below 64.
  std::array<std::uint8_t, 8 * 64> bits{};
  int width = 0, height = 0;
  // The leftmost pixel is the top bit: row 2, column 9 is bit 0x40 of byte 17.
  void set(int r, int c) { bits[std::size_t(r * 8 + c / 8)] |= std::uint8_t(0x80 >> (c % 8)); }
  bool at(int r, int c) const { return bits[std::size_t(r * 8 + c / 8)] & (0x80 >> (c % 8)); }
  // The view points into bits, so the bitmap must outlive it.
  bitmap_view view() const { return {bits.data(), width, height, 8}; }
};

// Shipped 24x24 glyph i, its top left corner at (dy, dx) of a cell of side n.
bitmap shipped(std::size_t i, int n = 24, int dy = 0, int dx = 0) {
  // The raw file has no heads: each glyph is 24 rows of 3 bytes, so glyph 2 starts at byte 144.
  // The cell must hold the moved glyph, with dy + 24 and dx + 24 at most n, and n at most 64.
  const test::bytes& raw = test::shipped_raw(24);
  bitmap b;
  b.width = b.height = n;
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c)
      if (raw[i * 72 + std::size_t(r * 3 + c / 8)] & (0x80 >> (c % 8))) b.set(r + dy, c + dx);
  return b;
}

// Every stroke a pixel wider to the right.
bitmap bolder(const bitmap& b) {
  // Ink is read from b and added to the copy. Reading from o instead would carry each new pixel on
  // to the end of the row. Ink in the last column has nowhere to spread.
  bitmap o = b;
  for (int r = 0; r < b.height; ++r)
    for (int c = 0; c + 1 < b.width; ++c)
      if (b.at(r, c)) o.set(r, c + 1);
  return o;
}

// Each pixel as a 2x2 block in a cell twice the side.
bitmap doubled(const bitmap& b) {
  bitmap o;
  // The source side can be 32 at most, as the doubled one must fit in 64. Pixel (3, 5) becomes
  // rows 6 and 7, columns 10 and 11.
  o.width = o.height = 2 * b.width;
  for (int r = 0; r < b.height; ++r)
    for (int c = 0; c < b.width; ++c)
      if (b.at(r, c))
        for (int k = 0; k < 4; ++k) o.set(2 * r + k / 2, 2 * c + k % 2);
  return o;
}

// A blank bitmap fails the calling test here, so blanks are tested by calling the library function
// directly.
shape shape_of(const bitmap& b) {
  shape s;
  EXPECT_TRUE(glyforge::match::shape_of(b.view(), s));
  return s;
}

float like(const bitmap& a, const bitmap& b) {
  return glyforge::match::likeness(shape_of(a), shape_of(b));
}

// Shipped glyphs: 0 一, 2 丁, 3 七, 24 人 ... by their place in the file.
constexpr std::size_t one = 0, ding = 2, qi = 3;

// ---- Shapes ----

TEST(MatchShape, BlankHasNoShape) {
  bitmap b;
  b.width = b.height = 24;
  shape s;
  EXPECT_FALSE(glyforge::match::shape_of(b.view(), s));
  EXPECT_EQ(s.norm, 0.0f);
  // Comparing with a blank is allowed and gives 0, whatever the other glyph is like.
  EXPECT_EQ(glyforge::match::likeness(s, shape_of(shipped(ding))), 0.0f);
}

TEST(MatchShape, TheSameInkAnywhereIsTheSameShape) {
  for (std::size_t i : {one, ding, qi, std::size_t(100), std::size_t(499)}) {
    const shape a = shape_of(shipped(i));
    // The ink moves to rows 9 to 32 and columns 13 to 36 of a larger cell. The values must be
    // equal exactly, so neither the cell size nor the position may enter the shape.
    const shape b = shape_of(shipped(i, 40, 9, 13));
    EXPECT_EQ(a.v, b.v) << i;
    EXPECT_EQ(glyforge::match::likeness(a, b), 1.0f) << i;
  }
}

TEST(MatchShape, ThickerStrokesAndAnotherSizeStayCloserThanAnotherGlyph) {
  for (std::size_t i = 0; i < 500; i += 37) {
    const bitmap g = shipped(i);
    // The next glyph in the file is the yardstick: a changed copy of g must score above it. The
    // largest i is 481, so i + 1 stays within the 500 glyphs used here.
    const float other = like(g, shipped(i + 1));
    EXPECT_GT(like(g, bolder(g)), other) << i;
    EXPECT_GT(like(g, doubled(g)), other) << i;
    EXPECT_GT(like(g, doubled(g)), 0.9f) << i;
  }
}

TEST(MatchShape, LikenessIsSymmetricWithinZeroAndOne) {
  // The steps never pair a glyph with itself, so these are 90 comparisons of different places in
  // the file.
  for (std::size_t i = 0; i < 500; i += 50)
    for (std::size_t j = 1; j < 500; j += 61) {
      const shape a = shape_of(shipped(i)), b = shape_of(shipped(j));
      const float ab = glyforge::match::likeness(a, b);
      EXPECT_EQ(ab, glyforge::match::likeness(b, a));
      EXPECT_GE(ab, 0.0f);
      EXPECT_LE(ab, 1.0f);
    }
}

TEST(MatchShape, ThickerStrokesAndAnotherSizeStayCloserProjected) {
  for (std::size_t i = 0; i < 500; i += 37) {
    const shape g = shape_of(shipped(i));
    const float other = glyforge::match::projected_likeness(g, shape_of(shipped(i + 1)));
    EXPECT_GT(glyforge::match::projected_likeness(g, shape_of(bolder(shipped(i)))), other) << i;
    EXPECT_GT(glyforge::match::projected_likeness(g, shape_of(doubled(shipped(i)))), other) << i;
    EXPECT_EQ(glyforge::match::projected_likeness(g, shape_of(shipped(i, 40, 9, 13))), 1.0f) << i;
  }
}

// ---- The projection ----

TEST(MatchProjection, TheTableHoldsDistinctDirectionsAndAMeanShape) {
  const auto& d = glyforge::match::projection_directions;
  for (std::size_t k = 0; k < d.size(); ++k) {
    EXPECT_TRUE(std::any_of(d[k].begin(), d[k].end(), [](std::int16_t v) { return v != 0; })) << k;
    for (std::size_t j = 0; j < k; ++j) EXPECT_NE(d[j], d[k]) << j << " " << k;
  }
  // A mean of shapes: none below 0, and a unit shape's length at most.
  double sq = 0;
  for (std::int16_t v : glyforge::match::projection_mean) {
    EXPECT_GE(v, 0);
    sq += double(v) * v;
  }
  EXPECT_GT(sq, 0.0);
  EXPECT_LE(sq, 32767.0 * 32767.0);
}

TEST(MatchProjection, TheMeanProjectsToNothingAndOnlyTheOffsetCounts) {
  std::array<std::int16_t, glyforge::match::projected_dims> p{}, q{};
  EXPECT_FALSE(glyforge::match::project(glyforge::match::projection_mean, p));
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](std::int16_t v) { return v == 0; }));
  // The mean and one offset, and the mean and twice it: the same direction.
  const shape s = shape_of(shipped(qi));
  std::array<std::int16_t, glyforge::match::shape_dims> once{}, twice{};
  for (std::size_t i = 0; i < once.size(); ++i) {
    const int m = glyforge::match::projection_mean[i], off = (s.v[i] - m) / 4;
    once[i] = std::int16_t(m + off);
    twice[i] = std::int16_t(m + 2 * off);
  }
  ASSERT_TRUE(glyforge::match::project(once, p));
  ASSERT_TRUE(glyforge::match::project(twice, q));
  double pq = 0, pp = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    pq += double(p[k]) * q[k];
    pp += double(p[k]) * p[k];
    EXPECT_NEAR(p[k], q[k], 3) << k;
  }
  EXPECT_NEAR(pp, 32767.0 * 32767.0, 32767.0 * 32767.0 * 1e-3);
  EXPECT_GT(pq / pp, 0.9999);
  // The shape's own projection is what the shape holds.
  ASSERT_TRUE(glyforge::match::project(s.v, q));
  EXPECT_EQ(s.p, q);
}

// ---- Ranking ----

TEST(MatchRank, BestFirstTiesInCandidateOrderAndBlanksWithout) {
  std::vector<shape> candidates;
  for (std::size_t i : {qi, ding, one, ding}) candidates.push_back(shape_of(shipped(i)));
  std::vector<shape> glyphs = {shape_of(shipped(ding)), shape{}, shape_of(shipped(one))};
  std::vector<glyforge::match::ranked> best;
  // Five places are asked for but there are four candidates, so the last place of each glyph stays
  // unfilled. The results lie in one flat list, five to a glyph: glyph 1 starts at best[5], glyph
  // 2 at best[10].
  glyforge::match::rank_all(glyphs, candidates, 5, 3, best);
  ASSERT_EQ(best.size(), 15u);
  // 丁 twice among the candidates: both score 1, the first comes first.
  EXPECT_EQ(best[0].candidate, 1u);
  EXPECT_EQ(best[1].candidate, 3u);
  EXPECT_EQ(best[0].score, 1.0f);
  EXPECT_EQ(best[1].score, 1.0f);
  EXPECT_GE(best[2].score, best[3].score);
  EXPECT_EQ(best[4].candidate, glyforge::match::no_candidate);
  EXPECT_EQ(glyforge::match::ranked_count({best.data(), 5}), 4);
  // The blank glyph keeps its five places, all unfilled, so the glyphs after it do not move up.
  EXPECT_EQ(glyforge::match::ranked_count({best.data() + 5, 5}), 0);
  EXPECT_EQ(best[10].candidate, 2u);
}

TEST(MatchRank, ThreadsChangeNothingAndScoresAreTheProjectedLikeness) {
  std::vector<shape> glyphs, candidates;
  for (std::size_t i = 0; i < 100; ++i) glyphs.push_back(shape_of(shipped(i * 5)));
  for (std::size_t i = 0; i < 500; ++i) candidates.push_back(shape_of(shipped(i, 30, 3, 1)));
  std::vector<glyforge::match::ranked> one_thread, many;
  glyforge::match::rank_all(glyphs, candidates, 3, 1, one_thread);
  glyforge::match::rank_all(glyphs, candidates, 3, 7, many);
  ASSERT_EQ(one_thread.size(), many.size());
  for (std::size_t i = 0; i < many.size(); ++i) {
    EXPECT_EQ(one_thread[i].candidate, many[i].candidate) << i;
    EXPECT_EQ(one_thread[i].score, many[i].score) << i;
  }
  for (std::size_t g = 0; g < 100; ++g) {
    EXPECT_EQ(many[g * 3].candidate, g * 5) << g;
    // The three best of all, compared one by one.
    std::vector<std::pair<float, std::size_t>> all;
    for (std::size_t c = 0; c < candidates.size(); ++c)
      all.push_back({-glyforge::match::projected_likeness(glyphs[g], candidates[c]), c});
    std::stable_sort(all.begin(), all.end());
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(many[g * 3 + k].candidate, all[k].second) << g;
    // The ranking's own products give the projected likeness of the two.
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(many[g * 3 + k].score,
                  glyforge::match::projected_likeness(glyphs[g], candidates[many[g * 3 + k].candidate]),
                  1e-6)
          << g << " " << k;
  }
}

// ---- The second look ----

glyforge::match::profile profile_of(const bitmap& b) {
  glyforge::match::profile p;
  EXPECT_TRUE(glyforge::match::profile_of(b.view(), p));
  return p;
}

// The second look's score of glyph g against candidate c.
float review(const bitmap& g, const bitmap& c) {
  return glyforge::match::review_score(like(g, c),
                                       glyforge::match::compare(profile_of(g), profile_of(c)));
}

TEST(MatchReview, TheSameInkAnywhereFindsNothingApart) {
  for (std::size_t i : {one, ding, qi, std::size_t(100), std::size_t(499)}) {
    const auto k = glyforge::match::compare(profile_of(shipped(i)), profile_of(shipped(i, 40, 9, 13)));
    EXPECT_EQ(k.line, 0.0f) << i;
    EXPECT_EQ(k.stray, 0.0f) << i;
    EXPECT_EQ(k.ink, 0.0f) << i;
    EXPECT_EQ(k.ends, 0.0f) << i;
    EXPECT_EQ(k.crossings, 0.0f) << i;
    EXPECT_EQ(k.holes, 0.0f) << i;
    EXPECT_EQ(k.parts, 0.0f) << i;
    EXPECT_EQ(glyforge::match::review_score(1.0f, k), 1.0f) << i;
  }
  bitmap blank;
  blank.width = blank.height = 24;
  glyforge::match::profile p;
  EXPECT_FALSE(glyforge::match::profile_of(blank.view(), p));
}

TEST(MatchReview, ABolderGlyphIsCloserToItselfThanToItsNeighbours) {
  // Neighbours in Big5 order share radicals and strokes: the nearest of
  // near-twins that the file has.
  for (std::size_t i = 10; i < 490; i += 41) {
    const bitmap g = bolder(shipped(i));
    const float self = review(g, shipped(i));
    for (std::size_t j : {i - 2, i - 1, i + 1, i + 2}) EXPECT_GT(self, review(g, shipped(j))) << i << " " << j;
  }
}

TEST(MatchReview, TheLeadIsOverTheNextOtherCharacter) {
  glyforge::match::candidate_set c;
  c.code_points = {0x8C48, 0xF900, 0x4E00, 0x4E01};  // U+F900 is U+8C48
  struct row {
    std::vector<glyforge::match::reviewed> best;
    float lead;
  };
  const std::vector<row> table = {
      {{{0, 0.99f}, {2, 0.95f}}, 0.04f},
      {{{0, 0.99f}, {2, 0.975f}}, 0.015f},
      {{{2, 0.95f}}, 0.95f},                            // alone: the lead is over nothing
      {{{0, 0.99f}, {1, 0.985f}, {3, 0.90f}}, 0.09f},   // the runner-up is the same character
      {{{1, 0.99f}, {0, 0.985f}, {3, 0.97f}}, 0.02f},
      {{{2, 0.96f}, {3, 0.96f}}, 0.0f},
      {{{glyforge::match::no_candidate, 0.0f}}, 0.0f},
      {{}, 0.0f},
  };
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_NEAR(glyforge::match::lead_of(table[i].best, c), table[i].lead, 1e-6) << i;
}

// A candidate set of shipped glyphs, drawn by one font.
glyforge::match::candidate_set shipped_candidates(std::size_t n) {
  glyforge::match::candidate_set c;
  c.size = 24;
  for (std::size_t i = 0; i < n; ++i) {
    const bitmap b = shipped(i);
    c.code_points.push_back(std::uint32_t(0x4E00 + i));
    c.font.push_back(0);
    c.shapes.push_back(shape_of(b));
    for (int r = 0; r < 24; ++r)
      for (int k = 0; k < 3; ++k) c.ink.push_back(b.bits[std::size_t(r * 8 + k)]);
  }
  return c;
}

// The looks of every fifth shipped glyph two pixels bolder at the shipped
// glyphs: some sure, some not.
std::vector<glyforge::match::font_look_evidence> shipped_looks(std::vector<glyforge::match::glyph_review>& out) {
  const glyforge::match::candidate_set c = shipped_candidates(500);
  std::vector<shape> shapes;
  std::vector<std::uint8_t> ink;
  for (std::size_t i = 0; i < 500; i += 5) {
    const bitmap b = bolder(bolder(shipped(i)));
    shapes.push_back(shape_of(b));
    for (int r = 0; r < 24; ++r)
      for (int k = 0; k < 3; ++k) ink.push_back(b.bits[std::size_t(r * 8 + k)]);
  }
  std::vector<glyforge::match::ranked> best;
  const int depth = glyforge::match::review_depth;
  glyforge::match::rank_all(shapes, c.shapes, depth, 4, best);
  std::vector<glyforge::match::font_look_evidence> looks;
  glyforge::match::review_all(ink, 24, c, best, depth, glyforge::match::default_sureness(24), 3, out, {},
                              &looks);
  return looks;
}

TEST(MatchReview, EveryGlyphFirstItselfTheSameOnAnyThreads) {
  const glyforge::match::candidate_set c = shipped_candidates(500);
  // Glyphs 0, 7, 14, ... as the candidates have them, then a pixel bolder.
  std::vector<std::size_t> of;
  std::vector<shape> shapes;
  std::vector<std::uint8_t> ink;
  for (const bool bold : {false, true})
    for (std::size_t i = 0; i < 500; i += 7) {
      const bitmap b = bold ? bolder(shipped(i)) : shipped(i);
      of.push_back(i);
      shapes.push_back(shape_of(b));
      for (int r = 0; r < 24; ++r)
        for (int k = 0; k < 3; ++k) ink.push_back(b.bits[std::size_t(r * 8 + k)]);
    }
  std::vector<glyforge::match::ranked> best;
  const int depth = glyforge::match::review_depth;
  glyforge::match::rank_all(shapes, c.shapes, depth, 4, best);
  const glyforge::match::sureness s = glyforge::match::default_sureness(24);
  std::vector<glyforge::match::glyph_review> one_thread, many;
  glyforge::match::review_all(ink, 24, c, best, depth, s, 1, one_thread);
  glyforge::match::review_all(ink, 24, c, best, depth, s, 6, many);
  ASSERT_EQ(many.size(), of.size());
  std::size_t sure_bold = 0;
  for (std::size_t g = 0; g < of.size(); ++g) {
    SCOPED_TRACE(g);
    ASSERT_EQ(one_thread[g].count, many[g].count);
    for (int k = 0; k < many[g].count; ++k) {
      EXPECT_EQ(one_thread[g].best[std::size_t(k)].candidate, many[g].best[std::size_t(k)].candidate);
      EXPECT_EQ(one_thread[g].best[std::size_t(k)].score, many[g].best[std::size_t(k)].score);
    }
    EXPECT_EQ(one_thread[g].why, many[g].why);
    const bool bold = g >= of.size() / 2;
    // Each its own character first; the very drawings are sure whatever
    // their twins, the bolder ones when they win clearly, never of another.
    EXPECT_EQ(many[g].best[0].candidate, of[g]);
    if (!bold) {
      EXPECT_EQ(many[g].why, glyforge::match::doubt::none);
    } else {
      sure_bold += many[g].why == glyforge::match::doubt::none;
    }
  }
  EXPECT_GT(sure_bold, of.size() / 4);
}

TEST(MatchReview, AFontThatDrawsTwoCharactersAlikeLeavesTheChoiceToNoOtherFont) {
  // Font 0 draws the shipped glyphs, font 1 each a pixel bolder. The glyph
  // is font 1's very drawing of U+4E00, which makes font 1 sure of it; when
  // font 0 draws U+4E01 as it draws U+4E00, the glyph is unsure.
  for (const bool alike : {false, true}) {
    SCOPED_TRACE(alike ? "font 0 draws U+4E00 and U+4E01 alike" : "font 0 draws them apart");
    glyforge::match::candidate_set c = shipped_candidates(60);
    if (alike) {
      c.shapes[1] = c.shapes[0];
      std::copy_n(c.ink.begin(), 72, c.ink.begin() + 72);
    }
    for (std::size_t i = 0; i < c.count(); ++i) {
      const bitmap b = bolder(shipped(i));
      c.others_first.push_back(std::uint32_t(i));
      c.others_font.push_back(1);
      c.others_shapes.push_back(shape_of(b));
      for (int r = 0; r < 24; ++r)
        for (int k = 0; k < 3; ++k) c.others_ink.push_back(b.bits[std::size_t(r * 8 + k)]);
    }
    c.others_first.push_back(std::uint32_t(c.count()));
    const bitmap g = bolder(shipped(0));
    std::vector<std::uint8_t> ink;
    for (int r = 0; r < 24; ++r)
      for (int k = 0; k < 3; ++k) ink.push_back(g.bits[std::size_t(r * 8 + k)]);
    const std::vector<shape> shapes = {shape_of(g)};
    std::vector<glyforge::match::ranked> best;
    glyforge::match::rank_all(shapes, c.shapes, 8, 1, best);
    std::vector<glyforge::match::glyph_review> out;
    glyforge::match::review_all(ink, 24, c, best, 8, glyforge::match::default_sureness(24), 1, out);
    ASSERT_EQ(out.size(), 1u);
    if (alike) {
      EXPECT_EQ(out[0].why, glyforge::match::doubt::disagree);
    } else {
      EXPECT_EQ(out[0].why, glyforge::match::doubt::none);
      EXPECT_EQ(out[0].best[0].candidate, 0u);
    }
  }
}

TEST(MatchReview, ThePriorLiftsItsCandidateBelowTheLead) {
  const glyforge::match::candidate_set c = shipped_candidates(500);
  // 丁 a pixel bolder; its prior 丁 itself, 七, or a glyph the ranking
  // leaves out (一, which is one stroke).
  const bitmap g = bolder(shipped(ding));
  std::vector<shape> shapes = {shape_of(g)};
  std::vector<std::uint8_t> ink;
  for (int r = 0; r < 24; ++r)
    for (int k = 0; k < 3; ++k) ink.push_back(g.bits[std::size_t(r * 8 + k)]);
  std::vector<glyforge::match::ranked> best;
  glyforge::match::rank_all(shapes, c.shapes, 3, 1, best);
  const glyforge::match::sureness s = glyforge::match::default_sureness(24);
  const auto with = [&](std::uint32_t prior) {
    std::vector<glyforge::match::glyph_review> out;
    const std::vector<std::uint32_t> p = {prior};
    glyforge::match::review_all(ink, 24, c, best, 3, s, 1, out, p);
    return out[0];
  };
  const auto none = with(glyforge::match::no_candidate);
  ASSERT_EQ(none.best[0].candidate, ding);
  const auto lifted = with(ding);
  EXPECT_FLOAT_EQ(lifted.best[0].score, none.best[0].score + glyforge::match::prior_lift);
  // A prior among the ranked ones or left out is looked at and lifted,
  // never enough to pass a candidate that leads by the lead.
  for (std::size_t other : {qi, one}) {
    const auto r = with(std::uint32_t(other));
    EXPECT_EQ(r.best[0].candidate, ding) << other;
    const auto at = std::find_if(r.best.begin(), r.best.begin() + r.count,
                                 [&](const auto& e) { return e.candidate == other; });
    ASSERT_NE(at, r.best.begin() + r.count) << other;
    EXPECT_LT(at->score, r.best[0].score) << other;
  }
}

// A look whose best is plainly the glyph's: close, well ahead of a
// runner-up that differs in every measure, first in the ranking too.
glyforge::match::evidence plain_winner() {
  glyforge::match::evidence e;
  e.score = 0.985f;
  e.lead = 0.06f;
  e.rank_score = 0.975f;
  e.rank_lead = 0.05f;
  e.same_best = true;
  e.best = {0.15f, 0.0f, 0.02f, 0.05f, 0.05f, 0.0f, 0.0f, 0.5f};
  e.runner = {1.2f, 0.3f, 0.25f, 0.4f, 0.4f, 1.0f, 0.0f, 1.0f};
  e.size = 24;
  e.ink = 0.3f;
  e.near = 0;
  e.twin = 0.85f;
  return e;
}

TEST(MatchConfidence, PlainWinnersAreSureAndDoubtfulOnesNot) {
  using glyforge::match::evidence;
  const glyforge::match::sureness s = glyforge::match::default_sureness(24);
  struct row {
    const char* what;
    evidence e;
    bool sure;
  };
  std::vector<row> table;
  table.push_back({"a plain winner", plain_winner(), true});
  evidence tie = plain_winner();  // a runner-up as close, by every measure
  tie.lead = 0, tie.runner = tie.best, tie.near = 1, tie.twin = 0.99f, tie.rank_lead = 0;
  table.push_back({"a tie", tie, false});
  evidence far = plain_winner();  // nothing close: the best far from the glyph
  far.score = 0.80f, far.rank_score = 0.82f, far.best = {2.5f, 0.6f, 0.5f, 0.6f, 0.6f, 2.0f, 1.0f, 3.0f};
  table.push_back({"nothing close", far, false});
  evidence below = plain_winner();  // below the least score, however far ahead
  below.score = s.least - 0.01f;
  table.push_back({"below the least score", below, false});
  evidence twins = plain_winner();  // near-twins the ranking put the other way round
  twins.lead = 0.002f, twins.rank_lead = -0.01f, twins.same_best = false, twins.near = 3, twins.twin = 0.97f;
  twins.runner = {0.3f, 0.02f, 0.05f, 0.1f, 0.1f, 0.0f, 0.0f, 0.5f};
  table.push_back({"near-twins, the ranking of the other", twins, false});
  for (const row& r : table) {
    EXPECT_EQ(glyforge::match::sure_by(r.e, s), r.sure) << r.what;
    const float p = glyforge::match::probability(glyforge::match::confidence(r.e));
    EXPECT_GE(p, 0.0f) << r.what;
    EXPECT_LE(p, 1.0f) << r.what;
  }
  EXPECT_GT(glyforge::match::confidence(plain_winner()), glyforge::match::confidence(tie));
  EXPECT_GT(glyforge::match::confidence(plain_winner()), glyforge::match::confidence(far));
}

TEST(MatchVariants, PairsOfFormsEitherWayRoundAndNothingElse) {
  struct row {
    std::uint32_t a, b;
    bool variants;
  };
  const row table[] = {
      {0x5F37, 0x5F3A, true},   // 強 强: traditional and simplified
      {0x5F65, 0x5F66, true},   // 彥 彦
      {0x6085, 0x60A6, true},   // 悅 悦
      {0x52FB, 0x5300, true},   // 勻 匀
      {0x90CE, 0x90DE, true},   // 郎 郞: a Z variant
      {0x5F37, 0x5F4A, true},   // 強 彊: a specialized semantic variant
      {0x20B74, 0x3441, true},  // beyond the Basic Multilingual Plane
      {0x4E00, 0x4E01, false},  // 一 丁
      {0x5167, 0x5168, false},  // 內 全: near in code, not forms of one character
      {0x5F37, 0x5F37, false},  // a character is not its own variant
      {0x0041, 0x0061, false},  // A a
  };
  for (const row& r : table) {
    EXPECT_EQ(glyforge::match::variants(r.a, r.b), r.variants) << std::hex << r.a << " " << r.b;
    EXPECT_EQ(glyforge::match::variants(r.b, r.a), r.variants) << std::hex << r.b << " " << r.a;
  }
}

TEST(MatchConfidence, AVariantNearIsSureOnlyByItsOwnBound) {
  using glyforge::match::evidence;
  const glyforge::match::confidence_model& m = glyforge::match::fitted_model;
  ASSERT_GT(m.sure_variant, m.sure);  // fitted apart, and above the others' bound
  evidence plain = plain_winner();
  evidence variant = plain;
  variant.variant_near = true;
  // The variant look is sure only when its confidence reaches its own
  // bound as well as the others'.
  glyforge::match::sureness s = glyforge::match::default_sureness(24);
  s.least = 0;
  EXPECT_EQ(glyforge::match::sure_by(plain, s), glyforge::match::confidence(plain) >= s.sure);
  // Far ahead, a variant look is sure too; between the bounds, not.
  int between = 0;
  for (float lead = 0.0f; lead <= 0.1f; lead += 0.005f) {
    variant.lead = lead;
    const float z = glyforge::match::confidence(variant);
    EXPECT_EQ(glyforge::match::sure_by(variant, s), z >= std::max(s.sure, m.sure_variant)) << lead;
    between += z >= s.sure && z < m.sure_variant;
  }
  EXPECT_GT(between, 0);  // some lead was sure as a plain look and not as this one
  variant.lead = 0.1f, variant.score = 0.99f, variant.rank_lead = 0.1f;
  EXPECT_GE(glyforge::match::confidence(variant), m.sure_variant);
  EXPECT_TRUE(glyforge::match::sure_by(variant, s));
}

// The looks of the second look at the shipped glyphs a pixel bolder,
// against the shipped glyphs: real evidence, sure and unsure.
std::vector<glyforge::match::font_look_evidence> shipped_looks(std::vector<glyforge::match::glyph_review>& out);

TEST(MatchConfidence, AHigherLeadOrScoreNeverMakesASureLineUnsure) {
  std::vector<glyforge::match::glyph_review> reviews;
  const auto looks = shipped_looks(reviews);
  ASSERT_FALSE(looks.empty());
  const glyforge::match::sureness s = glyforge::match::default_sureness(24);
  std::size_t sure = 0, unsure = 0;
  for (const auto& l : looks) {
    SCOPED_TRACE(l.glyph);
    // One font: the glyph's verdict is this look's.
    EXPECT_EQ(reviews[l.glyph].confidence, l.confidence);
    EXPECT_EQ(glyforge::match::confidence(l.e), l.confidence);
    (glyforge::match::sure_by(l.e, s) ? sure : unsure) += 1;
    for (const bool of_lead : {true, false}) {
      glyforge::match::evidence e = l.e;
      float last = glyforge::match::confidence(e);
      bool was_sure = glyforge::match::sure_by(e, s);
      for (int step = 0; step < 40; ++step) {
        (of_lead ? e.lead : e.score) += 0.005f;
        const float now = glyforge::match::confidence(e);
        EXPECT_GE(now, last) << (of_lead ? "lead " : "score ") << (of_lead ? e.lead : e.score);
        const bool is_sure = glyforge::match::sure_by(e, s);
        EXPECT_TRUE(is_sure || !was_sure) << (of_lead ? "lead " : "score ") << (of_lead ? e.lead : e.score);
        last = now, was_sure = is_sure;
      }
    }
  }
  // Both kinds were tried.
  EXPECT_GT(sure, 0u);
  EXPECT_GT(unsure, 0u);
}

TEST(MatchPrior, TheHkscsCharacterAtEachCode) {
  glyforge::match::candidate_set c;
  c.code_points = {0x4E00, 0x20547, 0x52C7, 0x31C0};
  glyforge::ptntool::matched_glyphs g;
  g.size = 24;
  // 一 (standard), U+20547 (HKSCS), U+2F825 (a compatibility ideograph,
  // U+52C7 among the candidates), U+31C0 (a stroke), Ê and a combining
  // mark (two code points), a user-defined code (none), U+2460 (no candidate).
  g.codes = {0xA440, 0xFA40, 0x9874, 0x8840, 0x8862, 0x8140, 0xC6A1};
  std::size_t known = 0;
  const auto prior = glyforge::ptntool::hkscs_prior(g, c, known);
  const auto none = glyforge::match::no_candidate;
  EXPECT_EQ(prior, (std::vector<std::uint32_t>{0, 1, 2, 3, none, none, none}));
  EXPECT_EQ(known, 5u);
}

TEST(MatchRank, EachFontsBestOnceAtItsBestScore) {
  // Font 0 draws candidates 0 to 3 as shipped glyphs 0 to 3; font 1 draws
  // candidates 2 and 4, the first a pixel bolder, the second as glyph 24.
  std::vector<shape> first, second;
  for (std::size_t i = 0; i < 4; ++i) first.push_back(shape_of(shipped(i)));
  second = {shape_of(bolder(shipped(2))), shape_of(shipped(24))};
  const std::vector<std::uint32_t> second_index = {2, 4};
  const std::vector<glyforge::match::font_shapes> fonts = {{first, {}}, {second, second_index}};
  const std::vector<shape> glyphs = {shape_of(shipped(2)), shape{}};
  std::vector<glyforge::match::ranked> best;
  glyforge::match::rank_by_fonts(glyphs, fonts, 3, 2, best);
  ASSERT_EQ(best.size(), 2u * glyforge::match::max_top);
  // Candidate 2 once, at font 0's score 1; then the others best first.
  EXPECT_EQ(best[0].candidate, 2u);
  EXPECT_EQ(best[0].score, 1.0f);
  std::vector<std::uint32_t> seen;
  for (int k = 0; k < glyforge::match::max_top && best[std::size_t(k)].candidate != glyforge::match::no_candidate; ++k) {
    if (k > 0) {
      EXPECT_GE(best[std::size_t(k) - 1].score, best[std::size_t(k)].score) << k;
    }
    seen.push_back(best[std::size_t(k)].candidate);
  }
  // Font 0's three best and font 1's two, of which candidate 2 is one.
  std::vector<glyforge::match::ranked> alone;
  glyforge::match::rank_all({glyphs.data(), 1}, first, 3, 1, alone);
  std::vector<std::uint32_t> expected = {alone[0].candidate, alone[1].candidate, alone[2].candidate, 4};
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(best[glyforge::match::max_top].candidate, glyforge::match::no_candidate);  // no ink
}

// ---- Ranges ----

TEST(MatchRanges, ListsAndWhatIsNoRange) {
  struct row {
    const char* text;
    std::vector<range> ranges;  // empty: refused
    // The item that was refused, as written. It is empty where the item itself is, as after the
    // comma of "U+4E00,".
    const char* bad;
  };
  const row rows[] = {
      {"U+4E00-U+9FFF", {{0x4E00, 0x9FFF}}, ""},
      {"U+20000", {{0x20000, 0x20000}}, ""},
      {"u+3400-u+4dbf,U+F900-U+FAFF", {{0x3400, 0x4DBF}, {0xF900, 0xFAFF}}, ""},
      {"U+10FFFF", {{0x10FFFF, 0x10FFFF}}, ""},
      {"U+9FFF-U+4E00", {}, "U+9FFF-U+4E00"},
      {"", {}, ""},
      {"U+4E00,", {}, ""},
      {"U+4E00-", {}, "U+4E00-"},
      {"4E00", {}, "4E00"},
      {"U+4E0", {}, "U+4E0"},
      {"U+1234567", {}, "U+1234567"},
      {"U+110000", {}, "U+110000"},
      {"U+D800-U+DFFF", {}, "U+D800-U+DFFF"},
      {"U+4E00 ", {}, "U+4E00 "},
      {"U+4E00-U+9FFF-U+A000", {}, "U+4E00-U+9FFF-U+A000"},
  };
  for (const row& r : rows) {
    std::vector<range> got;
    // Starts as a text that no row expects, so a refusal that left bad untouched would show even
    // where the expected item is empty.
    std::string bad = "-";
    const bool ok = glyforge::match::parse_ranges(r.text, got, bad);
    EXPECT_EQ(ok, !r.ranges.empty()) << r.text;
    // A refused list must leave no ranges behind.
    ASSERT_EQ(got.size(), r.ranges.size()) << r.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, r.ranges[i].first) << r.text;
      EXPECT_EQ(got[i].last, r.ranges[i].last) << r.text;
    }
    if (!ok) {
      EXPECT_EQ(bad, r.bad) << r.text;
    }
  }
  std::vector<range> got;
  std::string bad;
  ASSERT_TRUE(glyforge::match::parse_ranges("u+3400-u+4dbf,U+20000", got, bad));
  // The text form is in capitals, and a range of one code point is written without its end.
  EXPECT_EQ(glyforge::match::ranges_text(got), "U+3400-U+4DBF,U+20000");
}

TEST(MatchRanges, TheIdeographBlocksByDefault) {
  const auto d = glyforge::match::default_ranges();
  // Mostly the edges of the blocks, where a bound that is off by one would show.
  for (std::uint32_t cp : {0x3400u, 0x4DBFu, 0x4E00u, 0x9FFFu, 0xF900u, 0xFAFFu, 0x20000u,
                           0x2A6D6u, 0x2A700u, 0x2B740u, 0x2B820u, 0x2CEB0u, 0x2EBE0u, 0x2F800u,
                           0x2FA1Fu, 0x30000u, 0x31350u, 0x323AFu})
    EXPECT_TRUE(glyforge::match::in_ranges(d, cp)) << std::hex << cp;
  // Among these are direct neighbours of the blocks: 0x33FF before 0x3400, 0xFB00 after 0xFAFF,
  // 0x323B0 after 0x323AF.
  for (std::uint32_t cp : {0x41u, 0x3000u, 0x33FFu, 0xE000u, 0xFB00u, 0x1F600u, 0x2A6E0u,
                           0x2FA20u, 0x323B0u, 0xE0100u})
    EXPECT_FALSE(glyforge::match::in_ranges(d, cp)) << std::hex << cp;
  EXPECT_TRUE(glyforge::match::compatibility_ideograph(0xF900));
  EXPECT_TRUE(glyforge::match::compatibility_ideograph(0x2FA1D));
  // A unified ideograph is within the default ranges without being a compatibility one.
  EXPECT_FALSE(glyforge::match::compatibility_ideograph(0x9F8D));
}

TEST(MatchRanges, CompatibilityIdeographsAreTheirUnifiedOnes) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> table = {
      {0xF900, 0x8C48},   {0xF916, 0x70D9},   {0xFA0E, 0xFA0E},  // a unified ideograph in the block
      {0xFAD9, 0x9F8E},   {0x2F800, 0x4E3D},  {0x2FA1D, 0x2A600},
      {0x4E00, 0x4E00},   {0x20000, 0x20000}, {0x41, 0x41},
  };
  for (const auto& [cp, unified] : table) EXPECT_EQ(glyforge::match::unified_of(cp), unified) << std::hex << cp;
}

}  // namespace
