#include "ptntool/png.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <new>

namespace glyforge::ptntool {

// libpng reports a failure by longjmp to png_jmpbuf; the functions that set
// it up hold no object with a destructor.

namespace {

void on_error(png_structp png, png_const_charp message) {
  auto* w = static_cast<png_writer*>(png_get_error_ptr(png));
  w->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// No exception may pass through libpng's C frames: a failure to grow the
// buffer is libpng's error.
void on_write(png_structp png, png_bytep data, png_size_t n) {
  auto* w = static_cast<png_writer*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    w->out->insert(w->out->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

png_structp png_of(png_writer& w) { return static_cast<png_structp>(w.png); }
png_infop info_of(png_writer& w) { return static_cast<png_infop>(w.info); }

}  // namespace

png_writer::~png_writer() {
  if (!png) return;
  png_structp p = static_cast<png_structp>(png);
  png_infop i = static_cast<png_infop>(info);
  png_destroy_write_struct(&p, i ? &i : nullptr);
}

bool png_begin(png_writer& w, std::vector<std::uint8_t>& out, std::uint32_t width,
               std::uint32_t height, const png_greys& greys) {
  w.out = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_error, on_warning);
  if (!png) {
    w.error = "out of memory";
    return false;
  }
  w.png = png;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    w.error = "out of memory";
    return false;
  }
  w.info = info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &w, on_write, on_flush);
  // A chart is runs of four grey levels, and most image rows repeat the
  // row above. Two bits a pixel are a quarter of the bytes to filter and
  // pack; the Up filter makes a repeated row zeros, and run-length matching
  // packs the runs. Together they make charts smaller than eight-bit grey
  // with every filter tried on every row, in a fraction of the time.
  png_set_compression_level(png, 3);
  png_set_filter(png, 0, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, width, height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4];
  for (std::size_t i = 0; i < 4; ++i) palette[i] = {greys[i], greys[i], greys[i]};
  png_set_PLTE(png, info, palette, 4);
  png_write_info(png, info);
  w.width = width;
  try {
    w.packed.assign((std::size_t(width) + 3) / 4, 0);
  } catch (const std::bad_alloc&) {
    w.error = "out of memory";
    return false;
  }
  return true;
}

namespace {

// Four pixels a byte, the first in the high bits, as PNG stores two-bit
// pixels; done here a byte at a time rather than by libpng a bit at a time.
// The four pixels in the bytes of four (the first lowest) as one byte: a
// multiply moves each pixel's two bits to its place in the top byte of the
// low 32 bits, and nothing else reaches those bits.
std::uint8_t pack4(std::uint32_t four) {
  return static_cast<std::uint8_t>((std::uint64_t(four & 0x03030303u) * 0x40100401u) >> 24);
}

void pack_row(png_writer& w, const std::uint8_t* row) {
  std::uint8_t* out = w.packed.data();
  const std::uint32_t whole = w.width / 4;
  std::uint32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Sixteen pixels in two loads, four bytes out in one store.
    for (; i + 4 <= whole; i += 4, row += 16) {
      std::uint64_t a, b;
      std::memcpy(&a, row, 8);
      std::memcpy(&b, row + 8, 8);
      const std::uint32_t four = std::uint32_t(pack4(static_cast<std::uint32_t>(a))) |
                                 std::uint32_t(pack4(static_cast<std::uint32_t>(a >> 32))) << 8 |
                                 std::uint32_t(pack4(static_cast<std::uint32_t>(b))) << 16 |
                                 std::uint32_t(pack4(static_cast<std::uint32_t>(b >> 32))) << 24;
      std::memcpy(out + i, &four, 4);
    }
  }
  for (; i < whole; ++i, row += 4)
    out[i] = pack4(std::uint32_t(row[0]) | std::uint32_t(row[1]) << 8 |
                   std::uint32_t(row[2]) << 16 | std::uint32_t(row[3]) << 24);
  if (const std::uint32_t rest = w.width % 4; rest != 0) {
    std::uint8_t last = 0;
    for (std::uint32_t k = 0; k < rest; ++k) last |= static_cast<std::uint8_t>((row[k] & 3) << (6 - 2 * k));
    out[whole] = last;
  }
}

}  // namespace

bool png_row(png_writer& w, const std::uint8_t* row) {
  png_structp png = png_of(w);
  pack_row(w, row);
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, w.packed.data());
  return true;
}

bool png_end(png_writer& w) {
  png_structp png = png_of(w);
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info_of(w));
  return true;
}

}  // namespace glyforge::ptntool
