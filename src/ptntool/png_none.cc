// The PNG writer of a build without libpng: sheet says it is not there.
#include "ptntool/png.h"

namespace glyforge::ptntool {

namespace {

constexpr char missing[] = "this build has no PNG library";

}  // namespace

bool png_available() { return false; }

png_writer::~png_writer() = default;

bool png_begin(png_writer& w, std::vector<std::uint8_t>&, std::uint32_t, std::uint32_t,
               const png_greys&) {
  w.error = missing;
  return false;
}

bool png_row(png_writer& w, const std::uint8_t*) {
  w.error = missing;
  return false;
}

bool png_end(png_writer& w) {
  w.error = missing;
  return false;
}

}  // namespace glyforge::ptntool
