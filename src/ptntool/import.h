// ptntool import: a new pattern file from the private-use glyphs of a font.
#ifndef GLYFORGE_PTNTOOL_IMPORT_H
#define GLYFORGE_PTNTOOL_IMPORT_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0 when the pattern file is written (glyphs skipped are named on
// err), 1 when the import is refused and nothing is written (a file that
// is no font, no glyph to import, a size outside 16 to 64, an existing
// output without --force), 2 when the font cannot be read or the pattern
// file not written.
int import_command(const options& o, std::FILE* out, std::FILE* err);

// False in a build without FreeType, whose import only says so.
bool import_available();

}  // namespace glyforge::ptntool

#endif
