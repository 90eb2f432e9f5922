// The candidates of a match: every character of the fonts' Unicode
// character maps within the ranges, drawn once at the glyph size of the
// file to match, as ptntool import draws a font's glyphs, and kept as its
// shape and its drawing in the cell.
#ifndef GLYFORGE_MATCH_CANDIDATES_H
#define GLYFORGE_MATCH_CANDIDATES_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "match/rank.h"
#include "match/ranges.h"
#include "match/shape.h"

namespace glyforge::match {

// A candidate as one font draws it.
struct drawing {
  std::uint16_t font = 0;
  std::span<const std::uint8_t> ink;
  const shape* form = nullptr;  // the shape of the whole drawing
};

struct candidate_set {
  int size = 0;                            // glyph size N of the drawings
  std::vector<std::uint32_t> code_points;  // by font, then in code point order
  std::vector<std::uint16_t> font;         // index of the font that draws each
  std::vector<shape> shapes;
  std::vector<std::uint8_t> ink;  // a candidate's N x N drawing in ink form, one after another
  std::size_t in_ranges = 0;      // characters of the fonts within the ranges, each counted once
  std::size_t not_drawn = 0;      // of those: FreeType could not draw them, or drew no ink
  std::size_t compatibility = 0;  // of those: compatibility ideographs drawn as a unified one

  // The drawings of candidate i by the later fonts that have its code
  // point: entries others_first[i] to others_first[i + 1] of others_font
  // and others_ink.
  std::vector<std::uint32_t> others_first;
  std::vector<std::uint16_t> others_font;
  std::vector<shape> others_shapes;
  std::vector<std::uint8_t> others_ink;

  std::size_t count() const { return code_points.size(); }
  std::span<const std::uint8_t> ink_of(std::size_t i) const;
  // Candidate i's drawings, its own first: how many, and each.
  std::size_t designs(std::size_t i) const;
  drawing design(std::size_t i, std::size_t k) const;
  std::vector<drawing> drawings_of(std::size_t i) const;
};

// The candidates that font f draws, as it draws them: their shapes, and
// each one's index among the candidates.
struct font_view {
  std::vector<shape> shapes;
  std::vector<std::uint32_t> candidate;
};
font_view view_of_font(const candidate_set& c, std::uint16_t f);

// Every glyph's best candidates as a match ranks them: among the drawings
// of one font, or with several fonts each font by its own drawings
// (rank_by_fonts), so that what one font finds is what it finds alone;
// depth a font, and at most max_top a glyph in all.
void rank_by_each_font(std::span<const shape> glyphs, const candidate_set& c, std::size_t fonts,
                       int depth, unsigned threads, std::vector<ranked>& best);

enum class candidates_status {
  ok,
  bad_size,       // N outside 16..64
  cannot_read,    // a font is missing, not a regular file, or unreadable; errno says why
  cut_short,      // a font ends before its tables or glyphs do
  damaged,        // a BDF font with damaged glyphs
  cannot_open,    // FreeType cannot open a font; ft_error says why
  no_face,        // a font has no face of the index asked for; faces says how many it has
  no_unicode,     // a font has no Unicode character map
  no_size,        // a font has no strike of N pixels and no outlines to draw
  no_candidates,  // a font has no character within the ranges
};

struct candidates_failure {
  std::size_t font = 0;  // index of the font refused
  int ft_error = 0;
  long faces = 0;
  std::size_t damaged_glyphs = 0;  // damaged: how many, the first one's line and fault
  std::size_t damaged_line = 0;
  const char* damage = "";
};

// Draws the candidates of every font (face number faces[f] of collection
// f; a font of one face is itself) on up to threads threads. A code point
// that several fonts have is a candidate drawn by the first, and the later
// fonts' drawings of it are kept beside it. A compatibility ideograph that its font draws exactly as a unified
// ideograph among the candidates is left out: Unicode normalisation makes
// the one the other, and a match should name the unified one.
candidates_status load_candidates(std::span<const std::string> fonts, std::span<const long> faces,
                                  std::span<const range> ranges, int size, unsigned threads,
                                  candidate_set& out, candidates_failure& why);

}  // namespace glyforge::match

#endif
