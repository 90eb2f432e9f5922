// The Unicode code point of a Big5 code, as a font gives it.
#ifndef GLYFORGE_FONTS_CODE_POINT_H
#define GLYFORGE_FONTS_CODE_POINT_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace glyforge::fonts {

// The private-use code point of a user-defined code, else the character
// of a standard code by the system's Big5 table (glibc's BIG5, code page
// 950 on Windows) through conv, a converter("UTF-32BE", "BIG5"); 0 when
// the code has neither.
std::uint32_t code_point_of(platform::converter& conv, std::uint16_t code);

// The whole of in converted through conv into out; the number of bytes
// written, or 0 when conv fails or leaves some of in unconverted.
std::size_t convert_whole(platform::converter& conv, const char* in, std::size_t in_size,
                          unsigned char* out, std::size_t out_size);

}  // namespace glyforge::fonts

#endif
