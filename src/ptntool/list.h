// ptntool list: the summary of a file and one line per record.
#ifndef GLYFORGE_PTNTOOL_LIST_H
#define GLYFORGE_PTNTOOL_LIST_H

#include <cstdio>
#include <string>
#include <vector>

#include "ptntool/input.h"


namespace glyforge::ptntool {

// ptntool list FILE
struct list_request {
  raw_input raw;
  std::vector<std::string> operands;  // the file
};

// Status 0, or 2 when the file cannot be read.
int list_command(const list_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
