/*
 * Checks an input's first bytes for a known magic: without one control returns to setup, otherwise
 * messages::refuse ends the run with status 1.
 */
#include "driver/font_input.h"

#include "fonts/magic.h"
#include "messages/messages.h"

namespace glyforge::driver {

void refuse_font_input(std::span<const std::uint8_t> head, const char* name) {
  if (fonts::magic_of(head) != fonts::file_magic::none)
    messages::refuse(messages::msg::font_input, name, 1);
}

}  // namespace glyforge::driver
