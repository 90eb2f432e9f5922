// ptntool sheet: a code chart of a file's glyphs as a PNG image.
#ifndef GLYFORGE_PTNTOOL_SHEET_H
#define GLYFORGE_PTNTOOL_SHEET_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0, or 2 when the file cannot be read or the image not written.
int sheet_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
