// An sfnt font file from its tables: the table directory, each table's
// checksum, offset and length, and head's checkSumAdjustment, all derived
// here when the tables are complete.
#ifndef GLYFORGE_SFNT_FILE_H
#define GLYFORGE_SFNT_FILE_H

#include <array>
#include <vector>

#include "sfnt/buffer.h"

namespace glyforge::sfnt {

struct table {
  std::array<char, 4> tag{};
  bytes data;
};

// The font of these tables (tags distinct, head among them), TrueType
// flavoured (version 1.0). The directory lists them in tag order; each
// table starts on a four-byte boundary.
bytes assemble(std::vector<table> tables);

}  // namespace glyforge::sfnt

#endif
