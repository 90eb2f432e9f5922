// Big5 and ETen code arithmetic.
//
// Codes read from files reach these functions unchecked, so each is defined
// for all 65536 arguments; all arithmetic is unsigned 16-bit and wraps.
#ifndef GLYFORGE_CODES_CODES_H
#define GLYFORGE_CODES_CODES_H

#include <cstdint>

namespace glyforge::codes {

// The last code of the Big5 table; counting on from it leaves the table.
inline constexpr std::uint16_t last_code = 0xFEFE;

// True once counting has passed the last code: a raw run numbers no glyph
// with such a code.
constexpr bool past_last(std::uint16_t code) { return code > last_code; }

// The ETen codes of the 5809 user-defined codes, without gaps; they are
// also the private-use code points that code page 950 gives those codes.
inline constexpr std::uint16_t eten_first = 0xE000;
inline constexpr std::uint16_t eten_last = 0xF6B0;

// 1 when code is the ETen code of a user-defined code.
constexpr int eten_code(std::uint16_t code) { return code >= eten_first && code <= eten_last; }

// 1 when code is a Big5 two-byte code: lead byte 0x81..0xFE, trail byte
// 0x40..0x7E or 0xA1..0xFE. Standard characters are codes too.
int big5_code(std::uint16_t code);

// The Big5 code that follows code: trail byte + 1, skipping the trail gap
// 0x7F..0xA0 when counting arrives at 0x7F, and 0xFF moving on to the next
// lead byte at trail 0x40.
std::uint16_t big5_inc_code(std::uint16_t code);

// 1 when code lies in one of the three user-defined areas (5809 codes).
int usr_code(std::uint16_t code);

// ETen code (0xE000 + position in ETen order) to Big5 code.
std::uint16_t eten2big(std::uint16_t code);

// Big5 user-defined-area code to ETen code.
std::uint16_t big2eten(std::uint16_t code);

// (code of a - code of b) mod 65536 read as signed 16-bit; a and b each point
// to one std::uint16_t, the form a general-purpose sort hands elements in.
std::int16_t cmp_int(const void* a, const void* b);

// The code order of pattern files: a sorts before b when cmp_int says so.
// For codes less than 0x8000 apart, all Big5 codes among them, it is the
// numeric order; across a wider span it is no order at all, and a sort by
// it must still end (see pattern::code_order).
bool code_before(std::uint16_t a, std::uint16_t b);

// The user-defined areas in ETen order, numbered from 1: area 1 is
// FA40..FEFE, area 2 8E40..A0FE, area 3 8140..8DFE.
inline constexpr int usr_areas = 3;

// The number of the user-defined area that holds code, 0 for none.
int usr_area(std::uint16_t code);

// The first and last code of area n (1 to usr_areas); 0 for any other n.
std::uint16_t usr_area_first(int n);
std::uint16_t usr_area_last(int n);

}  // namespace glyforge::codes

#endif
