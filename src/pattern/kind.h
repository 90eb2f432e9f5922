// File kinds of the pattern files and of the raw ETen font file.
#ifndef GLYFORGE_PATTERN_KIND_H
#define GLYFORGE_PATTERN_KIND_H

namespace glyforge {

// Held in otype (output) and itype (input). KIND_RAW is an input kind only.
enum file_kind : int {
  KIND_CWIN = 0,
  KIND_CMEX = 1,
  KIND_RAW = 2,
};

}  // namespace glyforge

#endif
