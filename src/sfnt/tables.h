// The tables of an sfnt font (TrueType and OpenType) with fixed fields:
// head, hhea, maxp, post, gasp, hmtx, OS/2 and name, each a struct of the values
// it holds and one compile step that gives its bytes (the character maps,
// the outlines and the bitmaps have units of their own). Offsets, lengths
// and counts inside a table are derived here; the checksums and head's
// checkSumAdjustment are the font file's (file.h).
#ifndef GLYFORGE_SFNT_TABLES_H
#define GLYFORGE_SFNT_TABLES_H

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sfnt/buffer.h"

namespace glyforge::sfnt {

// ---- head, hhea, maxp, post ----

struct head_table {
  std::uint32_t font_revision = 0x00010000;  // 16.16
  std::uint16_t flags = 0;
  std::uint16_t units_per_em = 1000;
  std::int64_t created = 0;   // seconds since 1904-01-01 00:00 UTC
  std::int64_t modified = 0;
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::uint16_t lowest_rec_ppem = 8;
  std::int16_t index_to_loc_format = 0;  // 0 short loca offsets, 1 long
  bytes compile() const;                 // checkSumAdjustment 0
};

// Where head holds checkSumAdjustment.
inline constexpr std::size_t head_adjustment_at = 8;

struct hhea_table {
  std::int16_t ascender = 0, descender = 0, line_gap = 0;
  std::uint16_t advance_width_max = 0;
  std::int16_t min_left_side_bearing = 0, min_right_side_bearing = 0, x_max_extent = 0;
  std::uint16_t number_of_hmetrics = 0;
  bytes compile() const;
};

struct maxp_table {
  bool outlines = true;  // version 1.0 with the TrueType fields, else 0.5
  std::uint16_t num_glyphs = 0;
  std::uint16_t max_points = 0, max_contours = 0;
  std::uint16_t max_stack_elements = 0;  // of the programs; no glyph has one
  bytes compile() const;
};

// Format 2 with a name for each glyph, or format 3 with none.
struct post_table {
  std::int16_t underline_position = 0, underline_thickness = 0;
  bool fixed_pitch = false;
  // Glyph names in glyph order, each once, of 1 to 63 letters, digits,
  // '_' and '.'; none: format 3. .notdef and space are stored as the
  // standard Macintosh names, the others as strings of the table.
  std::vector<std::string> glyph_names;
  bytes compile() const;
};

// The glyph name of a character: space, or uniXXXX in the BMP and uXXXXX
// beyond it, as the Adobe Glyph List's rules read them back.
std::string glyph_name_of(std::uint32_t code_point);

// ---- gasp ----

inline constexpr std::uint16_t gasp_gridfit = 0x0001;
inline constexpr std::uint16_t gasp_do_gray = 0x0002;
inline constexpr std::uint16_t gasp_symmetric_gridfit = 0x0004;
inline constexpr std::uint16_t gasp_symmetric_smoothing = 0x0008;

struct gasp_range {
  std::uint16_t max_ppem = 0xFFFF;  // up to and including this size
  std::uint16_t behaviour = 0;
};

struct gasp_table {  // version 1
  std::vector<gasp_range> ranges;  // by size; the last one up to 0xFFFF
  bytes compile() const;
};

// ---- hmtx ----

struct hmtx_table {
  std::vector<std::pair<std::uint16_t, std::int16_t>> metrics;  // advance, lsb a glyph
  // The number of long metrics: the run of equal advances at the end is
  // stored as one, with left side bearings behind it.
  std::uint16_t number_of_hmetrics() const;
  bytes compile() const;
};

// ---- OS/2 ----

struct os2_table {  // version 4
  std::int16_t avg_char_width = 0;
  std::uint16_t weight_class = 400, width_class = 5;
  std::uint16_t fs_type = 0;  // installable
  std::int16_t subscript_x_size = 0, subscript_y_size = 0, subscript_x_offset = 0,
               subscript_y_offset = 0;
  std::int16_t superscript_x_size = 0, superscript_y_size = 0, superscript_x_offset = 0,
               superscript_y_offset = 0;
  std::int16_t strikeout_size = 0, strikeout_position = 0;
  std::array<std::uint8_t, 10> panose{};
  std::array<std::uint32_t, 4> unicode_range{};
  std::array<char, 4> vendor{' ', ' ', ' ', ' '};
  std::uint16_t fs_selection = 0;
  std::uint16_t first_char = 0, last_char = 0;
  std::int16_t typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
  std::uint16_t win_ascent = 0, win_descent = 0;
  std::array<std::uint32_t, 2> code_page_range{};
  std::int16_t x_height = 0, cap_height = 0;
  std::uint16_t default_char = 0, break_char = 0, max_context = 0;
  bytes compile() const;
};

inline constexpr std::uint16_t fs_selection_regular = 1u << 6;
inline constexpr std::uint16_t fs_selection_use_typo_metrics = 1u << 7;

// ---- name ----

struct name_record {
  std::uint16_t platform = 3, encoding = 1, language = 0x0409, name_id = 0;
  bytes text;  // UTF-16BE on platform 3
};

struct name_table {
  std::vector<name_record> records;  // compiled in the order the format sorts them
  bytes compile() const;
};

}  // namespace glyforge::sfnt

#endif
