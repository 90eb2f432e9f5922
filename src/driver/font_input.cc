#include "driver/font_input.h"

#include "fonts/magic.h"
#include "messages/messages.h"

namespace glyforge::driver {

void refuse_font_input(std::span<const std::uint8_t> head, const char* name) {
  // ptntool import takes fonts, not images: a PNG is said to be one.
  switch (fonts::magic_of(head)) {
    case fonts::file_magic::none:
      return;
    case fonts::file_magic::png:
      messages::refuse(messages::msg::image_input, name, 1);
    default:
      messages::refuse(messages::msg::font_input, name, 1);
  }
}

}  // namespace glyforge::driver
