// The Unicode code point of a Big5 code, as a font gives it.
#ifndef GLYFORGE_FONTS_CODE_POINT_H
#define GLYFORGE_FONTS_CODE_POINT_H

#include <cstdint>

#include "platform/platform.h"

namespace glyforge::fonts {

// The private-use code point of a user-defined code, else the character
// of a standard code by the system's Big5 table (glibc's BIG5, code page
// 950 on Windows) through conv, a converter("UTF-32BE", "BIG5"); 0 when
// the code has neither.
std::uint32_t code_point_of(platform::converter& conv, std::uint16_t code);

}  // namespace glyforge::fonts

#endif
