/*
 * Gives a Big5 code its code point, by pua_of first and through the system converter when that
 * returns 0. convert_whole reports the bytes written, so callers can insist on the exact length
 * they expect.
 */
#include "fonts/code_point.h"

#include "fonts/ink.h"

namespace glyforge::fonts {

std::uint32_t code_point_of(platform::converter& conv, std::uint16_t code) {
  if (const std::uint32_t pua = pua_of(code); pua != 0) return pua;
  if ((code >> 8) < 0x81 || !conv.ok()) return 0;  // not a two-byte code
  const char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  unsigned char out[8] = {};
  // Four bytes are exactly one UTF-32 code point; any other length counts as none.
  if (convert_whole(conv, in, sizeof in, out, sizeof out) != 4) return 0;
  return std::uint32_t{out[0]} << 24 | std::uint32_t{out[1]} << 16 | std::uint32_t{out[2]} << 8 |
         out[3];
}

std::size_t convert_whole(platform::converter& conv, const char* in, std::size_t in_size,
                          unsigned char* out, std::size_t out_size) {
  char buf[8] = {};
  if (in_size > sizeof buf) return 0;
  for (std::size_t i = 0; i < in_size; ++i) buf[i] = in[i];
  char* ip = buf;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = in_size, ol = out_size;
  // Clears state left by an earlier call on the same converter.
  conv.reset();
  if (conv.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return 0;
  return out_size - ol;
}

}  // namespace glyforge::fonts
