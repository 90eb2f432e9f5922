// ptntool diff: what changed between two files, code by code.
#ifndef GLYFORGE_PTNTOOL_DIFF_H
#define GLYFORGE_PTNTOOL_DIFF_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ptntool/input.h"

namespace glyforge::ptntool {

// ptntool diff A B
struct diff_request {
  raw_input raw;
  bool show_glyphs = false;  // --show
  bool ascii = false;        // --ascii
  bool invert = false;       // --invert
  std::string sheet_out;     // --sheet
  int scale = 2;             // --scale
  bool force = false;        // --force
  std::vector<std::string> operands;  // A and B
};

// Status 0 when the files hold the same glyphs, 1 when they differ, 2 when
// a file cannot be read or the chart cannot be written.
int diff_command(const diff_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
