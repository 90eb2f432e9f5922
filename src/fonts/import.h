// Glyphs of any font that FreeType opens, filed under Big5 codes.
#ifndef GLYFORGE_FONTS_IMPORT_H
#define GLYFORGE_FONTS_IMPORT_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fonts/bdf.h"
#include "fonts/char_map.h"
#include "fonts/face.h"
#include "fonts/ink.h"
#include "pattern/kind.h"

namespace glyforge::fonts {

struct import_options {
  int size = 24;                     // glyph size N of the result, 16..64
  registry reg = registry::unicode;  // which charmap numbers the glyphs (no picks, not all)
  // When not empty, exactly these characters, each under its code; else
  // with all, every character that code page 950 gives a Big5 code, under
  // it; else every glyph of a user-defined code (a private-use code point
  // that is the ETen code of one, or with registry big5 the code itself).
  std::vector<char_pick> picks;
  bool all = false;
  int face = 0;             // the face of a collection, from 0
  bool fit = false;         // scale a glyph larger than the cell down into it
  bool keep_going = false;  // import what is whole of a damaged font
  file_kind kind = KIND_CWIN;  // the file the glyphs go to: CMEX holds only
                               // user-defined codes, and 15 rows at size 16
};

enum class import_skip_reason {
  no_user_code,   // a private-use code point (or a Big5 code) of no user-defined code
  not_for_cmex,   // all: a standard code, which a CMEX file does not hold
  not_in_font,    // a pick whose character the font lacks
  too_large,      // the rendering is larger than the cell (width x height); fit scales it
  outside,        // ink over an edge of the cell by more than rounding explains (over)
  lost_row,       // CMEX 16: ink in the top row, which the file does not store
};

struct import_skip {
  std::uint32_t char_code = 0;  // in the charmap: a code point, or a Big5 code
  import_skip_reason why = import_skip_reason::no_user_code;
  int width = 0, height = 0;    // too_large: the ink's extent in pixels
  int over = 0;                 // outside: pixels over the edge
};

enum class damage_reason {
  bdf_glyph,   // a BDF glyph that check_bdf refuses (bdf_fault holds what)
  no_load,     // FreeType cannot load or render the glyph
  no_ink,      // an outline with contours that renders no ink
};

struct import_damage {
  std::uint32_t char_code = 0;  // or the BDF glyph's ENCODING; has_code false when none
  bool has_code = true;
  damage_reason why = damage_reason::no_load;
  std::size_t line = 0;         // bdf_glyph: the line of the fault
  std::string name;             // bdf_glyph: the STARTCHAR name
  int bdf_fault = 0;            // bdf_glyph: a bdf_fault_kind
};

enum class pick_fault {
  none,
  not_big5,      // not a Big5 two-byte code
  not_for_cmex,  // a code outside the user-defined areas, for a CMEX file
  shared_code,   // a code that an earlier pick has already
};

struct import_report {
  bool from_strike = false;  // taken from a bitmap strike of size N, else rendered
  baseline_source baseline = baseline_source::strike;  // what placed the baseline
  int baseline_row = 0;      // rows from the top of the cell down to it
  std::uint32_t read = 0;    // glyphs of the selection looked at
  std::uint32_t moved = 0;   // moved as a whole back inside the cell
  std::uint32_t scaled = 0;  // scaled down into the cell (fit)
  std::vector<import_skip> skipped;   // in the order the glyphs were looked at
  std::vector<import_damage> damaged;  // in file order for BDF, else as looked at
  // bad_pick: which pick, and what is wrong with it.
  std::size_t bad_pick = 0;
  pick_fault pick_problem = pick_fault::none;
  // no_face: how many faces the font has.
  int faces = 0;
  // no_charmap: the face's charmaps. no_strike: its strikes, and whether
  // it has outlines.
  std::vector<std::string> charmaps;
  bool big5_charmap = false;  // no_charmap of unicode: the font has a Big5 one
  std::vector<strike_size> strikes;
  bool outlines = false;
};

enum class import_status {
  ok,           // also with keep_going when report.damaged names glyphs left out
  bad_size,     // N outside 16..64
  bad_pick,     // a pick that the file cannot take (see report.bad_pick)
  cannot_read,  // the file is missing, not a regular file, or unreadable; errno says why
  cut_short,    // the file ends before its tables or its glyphs do
  damaged,      // damaged glyphs (see report.damaged), without keep_going
  cannot_open,  // FreeType cannot open the file as a font; ft_error says why
  no_face,      // no face of that number (report.faces)
  no_charmap,   // unicode: no Unicode charmap; big5: no Big5 charmap (report.charmaps)
  no_strike,    // no strike of N pixels and no outlines to render (report.strikes)
  no_glyphs,    // nothing imported (see skipped)
  too_many,     // more than max_records glyphs to import
};

// Takes the glyphs that the options select as ink glyphs of size N: from
// a bitmap strike of N pixels when the font has one, else rendered from
// the outlines in monochrome at N pixels per em. The N x N cell is the em
// square; the baseline lies where the font's ideographic em box puts it
// (baseline_of), or where the ink of its common ideographs does when they
// overflow that box, and every glyph's pen origin sits on it at the cell's
// left edge. A glyph over an edge by up to two pixels is moved back inside as a
// whole; one larger than the cell is scaled down with fit and refused
// without; none is clipped. out holds the glyphs in Big5 code order, and
// none unless the status is ok; out.size is N. ft_error, when given, receives FreeType's error code of a
// failure to open.
import_status import_font(const char* path, const import_options& options, glyph_set& out,
                          import_report& report, int* ft_error = nullptr);

// The same for the bytes of a font file held in memory (a file that
// cannot be read is then one of more than 256 MiB).
import_status import_font_bytes(std::span<const std::uint8_t> bytes, const import_options& options,
                                glyph_set& out, import_report& report, int* ft_error = nullptr);

// FreeType's own text of one of its error codes, as ft_error receives them.
std::string freetype_error_text(int e);

}  // namespace glyforge::fonts

#endif
