// The Big5 code of a code point: the way back of code_point_of, by which
// the exports number their glyphs (a user-defined code at its private-use
// code point, a standard code at its character in the system's Big5 table).
#ifndef GLYFORGE_FONTS_CP950_H
#define GLYFORGE_FONTS_CP950_H

#include <cstdint>

namespace glyforge::fonts {

// The Big5 code of a code point, 0 for none. Of two codes that share a
// code point the one that the BIG5 table gives for it is taken.
std::uint16_t big5_of_code_point(std::uint32_t cp);

// True for a code point of the private-use areas (the BMP's and planes 15
// and 16).
constexpr bool private_use(std::uint32_t cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0x10FFFD);
}

}  // namespace glyforge::fonts

#endif
