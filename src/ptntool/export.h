// ptntool export: the glyphs of a pattern or raw file as a BDF font.
#ifndef GLYFORGE_PTNTOOL_EXPORT_H
#define GLYFORGE_PTNTOOL_EXPORT_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0 when the font is written (codes skipped are named on err), 1
// when it is refused (nothing to write, or the output exists without
// --force), 2 when the file cannot be read or the font not written.
int export_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
