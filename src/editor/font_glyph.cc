/*
 * Turns one typed character and a font file into a single ink glyph by giving the map parser and
 * the font import a list of one pick. The text becomes a code point, the import fills a glyph set,
 * and the first glyph's ink is copied out. Any other outcome becomes a status and a short reason,
 * taken from the import's own status or, when it made no glyph, from its report of what it
 * skipped. out.code_point is set once the text parses, even if the import then fails.
 */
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
  // The parser wants a source and a code, so "U+4E1F" is handed over as "U+4E1F=FA40". Text with
  // an '=' of its own is refused first, since it could bring its own code, and a result of no
  // picks or several is not one character.
  std::vector<fonts::char_pick> picks;
  if (ch.find('=') != std::string::npos ||
      fonts::parse_char_pick(ch + "=FA40", picks) != fonts::map_error::none || picks.size() != 1)
    return false;
  code_point = picks[0].code_point;
  return true;
}

// One character by its code point, filed under a code of its own: the
// code plays no part in the glyph, which the import places as it places
// every glyph.
constexpr std::uint16_t any_code = 0xFA40;

fonts::import_status import_one(const std::string& font, std::uint32_t code_point, int size,
                                fonts::glyph_set& set, fonts::import_report& report) {
  fonts::import_options options;
  options.size = size;
  options.picks = {{code_point, any_code}};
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
  // Only no_glyphs leaves this switch without returning; the reason then has to be found in
  // report.skipped.
  switch (import_one(font, out.code_point, size, *set, report)) {
    case fonts::import_status::ok:
      out.ink = set->glyphs[0].ink;
      out.from_strike = report.from_strike;
      return font_glyph_status::ok;
    case fonts::import_status::no_glyphs:
      break;
    case fonts::import_status::cannot_read:
      why = std::strerror(errno);
      return font_glyph_status::cannot_read;
    case fonts::import_status::cannot_open:
      why = "not a font that FreeType can open";
      return font_glyph_status::cannot_open;
    case fonts::import_status::cut_short:
      why = "the font file is cut short";
      return font_glyph_status::cannot_open;
    case fonts::import_status::damaged:
      why = "the font is damaged: this glyph cannot be read";
      return font_glyph_status::cannot_open;
    case fonts::import_status::no_charmap:
      why = "the font has no Unicode character map";
      return font_glyph_status::not_in_font;
    case fonts::import_status::no_strike:
      why = "the font has no bitmaps of this size and no outlines";
      return font_glyph_status::not_in_font;
    case fonts::import_status::bad_size:
    case fonts::import_status::bad_pick:
    case fonts::import_status::no_face:
    case fonts::import_status::too_many:
      why = "the font cannot be imported at this size";
      return font_glyph_status::cannot_open;
  }
  // A skip over size or position means that the font has the glyph but the cell cannot hold it.
  // Other skips, and an empty list, fall through to not_in_font.
  for (const fonts::import_skip& k : report.skipped) {
    switch (k.why) {
      case fonts::import_skip_reason::too_large:
        why = "the glyph is larger than the cell";
        return font_glyph_status::clipped;
      case fonts::import_skip_reason::outside:
      case fonts::import_skip_reason::lost_row:
        why = "the glyph has ink outside the cell";
        return font_glyph_status::clipped;
      case fonts::import_skip_reason::no_user_code:
      case fonts::import_skip_reason::not_for_cmex:
      case fonts::import_skip_reason::not_in_font:
        break;
    }
  }
  why = "the font has no glyph of this character";
  return font_glyph_status::not_in_font;
}

}  // namespace glyforge::editor
