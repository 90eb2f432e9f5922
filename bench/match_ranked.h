// For the bench programs of ptntool match: a file's glyphs ranked against
// fonts (each of its first face) as ptntool match ranks them.
#ifndef GLYFORGE_BENCH_MATCH_RANKED_H
#define GLYFORGE_BENCH_MATCH_RANKED_H

#include <cstdio>
#include <string>
#include <vector>

#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/rank.h"
#include "match/review.h"
#include "ptntool/match.h"

namespace glyforge::bench {

struct ranked_file {
  ptntool::matched_glyphs glyphs;
  match::candidate_set candidates;
  std::vector<match::shape> shapes;  // of each glyph
  std::vector<match::ranked> best;   // max_top a glyph, review_depth a font
  int pitch = 0;                     // of a glyph's ink
  const std::uint8_t* ink_of(std::size_t i) const {
    return glyphs.ink.data() + i * fonts::ink_bytes(glyphs.size);
  }
};

// 0, or the status to end with after saying why on standard error as
// program: 2 when file cannot be read, 1 when a font is refused.
inline int rank_file(const char* program, const char* file, const std::vector<std::string>& fonts,
                     unsigned threads, ranked_file& out) {
  if (!ptntool::read_match_glyphs(file, ptntool::raw_input{}, stderr, out.glyphs)) return 2;
  const std::vector<long> faces(fonts.size(), 0);
  match::candidates_failure why;
  if (match::load_candidates(fonts, faces, match::default_ranges(), out.glyphs.size, threads,
                             out.candidates, why) != match::candidates_status::ok) {
    std::fprintf(stderr, "%s: font %zu refused\n", program, why.font);
    return 1;
  }
  const int size = out.glyphs.size;
  out.pitch = static_cast<int>(fonts::row_bytes(size));
  out.shapes.assign(out.glyphs.codes.size(), {});
  for (std::size_t i = 0; i < out.shapes.size(); ++i)
    match::shape_of({out.ink_of(i), size, size, out.pitch}, out.shapes[i]);
  match::rank_by_each_font(out.shapes, out.candidates, fonts.size(), match::review_depth, threads,
                           out.best);
  return 0;
}

}  // namespace glyforge::bench

#endif
