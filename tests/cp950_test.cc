// Code points and Big5 codes both ways, held against glibc's BIG5 table
// through iconv and against the private-use code points of the user areas.
#include "fonts/cp950.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "codes/codes.h"
#include "fonts/ink.h"

using namespace glyforge;

namespace {

std::uint32_t unicode_of(iconv_t cd, std::uint16_t code) {
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  unsigned char out[8];
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = 2, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || sizeof out - ol != 4)
    return 0;
  return std::uint32_t{out[0]} << 24 | std::uint32_t{out[1]} << 16 | std::uint32_t{out[2]} << 8 |
         out[3];
}

TEST(cp950, known_characters) {
  EXPECT_EQ(fonts::big5_of_code_point(0x4E00), 0xA440);  // 一
  EXPECT_EQ(fonts::big5_of_code_point(0x4E1F), 0xA5E1);  // 丟
  EXPECT_EQ(fonts::big5_of_code_point(0xE000), 0xFA40);  // the first user-defined code
  EXPECT_EQ(fonts::big5_of_code_point(0xE311), 0x8E40);
  EXPECT_EQ(fonts::big5_of_code_point(0xEEB8), 0x8140);
  EXPECT_EQ(fonts::big5_of_code_point(0xF848), 0xC8FE);  // the last
  EXPECT_EQ(fonts::big5_of_code_point(0xF849), 0);
  EXPECT_EQ(fonts::big5_of_code_point(0x0041), 0);       // no two-byte code
  EXPECT_EQ(fonts::big5_of_code_point(0x20000), 0);
  EXPECT_EQ(fonts::big5_of_code_point(0x10FFFF), 0);
  EXPECT_TRUE(fonts::private_use(0xE000));
  EXPECT_TRUE(fonts::private_use(0x10FFFD));
  EXPECT_FALSE(fonts::private_use(0xF900));
}

// Every Big5 code with a code point comes back to a code of that code
// point: itself, but for the few pairs the table gives one character.
TEST(cp950, every_code_comes_back) {
  iconv_t cd = iconv_open("UTF-32BE", "BIG5");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int with_point = 0, other = 0;
  for (unsigned c = 0x8140; c <= 0xFEFE; ++c) {
    const auto code = static_cast<std::uint16_t>(c);
    if (codes::big5_code(code) != 1) continue;
    std::uint32_t cp = fonts::pua_of(code);
    if (cp == 0) cp = unicode_of(cd, code);
    if (cp == 0) continue;
    ++with_point;
    const std::uint16_t back = fonts::big5_of_code_point(cp);
    ASSERT_NE(back, 0) << std::hex << c;
    if (back != code) {
      ++other;
      const std::uint32_t again = fonts::pua_of(back) ? fonts::pua_of(back) : unicode_of(cd, back);
      EXPECT_EQ(again, cp) << std::hex << c;
    }
  }
  iconv_close(cd);
  EXPECT_GT(with_point, 13000);
  // The table gives a few characters two codes each: A2CC and A451 are
  // both U+5341, A2CE and A4CA both U+5345, and so on; one of each pair.
  EXPECT_LE(other, 10);
}

}  // namespace
