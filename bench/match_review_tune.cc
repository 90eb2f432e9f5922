// The second look's measures, for fitting the weights of its score on the
// tuning halves of bench/match's sets: every glyph of FILE ranked against
// one FONT as ptntool match ranks it, then for each of its review_depth
// best candidates (each of the font's drawings of it) one line,
// tab-separated:
//
//   CODE  U+CANDIDATE  LIKENESS  LINE  STRAY  INK  ENDS  CROSSINGS  HOLES  PARTS  MOVED
//
// LIKENESS is the likeness of the glyph and the drawing that the second
// look starts from (match::likeness, unprojected), the rest
// match::closeness's measures (match/confidence.h).
//
// Usage: match_review_tune FILE FONT
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "match_ranked.h"
#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/rank.h"
#include "match/review.h"
#include "ptntool/code_text.h"
#include "ptntool/match.h"

using namespace glyforge;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: match_review_tune FILE FONT\n");
    return 2;
  }
  const std::vector<std::string> fonts{argv[2]};
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  bench::ranked_file set;
  if (const int status = bench::rank_file("match_review_tune", argv[1], fonts, threads, set))
    return status;
  const ptntool::matched_glyphs& g = set.glyphs;
  const match::candidate_set& c = set.candidates;
  const std::vector<match::ranked>& best = set.best;
  const std::size_t bytes = fonts::ink_bytes(g.size);
  const int pitch = set.pitch;
  const std::size_t top = std::size_t(match::max_top);
  match::profile pg, pc;
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    if (!match::profile_of({g.ink.data() + i * bytes, g.size, g.size, pitch}, pg)) continue;
    for (std::size_t k = 0; k < std::size_t(match::review_depth); ++k) {
      const match::ranked& r = best[i * top + k];
      if (r.candidate == match::no_candidate) break;
      for (std::size_t d = 0; d < c.designs(r.candidate); ++d) {
        const match::drawing dr = c.design(r.candidate, d);
        if (!match::profile_of({dr.ink.data(), g.size, g.size, pitch}, pc)) continue;
        const match::closeness m = match::compare(pg, pc);
        std::printf("%s\tU+%04X\t%.5f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.0f\t%.0f\t%.3f\n",
                    ptntool::hex4(g.codes[i]).c_str(), c.code_points[r.candidate],
                    double(match::likeness(set.shapes[i], *dr.form)), double(m.line),
                    double(m.stray), double(m.ink), double(m.ends), double(m.crossings),
                    double(m.holes), double(m.parts), double(m.moved));
      }
    }
  }
  return 0;
}
