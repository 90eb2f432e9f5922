// A PNG image of four grey levels encoded row by row through libpng into
// memory, to be written whole as a file.
#ifndef GLYFORGE_PTNTOOL_PNG_H
#define GLYFORGE_PTNTOOL_PNG_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace glyforge::ptntool {

// libpng's own limit on either side of an image.
inline constexpr std::uint32_t png_max_side = 1000000;

struct png_writer {
  void* png = nullptr;   // png_structp
  void* info = nullptr;  // png_infop
  std::string error;     // libpng's message after a failure
  std::vector<std::uint8_t>* out = nullptr;  // the encoded bytes so far
  std::vector<std::uint8_t> packed;          // one row, four pixels a byte
  std::uint32_t width = 0;

  png_writer() = default;
  png_writer(const png_writer&) = delete;
  png_writer& operator=(const png_writer&) = delete;
  ~png_writer();
};

// Each returns false on a failure, with the reason in w.error; the writer
// is then of no further use.
// The image's bytes are appended to out. Its pixels are the levels of
// greys (0 black to 255 white), each pixel of a row given as its index,
// 0 to 3; the image stores two bits a pixel.
using png_greys = std::array<std::uint8_t, 4>;
bool png_begin(png_writer& w, std::vector<std::uint8_t>& out, std::uint32_t width,
               std::uint32_t height, const png_greys& greys);
bool png_row(png_writer& w, const std::uint8_t* row);  // width bytes, each 0 to 3
bool png_end(png_writer& w);

}  // namespace glyforge::ptntool

#endif
