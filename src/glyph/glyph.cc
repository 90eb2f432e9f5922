#include "glyph/glyph.h"

#include <algorithm>
#include <cassert>

namespace glyforge::glyph {

namespace {

// The framing row of a 15-row glyph: two zero bytes in CMEX polarity.
constexpr std::size_t frame_bytes = 2;

// A CMEX glyph of size 16 is stored as its rows 1 to 15.
constexpr std::size_t cmex16_stored_bytes = 30;

constexpr int max_out_size = 64;

bool is_15_row(int font_size, file_kind itype) { return font_size == 16 && itype != KIND_CWIN; }

bool fits(int out_size, int in_size) {
  if (out_size < 0 || in_size < 0 || out_size > max_out_size) return false;
  return bitmap_bytes(static_cast<std::uint32_t>(in_size)) <= s_font_bytes;
}

}  // namespace

std::size_t load_offset(int font_size, file_kind itype) {
  return is_15_row(font_size, itype) ? frame_bytes : 0;
}

std::size_t load_room(int font_size, file_kind itype) {
  return s_font_bytes - load_offset(font_size, itype);
}

// Nearest-neighbour scaling by two accumulators: an input row (column) is
// emitted once for every in_size that its out_size step carries diffy (diffx)
// over, so output row k takes input row ceil((k + 1) * in / out) - 1. Output
// bits are set where the input pixel is blank in CMEX polarity, which leaves
// padding bits and the bytes past the glyph clear; the final complement for
// CMEX output sets them.
void resize(t_font_buf& t_font, int out_size, int in_size, const s_font_buf& s_font,
            file_kind itype, file_kind otype) {
  t_font.fill(0);
  assert(fits(out_size, in_size));
  if (fits(out_size, in_size)) {
    s_font_buf src = s_font;
    if (itype == KIND_CWIN)
      for (auto& b : src) b = static_cast<std::uint8_t>(~b);

    const int sxsize = (in_size + 7) / 8;
    const int xsize = (out_size + 7) / 8;
    int diffy = 0;
    int y = 0;
    for (int i = 0; i < in_size; i++) {
      diffy += out_size;
      while (diffy >= in_size) {
        int diffx = 0;
        int x = 0;
        for (int j = 0; j < in_size; j++) {
          diffx += out_size;
          while (diffx >= in_size) {
            if (!(src[sxsize * i + j / 8] & bitmask[j % 8]))
              t_font[xsize * y + x / 8] |= bitmask[x % 8];
            x++;
            diffx -= in_size;
          }
        }
        y++;
        diffy -= in_size;
      }
    }
  }
  if (otype == KIND_CMEX)
    for (auto& b : t_font) b = static_cast<std::uint8_t>(~b);
}

std::span<const std::uint8_t> stored_bitmap(const t_font_buf& t_font, file_kind otype,
                                            int size, std::uint32_t ofsize) {
  const std::span<const std::uint8_t> all(t_font);
  if (otype == KIND_CMEX && size == 16) return all.subspan(frame_bytes, cmex16_stored_bytes);
  assert(ofsize <= t_font_bytes);
  return all.first(std::min<std::size_t>(ofsize, t_font_bytes));
}

}  // namespace glyforge::glyph
