// ptntool match: which Unicode character each glyph of a file already is,
// by the likeness of the fonts' characters to it.
#ifndef GLYFORGE_PTNTOOL_MATCH_H
#define GLYFORGE_PTNTOOL_MATCH_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "match/ranges.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

// ptntool match FILE FONT...
struct match_request {
  raw_input raw;
  int face = 0;                      // --face K
  int top = 5;                       // --top: candidates a glyph
  std::vector<match::range> ranges;  // --ranges, empty for the ideograph blocks
  int min_score = 960;               // --min, in thousandths
  std::string map_out;               // --map-out
  std::string sheet_out;             // --sheet
  bool force = false;                // --force
  std::vector<std::string> operands;  // the file, then the fonts
};

// Status 0 when every glyph is ranked and the map and sheets asked for are
// written, 1 when a font is refused or an output exists (nothing is written
// then), 2 when a file cannot be read or an output not written.
int match_command(const match_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
