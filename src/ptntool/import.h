// ptntool import: a new pattern file from the private-use glyphs of a font.
#ifndef GLYFORGE_PTNTOOL_IMPORT_H
#define GLYFORGE_PTNTOOL_IMPORT_H

#include <cstdio>

#include <string>
#include <vector>

#include "fonts/bdf.h"
#include "fonts/char_map.h"

namespace glyforge::ptntool {

// ptntool import --size N -o OUT.ptn FONT
struct import_request {
  std::string out;  // -o
  int size = -1;    // --size, -1 when not given; the import checks its range
  bool cmex = false;  // --cmex
  int face = 0;       // --face K
  std::vector<fonts::char_pick> picks;  // --char, in the order given
  std::string map;    // --map FILE, "" when not given
  bool all = false;   // --all
  bool fit = false;   // --fit
  bool keep_going = false;  // --keep-going
  fonts::registry reg = fonts::registry::unicode;  // --registry
  bool force = false;  // --force
  std::vector<std::string> operands;  // the font
};

// Status 0 when the pattern file is written (glyphs skipped are named on
// err), 1 when the import is refused and nothing is written (a file that
// is no font, no glyph to import, a size outside 16 to 64, an existing
// output without --force), 2 when the font cannot be read or the pattern
// file not written.
int import_command(const import_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
