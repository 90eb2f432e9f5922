// New CWIN and CMEX pattern files from ink glyphs, as glyforge writes them.
#ifndef GLYFORGE_FONTS_NEW_PATTERN_H
#define GLYFORGE_FONTS_NEW_PATTERN_H

#include <cstdint>
#include <span>
#include <vector>

#include "fonts/ink.h"
#include "fonts/out_file.h"
#include "pattern/format.h"
#include "pattern/kind.h"

namespace glyforge::fonts {

enum class pattern_status {
  ok,
  bad_kind,          // kind is not KIND_CWIN or KIND_CMEX
  bad_size,          // size outside 16..64
  too_many,          // more than max_records distinct codes
  not_user_defined,  // CMEX: a code outside the user-defined areas
  exists,            // write_pattern: the output exists and force was not given
  cannot_create,
  write_error,
};

// The bytes of a new pattern file of the kind and glyph size holding the
// glyphs, byte for byte what glyforge writes when it creates such a file
// from an input that holds the glyphs in the given order: a later glyph of
// a code already seen replaces the earlier one in its place, CWIN records
// are in code order, CMEX records in the given order with ETen codes.
// name is the font name field (up to 12 bytes, ended by a NUL), padded
// with NUL bytes in a CWIN file and spaces in a CMEX file, as glyforge's
// /f; without one the file gets glyforge's default name for the kind.
pattern_status make_pattern(file_kind kind, int size, std::span<const ink_glyph> glyphs,
                            const pattern::font_name_buf* name, std::vector<std::uint8_t>& out);

// make_pattern written as the new file path (see write_new_file).
pattern_status write_pattern(const char* path, bool force, file_kind kind, int size,
                             std::span<const ink_glyph> glyphs,
                             const pattern::font_name_buf* name = nullptr);

}  // namespace glyforge::fonts

#endif
