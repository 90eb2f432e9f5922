// An input that is a font or an image of today rather than a pattern file
// or a raw ETen font: a raw run would convert its bytes as glyphs.
#ifndef GLYFORGE_DRIVER_FONT_INPUT_H
#define GLYFORGE_DRIVER_FONT_INPUT_H

#include <cstdint>
#include <span>

namespace glyforge::driver {

// Ends the run (status 1, nothing written) when head, the first bytes of
// the input named name, are those of a font (with a text that names
// ptntool import) or of a PNG image (which nothing here converts).
void refuse_font_input(std::span<const std::uint8_t> head, const char* name);

}  // namespace glyforge::driver

#endif
