#include "ptntool/show.h"

#include <cinttypes>
#include <string>
#include <vector>

#include "fonts/ink.h"
#include "platform/platform.h"
#include "ptntool/code_text.h"
#include "ptntool/commands.h"
#include "ptntool/glyph_text.h"
#include "ptntool/glyphs.h"

namespace glyforge::ptntool {

namespace {

// ---- Operands ----

// One code, or the codes from first to last: Big5 codes in their order, or
// when both ends are code points, the codes of the code points between.
struct wanted {
  std::uint16_t first = 0, last = 0;
  bool range = false;
  bool points = false;
  std::uint32_t first_point = 0, last_point = 0;
};

bool is_point(const std::string& s) { return s.size() > 2 && (s[0] == 'U' || s[0] == 'u') && s[1] == '+'; }

bool parse_wanted(const std::string& text, wanted& w, std::string& why) {
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) {
    if (!parse_code(text, w.first)) return false;
    w.last = w.first;
    return true;
  }
  const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
  if (!parse_code(a, w.first) || !parse_code(b, w.last)) return false;
  w.range = true;
  w.points = is_point(a) && is_point(b);
  if (w.points) {
    w.first_point = fonts::pua_of(w.first);
    w.last_point = fonts::pua_of(w.last);
    if (w.first_point > w.last_point) {
      why = a + " lies past " + b;
      return false;
    }
  } else if (w.first > w.last) {
    why = a + " lies past " + b;
    return false;
  }
  return true;
}

// The codes of w that the table holds, in its order.
std::vector<std::uint16_t> held(const glyph_table& t, const wanted& w) {
  std::vector<std::uint16_t> codes;
  if (w.points) {
    for (std::uint32_t cp = w.first_point; cp <= w.last_point; ++cp)
      if (const std::uint16_t c = fonts::big5_of_pua(cp); c != 0 && t.holds(c)) codes.push_back(c);
  } else {
    for (unsigned c = w.first; c <= w.last; ++c)
      if (t.holds(static_cast<std::uint16_t>(c))) codes.push_back(static_cast<std::uint16_t>(c));
  }
  return codes;
}

std::string heading(std::uint16_t code) { return hex4(code) + " " + code_point(code); }

// As show has always drawn a glyph for a pipe: its code, code point and
// offset, then a line a pixel row.
void draw_listed(const glyph_table& t, std::uint16_t code, bool invert, std::FILE* out) {
  std::fprintf(out, "%s at %" PRIu64 "\n", heading(code).c_str(), t.offset(code));
  for (const auto& line : glyph_lines(pixels_of(t, code), t.size, text_form::ascii, invert)) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
  }
}

}  // namespace

int show_command(const show_request& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  std::vector<wanted> want;
  for (std::size_t i = 1; i < o.operands.size(); ++i) {
    wanted w;
    std::string why;
    if (!parse_wanted(o.operands[i], w, why)) {
      if (why.empty())
        std::fprintf(err, "ptntool: '%s' is no code; write FA40 or U+E000\n",
                     o.operands[i].c_str());
      else
        std::fprintf(err, "ptntool: '%s' is no range: %s\n", o.operands[i].c_str(), why.c_str());
      std::fprintf(err, "usage: ptntool %s\n", show_cmd.usage);
      return 2;
    }
    want.push_back(w);
  }

  glyph_table t;
  if (!load_glyphs(name, o.raw, err, t)) return 2;

  // Through a pipe each glyph is drawn as show has always drawn it; on a
  // terminal side by side.
  const bool terminal = platform::is_terminal(out);
  std::vector<panel> panels;
  int status = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const wanted& w = want[i];
    const std::vector<std::uint16_t> codes = held(t, w);
    if (codes.empty()) {
      std::fflush(out);
      if (w.range)
        std::fprintf(err, "ptntool: %s holds no glyph from %s to %s\n", name.c_str(),
                     hex4(w.first).c_str(), hex4(w.last).c_str());
      else
        std::fprintf(err, "ptntool: %s holds no glyph of %s (%s)\n", name.c_str(),
                     hex4(w.first).c_str(), code_point(w.first).c_str());
      status = 1;
      continue;
    }
    for (std::uint16_t code : codes) {
      if (terminal)
        panels.push_back({heading(code), pixels_of(t, code)});
      else
        draw_listed(t, code, o.invert, out);
    }
  }
  if (terminal)
    draw_panels(out, panels, t.size, form_for(out, o.ascii), o.invert, columns_for(out));
  return status;
}

}  // namespace glyforge::ptntool
