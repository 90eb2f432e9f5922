#include "ptntool/png.h"

#include <png.h>

#include <csetjmp>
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

bool png_available() { return true; }

png_writer::~png_writer() {
  if (!png) return;
  png_structp p = static_cast<png_structp>(png);
  png_infop i = static_cast<png_infop>(info);
  png_destroy_write_struct(&p, i ? &i : nullptr);
}

bool png_begin(png_writer& w, std::vector<std::uint8_t>& out, std::uint32_t width,
               std::uint32_t height) {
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
  // Mostly white: a fast level compresses it nearly as well as the best.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

bool png_row(png_writer& w, const std::uint8_t* row) {
  png_structp png = png_of(w);
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool png_end(png_writer& w) {
  png_structp png = png_of(w);
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info_of(w));
  return true;
}

}  // namespace glyforge::ptntool
