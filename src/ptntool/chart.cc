/*
 * Lays out and paints glyph charts, then encodes them as PNG. A geometry fixes the measures first;
 * the drawing functions take their positions from it and paint palette indexes into a band, which
 * put hands to the encoder row by row. The pixels of the whole image are therefore not held at
 * once. A caller runs begin, then start, draw and put for the bands from top to bottom, then end,
 * and passes the encoded bytes to write. The heights of the bands must add up to the height given
 * to begin.
 */
#include "ptntool/chart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fonts/out_file.h"
#include "messages/catalog.h"
#include "ptntool/label_font.h"

namespace glyforge::ptntool::chart {

using catalog::tr;

namespace {

namespace lf = label_font;

// Margins, in font pixels: around the title, above and below the column
// labels, left of and right of the row labels.
constexpr std::uint32_t title_above = 2, title_below = 3;
constexpr std::uint32_t labels_above = 1, labels_below = 2;
constexpr std::uint32_t label_left = 2, label_right = 3;

}  // namespace

// ---- Geometry ----

geometry make_geometry(std::uint32_t scale, std::uint32_t glyph, std::uint32_t columns,
                       std::uint32_t label_chars) {
  // A glyph of 16 at scale 2 gives a pitch of (16 + 2) * 2 = 36, and 16 columns take 576 pixels
  // right of the labels. The width then adds 1 for the closing grid line, which stays one pixel
  // wide at any scale, and one scale of margin, 2 here.
  geometry g;
  g.s = scale;
  g.glyph = glyph;
  g.columns = columns;
  g.pitch = (glyph + 2) * scale;
  g.title = (title_above + lf::height + title_below) * scale;
  g.top = g.title + (labels_above + lf::height + labels_below) * scale;
  g.left = (label_left + label_chars * lf::advance + label_right) * scale;
  g.width = g.left + columns * g.pitch + 1 + scale;
  return g;
}

// The width grows too because it is measured from the image's left edge, not from x0.
geometry shifted(geometry g, std::uint32_t dx) {
  g.x0 += dx;
  g.left += dx;
  g.width += dx;
  return g;
}

// Worked out in 64 bits so that a large row count can be compared with a limit before begin
// narrows the height. The last 1 + s pixels are the band that start_end makes.
std::uint64_t height_of(const geometry& g, std::uint64_t rows) {
  return g.top + rows * g.pitch + 1 + g.s;
}

// ---- Drawing ----

void band::start(std::uint32_t w, std::uint32_t h) {
  // Assigning the pixels wipes what the band held, so one band can serve for row after row.
  width = w;
  height = h;
  px.assign(std::size_t(w) * h, paper);
}

void band::fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                std::uint8_t v) {
  // Clipped to the band once, then a run of bytes a row.
  const std::uint64_t r_end = std::min<std::uint64_t>(std::uint64_t(y) + h, height);
  // The sums are made in 64 bits, so x + w cannot wrap round before it is clipped. The test below
  // also keeps c_end - x from going negative when the area starts outside the band.
  const std::uint64_t c_end = std::min<std::uint64_t>(std::uint64_t(x) + w, width);
  if (x >= c_end || y >= r_end) return;
  std::uint8_t* p = px.data() + std::size_t(y) * width + x;
  const std::size_t n = c_end - x;
  if (n == 1) {  // a grid line down the band, or a pixel of a glyph
    for (std::uint64_t r = y; r < r_end; ++r, p += width) *p = v;
    return;
  }
  for (std::uint64_t r = y; r < r_end; ++r, p += width) std::memset(p, v, n);
}

// Overwrites the span in the rows below y, so it has to run before anything of their own is drawn
// there.
void band::copy_down(std::uint32_t x, std::uint32_t w, std::uint32_t y) {
  const std::uint64_t c_end = std::min<std::uint64_t>(std::uint64_t(x) + w, width);
  if (x >= c_end || y >= height) return;
  const std::uint8_t* from = px.data() + std::size_t(y) * width + x;
  for (std::uint64_t r = y + 1; r < height; ++r)
    std::memcpy(px.data() + r * width + x, from, c_end - x);
}

void band::text(std::uint32_t x, std::uint32_t y, std::string_view t, std::uint32_t s,
                std::uint32_t max_width) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::uint32_t x0 = x + static_cast<std::uint32_t>(i) * lf::advance * s;
    // The limit is tested against the character's full width, so one that would cross it is left
    // out whole, along with those after it.
    if ((x0 - x) + lf::width * s > max_width) return;
    for (std::uint32_t r = 0; r < lf::height; ++r)
      for (std::uint32_t c = 0; c < lf::width; ++c)
        if (lf::ink(t[i], r, c)) fill(x0 + c * s, y + r * s, s, s, ink);
  }
}

void draw_title(band& b, const geometry& g, std::string_view title) {
  const std::uint32_t x = g.x0 + label_left * g.s;
  // The width left for the title keeps the same margin on the right as on the left.
  b.text(x, title_above * g.s, title, g.s, b.width - x - label_left * g.s);
}

void draw_column_labels(band& b, const geometry& g, std::span<const std::string> labels) {
  const std::uint32_t y = g.title + labels_above * g.s;
  for (std::uint32_t col = 0; col < g.columns && col < labels.size(); ++col) {
    const std::uint32_t w = lf::text_width(labels[col]) * g.s;
    // A label of 22 pixels over a pitch of 36 starts 7 pixels into its column; one wider than the
    // pitch starts at the column's left edge and runs on over the next.
    const std::uint32_t x = g.left + col * g.pitch + (g.pitch > w ? (g.pitch - w) / 2 : 0);
    b.text(x, y, labels[col], g.s);
  }
}

void start_row(band& b, const geometry& g, std::string_view label) {
  // The band is exactly one pitch high and has a grid line only at its top: the next row's band,
  // or the one from start_end, supplies the line below.
  b.start(g.width, g.pitch);
  draw_row_frame(b, g, label);
}

void draw_row_frame(band& b, const geometry& g, std::string_view label) {
  // The line above the cells, then the lines between them: drawn in the
  // row below it, which the rows under that copy.
  b.fill(g.left, 0, g.columns * g.pitch + 1, 1, grid);
  // One line more than there are columns, to close the right side. They go into row 1 because row
  // 0 is the horizontal line, which copy_down must not spread.
  for (std::uint32_t col = 0; col <= g.columns; ++col) b.fill(g.left + col * g.pitch, 1, 1, 1, grid);
  b.copy_down(g.left, g.columns * g.pitch + 1, 1);
  const std::uint32_t y = (g.pitch - lf::height * g.s) / 2;
  b.text(g.x0 + label_left * g.s, y, label, g.s);
}

void draw_glyph(band& b, const geometry& g, std::uint32_t col, const glyph_table& t,
                std::uint16_t code) {
  // The glyph starts one scale into the cell: at scale 2 a 36-pixel cell has its grid line at 0, a
  // 16-pixel glyph at 2 to 33 and paper at 34 and 35. Pixels without ink are not painted, so the
  // cell must still be paper.
  const std::uint32_t x0 = g.left + col * g.pitch + g.s;
  const std::span<const std::uint8_t> bitmap = t.bitmap(code);
  for (std::uint32_t r = 0; r < g.glyph; ++r)
    for (std::uint32_t c = 0; c < g.glyph; ++c)
      if (pattern::ink_at(t.layout, bitmap, r, c)) b.fill(x0 + c * g.s, g.s + r * g.s, g.s, g.s, ink);
}

void draw_empty(band& b, const geometry& g, std::uint32_t col) {
  // Starting at pixel 1 and filling pitch - 1 leaves the grid lines on the cell's top and left
  // standing.
  b.fill(g.left + col * g.pitch + 1, 1, g.pitch - 1, g.pitch - 1, empty);
}

void draw_none(band& b, const geometry& g, std::uint32_t col) {
  b.fill(g.left + col * g.pitch + 1, 1, g.pitch - 1, g.pitch - 1, paper);
}

// Without rows the band is still made, blank, so the image keeps the height that height_of gives.
void start_end(band& b, const geometry& g, bool any_rows) {
  b.start(g.width, 1 + g.s);
  if (any_rows) draw_end(b, g);
}

void draw_end(band& b, const geometry& g) { b.fill(g.left, 0, g.columns * g.pitch + 1, 1, grid); }

// ---- Image ----

bool begin(image& im, const geometry& g, std::uint64_t height) {
  return png_begin(im.w, im.bytes, g.width, static_cast<std::uint32_t>(height), greys);
}

bool put(image& im, const band& b) {
  for (std::uint32_t r = 0; r < b.height; ++r)
    if (!png_row(im.w, b.px.data() + std::size_t(r) * b.width)) return false;
  return true;
}

bool end(image& im) { return png_end(im.w); }

int write(std::span<const std::uint8_t> bytes, const std::string& path, bool force,
          std::FILE* err) {
  switch (fonts::write_new_file(path.c_str(), bytes, force)) {
    case fonts::write_status::ok:
      return 0;
    case fonts::write_status::exists:
      std::fprintf(err, tr("ptntool: %s exists; give --force to replace it\n"), path.c_str());
      return 1;
    case fonts::write_status::cannot_create:
    case fonts::write_status::write_error:
      break;
  }
  // Both failures come here, and the message reads errno, so nothing that may change it should be
  // put between the failed write and this line.
  std::fprintf(err, tr("ptntool: cannot write %s: %s\n"), path.c_str(), std::strerror(errno));
  return 2;
}

}  // namespace glyforge::ptntool::chart
