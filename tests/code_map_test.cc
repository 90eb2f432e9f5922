/*
 * Checks a map from 16-bit codes to values that gives a default, here -1, for codes never set, and
 * visits the set codes in ascending order.
 */
#include "ptntool/code_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace glyforge::ptntool;

namespace {

using offsets = code_map<std::int64_t, -1>;

TEST(CodeMap, KeepsEachCodesValueApartFromItsNeighbours) {
  offsets m;
  EXPECT_EQ(m.get(0xFA40), -1);
  m.at(0xFA40) = 7;
  m.at(0xFA41) = 0;  // a value of 0 is a value, not an unset code
  m.at(0x0000) = 3;
  m.at(0xFFFF) = 9;
  EXPECT_EQ(m.get(0xFA40), 7);
  EXPECT_EQ(m.get(0xFA41), 0);
  EXPECT_EQ(m.get(0xFA3F), -1);
  EXPECT_EQ(m.get(0x0000), 3);
  EXPECT_EQ(m.get(0xFFFF), 9);
  // Lead byte 00 is in use through 0000, yet its other codes must still read as unset.
  EXPECT_EQ(m.get(0x00FF), -1);
  m.at(0xFA40) = 8;
  EXPECT_EQ(m.get(0xFA40), 8);
  EXPECT_TRUE(m.lead_used(0xFA));
  EXPECT_TRUE(m.lead_used(0x00));
  EXPECT_FALSE(m.lead_used(0xFB));
}

TEST(CodeMap, EachVisitsTheCodesSetInCodeOrderWhateverOrderTheyCameIn) {
  offsets m;
  const std::uint16_t in[] = {0xFE40, 0x8140, 0xFA41, 0x0001, 0xFA40, 0xFFFF};
  for (std::uint16_t c : in) m.at(c) = c;
  std::vector<std::uint16_t> seen;
  m.each([&](std::uint16_t c) { seen.push_back(c); });
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{0x0001, 0x8140, 0xFA40, 0xFA41, 0xFE40, 0xFFFF}));
}

TEST(CodeMap, HoldsAllCodesAtOnce) {
  offsets m;
  // Fills from FFFF down to 0, against visiting order; the counter is wider than 16 bits to hold
  // 0x10000.
  for (unsigned c = 0x10000; c-- > 0;) m.at(static_cast<std::uint16_t>(c)) = c;
  std::size_t n = 0;
  bool in_order = true;
  // The && skips n++ after a mismatch, so n reaches 0x10000 only if the visits before the last all
  // matched.
  m.each([&](std::uint16_t c) { in_order = in_order && m.get(c) == c && c == n++; });
  EXPECT_EQ(n, 0x10000u);
  EXPECT_TRUE(in_order);
}

}  // namespace
