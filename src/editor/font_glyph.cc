/*
 * Gets single characters and face names out of font files for the editor. A glyph goes through the
 * same import as a whole font, narrowed to one pick, and the import's status and skip report are
 * then turned into one status and a refusal that the page can word. Listing the faces does without
 * the import and opens the font face by face. No state is kept between calls, so each call reads
 * the font file anew.
 */
#include "editor/font_glyph.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fonts/char_map.h"
#include "fonts/face.h"
#include "fonts/import.h"

namespace glyforge::editor {

namespace {

// The character as the map parser reads a source: one UTF-8 character or
// U+XXXX. The code it is filed under plays no part here.
bool parse_char(const std::string& ch, std::uint32_t& code_point) {
  std::vector<fonts::char_pick> picks;
  // The suffix turns the text into a complete pick: "U+4E1F" is parsed as "U+4E1F=FA40" and yields
  // 0x4E1F. Text with a '=' of its own is refused first, since it could bring its own code, and
  // the size test refuses text that yields more than one pick.
  if (ch.find('=') != std::string::npos ||
      fonts::parse_char_pick(ch + "=FA40", picks) != fonts::map_error::none || picks.size() != 1)
    return false;
  code_point = picks[0].code_point;
  return true;
}

// One character by its code point, filed under a user-defined code of its
// own, which every kind holds: the code plays no part in the glyph, which
// the import places as it places every glyph.
constexpr std::uint16_t any_code = 0xFA40;

// The single pick is what lets glyph_from_font take glyphs[0] as its answer and read the skips as
// being about its character.
fonts::import_status import_one(const font_glyph_request& r, std::uint32_t code_point,
                                fonts::glyph_set& set, fonts::import_report& report) {
  fonts::import_options options;
  options.size = r.size;
  options.kind = r.kind;
  options.face = r.face;
  options.picks = {{code_point, any_code}};
  return fonts::import_font(r.font.c_str(), options, set, report);
}

// Fills the refusal and hands s back, so that a caller can refuse in one return statement. The
// reason pointer is stored as it is and must outlive the refusal, as a string literal does. faces
// and error are left alone: the caller sets them beforehand.
font_glyph_status refuse(font_glyph_status s, font_glyph_refusal& refusal, const char* reason,
                         std::string why) {
  refusal.reason = reason;
  refusal.why = std::move(why);
  return s;
}

// Bounds the listing only; glyph_from_font passes a higher face number on to the import.
constexpr long max_faces = 64;

}  // namespace

// out.code_point is set as soon as the character parses, even if the font is refused later; ink
// and from_strike are set only with ok.
font_glyph_status glyph_from_font(const font_glyph_request& request, font_glyph& out,
                                  font_glyph_refusal& refusal) {
  using st = font_glyph_status;
  // Clears what an earlier call left, or an old error or face count would be reported with a new
  // reason.
  refusal = font_glyph_refusal{};
  if (!parse_char(request.ch, out.code_point))
    return refuse(st::bad_char, refusal, "bad_char", "not one character or U+XXXX");
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_report report;
  switch (import_one(request, out.code_point, *set, report)) {
    case fonts::import_status::ok:
      out.ink = set->glyphs[0].ink;
      out.from_strike = report.from_strike;
      return st::ok;
    // The one case that leaves the switch without returning: the import ran but made no glyph, and
    // report.skipped below tells why.
    case fonts::import_status::no_glyphs:
      break;
    case fonts::import_status::cannot_read:
      // Saved before the message is built, as building it may change errno; the page is given this
      // number's name too.
      refusal.error = errno;
      return refuse(st::cannot_read, refusal, "font_unreadable",
                    std::string("the font file cannot be read: ") + std::strerror(refusal.error));
    case fonts::import_status::cannot_open:
      return refuse(st::cannot_open, refusal, "not_a_font", "not a font that FreeType can open");
    case fonts::import_status::cut_short:
      return refuse(st::cannot_open, refusal, "font_cut_short", "the font file is cut short");
    case fonts::import_status::damaged:
      return refuse(st::cannot_open, refusal, "font_damaged",
                    "the font is damaged: this glyph cannot be read");
    case fonts::import_status::no_charmap:
      return refuse(st::not_in_font, refusal, "no_unicode_map",
                    "the font has no Unicode character map");
    case fonts::import_status::no_strike:
      return refuse(st::not_in_font, refusal, "no_size",
                    "the font has no bitmaps of this size and no outlines");
    case fonts::import_status::no_face:
      // For a collection of 4 faces asked for face 4, the message says 4 faces, numbered from 0,
      // so 3 is the last.
      refusal.faces = report.faces;
      return refuse(st::no_face, refusal, "no_face",
                    "the font has " + std::to_string(report.faces) + " face" +
                        (report.faces == 1 ? "" : "s") + ", numbered from 0");
    case fonts::import_status::bad_size:
    case fonts::import_status::bad_pick:
    case fonts::import_status::too_many:
      return refuse(st::cannot_open, refusal, "cannot_import",
                    "the font cannot be imported at this size");
  }
  // The first skip that means clipping decides. The break under the other reasons leaves only the
  // switch, so the loop goes on, and when no skip means clipping the answer is no_glyph.
  for (const fonts::import_skip& k : report.skipped) {
    switch (k.why) {
      case fonts::import_skip_reason::too_large:
        return refuse(st::clipped, refusal, "too_large", "the glyph is larger than the cell");
      case fonts::import_skip_reason::outside:
        return refuse(st::clipped, refusal, "outside", "the glyph has ink outside the cell");
      case fonts::import_skip_reason::lost_row:
        return refuse(st::clipped, refusal, "lost_row",
                      "ink in the top row, which a CMEX file of size 16 does not store");
      case fonts::import_skip_reason::no_user_code:
      case fonts::import_skip_reason::not_for_cmex:
      case fonts::import_skip_reason::not_in_font:
        break;
    }
  }
  return refuse(st::not_in_font, refusal, "no_glyph", "the font has no glyph of this character");
}

// A name's position in faces is the number to ask for as request.face. After a failure the list
// may hold the faces read so far, so it counts only with ok.
font_glyph_status faces_of_font(const std::string& font, std::vector<font_face_name>& faces) {
  faces.clear();
  fonts::font_data data;
  switch (fonts::read_font(font.c_str(), data)) {
    case fonts::font_read::ok:
      break;
    case fonts::font_read::cannot_read:
      return font_glyph_status::cannot_read;
    case fonts::font_read::too_large:
    case fonts::font_read::cut_short:
      return font_glyph_status::cannot_open;
  }
  fonts::face_handle h;
  // The number of faces is known only from an open face, so face 0 is opened first and the loop
  // does not open it again.
  if (!h.open(data, 0)) return font_glyph_status::cannot_open;
  // A collection names its number of faces in its own head: a damaged one
  // may claim any number, and is not opened face after face that far.
  const long n = std::min<long>(h.face->num_faces, max_faces);
  for (long i = 0; i < n; ++i) {
    // One face that cannot be opened fails the whole listing; skipping it would shift the numbers
    // of those after it.
    if (i != 0 && !h.open(data, static_cast<int>(i))) return font_glyph_status::cannot_open;
    // FreeType leaves these names null when the font gives none, and a std::string must not be
    // made from a null pointer.
    faces.push_back({h.face->family_name ? h.face->family_name : "",
                     h.face->style_name ? h.face->style_name : ""});
  }
  return font_glyph_status::ok;
}

}  // namespace glyforge::editor
