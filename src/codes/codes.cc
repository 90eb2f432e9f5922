#include "codes/codes.h"

#include <array>

namespace glyforge::codes {

namespace {

// Constants

// A lead byte carries 157 trail bytes, 0x40..0x7E and 0xA1..0xFE; the 0x22
// bytes between them are not Big5.
constexpr unsigned trail_first = 0x40;
constexpr unsigned trail_low_last = 0x7E;
constexpr unsigned trail_high_first = 0xA1;
constexpr unsigned trail_high_last = 0xFE;
constexpr unsigned trail_gap = trail_high_first - trail_low_last - 1;
constexpr unsigned trails = 157;

// Lead bytes of two-byte codes.
constexpr unsigned lead_first = 0x81;
constexpr unsigned lead_last = 0xFE;

// ETen numbers the user-defined codes from here on, without gaps.
constexpr unsigned eten_base = eten_first;

// Tables

// The user-defined areas in ETen order. ETen puts the area at the top of the
// Big5 range first, so the first lead bytes descend from one area to the next.
struct area {
  unsigned lead;   // first lead byte
  unsigned last;   // last lead byte
  unsigned first;  // ETen position of the area's first code
};

constexpr std::array<area, 3> areas = {{
    {0xFA, 0xFE, 0},
    {0x8E, 0xA0, 0x311},
    {0x81, 0x8D, 0xEB8},
}};

static_assert(trail_gap == 0x22);
static_assert(last_code == lead_last * 256 + trail_high_last);
static_assert(areas[1].first == (areas[0].last - areas[0].lead + 1) * trails);
static_assert(areas[2].first == areas[1].first + (areas[1].last - areas[1].lead + 1) * trails);
static_assert(areas[2].first + (areas[2].last - areas[2].lead + 1) * trails == 5809);
static_assert(eten_last == eten_base + 5809 - 1);

constexpr std::uint16_t u16(unsigned v) { return static_cast<std::uint16_t>(v); }

}  // namespace

// Code arithmetic

std::uint16_t big5_inc_code(std::uint16_t code) {
  unsigned code1 = code >> 8;
  unsigned code2 = (code & 0xFFu) + 1;
  if (code2 == trail_low_last + 1) code2 = trail_high_first;
  if (code2 == trail_high_last + 1) {
    code1++;
    code2 = trail_first;
  }
  return u16(code1 * 256 + code2);
}

int big5_code(std::uint16_t code) {
  unsigned code1 = code >> 8;
  unsigned code2 = code & 0xFFu;
  bool trail = (code2 >= trail_first && code2 <= trail_low_last) ||
               (code2 >= trail_high_first && code2 <= trail_high_last);
  return code1 >= lead_first && code1 <= lead_last && trail;
}

int usr_code(std::uint16_t code) {
  unsigned code1 = code >> 8;
  unsigned code2 = code & 0xFFu;
  if (!(code2 >= trail_first && code2 <= trail_low_last) &&
      !(code2 >= trail_high_first && code2 <= trail_high_last))
    return 0;
  // Areas 3 and 2 are adjacent: together they hold lead bytes 0x81..0xA0.
  if (!(code1 >= areas[2].lead && code1 <= areas[1].last) &&
      !(code1 >= areas[0].lead && code1 <= areas[0].last))
    return 0;
  return 1;
}

std::uint16_t eten2big(std::uint16_t code) {
  // Area 3 has no upper bound: positions past its end count on into lead
  // bytes above 0x8D, and a lead byte past 0xFF is cut off in the result.
  unsigned p = u16(code - eten_base);
  const area& a = p < areas[1].first ? areas[0] : p < areas[2].first ? areas[1] : areas[2];
  p -= a.first;
  unsigned code1 = a.lead + p / trails;
  unsigned code2 = p % trails + trail_first;
  if (code2 > trail_low_last) code2 += trail_gap;
  return u16(code1 * 256 + code2);
}

std::uint16_t big2eten(std::uint16_t code) {
  // Unsigned sums wrap modulo 2^32, which agrees with 16-bit wrapping once
  // cut down: a lead byte below 0x81 or a trail below 0x40 may count back.
  unsigned code1 = code >> 8;
  unsigned code2 = code & 0xFFu;
  const area& a = code1 >= areas[0].lead ? areas[0] : code1 >= areas[1].lead ? areas[1] : areas[2];
  unsigned big = a.first + (code1 - a.lead) * trails + code2 - trail_first;
  if (code2 > trail_low_last) big -= trail_gap;
  return u16(big + eten_base);
}

int usr_area(std::uint16_t code) {
  if (!usr_code(code)) return 0;
  const unsigned code1 = code >> 8;
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (code1 >= areas[i].lead && code1 <= areas[i].last) return static_cast<int>(i) + 1;
  return 0;
}

std::uint16_t usr_area_first(int n) {
  if (n < 1 || n > usr_areas) return 0;
  return u16(areas[static_cast<std::size_t>(n - 1)].lead * 256 + trail_first);
}

std::uint16_t usr_area_last(int n) {
  if (n < 1 || n > usr_areas) return 0;
  return u16(areas[static_cast<std::size_t>(n - 1)].last * 256 + trail_high_last);
}

static_assert(usr_areas == areas.size());

std::int16_t cmp_int(const void* a, const void* b) {
  std::uint16_t x = *static_cast<const std::uint16_t*>(a);
  std::uint16_t y = *static_cast<const std::uint16_t*>(b);
  return static_cast<std::int16_t>(u16(x - y));
}

bool code_before(std::uint16_t a, std::uint16_t b) { return cmp_int(&a, &b) < 0; }

}  // namespace glyforge::codes
