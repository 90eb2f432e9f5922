// Each glyph's best candidates, by the likeness of their shapes.
#ifndef GLYFORGE_MATCH_RANK_H
#define GLYFORGE_MATCH_RANK_H

#include <cstdint>
#include <span>
#include <vector>

#include "match/shape.h"

namespace glyforge::match {

inline constexpr std::uint32_t no_candidate = 0xFFFFFFFF;

struct ranked {
  std::uint32_t candidate = no_candidate;  // index among the candidates
  float score = 0;                         // 0..1
};

inline constexpr int max_top = 20;

// The top best candidates of every glyph, best first, top a glyph one after
// another in best, chosen from the 256 whose shapes are the most alike on a
// coarser grid: fewer than top only when there are fewer candidates, and
// none for a glyph without ink; the places left are no_candidate. Of equal
// scores the earlier candidate comes first. Work is shared among up to
// threads threads.
void rank_all(std::span<const shape> glyphs, std::span<const shape> candidates, int top,
              unsigned threads, std::vector<ranked>& best);

// The best candidates of every glyph by each font's own drawings: of every
// font, its per_font best (rank_all on the shapes of the candidates it
// draws), each candidate once at its best score, best first, max_top a
// glyph in best. With one font it is rank_all's, per_font deep.
struct font_shapes {
  std::span<const shape> shapes;
  std::span<const std::uint32_t> candidate;  // each shape's index among the candidates; empty: 0, 1, ...
};
void rank_by_fonts(std::span<const shape> glyphs, std::span<const font_shapes> fonts, int per_font,
                   unsigned threads, std::vector<ranked>& best);

// How many of a glyph's top entries in best are candidates.
int ranked_count(std::span<const ranked> of_glyph);

}  // namespace glyforge::match

#endif
