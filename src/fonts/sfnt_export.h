// TrueType and OpenType bitmap fonts (OTB) from the glyphs of a pattern
// file, at the code points that code page 950 gives their Big5 codes and at
// the code points a map sends chosen codes to.
#ifndef GLYFORGE_FONTS_SFNT_EXPORT_H
#define GLYFORGE_FONTS_SFNT_EXPORT_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fonts/bdf.h"
#include "fonts/char_map.h"
#include "fonts/ink.h"
#include "pattern/format.h"

namespace glyforge::fonts {

enum class sfnt_kind {
  ttf,  // outlines traced from the pixels, and a bitmap strike at the glyph size
  otb,  // the bitmap strike alone
};

struct sfnt_options {
  sfnt_kind kind = sfnt_kind::ttf;
  registry reg = registry::unicode;  // big5: a Big5 cmap beside the Unicode one
  // The pattern file's font name field (Big5 text, see bdf_options).
  std::array<std::uint8_t, pattern::name_bytes> name{};
  // UTF-8; empty: the name field's, unless that is empty or a system
  // typeface's (the 細明體 of a new pattern file), else "EUDC" and stem.
  std::string family;
  std::string stem;              // the exported file's name without folder and extension
  std::vector<char_pick> picks;  // further code points of chosen codes
};

struct sfnt_report {
  std::uint32_t written = 0;      // glyphs
  std::vector<bdf_skip> skipped;  // in code order
  std::vector<char_pick> missing;  // picks of a code that no glyph has, in their order
  // A refusal for a shared code point: the code point and the two codes.
  std::uint32_t shared_code_point = 0;
  std::uint16_t shared_first = 0, shared_second = 0;
  std::string family;          // as the font names it
  std::string english_family;  // its English record: the family's ASCII, else "EUDC"
};

enum class sfnt_status {
  ok,
  bad_size,     // size outside 16..64
  too_many,     // more than max_records glyphs
  no_glyphs,    // nothing left to write
  shared_code_point,  // two glyphs would have one code point
  bad_family,   // the family is no UTF-8 text of 1 to max_family bytes without controls
  exists,
  cannot_create,
  write_error,
};

inline constexpr std::size_t max_family = 63;

// The font file. Glyphs go in Big5 code order; of two glyphs of one code
// the first is kept and the other reported as a duplicate. A glyph takes its
// private-use code point (a user-defined code) or its Unicode character (a
// standard code, by the system's Big5 table), and every code point a pick
// of its code gives. With the unicode registry a glyph with no code point at
// all is skipped; with big5 it is kept for its Big5 code.
sfnt_status make_sfnt(std::span<const ink_glyph> glyphs, int size, const sfnt_options& options,
                      std::vector<std::uint8_t>& font, sfnt_report& report);

// make_sfnt written as the new file path (see write_new_file).
sfnt_status write_sfnt(const char* path, bool force, std::span<const ink_glyph> glyphs, int size,
                       const sfnt_options& options, sfnt_report& report);

// The family the name field gives: its text converted from Big5, else
// "EUDC" (an empty field, or one that does not convert).
std::string family_of_name(std::span<const std::uint8_t, pattern::name_bytes> name);

// The family of a font made without --family: the name field's, unless it
// is empty or the name of a system typeface, which an exported font must
// not take; then "EUDC" and the stem ("EUDC my" for my.ptn).
std::string default_family(std::span<const std::uint8_t, pattern::name_bytes> name,
                           const std::string& stem);

// The family as an English name record holds it: its printable ASCII
// words, else "EUDC" and the stem's, else "EUDC".
std::string english_family_of(const std::string& family, const std::string& stem);

}  // namespace glyforge::fonts

#endif
