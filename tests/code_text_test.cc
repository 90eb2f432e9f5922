/*
 * Checks the two spellings of a code, four hex digits or a U+ code point of the user-defined
 * areas, in both directions.
 */
#include "ptntool/code_text.h"

#include <gtest/gtest.h>

#include "codes/codes.h"

using namespace glyforge::ptntool;

namespace {

TEST(CodeText, Parse) {
  struct row {
    const char* text;
    bool ok;
    std::uint16_t code;
  };
  // Bare digits are judged by form alone, so 0000 passes, while U+ must lie in E000..F6B0 and is
  // converted: U+E311 gives 8E40.
  const row rows[] = {
      {"FA40", true, 0xFA40},   {"fa40", true, 0xFA40},   {"A440", true, 0xA440},
      {"0000", true, 0x0000},   {"U+E000", true, 0xFA40}, {"u+e311", true, 0x8E40},
      {"U+EEB8", true, 0x8140}, {"U+F6B0", true, 0x8DFE}, {"U+F6B1", false, 0},
      {"U+DFFF", false, 0},     {"FA4", false, 0},        {"FA400", false, 0},
      {"0xFA40", false, 0},     {"FA4G", false, 0},       {"U+E00", false, 0},
      {"U+", false, 0},         {"", false, 0},           {"+E000", false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // No row expects 1234, so a success that left code unwritten would show.
    std::uint16_t code = 0x1234;
    EXPECT_EQ(parse_code(r.text, code), r.ok);
    if (r.ok) {
      EXPECT_EQ(code, r.code);
    }
  }
}

TEST(CodeText, Show) {
  EXPECT_EQ(hex4(0xFA40), "FA40");
  EXPECT_EQ(hex4(0x00A1), "00A1");
  EXPECT_EQ(code_point(0xFA40), "U+E000");
  EXPECT_EQ(code_point(0x8E40), "U+E311");
  EXPECT_EQ(code_point(0x8DFE), "U+F6B0");
  // A440 lies outside the user-defined areas and FA7F in the trail gap, so neither has a code
  // point to show.
  EXPECT_EQ(code_point(0xA440), "-");
  EXPECT_EQ(code_point(0xFA7F), "-");
}

// Every code point of the areas names its own Big5 code and back.
TEST(CodeText, EveryPointRoundTrips) {
  for (unsigned p = 0xE000; p <= 0xF6B0; ++p) {
    std::uint16_t code = 0;
    ASSERT_TRUE(parse_code("U+" + hex4(static_cast<std::uint16_t>(p)), code));
    ASSERT_EQ(code_point(code), "U+" + hex4(static_cast<std::uint16_t>(p)));
  }
}

}  // namespace
