// Big5 text from a file, shown in the console's codeset.
#ifndef GLYFORGE_PTNTOOL_CHARSET_H
#define GLYFORGE_PTNTOOL_CHARSET_H

#include <cstdint>
#include <span>
#include <string>

namespace glyforge::ptntool {

// The text in the codeset of the run's texts (catalog::text_codeset: the
// locale's, so setlocale must have run, or that of a Chinese run). A
// character that the codeset lacks, a byte that is no Big5 character and a
// control byte are written as \xHH.
std::string console_text(std::span<const std::uint8_t> big5);

}  // namespace glyforge::ptntool

#endif
