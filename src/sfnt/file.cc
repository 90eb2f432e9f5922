/*
 * Lays out a font file in one pass over the sorted tables for the directory and a second for their
 * data, then patches head. Both passes must round sizes alike, or the offsets miss the tables.
 */
#include "sfnt/file.h"

#include <algorithm>

#include "sfnt/tables.h"

namespace glyforge::sfnt {

namespace {

constexpr std::uint32_t checksum_magic = 0xB1B0AFBA;
constexpr std::array<char, 4> head_tag = {'h', 'e', 'a', 'd'};

}  // namespace

bytes assemble(std::vector<table> tables) {
  std::sort(tables.begin(), tables.end(),
            [](const table& a, const table& b) { return a.tag < b.tag; });
  const auto count = static_cast<std::uint16_t>(tables.size());
  const search_fields sf = search_fields_of(count, 16);
  buffer b;
  b.u32(0x00010000);
  b.u16(count);
  b.u16(sf.range);
  b.u16(sf.selector);
  b.u16(sf.shift);
  std::size_t at = 12 + 16 * tables.size();
  std::size_t head_at = 0;
  for (const table& t : tables) {
    for (char c : t.tag) b.u8(static_cast<std::uint8_t>(c));
    b.u32(checksum(t.data));  // head's with checkSumAdjustment still 0
    b.u32(static_cast<std::uint32_t>(at));
    b.u32(static_cast<std::uint32_t>(t.data.size()));
    if (t.tag == head_tag) head_at = at;
    // The directory records the true length, but the next offset is rounded up: 5 bytes take up 8.
    at += (t.data.size() + 3) / 4 * 4;
  }
  for (const table& t : tables) {
    b.append(t.data);
    b.pad_to(4);
  }
  // The sum covers the finished file, directory included, so this comes last; the subtraction
  // wraps modulo 2^32.
  b.put_u32(head_at + head_adjustment_at, checksum_magic - checksum(b.data()));
  return b.take();
}

}  // namespace glyforge::sfnt
