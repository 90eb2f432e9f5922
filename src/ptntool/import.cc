#include "ptntool/import.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "fonts/import.h"
#include "fonts/new_pattern.h"
#include "pattern/format.h"
#include "ptntool/code_text.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

// A charmap code as the font numbers it.
std::string char_code_text(fonts::registry reg, std::uint32_t c) {
  if (reg == fonts::registry::big5 && c <= 0xFFFF) return hex4(static_cast<std::uint16_t>(c));
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

const char* why_skipped(fonts::import_skip_reason why) {
  switch (why) {
    case fonts::import_skip_reason::no_user_code:
      return "no Big5 user-defined code";
    case fonts::import_skip_reason::clipped:
      return "ink outside the cell";
    case fonts::import_skip_reason::no_image:
      return "FreeType cannot render it";
  }
  return "";
}

void say_skipped(const options& o, const fonts::import_report& report, std::FILE* err) {
  for (const fonts::import_skip& k : report.skipped)
    std::fprintf(err, "ptntool: %s: %s skipped: %s\n", o.operands[0].c_str(),
                 char_code_text(o.reg, k.char_code).c_str(), why_skipped(k.why));
}

// FreeType's own texts of its error codes, built from its error list the
// way its documentation shows; FT_Error_String is empty in most builds.
struct ft_error_text {
  int code;
  const char* text;
};

#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
constexpr ft_error_text ft_error_texts[] =
#include FT_ERRORS_H

std::string freetype_error(int e) {
  for (const ft_error_text& t : ft_error_texts)
    if (t.text && t.code == e) return t.text;
  return "FreeType error " + std::to_string(e);
}

// Says why the import failed; the status of the command.
int import_failed(fonts::import_status s, const options& o, const fonts::import_report& report,
                  int ft_error, std::FILE* err) {
  const char* font = o.operands[0].c_str();
  const bool unicode = o.reg == fonts::registry::unicode;
  switch (s) {
    case fonts::import_status::bad_size:
      std::fprintf(err, "ptntool: --size %d is outside 16 to 64\n", o.size);
      return 1;
    case fonts::import_status::cannot_read:
      std::fprintf(err, "ptntool: %s: %s\n", font, std::strerror(errno));
      return 2;
    case fonts::import_status::cannot_open:
      std::fprintf(err, "ptntool: %s: not a font that FreeType reads (%s)\n", font,
                   freetype_error(ft_error).c_str());
      return 1;
    case fonts::import_status::no_charmap:
      std::fprintf(err, "ptntool: %s: no %s charmap%s\n", font, unicode ? "Unicode" : "Big5",
                   unicode ? "; a Big5 font takes --registry big5" : "");
      return 1;
    case fonts::import_status::no_strike:
      std::fprintf(err, "ptntool: %s: no bitmap strike of %d pixels and no outlines to render\n",
                   font, o.size);
      return 1;
    case fonts::import_status::no_glyphs:
      say_skipped(o, report, err);
      std::fprintf(err, unicode ? "ptntool: %s: no glyph at the private-use code point of a Big5 "
                                  "user-defined code to import\n"
                                : "ptntool: %s: no glyph of a Big5 user-defined code to import\n",
                   font);
      return 1;
    case fonts::import_status::too_many:
      std::fprintf(err, "ptntool: %s: more than %u glyphs to import; a pattern file holds at most "
                   "that many\n", font, static_cast<unsigned>(pattern::max_records));
      return 1;
    case fonts::import_status::ok:
      break;
  }
  return 0;
}

}  // namespace

bool import_available() { return true; }

int import_command(const options& o, std::FILE* out, std::FILE* err) {
  const std::string& font = o.operands[0];
  const char* target = o.out.c_str();
  if (same_file(font, o.out)) {
    std::fprintf(err, "ptntool: %s is the font read; ptntool never writes to it\n", target);
    return 2;
  }

  fonts::import_options io;
  io.size = o.size;
  io.reg = o.reg;
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_report report;
  int ft_error = 0;
  const fonts::import_status s = fonts::import_font(font.c_str(), io, *set, report, &ft_error);
  if (s != fonts::import_status::ok) return import_failed(s, o, report, ft_error, err);

  const file_kind kind = o.cmex ? KIND_CMEX : KIND_CWIN;
  switch (fonts::write_pattern(target, o.force, kind, set->size, set->view())) {
    case fonts::pattern_status::ok:
      break;
    case fonts::pattern_status::exists:
      std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", target);
      return 1;
    case fonts::pattern_status::cannot_create:
    case fonts::pattern_status::write_error:
      std::fprintf(err, "ptntool: cannot write %s: %s\n", target, std::strerror(errno));
      return 2;
    case fonts::pattern_status::bad_kind:
    case fonts::pattern_status::bad_size:
    case fonts::pattern_status::too_many:
    case fonts::pattern_status::not_user_defined:
      // The import yields only user-defined codes, at most max_records, of a valid size.
      std::fprintf(err, "ptntool: %s: the imported glyphs make no pattern file\n", font.c_str());
      return 1;
  }
  say_skipped(o, report, err);
  std::fprintf(out, "imported %u glyph%s of %s (%s) into %s\n", static_cast<unsigned>(set->count),
               set->count == 1 ? "" : "s", font.c_str(), report.from_strike ? "its bitmap strike" : "its outlines rendered",
               target);
  return 0;
}

}  // namespace glyforge::ptntool
