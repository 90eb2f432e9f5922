// ptntool match: which Unicode character each glyph of a file already is,
// by the likeness of the fonts' characters to it.
#ifndef GLYFORGE_PTNTOOL_MATCH_H
#define GLYFORGE_PTNTOOL_MATCH_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0 when every glyph is ranked and the map and sheets asked for are
// written, 1 when a font is refused or an output exists (nothing is written
// then), 2 when a file cannot be read or an output not written.
int match_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
