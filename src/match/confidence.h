// How sure a font's look at a glyph is of its best candidate: a logistic
// model over what the ranking and the second look measured, fitted on
// labelled glyphs (bench/match_fit.py writes its weights into
// confidence_weights.cc). Its result is the log-odds that the best is the
// glyph's character.
#ifndef GLYFORGE_MATCH_CONFIDENCE_H
#define GLYFORGE_MATCH_CONFIDENCE_H

#include <array>
#include <cstddef>

namespace glyforge::match {

// What the second look measured of a candidate against the glyph, each at
// the alignment that brings their centre lines closest (review.h says how).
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

// The closeness of a candidate the second look could not compare: as far
// as its measures go.
closeness far_apart();

// One font's look at a glyph: its best candidate (by the second look) and
// the next of another character, the runner-up.
struct evidence {
  float score = 0;       // the second look's score of the best
  float lead = 0;        // over the runner-up; the best's score when there is none
  float rank_score = 0;  // the ranking's likeness of the best
  float rank_lead = 0;   // ... less the ranking's best likeness of another character
  bool same_best = false;  // the ranking's best is the second look's best character
  closeness best, runner;  // the runner-up's is far_apart() when there is none
  int size = 24;           // glyph size in pixels
  float ink = 0;           // share of the glyph's pixels that are ink
  int near = 0;            // candidates of other characters within near_reach of the best
  float twin = 0;          // how alike the font draws the best and the runner-up (0: none)
  // Where the font's drawings of the two differ, how much more of the
  // best's the glyph has than of the runner-up's (-1 to 1), and the share
  // of the frame that differs.
  float pair = 0, differ = 0;
  // The runner-up is a variant of the best (variants.h), and some other
  // candidate the font draws near the glyph is: a font may draw one form in
  // the other's, so that a large lead says less.
  bool variant_runner = false, variant_near = false;
};

inline constexpr float near_reach = 0.03f;

// The model's inputs, each a number the fit weighs. Those of the lead and
// of the score grow with them, and their weights are at least 0: all else
// equal, a higher lead or score never makes a font less sure.
inline constexpr std::size_t feature_count = 34;
std::array<float, feature_count> features(const evidence& e);

struct confidence_model {
  std::array<float, feature_count> weight{};
  float bias = 0;
  // The least log-odds of a sure best: of one font alone, and of each of
  // two fonts or more that agree; and the least score of the best, which a
  // large lead cannot make up for. For glyphs of at least 20 pixels, and
  // for smaller ones.
  float sure = 0, agree = 0, least = 0;
  float sure_small = 0, agree_small = 0, least_small = 0;
  // The least log-odds of one font alone when another candidate it draws
  // is a variant of the best (evidence::variant_near), of 20 pixels and
  // more and of fewer: a font may draw one form in the other's, so that
  // such a look is sure only by its own bound, fitted apart.
  float sure_variant = 0, sure_variant_small = 0;
};

// The model that bench/match_fit.py fitted, in confidence_weights.cc.
extern const confidence_model fitted_model;

// The log-odds that e's best is the glyph's character.
float confidence(const evidence& e, const confidence_model& m = fitted_model);

// The log-odds as a probability, 0 to 1.
float probability(float log_odds);

}  // namespace glyforge::match

#endif
