// ptntool diff: what changed between two files, code by code.
#ifndef GLYFORGE_PTNTOOL_DIFF_H
#define GLYFORGE_PTNTOOL_DIFF_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0 when the files hold the same glyphs, 1 when they differ, 2 when
// a file cannot be read or the chart cannot be written.
int diff_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
