// The sheets of ptntool match, for a person to review the map: a grid of
// cells, each glyph beside its best candidate as the font draws it,
// labelled with the code, the code point and the score, the unsure cells
// marked; an image for every lead byte of the glyphs' codes.
#ifndef GLYFORGE_PTNTOOL_MATCH_SHEET_H
#define GLYFORGE_PTNTOOL_MATCH_SHEET_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "match/candidates.h"
#include "match/rank.h"
#include "match/review.h"

namespace glyforge::ptntool {

// The glyphs of the file matched: code and ink bitmap of size n, one after
// another.
struct matched_glyphs {
  int size = 0;
  std::vector<std::uint16_t> codes;
  std::vector<std::uint8_t> ink;
  std::span<const std::uint8_t> ink_of(std::size_t i) const;
};

struct match_page {
  std::string path;
  std::vector<std::size_t> glyphs;  // indices, in code order
};

// One page for every lead byte that a glyph's code has, named as sheet
// --pages names its charts: OUT-A4.png for lead byte A4.
std::vector<match_page> plan_match_pages(const matched_glyphs& g, const std::string& out);

// The PNG image of one page, eight cells a row in code order; false with
// the reason in why.
bool draw_match_page(const match_page& page, const matched_glyphs& g,
                     const match::candidate_set& c, std::span<const match::glyph_review> reviews,
                     std::vector<std::uint8_t>& png, std::string& why);

}  // namespace glyforge::ptntool

#endif
