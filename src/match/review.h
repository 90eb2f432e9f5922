// The second look of a match: a glyph compared closely with each of its
// best candidates, after the ranking has found them.
//
// Both drawings are brought to a common frame (the ink box scaled into a
// square canvas, as the shape does), then aligned: the glyph is moved and
// scaled by up to a few canvas pixels to lie best on the candidate. What
// tells near-twins apart is then measured on the aligned drawings: how far
// the strokes' centre lines lie from each other, the strokes that have no
// counterpart, the ink, the stroke ends and crossings, the enclosed areas
// and the parts. The closeness of the two is one number of these, and a
// glyph's match is sure when its best candidate is close and clearly
// closer than the runner-up.
#ifndef GLYFORGE_MATCH_REVIEW_H
#define GLYFORGE_MATCH_REVIEW_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "match/candidates.h"
#include "match/rank.h"
#include "match/shape.h"

namespace glyforge::match {

inline constexpr int frame = 32;            // side of the canvas compared
inline constexpr int max_line_points = 1024;  // of a centre line; more are thinned out
inline constexpr int max_marks = 48;        // stroke ends, crossings

struct point {
  std::int16_t x = 0, y = 0;  // in sixteenths of a canvas pixel
};

// One drawing as the second look sees it. About 7 KiB: keep a few, not one
// for every candidate.
struct profile {
  std::array<std::uint8_t, frame * frame> to_line{};  // distance to the centre line, in eighths
  std::array<std::uint8_t, frame * frame> to_ink{};   // distance to ink, in eighths
  std::array<point, max_line_points> line{};
  std::array<point, max_line_points> ink{};
  std::array<point, max_marks> ends{}, crossings{};
  int lines = 0, inks = 0, n_ends = 0, n_crossings = 0;
  int holes = 0;  // enclosed areas of paper
  int parts = 0;  // pieces of ink that touch each other (eight neighbours)
};

// The profile of the ink of b; false when it has none. b is at most 64
// pixels a side.
bool profile_of(const bitmap_view& b, profile& p);

// What the second look measures of a glyph against a candidate, each at
// the alignment that brings their centre lines closest.
struct closeness {
  float line = 0;       // mean distance of the centre lines, both ways, in canvas pixels
  float stray = 0;      // share of centre line points farther than 2 pixels from the other's
  float ink = 0;        // share of ink pixels farther than a pixel from the other's ink
  float ends = 0;       // share of stroke ends without one of the other's near
  float crossings = 0;  // the same of crossings
  float holes = 0;      // difference of the enclosed areas' counts
  float parts = 0;      // difference of the parts' counts
  float moved = 0;      // how far the alignment moved and scaled the glyph
};

closeness compare(const profile& glyph, const profile& candidate);

// The closeness as one number, higher for the closer: the ranking's score
// less what the second look found apart.
float review_score(float rank_score, const closeness& k);

// A candidate after the second look.
struct reviewed {
  std::uint32_t candidate = no_candidate;  // index among the candidates
  float score = 0;                         // review_score, of the font that draws it best
};

// Sure: the best scores at least least and leads the runner-up (of
// another character: a compatibility ideograph is its unified one; none
// counts as 0) by at least lead.
struct sureness {
  float least = 0;
  float lead = 0;
  // Two designs or more that agree on their best, each by this least score
  // and lead, are sure of it together.
  float agree_least = 1;
  float agree_lead = 1;
};

// The default for glyphs of size pixels, chosen on the tuning halves of
// bench/match's sets: a small glyph holds less of what tells near-twins
// apart, and is sure only by more.
sureness default_sureness(int size);

// best_first names candidates of c.
bool is_sure(std::span<const reviewed> best_first, const candidate_set& c, sureness s);

// The candidates of the ranking that the second look compares with a
// glyph: at least these, more when more are asked for.
inline constexpr int review_depth = 8;

// Why a glyph's best candidate is not sure.
enum class doubt : std::uint8_t {
  none,       // sure
  no_ink,     // the glyph has no ink: no candidate
  low,        // the best scores below the least score
  close,      // the runner-up is too close
  disagree,   // the fonts that draw it do not agree on it
};

struct glyph_review {
  std::array<reviewed, max_top> best{};  // best first; no_candidate after the last
  int count = 0;
  doubt why = doubt::no_ink;
};

// Every glyph of size x size (ink bitmaps one after another in ink) looked
// at again with its candidates in best (top a glyph, as rank_all leaves
// them), in each font that draws the candidate. Each font
// judges on its own drawings: sure of its best when that is sure by s. A
// glyph is sure of a candidate when a font is sure of it, no font is sure
// of another, every font that draws it finds it the best of its drawings,
// and it leads every other character in every font; so that a second font
// can make a match unsure, never sure of another character. When no font
// is sure, two fonts or more whose best is the same character, each by the
// agreeing least score and lead, and no font of another best, are sure of
// it together. Work is shared among up to threads threads.
//
// A prior (empty, or a candidate or no_candidate for every glyph) raises
// the glyph's prior candidate by prior_lift in every font, looked at even
// when the ranking left it out: for collections whose codes say the
// character, such as those that follow HKSCS. The lift is below the lead,
// so that a prior alone never makes a match sure.
inline constexpr float prior_lift = 0.02f;

void review_all(std::span<const std::uint8_t> ink, int size, const candidate_set& c,
                std::span<const ranked> best, int top, sureness s, unsigned threads,
                std::vector<glyph_review>& out, std::span<const std::uint32_t> prior = {});

}  // namespace glyforge::match

#endif
