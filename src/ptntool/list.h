// ptntool list: the summary of a file and one line per record.
#ifndef GLYFORGE_PTNTOOL_LIST_H
#define GLYFORGE_PTNTOOL_LIST_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0, or 2 when the file cannot be read.
int list_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
