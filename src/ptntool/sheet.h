// ptntool sheet: a code chart of a file's glyphs as a PNG image.
#ifndef GLYFORGE_PTNTOOL_SHEET_H
#define GLYFORGE_PTNTOOL_SHEET_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ptntool/input.h"

namespace glyforge::ptntool {

// ptntool sheet -o OUT.png FILE
struct sheet_request {
  raw_input raw;
  std::string out;              // -o
  int scale = 2;                // --scale
  std::uint16_t from = 0x0000;  // --from
  std::uint16_t to = 0xFFFF;    // --to
  bool pages = false;           // --pages
  bool force = false;           // --force
  std::vector<std::string> operands;  // the file
};

// Status 0, or 2 when the file cannot be read or the image not written.
int sheet_command(const sheet_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
