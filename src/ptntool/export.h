// ptntool export: the glyphs of a pattern or raw file as a BDF font.
#ifndef GLYFORGE_PTNTOOL_EXPORT_H
#define GLYFORGE_PTNTOOL_EXPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fonts/bdf.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

// What export writes: from OUT's extension unless --format names it.
enum class export_format { bdf, ttf, otb };

// ptntool export -o OUT FILE
struct export_request {
  raw_input raw;
  std::string out;  // -o
  export_format format = export_format::bdf;        // --format, or OUT's extension
  fonts::registry reg = fonts::registry::unicode;  // --registry
  std::string map;     // --map FILE, "" when not given
  std::string family;  // --family NAME, "" when not given
  bool force = false;  // --force
  std::vector<std::string> operands;  // the file
};

// Status 0 when the font is written (codes skipped are named on err), 1
// when it is refused (nothing to write, or the output exists without
// --force), 2 when the file cannot be read or the font not written.
int export_command(const export_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
