// ptntool check: what is wrong in files, and what glyforge does about it.
#ifndef GLYFORGE_PTNTOOL_CHECK_H
#define GLYFORGE_PTNTOOL_CHECK_H

#include <cstdio>
#include <string>
#include <vector>

#include "ptntool/input.h"


namespace glyforge::ptntool {

// ptntool check FILE...
struct check_request {
  raw_input raw;
  std::vector<std::string> operands;  // the files
};

// Status 0 when glyforge takes every file and nothing in them is out of
// reach, 1 otherwise, 2 when a file cannot be read.
int check_command(const check_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
