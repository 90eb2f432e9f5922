#include "glyph/glyph.h"

#include <algorithm>
#include <bit>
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

constexpr std::size_t max_row_bytes = 3;  // of an input glyph of size 24 at most

// The 8 bytes of an output row as one word, in their order in memory, so
// that a row is ORed and complemented in one step on any byte order.
using row_bytes = std::array<std::uint8_t, 8>;
using row_bits = std::uint64_t;

row_bits pixel_bit(int x) {
  row_bytes b{};
  b[static_cast<std::size_t>(x / 8)] = bitmask[static_cast<std::size_t>(x % 8)];
  return std::bit_cast<row_bits>(b);
}

// resize is called for every glyph of a run, always between the same two
// sizes, so the work of the columns is done once: for each byte position of
// an input row and each byte value, the output columns that the set bits of
// that byte are taken by. A call with other sizes rebuilds the whole table.
struct column_table {
  int in_size = -1;
  int out_size = -1;
  std::array<std::array<row_bits, 256>, max_row_bytes> bits{};
};

column_table columns;  // built for the sizes of the latest call

void build_columns(int out_size, int in_size) {
  std::array<row_bits, 8 * max_row_bytes> taken_by{};  // per input column
  int diffx = 0;
  int x = 0;
  for (int j = 0; j < in_size; j++) {
    diffx += out_size;
    while (diffx >= in_size) {
      taken_by[static_cast<std::size_t>(j)] |= pixel_bit(x);
      x++;
      diffx -= in_size;
    }
  }
  for (std::size_t p = 0; p < max_row_bytes; p++) {
    auto& t = columns.bits[p];
    t[0] = 0;
    // v is the value v & (v - 1) plus its lowest set bit, column 8p + 7 - bit.
    for (unsigned v = 1; v < 256; v++)
      t[v] = t[v & (v - 1)] | taken_by[8 * p + 7 - static_cast<std::size_t>(std::countr_zero(v))];
  }
  columns.in_size = in_size;
  columns.out_size = out_size;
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
// bits are set where the input pixel is blank in CMEX polarity and the result
// complemented for CMEX output, so padding bits and the bytes past the glyph
// are clear for CWIN output and set for CMEX output.
void resize(t_font_buf& t_font, int out_size, int in_size, const s_font_buf& s_font,
            file_kind itype, file_kind otype) {
  const std::uint8_t fill = otype == KIND_CMEX ? 0xFF : 0x00;
  t_font.fill(fill);
  assert(fits(out_size, in_size));
  if (!fits(out_size, in_size)) return;
  if (columns.in_size != in_size || columns.out_size != out_size) build_columns(out_size, in_size);

  // The table is indexed by the pixels that are blank in CMEX polarity.
  const std::uint8_t blank = itype == KIND_CWIN ? 0x00 : 0xFF;
  const std::size_t sxsize = static_cast<std::size_t>(in_size + 7) / 8;
  const std::size_t xsize = static_cast<std::size_t>(out_size + 7) / 8;
  int diffy = 0;
  std::size_t y = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(in_size); i++) {
    diffy += out_size;
    if (diffy < in_size) continue;
    row_bits row = 0;
    for (std::size_t p = 0; p < sxsize; p++) row |= columns.bits[p][s_font[sxsize * i + p] ^ blank];
    if (otype == KIND_CMEX) row = ~row;
    const auto bytes = std::bit_cast<row_bytes>(row);
    // All 8 bytes go out: those past xsize hold the fill, and what they
    // cover is the start of the next row or lies past the glyph. The last
    // row, at most row 63 at 8 bytes a row, ends by byte 512.
    for (; diffy >= in_size; diffy -= in_size, y++) {
      assert(xsize * y + bytes.size() <= t_font.size());
      std::copy_n(bytes.begin(), bytes.size(),
                  t_font.begin() + static_cast<std::ptrdiff_t>(xsize * y));
    }
  }
}

std::span<const std::uint8_t> stored_bitmap(const t_font_buf& t_font, file_kind otype,
                                            int size, std::uint32_t ofsize) {
  const std::span<const std::uint8_t> all(t_font);
  if (otype == KIND_CMEX && size == 16) return all.subspan(frame_bytes, cmex16_stored_bytes);
  assert(ofsize <= t_font_bytes);
  return all.first(std::min<std::size_t>(ofsize, t_font_bytes));
}

}  // namespace glyforge::glyph
