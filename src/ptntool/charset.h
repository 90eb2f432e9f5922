// Big5 text from a file, shown in the console's codeset.
#ifndef GLYFORGE_PTNTOOL_CHARSET_H
#define GLYFORGE_PTNTOOL_CHARSET_H

#include <cstdint>
#include <span>
#include <string>

namespace glyforge::ptntool {

// The text in the codeset of the current locale (nl_langinfo(CODESET), so
// setlocale must have run). A character that the codeset lacks, a byte
// that is no Big5 character and a control byte are written as \xHH.
std::string console_text(std::span<const std::uint8_t> big5);

// UTF-8 text (a font's name) in the same codeset, a character the codeset
// lacks written as \uXXXX, a control character or a broken byte as \xHH.
std::string console_text_of_utf8(const std::string& utf8);

// The Windows language ID of the language the messages of this run read:
// the first non-empty of LC_ALL, LC_MESSAGES, LANG (fonts::language_of_locale).
std::uint16_t console_language();

}  // namespace glyforge::ptntool

#endif
