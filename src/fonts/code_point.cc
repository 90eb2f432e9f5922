#include "fonts/code_point.h"

#include "fonts/ink.h"

namespace glyforge::fonts {

std::uint32_t code_point_of(platform::converter& conv, std::uint16_t code) {
  if (const std::uint32_t pua = pua_of(code); pua != 0) return pua;
  if ((code >> 8) < 0x81 || !conv.ok()) return 0;  // not a two-byte code
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  unsigned char out[8] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = sizeof in, ol = sizeof out;
  conv.reset();
  if (conv.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return 0;
  if (il != 0 || sizeof out - ol != 4) return 0;
  return std::uint32_t{out[0]} << 24 | std::uint32_t{out[1]} << 16 | std::uint32_t{out[2]} << 8 |
         out[3];
}

}  // namespace glyforge::fonts
