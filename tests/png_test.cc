#include "ptntool/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

using namespace glyforge::ptntool;

namespace {

// Every pixel of an image of each width comes back from libpng's own
// reader as the grey its index names: the packing of four pixels a byte
// holds at every place in a row and for every remainder of the width.
TEST(Png, EveryPixelReadsBackAsItsGrey) {
  const png_greys greys = {255, 0, 160, 224};
  for (std::uint32_t width : {1u, 3u, 4u, 5u, 15u, 16u, 17u, 33u, 70u}) {
    SCOPED_TRACE(width);
    const std::uint32_t height = 5;
    std::vector<std::uint8_t> px(std::size_t(width) * height);
    std::uint32_t seed = width;
    for (auto& p : px) p = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 29 & 3);

    std::vector<std::uint8_t> out;
    {
      png_writer w;
      ASSERT_TRUE(png_begin(w, out, width, height, greys)) << w.error;
      for (std::uint32_t r = 0; r < height; ++r) ASSERT_TRUE(png_row(w, px.data() + r * width));
      ASSERT_TRUE(png_end(w)) << w.error;
    }

    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&pi, out.data(), out.size())) << pi.message;
    EXPECT_EQ(pi.width, width);
    EXPECT_EQ(pi.height, height);
    pi.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, grey.data(), 0, nullptr)) << pi.message;
    png_image_free(&pi);
    ASSERT_EQ(grey.size(), px.size());
    for (std::size_t i = 0; i < px.size(); ++i)
      ASSERT_EQ(grey[i], greys[px[i]]) << "pixel " << i % width << ", row " << i / width;
  }
}

}  // namespace
