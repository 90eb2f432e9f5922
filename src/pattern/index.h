// The glyph index of the output file and the placement of records.
//
// The index holds, in file order, the Big5 code and the offset of every
// record of the output file; entry number of code_off is the append
// position. These functions print nothing: they return what happened and
// the driver decides what to say.
#ifndef GLYFORGE_PATTERN_INDEX_H
#define GLYFORGE_PATTERN_INDEX_H

#include <array>
#include <cstdint>
#include <span>

#include "glyph/glyph.h"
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

// The output file while a run writes it.
struct output {
  fd_file target;
  const char* t_file = nullptr;
  file_kind otype = KIND_CWIN;
  std::uint16_t size = 0;
  std::uint32_t ofsize = 0;
  // An existing CMEX file that carries the ETen marker: its heads store
  // ETen codes.
  std::uint16_t etencode = 0;
  // An existing CMEX file without the marker: its heads store Big5 codes,
  // which finish_output turns into ETen codes before it writes the marker.
  bool big5_heads = false;
  glyph_index index;
};

enum class open_result {
  ok,
  cannot_create,  // a new file could not be created (or already exists)
  cannot_update,  // an existing file could not be opened for update
  damaged,        // the existing file no longer passes its checks
  write_error,    // the head of a new file could not be written
};

enum class place_result {
  ok,
  full,         // a new record was needed and max_records are indexed
  write_error,  // the record did not reach the file whole
};

// Walks the record heads of an existing output file (already open) into
// the index. False on a read error or a short file.
bool read_index(const fd_file& f, std::span<const std::uint8_t, head_bytes> head, file_kind kind,
                glyph_index& index);

// For an existing CMEX file without the ETen marker: true when every
// indexed code lies in the user-defined areas.
bool codes_in_areas(const glyph_index& index);

// Creates the output file (exclusively, with header and right as its head)
// or opens the existing one for update and indexes it. exists says which
// setup found.
open_result open_output(output& out, bool exists, const header_buf& header,
                        const header_buf& right);

// Writes one record: over the first record of the same code, or appended.
// f_header holds 01 00 and the Big5 code; t_font the scaled glyph.
place_result place_glyph(output& out, std::uint16_t code, std::array<std::uint8_t, 4>& f_header,
                         const glyph::t_font_buf& t_font);

// Stores the count in both count fields of header, writes header and right
// back, flushes the file to disk (unless sync is false: a rewrite that
// follows flushes its own file) and closes it. False when any of that fails.
bool finish_output(output& out, header_buf& header, const header_buf& right, bool sync = true);

// Flushes a closed file to disk by name. False on failure.
bool sync_file(const char* path);

}  // namespace glyforge::pattern

#endif
