// What glyforge makes of a file, asked of the same library functions that
// its setup calls: as an existing output file to extend, and as an input.
#ifndef GLYFORGE_PTNTOOL_VERDICT_H
#define GLYFORGE_PTNTOOL_VERDICT_H

#include "pattern/reader.h"

namespace glyforge::ptntool {

struct verdict {
  bool output = false;  // glyforge extends it
  bool input = false;   // glyforge converts it, into an output of any size
};

// For an opened reader; a file without a pattern magic is a raw input.
// A read error counts as a refusal.
verdict judge(const pattern::reader& in);

}  // namespace glyforge::ptntool

#endif
