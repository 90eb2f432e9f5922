#include "ptntool/sheet.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pattern/ink.h"
#include "platform/platform.h"
#include "ptntool/input.h"
#include "ptntool/png.h"

namespace glyforge::ptntool {

namespace {

// ---- Tables ----

constexpr std::uint8_t white = 255, ink = 0, grid = 160, empty = 224;

// Label digits 0-9 and A-F, 3 pixels wide and 5 tall: one row a value, its
// leftmost pixel in bit 2.
constexpr std::array<std::array<std::uint8_t, 5>, 16> digit_font = {{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 7, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 2, 2, 2},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
    {2, 5, 7, 5, 5},  // A
    {6, 5, 6, 5, 6},  // B
    {3, 4, 4, 4, 3},  // C
    {6, 5, 5, 5, 6},  // D
    {7, 4, 7, 4, 7},  // E
    {7, 4, 7, 4, 4},  // F
}};
constexpr std::uint32_t digit_w = 3, digit_h = 5, digit_advance = 4;

// ---- Glyphs ----

// The first record of every code, as glyforge finds it.
struct glyph_set {
  std::vector<std::int32_t> where = std::vector<std::int32_t>(65536, -1);
  std::vector<std::uint8_t> bitmaps;
  std::uint32_t ifsize = 0;
  std::span<const std::uint8_t> bitmap(std::uint16_t code) const {
    return std::span<const std::uint8_t>(bitmaps.data() + std::size_t(where[code]) * ifsize,
                                         ifsize);
  }
};

// ---- Geometry ----

struct geometry {
  std::uint32_t s = 1;       // scale
  std::uint32_t glyph = 16;  // glyph size
  std::uint32_t pitch = 0;   // of a cell, its grid line included
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

geometry make_geometry(std::uint32_t scale, std::uint32_t glyph, std::uint64_t rows,
                       std::uint64_t& height) {
  geometry g;
  g.s = scale;
  g.glyph = glyph;
  g.pitch = (glyph + 2) * scale;
  g.left = (4 * digit_advance + 2) * scale;
  g.top = (digit_h + 3) * scale;
  g.width = g.left + 16 * g.pitch + 1 + scale;
  height = g.top + rows * g.pitch + 1 + scale;
  return g;
}

// ---- Drawing ----

struct band {
  std::vector<std::uint8_t> px;
  std::uint32_t width = 0, height = 0;
  void fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    for (std::uint32_t r = y; r < y + h && r < height; ++r) {
      std::uint8_t* row = px.data() + std::size_t(r) * width;
      for (std::uint32_t c = x; c < x + w && c < width; ++c) row[c] = v;
    }
  }
};

void draw_digit(band& b, std::uint32_t x, std::uint32_t y, unsigned d, std::uint32_t s) {
  for (std::uint32_t r = 0; r < digit_h; ++r)
    for (std::uint32_t c = 0; c < digit_w; ++c)
      if (digit_font[d][r] & (4u >> c)) b.fill(x + c * s, y + r * s, s, s, ink);
}

// The column labels 0 to F above the cells.
void draw_top(band& b, const geometry& g) {
  for (unsigned col = 0; col < 16; ++col) {
    const std::uint32_t x = g.left + col * g.pitch + (g.pitch - digit_w * g.s) / 2;
    draw_digit(b, x, 2 * g.s, col, g.s);
  }
}

void draw_row(band& b, const geometry& g, std::uint16_t run, const glyph_set& set,
              const pattern::bitmap_layout& layout) {
  std::fill(b.px.begin(), b.px.end(), white);
  b.fill(g.left, 0, 16 * g.pitch + 1, 1, grid);
  const std::uint32_t label_y = (g.pitch - digit_h * g.s) / 2;
  for (unsigned i = 0; i < 4; ++i)
    draw_digit(b, g.s + i * digit_advance * g.s, label_y, (run >> (12 - 4 * i)) & 0xF, g.s);
  for (unsigned col = 0; col <= 16; ++col) b.fill(g.left + col * g.pitch, 0, 1, g.pitch, grid);

  for (unsigned col = 0; col < 16; ++col) {
    const std::uint16_t code = static_cast<std::uint16_t>(run | col);
    const std::uint32_t x0 = g.left + col * g.pitch;
    if (set.where[code] < 0) {
      b.fill(x0 + 1, 1, g.pitch - 1, g.pitch - 1, empty);
      continue;
    }
    const auto bitmap = set.bitmap(code);
    for (std::uint32_t r = 0; r < g.glyph; ++r)
      for (std::uint32_t c = 0; c < g.glyph; ++c)
        if (pattern::ink_at(layout, bitmap, r, c))
          b.fill(x0 + g.s + c * g.s, g.s + r * g.s, g.s, g.s, ink);
  }
}

// ---- Output file ----

// True when path names the file open on fd (also through a link).
struct temp_output {
  std::string path;
  std::FILE* f = nullptr;
  bool done = false;
  ~temp_output() {
    if (f) std::fclose(f);
    if (!done && !path.empty()) platform::remove(path.c_str());
  }
};

// Creates a file of its own beside target, with the mode a new file gets.
bool create_temp(temp_output& t, const std::string& target) {
  std::string tmpl = target + ".XXXXXX";
  int fd = platform::create_temp(tmpl.data());
  if (fd < 0) return false;
  t.path = tmpl;
  if (!platform::give_new_file_mode(fd) || !(t.f = platform::stream_of(fd, "wb"))) {
    platform::close(fd);
    return false;
  }
  return true;
}

bool finish_temp(temp_output& t, const std::string& target) {
  std::FILE* f = t.f;
  t.f = nullptr;
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0 || !flushed) return false;
  if (!platform::replace(t.path.c_str(), target.c_str())) return false;
  t.done = true;
  return true;
}

}  // namespace

int sheet_command(const options& o, std::FILE*, std::FILE* err) {
  const std::string& name = o.operands[0];
  const std::string& target = o.out;
  if (!png_available()) {
    std::fprintf(err, "ptntool: sheet is not available in this build: it has no PNG library\n");
    return 2;
  }
  auto in = new_reader();
  if (!open_for_reading(*in, name, o, err, true)) return 2;
  if (same_file(in->source.fd, target)) {
    std::fprintf(err, "ptntool: %s is the file read; ptntool never writes to it\n",
                 target.c_str());
    return 2;
  }

  glyph_set set;
  set.ifsize = in->ifsize;
  std::vector<bool> run_held(4096, false);
  pattern::input_glyph g;
  pattern::next_status s;
  std::int32_t n = 0;
  while ((s = pattern::next_glyph(*in, g)) == pattern::next_status::glyph) {
    if (set.where[g.code] >= 0) continue;
    set.where[g.code] = n++;
    set.bitmaps.insert(set.bitmaps.end(), g.bitmap.begin(), g.bitmap.end());
    run_held[g.code >> 4] = true;
  }
  if (s == pattern::next_status::error) {
    std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
    return 2;
  }
  say_past_last(*in, name, err);
  std::vector<std::uint16_t> runs;
  for (unsigned r = 0; r < run_held.size(); ++r)
    if (run_held[r]) runs.push_back(static_cast<std::uint16_t>(r << 4));

  std::uint64_t height = 0;
  const geometry geo = make_geometry(static_cast<std::uint32_t>(o.scale), in->size, runs.size(), height);
  if (height > png_max_side) {
    std::fprintf(err, "ptntool: %s: the sheet would be %llu pixels high, more than PNG allows; "
                 "give a smaller --scale\n", target.c_str(), static_cast<unsigned long long>(height));
    return 2;
  }

  temp_output t;
  png_writer w;
  const auto fail = [&](const std::string& why) {
    std::fprintf(err, "ptntool: cannot write %s: %s\n", target.c_str(), why.c_str());
    return 2;
  };
  if (!create_temp(t, target)) return fail(std::strerror(errno));
  if (!png_begin(w, t.f, geo.width, static_cast<std::uint32_t>(height))) return fail(w.error);

  const pattern::bitmap_layout layout = pattern::layout_of(in->itype, in->size);
  band b;
  b.width = geo.width;
  b.height = geo.top;
  b.px.assign(std::size_t(b.width) * b.height, white);
  draw_top(b, geo);
  for (std::uint32_t r = 0; r < b.height; ++r)
    if (!png_row(w, b.px.data() + std::size_t(r) * b.width)) return fail(w.error);

  b.height = geo.pitch;
  b.px.assign(std::size_t(b.width) * b.height, white);
  for (std::uint16_t run : runs) {
    draw_row(b, geo, run, set, layout);
    for (std::uint32_t r = 0; r < b.height; ++r)
      if (!png_row(w, b.px.data() + std::size_t(r) * b.width)) return fail(w.error);
  }

  // The closing grid line and the margin below it.
  b.height = 1 + geo.s;
  b.px.assign(std::size_t(b.width) * b.height, white);
  if (!runs.empty()) b.fill(geo.left, 0, 16 * geo.pitch + 1, 1, grid);
  for (std::uint32_t r = 0; r < b.height; ++r)
    if (!png_row(w, b.px.data() + std::size_t(r) * b.width)) return fail(w.error);

  if (!png_end(w)) return fail(w.error);
  if (!finish_temp(t, target)) return fail(std::strerror(errno));
  return 0;
}

}  // namespace glyforge::ptntool
