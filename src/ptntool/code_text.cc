/*
 * Converts between codes and their text: plain hex digits are taken as they stand, while U+ text
 * goes through the private-use mapping of the fonts library, where 0 means no counterpart.
 */
#include "ptntool/code_text.h"

#include "fonts/ink.h"

namespace glyforge::ptntool {

namespace {

// Takes either case and sets value only on success; FA40 builds up as F, FA, FA4, FA40.
bool parse_hex4(std::string_view text, std::uint16_t& value) {
  if (text.size() != 4) return false;
  unsigned v = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else
      return false;
    v = v * 16 + d;
  }
  value = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

bool parse_code(std::string_view text, std::uint16_t& code) {
  if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
    std::uint16_t point = 0;
    if (!parse_hex4(text.substr(2), point)) return false;
    code = fonts::big5_of_pua(point);
    return code != 0;
  }
  return parse_hex4(text, code);
}

std::string hex4(std::uint16_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  // Fills from the last digit, taking the low four bits each time: 0xFA40 yields 0, 4, A, F.
  for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4))
    s[static_cast<std::size_t>(i)] = digits[value & 0xF];
  return s;
}

std::string code_point(std::uint16_t code) {
  const std::uint32_t point = fonts::pua_of(code);
  return point == 0 ? "-" : "U+" + hex4(static_cast<std::uint16_t>(point));
}

}  // namespace glyforge::ptntool
