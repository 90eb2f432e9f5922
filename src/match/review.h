// The second look of a match: a glyph compared closely with each of its
// best candidates, after the ranking has found them.
//
// Both drawings are brought to a common frame (the ink box scaled into a
// square canvas, as the shape does), then aligned: the glyph is moved and
// scaled by up to a few canvas pixels to lie best on the candidate. What
// tells near-twins apart is then measured on the aligned drawings: how far
// the strokes' centre lines lie from each other, the strokes that have no
// counterpart, the ink, the stroke ends and crossings, the enclosed areas
// and the parts. The closeness of the two is one number of these; how sure
// a glyph's best is, the model of match/confidence.h says from these
// measures of the best and the runner-up and from the ranking's.
#ifndef GLYFORGE_MATCH_REVIEW_H
#define GLYFORGE_MATCH_REVIEW_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "match/candidates.h"
#include "match/confidence.h"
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

// What the second look measures of a glyph against a candidate
// (closeness, in match/confidence.h), at the alignment that brings their
// centre lines closest.
closeness compare(const profile& glyph, const profile& candidate);

// The closeness as one number, higher for the closer: the ranking's score
// less what the second look found apart.
float review_score(float rank_score, const closeness& k);

// A candidate after the second look.
struct reviewed {
  std::uint32_t candidate = no_candidate;  // index among the candidates
  float score = 0;                         // review_score, of the font that draws it best
};

// The lead of best_first's first over the next of another character (a
// compatibility ideograph is its unified one), or its score when there is
// none; 0 when it is empty. best_first names candidates of c.
float lead_of(std::span<const reviewed> best_first, const candidate_set& c);

// When a glyph's best is sure: by the least log-odds of confidence.h's
// model, of one font alone and of each of two fonts or more that agree on
// it, and by the least score, which the best of the font that is sure must
// reach too (0: none).
struct sureness {
  float sure = 0;
  float agree = 0;
  float least = 0;
};

// The fitted model's, for glyphs of size pixels: a small glyph holds less
// of what tells near-twins apart, and is sure only by more.

// The fitted model's, for glyphs of size pixels: a small glyph holds less
// of what tells near-twins apart, and is sure only by more.
sureness default_sureness(int size);

// One font alone is sure of e's best: by the model's log-odds and the
// least score of s.
bool sure_by(const evidence& e, sureness s);

// The candidates of the ranking that the second look compares with a
// glyph: at least these, more when more are asked for.
inline constexpr int review_depth = 8;

// Why a glyph's best candidate is not sure.
enum class doubt : std::uint8_t {
  none,       // sure
  no_ink,     // the glyph has no ink: no candidate
  low,        // the best scores below the least score
  unsure,     // the model is not sure enough of it
  disagree,   // the fonts that draw it do not agree on it
};

struct glyph_review {
  std::array<reviewed, max_top> best{};  // best first; no_candidate after the last
  int count = 0;
  doubt why = doubt::no_ink;
  float confidence = 0;  // log-odds of the font that is sure, or of the surest font
};

// One font's look at a glyph, for the fit of the model: what it weighed,
// and of what.
struct font_look_evidence {
  std::size_t glyph = 0;
  std::uint16_t font = 0;
  std::uint32_t best = no_candidate;  // the font's best candidate
  bool drawn_by_font = false;         // the glyph is that font's very drawing of it
  evidence e;
  float confidence = 0;
  std::array<std::uint32_t, max_top> drawn{};  // the candidates the font drew, best first
  int n_drawn = 0;
};

// Every glyph of size x size (ink bitmaps one after another in ink) looked
// at again with its candidates in best (top a glyph, as rank_all leaves
// them), in each font that draws the candidate. Each font
// judges on its own drawings: sure of its best when the model's log-odds
// reach s.sure and its score s.least, or when the glyph is the font's very
// drawing of it. A
// glyph is sure of a candidate when a font is sure of it, no font is sure
// of another, every font that draws it finds it the best of its drawings,
// so that a second font can make a match unsure, never sure of another
// character. When no font is sure, two fonts or more whose best is the same
// character, each by s.agree and s.least, and no font of another best, are
// sure of it together. Work is shared among up to threads threads; looks,
// when given, receives every font's look at every glyph.
//
// A prior (empty, or a candidate or no_candidate for every glyph) raises
// the glyph's prior candidate by prior_lift in every font, looked at even
// when the ranking left it out: for collections whose codes say the
// character, such as those that follow HKSCS. The lift is small: it
// decides between near-twins, and the model still judges the lead.
inline constexpr float prior_lift = 0.02f;

void review_all(std::span<const std::uint8_t> ink, int size, const candidate_set& c,
                std::span<const ranked> best, int top, sureness s, unsigned threads,
                std::vector<glyph_review>& out, std::span<const std::uint32_t> prior = {},
                std::vector<font_look_evidence>* looks = nullptr);

}  // namespace glyforge::match

#endif
