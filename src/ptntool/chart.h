// Code charts as PNG images: a band of image rows drawn at a time (cells,
// grid lines, labels in the label font) and encoded into memory, then
// written whole as a new file. sheet and diff draw with it.
#ifndef GLYFORGE_PTNTOOL_CHART_H
#define GLYFORGE_PTNTOOL_CHART_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ptntool/glyphs.h"
#include "ptntool/png.h"

namespace glyforge::ptntool::chart {

// ---- Tables ----

// The pixels of a band are indexes of the chart's greys: paper white, ink
// black, grid lines, and the cells of codes without a glyph.
inline constexpr std::uint8_t paper = 0, ink = 1, grid = 2, empty = 3;
inline constexpr png_greys greys = {255, 0, 160, 224};

// The most rows of cells a chart draws: taller ones no viewer shows whole.
inline constexpr std::uint64_t max_rows = 512;

// ---- Geometry ----

// The measures of a chart at a scale (image pixels a glyph or font pixel)
// for glyphs of a size: a title line, a line of column labels, then rows of
// cells behind a margin of row labels. A cell is (size + 2) * scale pixels
// square, its grid line first, the glyph one scale in from it.
struct geometry {
  std::uint32_t s = 1;
  std::uint32_t glyph = 16;
  std::uint32_t columns = 16;
  std::uint32_t pitch = 0;  // of a cell
  std::uint32_t title = 0;  // height of the title line
  std::uint32_t top = 0;    // of the first row of cells
  std::uint32_t x0 = 0;     // of the row labels
  std::uint32_t left = 0;   // of the first column of cells
  std::uint32_t width = 0;
};

// label_chars: the longest row label.
geometry make_geometry(std::uint32_t scale, std::uint32_t glyph, std::uint32_t columns,
                       std::uint32_t label_chars);

// The same chart moved right by dx: its cells, labels and width.
geometry shifted(geometry g, std::uint32_t dx);

// Height of a chart of rows rows of cells.
std::uint64_t height_of(const geometry& g, std::uint64_t rows);

// ---- Drawing ----

struct band {
  std::vector<std::uint8_t> px;
  std::uint32_t width = 0, height = 0;

  // A band of the image's width, all paper.
  void start(std::uint32_t w, std::uint32_t h);
  void fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint8_t v);
  // Pixels x to x + w of image row y, copied into every row below it.
  void copy_down(std::uint32_t x, std::uint32_t w, std::uint32_t y);
  // Text in the label font, s image pixels a font pixel, its top left at
  // (x, y); characters past max_width pixels are left off.
  void text(std::uint32_t x, std::uint32_t y, std::string_view t, std::uint32_t s,
            std::uint32_t max_width = UINT32_MAX);
};

// The title line of a chart, in the band that starts a chart.
void draw_title(band& b, const geometry& g, std::string_view title);

// Column labels centred over the cells, in the band that starts a chart
// below its title.
void draw_column_labels(band& b, const geometry& g, std::span<const std::string> labels);

// A band for one row of cells: its label and the grid lines around its
// cells. The cells are drawn into it then.
void start_row(band& b, const geometry& g, std::string_view label);

// The label and grid lines of a row in a band already started: for charts
// of several groups of cells side by side, each with a geometry whose
// left is its own.
void draw_row_frame(band& b, const geometry& g, std::string_view label);

// Cell col of the row: the glyph of code (black ink on paper), a code
// without a glyph (grey), or no cell (paper, for a column that is no code).
void draw_glyph(band& b, const geometry& g, std::uint32_t col, const glyph_table& t,
                std::uint16_t code);
void draw_empty(band& b, const geometry& g, std::uint32_t col);
void draw_none(band& b, const geometry& g, std::uint32_t col);

// The closing grid line and the margin below it; draw_end draws the line
// into a band already started.
void start_end(band& b, const geometry& g, bool any_rows);
void draw_end(band& b, const geometry& g);

// ---- Image ----

// A PNG image of known size encoded band by band into bytes.
struct image {
  png_writer w;
  std::vector<std::uint8_t> bytes;
};

bool begin(image& im, const geometry& g, std::uint64_t height);
bool put(image& im, const band& b);
bool end(image& im);

// Writes the bytes (an image, a map) as the file path (refused when it exists, unless
// force). Returns the status: 0, 1 when path exists, 2 when it cannot be
// written; says the failure on err.
int write(std::span<const std::uint8_t> bytes, const std::string& path, bool force,
          std::FILE* err);

}  // namespace glyforge::ptntool::chart

#endif
