// BDF 2.1 fonts from the glyphs of a pattern file.
#ifndef GLYFORGE_FONTS_BDF_H
#define GLYFORGE_FONTS_BDF_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fonts/ink.h"
#include "fonts/out_file.h"
#include "pattern/format.h"

namespace glyforge::fonts {

// How glyphs are numbered in a font.
enum class registry {
  unicode,  // ISO10646-1: user-defined codes at their private-use code points
  big5,     // Big5.ETen-0: the Big5 codes themselves
};

struct bdf_options {
  registry reg = registry::unicode;
  // The pattern file's font name field: Big5 text, ended by its first NUL,
  // trailing spaces are padding.
  std::array<std::uint8_t, pattern::name_bytes> name{};
};

enum class bdf_skip_reason {
  no_code_point,  // unicode: neither a user-defined code nor in Big5's Unicode mapping
  duplicate,      // an earlier glyph already took the same encoding
};

struct bdf_skip {
  std::uint16_t code = 0;  // Big5 code
  bdf_skip_reason why = bdf_skip_reason::no_code_point;
};

struct bdf_report {
  std::uint32_t written = 0;
  std::vector<bdf_skip> skipped;  // in code order
};

enum class bdf_status {
  ok,
  bad_size,   // size outside 16..64
  too_many,   // more than max_records glyphs
  no_glyphs,  // nothing left to write
  exists,     // write_bdf: the output exists and force was not given
  cannot_create,
  write_error,
};

// The text of a BDF font of glyph size size, one monospaced size x size
// cell a glyph, the glyphs in glyforge's code order (pattern::code_order,
// stable, so of two glyphs of one code the first one is kept and the other
// reported as a duplicate).
// A standard Big5 code is given its code point by glibc's BIG5 table.
bdf_status make_bdf(std::span<const ink_glyph> glyphs, int size, const bdf_options& options,
                    std::string& text, bdf_report& report);

// make_bdf written as the new file path (see write_new_file).
bdf_status write_bdf(const char* path, bool force, std::span<const ink_glyph> glyphs, int size,
                     const bdf_options& options, bdf_report& report);

// The property value that carries a pattern file's font name: the name up
// to its first NUL, trailing spaces dropped, converted from Big5 to UTF-8;
// a byte that does not convert is written \xHH, a backslash \\, and a
// double quote is doubled. No surrounding quotes.
std::string name_property(std::span<const std::uint8_t, pattern::name_bytes> name);

}  // namespace glyforge::fonts

#endif
