// The checks that a font file is whole before FreeType reads it as data:
// the table directories of sfnt and PCF fonts, and every glyph of a BDF
// font. FreeType reads past such damage and gives blank or partial glyphs;
// these checks find it first. They read only the bytes they are given.
#ifndef GLYFORGE_FONTS_FONT_CHECK_H
#define GLYFORGE_FONTS_FONT_CHECK_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyforge::fonts {

// True when every face's table directory of an sfnt font or collection
// lies in the file, and every table it names lies in the file and outside
// the directories and the collection header.
bool sfnt_whole(std::span<const std::uint8_t> data);

// True when the table of contents of a PCF font lies in the file, every
// table it names starts in the file, and every table but the last ends
// there.
bool pcf_whole(std::span<const std::uint8_t> data);

enum class bdf_fault_kind {
  no_bitmap,     // ENDCHAR without a BITMAP line
  no_bbx,        // BITMAP without a BBX line before it
  negative_bbx,  // a BBX width or height below zero
  bbx_too_large, // a BBX larger than the FONTBOUNDINGBOX
  not_hex,       // a bitmap row that is not hex digits
  short_row,     // a bitmap row of fewer digits than the BBX width needs
  row_count,     // more or fewer bitmap rows than the BBX height
  no_endchar,    // a STARTCHAR (or ENDFONT) before the glyph's ENDCHAR
};

struct bdf_fault {
  std::size_t line = 0;        // where it was found, from 1
  std::int64_t encoding = -1;  // the glyph's ENCODING, -1 when it has none
  std::string name;            // the glyph's STARTCHAR name
  bdf_fault_kind what = bdf_fault_kind::no_bitmap;
};

struct bdf_check {
  bool cut_short = false;         // no ENDFONT: the file ends inside the font
  std::vector<bdf_fault> faults;  // at most one a glyph, in file order
};

// Checks every glyph of the text of a BDF font.
bdf_check check_bdf(std::string_view text);

// What is wrong, in a few words, for a message that names the glyph.
const char* bdf_fault_text(bdf_fault_kind k);

}  // namespace glyforge::fonts

#endif
