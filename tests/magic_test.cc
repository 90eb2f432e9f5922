// What a file is by its first bytes.
#include "fonts/magic.h"

#include <gtest/gtest.h>

#include <string>

using namespace glyforge;

namespace {

fonts::file_magic of(const std::string& s) {
  return fonts::magic_of(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

TEST(magic_of, fonts_and_images_and_what_is_neither) {
  using m = fonts::file_magic;
  EXPECT_EQ(of(std::string("\0\1\0\0\0\x10\1\0", 8)), m::sfnt);
  EXPECT_EQ(of("OTTO\0\x0a"), m::sfnt);
  EXPECT_EQ(of("true"), m::sfnt);
  EXPECT_EQ(of("ttcf\0\1\0\0"), m::ttc);
  EXPECT_EQ(of("STARTFONT 2.1\n"), m::bdf);
  EXPECT_EQ(of("\1fcp\x09\0\0\0"), m::pcf);
  EXPECT_EQ(of("\x1f\x8b\x08\0"), m::gzip);
  EXPECT_EQ(of("\x89PNG\r\n\x1a\n"), m::png);
  // Raw glyphs and pattern files begin otherwise; so do cut magics.
  EXPECT_EQ(of(std::string("\0\1\0\0\0\0\0\0", 8)), m::none);      // an sfnt of no tables
  EXPECT_EQ(of(std::string("\0\1\0\0\x10\0\0\0", 8)), m::none);    // of 4096 tables
  EXPECT_EQ(of(std::string("\0\1\0\0", 4)), m::none);
  EXPECT_EQ(of("\x1f\x8b\x07\0"), m::none);
  EXPECT_EQ(of(std::string("\0\1CWIN_PTN", 10)), m::none);
  EXPECT_EQ(of("STARTFON"), m::none);
  EXPECT_EQ(of("\x89PNG\r\n"), m::none);
  EXPECT_EQ(of(""), m::none);
}

}  // namespace
