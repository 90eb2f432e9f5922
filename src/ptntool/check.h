// ptntool check: what is wrong in files, and what glyforge does about it.
#ifndef GLYFORGE_PTNTOOL_CHECK_H
#define GLYFORGE_PTNTOOL_CHECK_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::ptntool {

// Status 0 when glyforge takes every file and nothing in them is out of
// reach, 1 otherwise, 2 when a file cannot be read.
int check_command(const options& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
