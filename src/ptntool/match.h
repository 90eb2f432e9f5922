// ptntool match: which Unicode character each glyph of a file already is,
// by the likeness of the fonts' characters to it.
#ifndef GLYFORGE_PTNTOOL_MATCH_H
#define GLYFORGE_PTNTOOL_MATCH_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "match/ranges.h"
#include "ptntool/input.h"
#include "ptntool/match_sheet.h"

namespace glyforge::ptntool {

// A font of a match and the face of it to draw.
struct match_font {
  std::string path;
  long face = 0;
};

// ptntool match FILE FONT...
struct match_request {
  raw_input raw;
  std::vector<int> faces;            // each --face K, in order
  int top = 5;                       // --top: candidates a glyph
  std::vector<match::range> ranges;  // --ranges, empty for the ideograph blocks
  int min_score = 0;                 // --min, in thousandths
  bool prior_hkscs = false;          // --prior hkscs
  std::string map_out;               // --map-out
  std::string sheet_out;             // --sheet
  bool force = false;                // --force
  std::vector<std::string> operands;  // the file, then the fonts
  std::vector<match_font> fonts;      // the fonts with their faces, as the check reads them
};

// The first record of every code of the file name, as glyforge finds it,
// in file order; false when it cannot be read (said on err).
bool read_match_glyphs(const std::string& name, const raw_input& raw, std::FILE* err,
                       matched_glyphs& g);

// The faces that --face names: that of every font, and each font's own.
struct face_choice {
  long every = 0;
  std::vector<long> own;  // for each font, its own face; -1 for none
};

// The fonts named: FONT:K is face K (digits, from 0) of FONT, unless a file
// has that very name (which is then the font); any other is a font of its
// own face, or else of every font's. False with error when a font's :K and
// its own face differ.
bool match_fonts(std::span<const std::string> names, const face_choice& faces,
                 std::vector<match_font>& fonts, std::string& error);

// For each glyph, the candidate of the character that Big5-HKSCS has at
// its code (a compatibility ideograph, or its unified one, as the fonts
// have it), or match::no_candidate; known: how many glyphs' codes have a
// character there.
std::vector<std::uint32_t> hkscs_prior(const matched_glyphs& g, const match::candidate_set& c,
                                       std::size_t& known);

// Status 0 when every glyph is ranked and the map and sheets asked for are
// written, 1 when a font is refused or an output exists (nothing is written
// then), 2 when a file cannot be read or an output not written.
int match_command(const match_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
