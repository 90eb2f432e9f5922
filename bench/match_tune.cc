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
  ptntool::matched_glyphs g;
  if (!ptntool::read_match_glyphs(argv[1], ptntool::raw_input{}, stderr, g)) return 2;
  const std::vector<std::string> fonts(argv + 2, argv + argc);
  const std::vector<long> faces(fonts.size(), 0);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  match::candidate_set c;
  match::candidates_failure why;
  if (match::load_candidates(fonts, faces, match::default_ranges(), g.size, threads, c, why) !=
      match::candidates_status::ok) {
    std::fprintf(stderr, "match_tune: font %zu refused\n", why.font);
    return 1;
  }
  const std::size_t bytes = fonts::ink_bytes(g.size);
  const int pitch = static_cast<int>(fonts::row_bytes(g.size));
  std::vector<match::shape> shapes(g.codes.size());
  for (std::size_t i = 0; i < g.codes.size(); ++i)
    match::shape_of({g.ink.data() + i * bytes, g.size, g.size, pitch}, shapes[i]);
  // Ranked as ptntool match ranks: each font by its own drawings.
  std::vector<match::ranked> best;
  match::rank_by_each_font(shapes, c, fonts.size(), match::review_depth, threads, best);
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
