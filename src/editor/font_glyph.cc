#include "editor/font_glyph.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fonts/char_map.h"
#include "fonts/import.h"

namespace glyforge::editor {

namespace {

// The character as the map parser reads a source: one UTF-8 character or
// U+XXXX. The code it is filed under plays no part here.
bool parse_char(const std::string& ch, std::uint32_t& code_point) {
  std::vector<fonts::char_pick> picks;
  if (ch.find('=') != std::string::npos ||
      fonts::parse_char_spec(ch + "=FA40", picks) != fonts::map_error::none || picks.size() != 1)
    return false;
  code_point = picks[0].code_point;
  return true;
}

// The import as it is: it takes the glyphs at the private-use code points
// of user-defined codes, each under its own code. One character is the
// glyph of that code, and other characters have none yet. When the import
// takes characters by code point onto chosen codes, this is the one place
// to ask it for code_point alone.
fonts::import_status import_one(const std::string& font, std::uint32_t code_point, int size,
                                fonts::glyph_set& set, fonts::import_report& report,
                                std::uint16_t& code) {
  code = fonts::big5_of_pua(code_point);
  fonts::import_options options;
  options.size = size;
  options.reg = fonts::registry::unicode;
  return fonts::import_font(font.c_str(), options, set, report);
}

}  // namespace

font_glyph_status glyph_from_font(const std::string& font, const std::string& ch, int size,
                                  font_glyph& out, std::string& why) {
  if (!parse_char(ch, out.code_point)) {
    why = "not one character or U+XXXX";
    return font_glyph_status::bad_char;
  }
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_report report;
  std::uint16_t code = 0;
  const fonts::import_status s = import_one(font, out.code_point, size, *set, report, code);
  if (code == 0) {
    why = "only the private-use characters of user-defined codes (U+E000 to U+F848) can be "
          "taken from a font";
    return font_glyph_status::unsupported;
  }
  switch (s) {
    case fonts::import_status::ok:
    case fonts::import_status::no_glyphs:
      break;
    case fonts::import_status::cannot_read:
      why = std::strerror(errno);
      return font_glyph_status::cannot_read;
    case fonts::import_status::cannot_open:
      why = "not a font that FreeType can open";
      return font_glyph_status::cannot_open;
    case fonts::import_status::no_charmap:
      why = "the font has no Unicode character map";
      return font_glyph_status::not_in_font;
    case fonts::import_status::no_strike:
      why = "the font has no bitmaps of this size and no outlines";
      return font_glyph_status::not_in_font;
    case fonts::import_status::bad_size:
    case fonts::import_status::too_many:
      why = "the font cannot be imported at this size";
      return font_glyph_status::cannot_open;
  }
  for (const fonts::ink_glyph& g : set->view())
    if (g.code == code) {
      out.ink = g.ink;
      out.from_strike = report.from_strike;
      return font_glyph_status::ok;
    }
  for (const fonts::import_skip& k : report.skipped)
    if (k.char_code == out.code_point && k.why == fonts::import_skip_reason::clipped) {
      why = "the glyph has ink outside the cell";
      return font_glyph_status::clipped;
    }
  why = "the font has no glyph of this character";
  return font_glyph_status::not_in_font;
}

}  // namespace glyforge::editor
