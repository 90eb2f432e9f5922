// The glyph index of the output file.
//
// The index holds, in file order, the Big5 code and the offset of every
// record of the output file; entry number of code_off is the append
// position.
#ifndef GLYFORGE_PATTERN_INDEX_H
#define GLYFORGE_PATTERN_INDEX_H

#include <array>
#include <cstdint>
#include <span>

#include "pattern/file.h"
#include "pattern/format.h"
#include "pattern/kind.h"

namespace glyforge::pattern {

struct glyph_index {
  std::array<std::uint16_t, max_records + 1> code_num{};
  std::array<std::uint32_t, max_records + 1> code_off{};
  std::uint32_t number = 0;
  // For each code, one more than the position of its first record, 0 for
  // none: a placement finds its record without scanning the codes.
  std::array<std::uint16_t, 65536> first{};
};

// Empties the index: no record, append position 256.
void clear_index(glyph_index& index);

// Walks the record heads of an existing output file (already open) into
// the index. False on a read error or a short file.
bool read_index(const fd_file& f, std::span<const std::uint8_t, head_bytes> head, file_kind kind,
                glyph_index& index);

// For an existing CMEX file without the ETen marker: true when every
// indexed code lies in the user-defined areas.
bool codes_in_areas(const glyph_index& index);

}  // namespace glyforge::pattern

#endif
