// The measures of ptntool match's second look, for choosing its weights
// and thresholds on the tuning halves of bench/match's sets: for every
// glyph of FILE, each of its best candidates among the fonts' characters
// (each font of one face) with the ranking's score and what the second
// look measured, one line each, tab-separated:
//
//   CODE  U+XXXX  FONT  RANK  LINE  STRAY  INK  ENDS  CROSSINGS  HOLES  PARTS  MOVED
//
// FONT is the index of the font that drew the candidate; a candidate that
// several fonts have is measured in each.
//
// Usage: match_tune TOP FILE FONT...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/char_map.h"
#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/rank.h"
#include "match/review.h"
#include "ptntool/code_text.h"
#include "ptntool/match.h"

using namespace glyforge;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: match_tune TOP FILE FONT...\n");
    return 2;
  }
  const int top = std::atoi(argv[1]);
  ptntool::matched_glyphs g;
  if (!ptntool::read_match_glyphs(argv[2], ptntool::raw_input{}, stderr, g)) return 2;
  const std::vector<std::string> fonts(argv + 3, argv + argc);
  const std::vector<long> faces(fonts.size(), 0);
  match::candidate_set c;
  match::candidates_failure why;
  if (match::load_candidates(fonts, faces, match::default_ranges(), g.size, 8, c, why) !=
      match::candidates_status::ok) {
    std::fprintf(stderr, "match_tune: font %zu refused\n", why.font);
    return 1;
  }
  const std::size_t bytes = fonts::ink_bytes(g.size);
  const int pitch = static_cast<int>(fonts::row_bytes(g.size));
  std::vector<match::shape> shapes(g.codes.size());
  for (std::size_t i = 0; i < g.codes.size(); ++i)
    match::shape_of({g.ink.data() + i * bytes, g.size, g.size, pitch}, shapes[i]);
  std::vector<match::ranked> best;
  match::rank_all(shapes, c.shapes, top, 8, best);
  const bool dump = std::getenv("MATCH_TUNE_INK") != nullptr;  // the drawings too, in hex
  const auto hex = [&](std::span<const std::uint8_t> ink) {
    std::string h;
    char b[3];
    for (std::uint8_t v : ink) std::snprintf(b, sizeof b, "%02X", v), h += b;
    return h;
  };
  match::profile pg, pc;
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    if (!match::profile_of({g.ink.data() + i * bytes, g.size, g.size, pitch}, pg)) continue;
    const match::shape& gs = shapes[i];
    for (int k = 0; k < top; ++k) {
      const match::ranked& r = best[i * std::size_t(top) + std::size_t(k)];
      if (r.candidate == match::no_candidate) break;
      for (const match::drawing& d : c.drawings_of(r.candidate)) {
        if (!match::profile_of({d.ink.data(), g.size, g.size, pitch}, pc)) continue;
        const match::closeness m = match::compare(pg, pc);
        std::printf("%s\tU+%04X\t%u\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.0f\t%.0f\t%.3f\n",
                    ptntool::hex4(g.codes[i]).c_str(), c.code_points[r.candidate], d.font,
                    double(match::likeness(gs, *d.form)), double(m.line), double(m.stray), double(m.ink),
                    double(m.ends), double(m.crossings), double(m.holes), double(m.parts),
                    double(m.moved));
        if (dump)
          std::printf("#\t%s\t%s\n", hex(g.ink_of(i)).c_str(), hex(d.ink).c_str());
      }
    }
  }
  return 0;
}
