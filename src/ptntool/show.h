// ptntool show: glyphs in the terminal, or as text through a pipe.
#ifndef GLYFORGE_PTNTOOL_SHOW_H
#define GLYFORGE_PTNTOOL_SHOW_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0; 1 when a code, or every code of a range, is not in the file; 2
// when the file cannot be read or a code cannot be parsed.
int show_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
