// A rendered glyph set into the N x N cell of a pattern file. The cell is
// the font's em square; every glyph stands with its pen origin at the left
// edge of the cell on one baseline, so that the glyphs of one import keep
// the places their font gives them against each other. Nothing of a glyph
// is ever cut off: it is moved as a whole, scaled as a whole, or refused.
#ifndef GLYFORGE_FONTS_PLACE_H
#define GLYFORGE_FONTS_PLACE_H

#include <cstdint>
#include <span>

#include "fonts/ink.h"

namespace glyforge::fonts {

// A glyph image as FreeType leaves it: rows of 1 bit a pixel (the leftmost
// in the most significant bit) or of 1 byte a pixel, ink from half of
// grays up.
struct rendering {
  const std::uint8_t* buffer = nullptr;  // may be null when width or rows is 0
  long pitch = 0;                        // bytes from a row to the next, downwards
  int width = 0, rows = 0;
  bool mono = true;
  int grays = 256;
  int left = 0, top = 0;  // its top left pixel: left pixels right of and top rows above the origin
};

struct cell {
  int n = 24;          // the cell and the em square, n x n pixels
  int baseline = 21;   // rows from the top of the cell down to the baseline
  int first_row = 0;   // rows at the top that the file does not store (1 for CMEX 16)
  int slack = 2;       // pixels by which rounding may carry ink over an edge
  bool fit = false;    // scale down a glyph larger than the cell
  bool centre = false; // a glyph drawn smaller to fit: its ink goes to the middle of
                       // the stored rows, not where the origin puts it
};

enum class place_result {
  placed,     // where its metrics put it
  moved,      // moved as a whole, by dx and dy, back inside the cell
  scaled,     // larger than the cell, scaled down into it (fit), or centred (centre)
  blank,      // no ink at all
  too_large,  // larger than the cell (width x height)
  outside,    // over an edge by more than the slack (by pixels)
  lost_row,   // ink in a row the file does not store, and no room to move it
};

struct placement {
  place_result result = place_result::placed;
  int dx = 0, dy = 0;          // moved: pixels right and down
  int width = 0, height = 0;   // the extent of the ink, in pixels
  int over = 0;                // outside: the most pixels by which it crosses an edge
};

// Sets ink to the glyph in the cell; ink is blank unless the result is
// placed, moved or scaled.
placement place_glyph(const rendering& g, const cell& c, ink_bitmap& ink);

// The rows of a glyph's ink against its pen origin: its first row of ink
// lies top rows above the baseline, and it is height rows high.
struct ink_rows {
  int top = 0, height = 0;
};

// The ink rows of g; false when it has no ink.
bool ink_rows_of(const rendering& g, ink_rows& rows);

// The baseline for the glyphs of a font whose ideographs sample stands for:
// from_metrics, the one its metrics give, when every one of them has its ink
// in the stored rows (first_row to n - 1) there; otherwise the one on which
// the most of them do, the nearest to from_metrics among equals. A font
// whose ideographs overflow its em box then keeps one baseline for all its
// glyphs, and only a glyph that stands out of the rest moves on its own.
int shared_baseline(std::span<const ink_rows> sample, int n, int first_row, int from_metrics);

}  // namespace glyforge::fonts

#endif
