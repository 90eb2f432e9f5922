// ptntool show: glyphs in the terminal, or as text through a pipe.
#ifndef GLYFORGE_PTNTOOL_SHOW_H
#define GLYFORGE_PTNTOOL_SHOW_H

#include <cstdio>
#include <string>
#include <vector>

#include "ptntool/input.h"


namespace glyforge::ptntool {

// ptntool show FILE CODE[-CODE]...
struct show_request {
  raw_input raw;
  bool ascii = false;   // --ascii
  bool invert = false;  // --invert
  std::vector<std::string> operands;  // the file, then the codes
};

// Status 0; 1 when a code, or every code of a range, is not in the file; 2
// when the file cannot be read or a code cannot be parsed.
int show_command(const show_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
