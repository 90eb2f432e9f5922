// The evidence of ptntool match's verdict, for fitting its model on the
// tuning halves of bench/match's sets: every glyph of FILE ranked and
// looked at again against the fonts as ptntool match does it (each font of
// one face), then every font's look at every glyph, one line each,
// tab-separated:
//
//   CODE  FONT  U+BEST  DRAWN  LOG-ODDS  SCORE  LEAD  U+X,U+Y,...  FEATURE...
//
// FONT is the index of the font; BEST its best candidate's code point;
// DRAWN 1 when the glyph is that font's very drawing of it; LOG-ODDS the
// built model's; then the candidates the font drew, best first; FEATURE
// the model's inputs (match/confidence.h).
//
// Usage: match_tune FILE FONT...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "match_ranked.h"
#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/confidence.h"
#include "match/rank.h"
#include "match/review.h"
#include "ptntool/code_text.h"
#include "ptntool/match.h"

using namespace glyforge;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: match_tune FILE FONT...\n");
    return 2;
  }
  const std::vector<std::string> fonts(argv + 2, argv + argc);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  bench::ranked_file r;
  if (const int status = bench::rank_file("match_tune", argv[1], fonts, threads, r)) return status;
  const ptntool::matched_glyphs& g = r.glyphs;
  const match::candidate_set& c = r.candidates;
  const std::vector<match::ranked>& best = r.best;
  std::vector<match::glyph_review> reviews;
  std::vector<match::font_look_evidence> looks;
  match::review_all(g.ink, g.size, c, best, match::max_top, match::default_sureness(g.size), threads,
                    reviews, {}, &looks);
  for (const match::font_look_evidence& l : looks) {
    std::printf("%s\t%u\tU+%04X\t%d\t%.4f\t%.4f\t%.4f", ptntool::hex4(g.codes[l.glyph]).c_str(), l.font,
                c.code_points[l.best], l.drawn_by_font ? 1 : 0, double(l.confidence), double(l.e.score),
                double(l.e.lead));
    for (int k = 0; k < l.n_drawn; ++k)
      std::printf("%sU+%04X", k ? "," : "\t", c.code_points[l.drawn[std::size_t(k)]]);
    for (float x : match::features(l.e)) std::printf("\t%.5g", double(x));
    std::printf("\n");
  }
  return 0;
}
