/*
 * Turns the reviewed matches into PNG sheets, one for each lead byte. plan_match_pages sorts glyph
 * indices by code and cuts them into pages; draw_match_page then renders one page. It draws a
 * single row of cells at a time on a canvas that it uses again for the next row, and hands its
 * pixel lines to the PNG writer in order, so the unpacked image is never whole in memory. A
 * glyph's index is the same in the codes, the ink and the reviews, so these must stay parallel.
 */
#include "ptntool/match_sheet.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fonts/char_map.h"
#include "fonts/ink.h"
#include "platform/platform.h"
#include "ptntool/code_text.h"
#include "ptntool/label_font.h"
#include "ptntool/png.h"

namespace glyforge::ptntool {

namespace {

// ---- Tables ----

// Pixels are indexes of the sheet's greys: paper, ink, (a mid grey, not
// drawn), rules and the ground of an unsure cell.
constexpr std::uint8_t white = 0, ink = 1, rule = 3;
// The place in this list is the pixel value: 0 is 255, 1 is 0 and 3 is 200. The constants above
// and this order must change together.
constexpr png_greys greys = {255, 0, 150, 200};

constexpr std::uint32_t label_scale = 1;
constexpr std::uint32_t char_h = label_font::height, char_advance = label_font::advance;
constexpr std::uint32_t pad = 4;
constexpr std::uint32_t longest_label = 8;  // U+10FFFF

// ---- Geometry ----

// A page is a grid of cells, columns a row; a cell holds the glyph and, on
// its right, its best candidate as the font draws it, and under them the
// glyph's code, the candidate's code point and its score.
constexpr std::uint32_t columns = 8;

// All lengths are in image pixels, and label_y counts from the top of the cell.
struct geometry {
  std::uint32_t gs = 2;     // image pixels a glyph pixel
  std::uint32_t glyph = 0;  // side of a drawn glyph
  std::uint32_t cell_w = 0, cell_h = 0;
  std::uint32_t label_y = 0;  // of the first label line within a cell
  std::uint32_t width = 0;
};

// Lays out a cell for glyphs of n by n pixels. For n = 24 a drawn glyph has side 48, the two with
// the gap between them take 100, and the cell is 108 wide unless the longest label needs more; the
// labels start at 56.
geometry make_geometry(int n) {
  geometry g;
  // Glyphs up to 32 pixels are drawn at double size, larger ones at their own.
  g.gs = n <= 32 ? 2 : 1;
  g.glyph = std::uint32_t(n) * g.gs;
  const std::uint32_t label = longest_label * char_advance * label_scale;
  g.cell_w = std::max(2 * g.glyph + pad, label) + 2 * pad;
  g.label_y = pad + g.glyph + pad;
  g.cell_h = g.label_y + 3 * (char_h * label_scale + pad);
  // The extra pixel holds the rule that closes the last column.
  g.width = g.cell_w * columns + 1;
  return g;
}

// ---- Drawing ----

struct canvas {
  std::vector<std::uint8_t> px;
  std::uint32_t width = 0, height = 0;
  // What lies beyond the right or bottom edge is cut off, so a caller need not clip.
  void fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    for (std::uint32_t r = y; r < y + h && r < height; ++r)
      for (std::uint32_t c = x; c < x + w && c < width; ++c) px[std::size_t(r) * width + c] = v;
  }
};

// Paints only the dots of the characters, so the grey ground of an unsure cell shows between them.
void draw_text(canvas& b, std::uint32_t x, std::uint32_t y, const std::string& text,
               std::uint8_t v) {
  for (char c : text) {
    for (std::uint32_t r = 0; r < label_font::height; ++r)
      for (std::uint32_t k = 0; k < label_font::width; ++k)
        if (label_font::ink(c, r, k))
          b.fill(x + k * label_scale, y + r * label_scale, label_scale, label_scale, v);
    x += char_advance * label_scale;
  }
}

void draw_ink(canvas& b, std::uint32_t x, std::uint32_t y, int n, std::uint32_t gs,
              std::span<const std::uint8_t> bits) {
  // ink_at reads a bitmap of fixed size, so the bits are copied into one; those not given stay
  // zero.
  fonts::ink_bitmap bm{};
  std::copy_n(bits.begin(), std::min(bits.size(), bm.size()), bm.begin());
  // The larger square goes first and the white one over it, which leaves a frame one pixel wide
  // and clears any grey beneath. The coordinates are unsigned, so x and y must be at least 1.
  b.fill(x - 1, y - 1, std::uint32_t(n) * gs + 2, std::uint32_t(n) * gs + 2, rule);
  b.fill(x, y, std::uint32_t(n) * gs, std::uint32_t(n) * gs, white);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (fonts::ink_at(bm, n, r, c)) b.fill(x + std::uint32_t(c) * gs, y + std::uint32_t(r) * gs, gs, gs, ink);
}

std::string score_text(float score) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3f", double(score));
  return buf;
}

// One row of cells: the glyphs glyphs[0..] of the page, a cell each. A
// sure glyph's cell is plain; an unsure one's is grey around its drawings,
// framed in ink, and its score followed by a question mark.
void draw_cells(canvas& b, const geometry& g, std::span<const std::size_t> glyphs,
                const matched_glyphs& gl, const match::candidate_set& c,
                std::span<const match::glyph_review> reviews) {
  // The canvas still holds the row before; without this a short last row would show old cells in
  // its empty places.
  std::fill(b.px.begin(), b.px.end(), white);
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    // k is the column in this row, i the glyph's index in the file's data.
    const std::size_t i = glyphs[k];
    const match::glyph_review& r = reviews[i];
    const std::uint32_t x = g.cell_w * std::uint32_t(k);
    const bool sure = r.why == match::doubt::none;
    if (!sure) {
      // The ground comes first, as the drawings and labels go over it. The ink frame stands one
      // pixel inside the cell to keep clear of the rules drawn at the end.
      b.fill(x, 0, g.cell_w, g.cell_h, rule);
      b.fill(x + 1, 0, 1, g.cell_h, ink), b.fill(x + g.cell_w - 2, 0, 1, g.cell_h, ink);
      b.fill(x + 1, 1, g.cell_w - 2, 1, ink), b.fill(x + 1, g.cell_h - 3, g.cell_w - 2, 1, ink);
    }
    draw_ink(b, x + pad, pad, gl.size, g.gs, gl.ink_of(i));
    std::uint32_t y = g.label_y;
    draw_text(b, x + pad, y, hex4(gl.codes[i]), ink);
    // With no candidate there is no best[0] to read; the cell keeps the glyph and its code alone.
    if (r.count == 0) continue;
    const match::reviewed& best = r.best[0];
    // The scale and the place come from the glyph's size, so the candidate fits its half of the
    // cell only when c.size equals gl.size.
    draw_ink(b, x + 2 * pad + g.glyph, pad, c.size, g.gs, c.ink_of(best.candidate));
    y += char_h * label_scale + pad;
    draw_text(b, x + pad, y, fonts::code_point_text(c.code_points[best.candidate]), ink);
    y += char_h * label_scale + pad;
    draw_text(b, x + pad, y, score_text(best.score) + (sure ? "" : " ?"), ink);
  }
  // Drawn last, over the grey of unsure cells, and across all the columns even when the row is
  // short. The count runs to columns inclusive, for the closing rule at the right edge.
  for (std::size_t k = 0; k <= columns; ++k) b.fill(g.cell_w * std::uint32_t(k), 0, 1, g.cell_h, rule);
  b.fill(0, g.cell_h - 1, g.width, 1, rule);
}

}  // namespace

// Every glyph takes the same number of bytes, so its ink starts at i times that. The span only
// points into ink and is good until that vector changes; i is not checked.
std::span<const std::uint8_t> matched_glyphs::ink_of(std::size_t i) const {
  const std::size_t n = fonts::ink_bytes(size);
  return {ink.data() + i * n, n};
}

std::vector<match_page> plan_match_pages(const matched_glyphs& g, const std::string& out) {
  std::vector<std::size_t> order(g.codes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Only the indices are sorted. Glyphs with the same code keep their order in the file, as the
  // sort is stable.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return g.codes[a] < g.codes[b]; });
  const std::size_t base = platform::dir_prefix(out.c_str());
  const std::size_t dot = out.rfind('.');
  std::vector<match_page> pages;
  // No lead byte is -1, so the first glyph always opens a page and pages.back() below has one to
  // refer to.
  int lead = -1;
  for (std::size_t i : order) {
    const int l = g.codes[i] >> 8;
    if (l != lead) {
      lead = l;
      std::string tag = "-";
      // hex4 writes four digits, of which the last two are the lead byte: 00A4 gives A4.
      tag += hex4(static_cast<std::uint16_t>(l)).substr(2);
      match_page p;
      // The tag goes before the extension: out/sheet.png becomes out/sheet-A4.png. A point in the
      // directory part, or one that begins the file name, starts no extension, so v1.2/sheet
      // becomes v1.2/sheet-A4.
      p.path = dot == std::string::npos || dot <= base ? out + tag
                                                       : out.substr(0, dot) + tag + out.substr(dot);
      pages.push_back(std::move(p));
    }
    pages.back().glyphs.push_back(i);
  }
  return pages;
}

bool draw_match_page(const match_page& page, const matched_glyphs& gl,
                     const match::candidate_set& c, std::span<const match::glyph_review> reviews,
                     std::vector<std::uint8_t>& png, std::string& why) {
  const geometry g = make_geometry(gl.size);
  // Rounded up, so that a part row gets its own: 17 glyphs take 3 rows.
  const std::size_t rows = (page.glyphs.size() + columns - 1) / columns;
  // Worked out in 64 bits, so that a very tall page is refused by the test below instead of
  // wrapping to a small height. A page without glyphs has height 0 and is refused too.
  const std::uint64_t height = std::uint64_t(g.cell_h) * rows;
  png_writer w;
  if (height == 0 || height > png_max_side) {
    why = "no image of that height";
    return false;
  }
  png.clear();
  if (!png_begin(w, png, g.width, static_cast<std::uint32_t>(height), greys)) {
    why = w.error;
    return false;
  }
  canvas b;
  b.width = g.width;
  b.height = g.cell_h;
  b.px.assign(std::size_t(b.width) * b.height, white);
  for (std::size_t first = 0; first < page.glyphs.size(); first += columns) {
    const std::size_t n = std::min<std::size_t>(columns, page.glyphs.size() - first);
    draw_cells(b, g, std::span<const std::size_t>(page.glyphs).subspan(first, n), gl, c, reviews);
    // Each row of cells gives cell_h lines, a short last one as well, so the lines written add up
    // to the height told to png_begin.
    for (std::uint32_t r = 0; r < b.height; ++r)
      if (!png_row(w, b.px.data() + std::size_t(r) * b.width)) {
        why = w.error;
        return false;
      }
  }
  if (!png_end(w)) {
    why = w.error;
    return false;
  }
  return true;
}

}  // namespace glyforge::ptntool
