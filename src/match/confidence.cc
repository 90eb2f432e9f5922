/*
 * Turns one font's evidence about a glyph into log-odds: features lays it out as an array,
 * confidence adds the bias and the weighted entries, and probability maps the sum to between 0 and
 * 1.
 */
#include "match/confidence.h"

#include <algorithm>
#include <cmath>

namespace glyforge::match {

namespace {

constexpr int small_glyph = 20;   // and smaller: 16-pixel glyphs
constexpr float lead_cap = 0.1f;  // a lead beyond this says no more
// Keeps the logarithm finite when the lead is 0.
constexpr float lead_floor = 0.001f;

}  // namespace

closeness far_apart() { return {4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}; }

// An entry's position ties it to its weight, so a reordering needs new weights. Paired entries
// keep sizes apart: size 16 with score 0.9 gives 0 and 0.9.
std::array<float, feature_count> features(const evidence& e) {
  const float small = e.size < small_glyph ? 1.0f : 0.0f, big = 1.0f - small;
  const float lead = std::clamp(e.lead, 0.0f, lead_cap);
  const closeness& b = e.best;
  const closeness& r = e.runner;
  return {
      big * e.score,
      small * e.score,
      big * lead,
      small * lead,
      std::sqrt(lead),
      std::log(lead + lead_floor),
      std::max(0.0f, e.score - 0.95f),
      e.rank_score,
      e.rank_lead,
      e.same_best ? 1.0f : 0.0f,
      b.line,
      b.stray,
      b.ink,
      b.ends,
      b.crossings,
      b.holes,
      b.parts,
      b.moved,
      r.line - b.line,
      r.stray - b.stray,
      r.ink - b.ink,
      r.ends - b.ends,
      r.crossings - b.crossings,
      small,
      e.ink,
      std::log1p(float(e.near)),
      lead / (1.02f - std::min(e.twin, 1.0f)),
      e.twin,
      e.twin * e.twin,
      e.pair,
      e.pair * e.differ,
      e.differ,
      e.variant_runner ? 1.0f : 0.0f,
      e.variant_near ? 1.0f : 0.0f,
  };
}

float confidence(const evidence& e, const confidence_model& m) {
  const std::array<float, feature_count> x = features(e);
  float z = m.bias;
  for (std::size_t i = 0; i < feature_count; ++i) z += m.weight[i] * x[i];
  return z;
}

// Log-odds 0 give 0.5.
float probability(float log_odds) { return 1.0f / (1.0f + std::exp(-log_odds)); }

}  // namespace glyforge::match
