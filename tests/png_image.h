// A PNG that ptntool wrote, decoded by libpng's own reader into 8-bit grey,
// for the tests that look at its pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace test {

struct image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> px;  // 8-bit grey
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    return px.at(std::size_t(y) * width + x);
  }
};

inline image decode(const std::vector<std::uint8_t>& png) {
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  image img;
  if (!png_image_begin_read_from_memory(&pi, png.data(), png.size())) {
    ADD_FAILURE() << "not a PNG: " << pi.message;
    return img;
  }
  pi.format = PNG_FORMAT_GRAY;
  img.width = pi.width;
  img.height = pi.height;
  img.px.resize(PNG_IMAGE_SIZE(pi));
  if (!png_image_finish_read(&pi, nullptr, img.px.data(), 0, nullptr))
    ADD_FAILURE() << "cannot decode: " << pi.message;
  png_image_free(&pi);
  return img;
}

}  // namespace test
