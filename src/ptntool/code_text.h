// Codes as a user writes and reads them: four hex digits of the Big5 code
// (FA40), or the private-use code point of the CP950 mapping of the
// user-defined areas, which is the ETen code (U+E000).
#ifndef GLYFORGE_PTNTOOL_CODE_TEXT_H
#define GLYFORGE_PTNTOOL_CODE_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace glyforge::ptntool {

// The Big5 code that text names; false when it names none.
bool parse_code(std::string_view text, std::uint16_t& code);

// Four uppercase hex digits.
std::string hex4(std::uint16_t value);

// "U+E000" for a code of the user-defined areas, "-" for any other.
std::string code_point(std::uint16_t code);

}  // namespace glyforge::ptntool

#endif
