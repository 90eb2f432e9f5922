// ptntool match: which Unicode character each glyph of a file already is,
// by the likeness of the fonts' characters to it.
#ifndef GLYFORGE_PTNTOOL_MATCH_H
#define GLYFORGE_PTNTOOL_MATCH_H

#include <cstdio>
#include <string>

#include "ptntool/args.h"
#include "ptntool/match_sheet.h"

namespace glyforge::ptntool {

// The first record of every code of the file name, as glyforge finds it,
// in file order; false when it cannot be read (said on err).
bool read_match_glyphs(const std::string& name, const options& o, std::FILE* err,
                       matched_glyphs& g);

// Status 0 when every glyph is ranked and the map and sheets asked for are
// written, 1 when a font is refused or an output exists (nothing is written
// then), 2 when a file cannot be read or an output not written.
int match_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
