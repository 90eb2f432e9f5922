#include "codes/codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

using namespace glyforge::codes;

namespace {

struct code_pair {
  std::uint16_t in;
  std::uint16_t out;
};

std::int16_t cmp(std::uint16_t a, std::uint16_t b) { return cmp_int(&a, &b); }

bool valid_trail(unsigned t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE); }

}  // namespace

TEST(Codes, BigToEtenAtAreaBoundaries) {
  static constexpr code_pair cases[] = {
      {0xFA40, 0xE000},  // first of area 1
      {0xFA7E, 0xE03E},  // last trail before the gap
      {0xFAA1, 0xE03F},  // first trail after the gap
      {0xFAFE, 0xE09C},
      {0xFB40, 0xE09D},
      {0xFEFE, 0xE310},  // last of area 1
      {0x8E40, 0xE311},  // first of area 2
      {0xA0FE, 0xEEB7},  // last of area 2
      {0x8140, 0xEEB8},  // first of area 3
      {0x8DFE, 0xF6B0},  // last of area 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in);
    EXPECT_EQ(big2eten(c.in), c.out);
    EXPECT_EQ(eten2big(c.out), c.in);
  }
}

TEST(Codes, EtenToBigOutsideTheAreas) {
  static constexpr code_pair cases[] = {
      {0xF6B1, 0x8E40},  // past area 3, counted on into area 2
      {0xF6B2, 0x8E41},
      {0xF74D, 0x8EFE},
      {0xFFFF, 0x9D5B},
      {0x0000, 0x9D5C},  // wrapped to a large position
      {0x3C9A, 0xFFFE},
      {0x3C9B, 0x0040},  // lead byte 0x100 loses its high bit
      {0x6000, 0x39D2},
      {0x8000, 0x6DEE},
      {0xDFFF, 0x0AA4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in);
    EXPECT_EQ(eten2big(c.in), c.out);
  }
}

TEST(Codes, BigToEtenOutsideTheAreas) {
  static constexpr code_pair cases[] = {
      {0xFA3F, 0xDFFF},  // trail below 0x40 reaches back
      {0xFA00, 0xDFC0},
      {0xFA7F, 0xE01D},  // gap trail counts as 0x22 lower: 0xFA5D
      {0xFAA0, 0xE03E},  // as 0xFA7E
      {0xFAFF, 0xE09D},  // as 0xFB40
      {0xFF40, 0xE311},  // lead 0xFF counted from area 1: as 0x8E40
      {0xA140, 0xEEB8},  // lead 0xA1 counted from area 2: as 0x8140
      {0xA440, 0xF08F},
      {0x8DFF, 0xF6B1},
      {0x8000, 0xEDDB},  // lead below 0x81 wraps
      {0x0040, 0x9F9B},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in);
    EXPECT_EQ(big2eten(c.in), c.out);
  }
}

TEST(Codes, UsrCodeAtTheEdges) {
  static constexpr struct {
    std::uint16_t code;
    int usr;
  } cases[] = {
      {0x8140, 1}, {0x817E, 1}, {0x81A1, 1}, {0x81FE, 1}, {0xA0FE, 1}, {0xFA40, 1},
      {0xFEFE, 1}, {0x813F, 0}, {0x817F, 0}, {0x81A0, 0}, {0x81FF, 0}, {0x8040, 0},
      {0xA140, 0}, {0xF9FE, 0}, {0xFF40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_EQ(usr_code(c.code), c.usr);
  }
}

TEST(Codes, NextCode) {
  static constexpr code_pair cases[] = {
      {0xA440, 0xA441},
      {0xA47E, 0xA4A1},  // over the trail gap
      {0xA4FE, 0xA540},  // next lead byte
      {0x81FE, 0x8240},
      {0x8DFE, 0x8E40},  // knows nothing of the areas
      {0xFEFE, 0xFF40},
      {0xFFFE, 0x0040},  // wraps
      {0xA47F, 0xA480},  // invalid trails are counted on
      {0xA4A0, 0xA4A1},
      {0xA400, 0xA401},
      {0xA4FF, 0xA500},
      {0xFFFF, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in);
    EXPECT_EQ(big5_inc_code(c.in), c.out);
  }
}

TEST(Codes, CmpInt) {
  static constexpr struct {
    std::uint16_t a, b;
    std::int16_t result;
  } cases[] = {
      {0xA440, 0xA440, 0},
      {0x8140, 0xFEFE, -32190},
      {0xFEFE, 0x8140, 32190},
      {0x8000, 0xFFFF, -32767},
      {0x7FFF, 0x8000, -1},
      {0x2140, 0x8140, -24576},
      {0x0040, 0xFA40, 1536},  // 16-bit difference: sorts after
      {0xFA40, 0x0040, -1536},
      {0x0040, 0x8040, -32768},  // each sorts before the other
      {0x8040, 0x0040, -32768},
      {0x0040, 0x8041, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b);
    EXPECT_EQ(cmp(c.a, c.b), c.result);
  }
}

TEST(Codes, CmpIntIsNumericOrderOnTheUpperHalf) {
  for (unsigned a = 0x8000; a <= 0xFFFF; a += 0x0FF1) {
    for (unsigned b = 0x8000; b <= 0xFFFF; b += 0x00F7) {
      std::int16_t r = cmp(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b));
      ASSERT_EQ(r < 0, a < b) << std::hex << a << " " << b;
      ASSERT_EQ(r == 0, a == b) << std::hex << a << " " << b;
    }
  }
}

// With the walk below, which meets 5809 distinct accepted codes, this pins
// the accepted set to the three areas exactly.
TEST(Codes, UsrCodeAcceptsExactly5809Codes) {
  int accepted = 0;
  for (unsigned c = 0; c <= 0xFFFF; c++) accepted += usr_code(static_cast<std::uint16_t>(c));
  EXPECT_EQ(accepted, 5809);
}

TEST(Codes, EtenAndBigAreInverseOnTheAreas) {
  for (unsigned c = 0; c <= 0xFFFF; c++) {
    auto code = static_cast<std::uint16_t>(c);
    if (!usr_code(code)) continue;
    std::uint16_t e = big2eten(code);
    ASSERT_GE(e, 0xE000) << std::hex << c;
    ASSERT_LE(e, 0xF6B0) << std::hex << c;
    ASSERT_EQ(eten2big(e), code) << std::hex << c;
  }
  for (unsigned e = 0xE000; e <= 0xF6B0; e++) {
    auto code = static_cast<std::uint16_t>(e);
    std::uint16_t big = eten2big(code);
    ASSERT_EQ(usr_code(big), 1) << std::hex << e;
    ASSERT_EQ(big2eten(big), code) << std::hex << e;
  }
}

TEST(Codes, EtenToBigAlwaysGivesAValidTrail) {
  for (unsigned e = 0; e <= 0xFFFF; e++)
    ASSERT_TRUE(valid_trail(eten2big(static_cast<std::uint16_t>(e)) & 0xFF)) << std::hex << e;
}

// Walking the areas in ETen order with the next-code rule must meet the ETen
// codes one after another, and leave each area at the code just past its end.
TEST(Codes, AreasWalkedInEtenOrder) {
  static constexpr struct {
    std::uint16_t first;
    int count;
    std::uint16_t after;
  } walk[] = {
      {0xFA40, 785, 0xFF40},
      {0x8E40, 2983, 0xA140},
      {0x8140, 2041, 0x8E40},
  };
  unsigned eten = 0xE000;
  std::set<std::uint16_t> seen;
  for (const auto& w : walk) {
    std::uint16_t code = w.first;
    for (int i = 0; i < w.count; i++) {
      ASSERT_EQ(usr_code(code), 1) << std::hex << code;
      ASSERT_EQ(big2eten(code), eten) << std::hex << code;
      ASSERT_EQ(eten2big(static_cast<std::uint16_t>(eten)), code) << std::hex << eten;
      seen.insert(code);
      eten++;
      code = big5_inc_code(code);
    }
    EXPECT_EQ(code, w.after);
  }
  EXPECT_EQ(eten, 0xF6B1u);
  EXPECT_EQ(seen.size(), 5809u);
}

// The codes a raw run may start at: 126 lead bytes of 157 trail bytes each.
TEST(Codes, Big5CodeAtTheEdges) {
  static constexpr struct {
    std::uint16_t code;
    int big5;
  } edges[] = {
      {0x8140, 1}, {0x817E, 1}, {0x81A1, 1}, {0xA440, 1}, {0xFEFE, 1}, {0xFA40, 1},
      {0x8040, 0}, {0xFF40, 0}, {0x813F, 0}, {0x817F, 0}, {0x81A0, 0}, {0x81FF, 0},
      {0x0000, 0}, {0x0FA4, 0}, {0x00A4, 0}, {0xFFFF, 0},
  };
  for (const auto& e : edges) EXPECT_EQ(big5_code(e.code), e.big5) << std::hex << e.code;
  EXPECT_EQ(last_code, 0xFEFE);
}

// Every Big5 code, counted from the first, is met before the last; the next
// code after the last leaves the table. No other code is accepted.
TEST(Codes, Big5CodeAcceptsTheCountedCodesOnly) {
  int accepted = 0;
  for (unsigned c = 0; c <= 0xFFFF; c++) accepted += big5_code(static_cast<std::uint16_t>(c));
  EXPECT_EQ(accepted, 126 * 157);
  std::uint16_t code = 0x8140;
  int counted = 0;
  while (code != last_code) {
    ASSERT_EQ(big5_code(code), 1) << std::hex << code;
    code = big5_inc_code(code);
    ++counted;
  }
  EXPECT_EQ(counted + 1, 126 * 157);
  EXPECT_EQ(big5_code(big5_inc_code(last_code)), 0);
  for (unsigned c = 0; c <= 0xFFFF; c++) {
    const auto code = static_cast<std::uint16_t>(c);
    if (usr_code(code)) {
      ASSERT_EQ(big5_code(code), 1) << std::hex << c;
    }
  }
}

// The ETen codes are exactly the images of the 5809 user-defined codes,
// and counting stops being numbering only past FEFE.
TEST(Codes, EtenCodesAndTheLastCodeSweptWhole) {
  int eten = 0;
  for (unsigned c = 0; c <= 0xFFFF; c++) {
    const auto code = static_cast<std::uint16_t>(c);
    eten += eten_code(code);
    if (usr_code(code)) {
      ASSERT_EQ(eten_code(big2eten(code)), 1) << std::hex << c;
    }
    ASSERT_EQ(past_last(code), c > 0xFEFE) << std::hex << c;
  }
  EXPECT_EQ(eten, 5809);
  EXPECT_EQ(eten_code(eten_first), 1);
  EXPECT_EQ(eten_code(eten_last), 1);
  EXPECT_EQ(eten_code(static_cast<std::uint16_t>(eten_first - 1)), 0);
  EXPECT_EQ(eten_code(static_cast<std::uint16_t>(eten_last + 1)), 0);
}

// code_before is cmp_int's order, for every pair of a sample that spans
// the whole domain.
TEST(Codes, CodeBeforeIsCmpIntsOrder) {
  for (unsigned a = 0; a <= 0xFFFF; a += 0x0FF7)
    for (unsigned b = 0; b <= 0xFFFF; b += 0x0A03) {
      const auto x = static_cast<std::uint16_t>(a), y = static_cast<std::uint16_t>(b);
      ASSERT_EQ(code_before(x, y), cmp(x, y) < 0) << std::hex << a << " " << b;
    }
  EXPECT_TRUE(code_before(0x8140, 0xFEFE));
  EXPECT_FALSE(code_before(0xFEFE, 0x8140));
  EXPECT_FALSE(code_before(0xA140, 0xA140));
}

// From 0x8140 the next-code rule runs through every valid Big5 code of every
// lead byte once, wraps past 0xFFFE, and comes back.
TEST(Codes, NextCodeCyclesThroughAllValidCodes) {
  std::set<std::uint16_t> seen;
  std::uint16_t code = 0x8140;
  int usr = 0;
  do {
    ASSERT_TRUE(valid_trail(code & 0xFF)) << std::hex << code;
    ASSERT_TRUE(seen.insert(code).second) << std::hex << code;
    usr += usr_code(code);
    code = big5_inc_code(code);
  } while (code != 0x8140 && seen.size() <= 256 * 157);
  EXPECT_EQ(code, 0x8140);
  EXPECT_EQ(seen.size(), 256u * 157u);
  EXPECT_EQ(usr, 5809);
}

// Every user-defined code lies in the one area whose ETen codes hold it:
// area 1 E000..E310, area 2 E311..EEB7, area 3 EEB8..F6B0; any other code
// in none. The areas' first and last codes bound them.
TEST(Codes, UsrAreaOfEveryCode) {
  int counted[4] = {0, 0, 0, 0};
  for (unsigned c = 0; c <= 0xFFFF; c++) {
    const auto code = static_cast<std::uint16_t>(c);
    const int n = usr_area(code);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, usr_areas);
    ++counted[n];
    if (!usr_code(code)) {
      ASSERT_EQ(n, 0) << std::hex << c;
      continue;
    }
    const unsigned e = big2eten(code);
    const int want = e <= 0xE310 ? 1 : e <= 0xEEB7 ? 2 : 3;
    ASSERT_EQ(n, want) << std::hex << c;
    ASSERT_GE(code, usr_area_first(n)) << std::hex << c;
    ASSERT_LE(code, usr_area_last(n)) << std::hex << c;
  }
  EXPECT_EQ(counted[1], 785);
  EXPECT_EQ(counted[2], 2983);
  EXPECT_EQ(counted[3], 2041);
  EXPECT_EQ(counted[0], 65536 - 5809);

  const code_pair bounds[] = {{0xFA40, 0xFEFE}, {0x8E40, 0xA0FE}, {0x8140, 0x8DFE}};
  for (int n = 1; n <= usr_areas; ++n) {
    EXPECT_EQ(usr_area_first(n), bounds[n - 1].in);
    EXPECT_EQ(usr_area_last(n), bounds[n - 1].out);
  }
  EXPECT_EQ(usr_area_first(0), 0);
  EXPECT_EQ(usr_area_last(4), 0);
}
