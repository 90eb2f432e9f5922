/*
 * Turns a font into a pattern file and reports what became of its glyphs. The request is copied
 * into import options, the picks of a map file are added to them, the font is imported into a
 * glyph set in memory, and only then is the set written out. A failed import is turned into a
 * message and an exit status, and nothing is written. Messages on err name skipped and damaged
 * glyphs up to a limit, and a summary goes to out. Status 2 stands for trouble with reading or
 * writing files, or for an output that is the font itself, and 1 for other failures.
 */
#include "ptntool/import.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font_check.h"
#include "fonts/import.h"
#include "fonts/new_pattern.h"
#include "pattern/format.h"
#include "ptntool/code_text.h"
#include "ptntool/font_list.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

// A charmap code as the font numbers it.
std::string char_code_text(fonts::registry reg, std::uint32_t c) {
  // hex4 takes 16 bits, so a larger code, even under the big5 registry, falls through to the U+
  // form instead of losing its upper bits.
  if (reg == fonts::registry::big5 && c <= 0xFFFF) return hex4(static_cast<std::uint16_t>(c));
  char buf[16];
  // Pads to at least four digits and never cuts: 0x41 gives U+0041 and 0x20000 gives U+20000.
  // Eight digits with the prefix and the final null need 11 bytes of the 16.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// At most this many glyphs are named of each list; the counts say the rest.
constexpr std::size_t named_at_most = 20;

// The fields width, height and over are read only under the reasons that use them. The empty
// string at the end is for a value outside the listed reasons.
std::string why_skipped(const fonts::import_skip& k) {
  switch (k.why) {
    case fonts::import_skip_reason::no_user_code:
      return "no Big5 user-defined code";
    case fonts::import_skip_reason::not_for_cmex:
      return "a standard Big5 code, which a CMEX file does not hold";
    case fonts::import_skip_reason::not_in_font:
      return "not in the font";
    case fonts::import_skip_reason::too_large:
      return "its rendering, " + std::to_string(k.width) + "x" + std::to_string(k.height) +
             " pixels, is larger than the cell; --fit scales it down";
    case fonts::import_skip_reason::outside:
      return "ink " + std::to_string(k.over) + " pixel" + (k.over == 1 ? "" : "s") +
             " outside the cell";
    case fonts::import_skip_reason::lost_row:
      return "ink in the top row, which a CMEX file of size 16 does not store";
  }
  return "";
}

void say_skipped(const import_request& o, const fonts::import_report& report, std::FILE* err) {
  std::size_t named = 0;
  for (const fonts::import_skip& k : report.skipped) {
    // The count is compared before it grows, so the loop stops on reaching the 21st entry with 20
    // named. With 23 skipped, the line after the loop says "3 more skipped".
    if (named++ == named_at_most) break;
    std::fprintf(err, "ptntool: %s: %s skipped: %s\n", o.operands[0].c_str(),
                 char_code_text(o.reg, k.char_code).c_str(), why_skipped(k).c_str());
  }
  if (report.skipped.size() > named_at_most)
    std::fprintf(err, "ptntool: %s: %zu more skipped\n", o.operands[0].c_str(),
                 report.skipped.size() - named_at_most);
}

std::string why_damaged(const fonts::import_damage& d) {
  switch (d.why) {
    case fonts::damage_reason::bdf_glyph:
      // bdf_fault is turned back into its enum here alone, under the one reason that concerns a
      // BDF glyph.
      return fonts::bdf_fault_text(static_cast<fonts::bdf_fault_kind>(d.bdf_fault));
    case fonts::damage_reason::no_load:
      return "FreeType cannot load it";
    case fonts::damage_reason::no_ink:
      return "its outline has contours but renders no ink";
  }
  return "";
}

void say_damaged(const import_request& o, const fonts::import_report& report, std::FILE* err) {
  const char* font = o.operands[0].c_str();
  std::size_t named = 0;
  for (const fonts::import_damage& d : report.damaged) {
    if (named++ == named_at_most) break;
    const std::string code = d.has_code ? char_code_text(o.reg, d.char_code) : "no ENCODING";
    // Damage found in the BDF text is reported with its line and glyph name, so that it can be
    // found in the file; the other kinds are reported by character code alone.
    if (d.why == fonts::damage_reason::bdf_glyph)
      std::fprintf(err, "ptntool: %s: line %zu: glyph %s (%s): %s\n", font, d.line,
                   d.name.c_str(), code.c_str(), why_damaged(d).c_str());
    else
      std::fprintf(err, "ptntool: %s: %s: %s\n", font, code.c_str(), why_damaged(d).c_str());
  }
  if (report.damaged.size() > named_at_most)
    std::fprintf(err, "ptntool: %s: %zu more damaged glyphs\n", font,
                 report.damaged.size() - named_at_most);
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  // The parentheses are needed, as + binds tighter than the conditional. The right side is worked
  // out before the append, so the first word gets no comma: "a" and "b" give "a, b".
  for (const std::string& w : words) s += (s.empty() ? "" : ", ") + w;
  return s;
}

std::string pick_text(const fonts::char_pick& p) {
  const std::string line = fonts::map_line(p);
  // Swaps the first space for an equals sign: "U+92B6 FA40" becomes "U+92B6=FA40". The line must
  // hold a space; without one, npos + 1 wraps to 0 and the whole line would stand on both sides.
  return line.substr(0, line.find(' ')) + "=" + line.substr(line.find(' ') + 1);
}

// Says why the import failed; the status of the command.
int import_failed(fonts::import_status s, const import_request& o, const fonts::import_options& io,
                  const fonts::import_report& report, int ft_error, std::FILE* err) {
  const char* font = o.operands[0].c_str();
  // Decides the wording of the messages below. Picks or --all make it Unicode even under
  // --registry big5.
  const bool unicode = o.reg == fonts::registry::unicode || !io.picks.empty() || io.all;
  switch (s) {
    case fonts::import_status::bad_size:
      std::fprintf(err, "ptntool: --size %d is outside 16 to 64\n", o.size);
      return 1;
    case fonts::import_status::bad_pick: {
      // bad_pick is an index into the picks that the import was given, those of --char followed by
      // those of --map. That is why io is passed here and not only the request, whose own list
      // lacks the map's picks.
      const fonts::char_pick& p = io.picks[report.bad_pick];
      if (report.pick_problem == fonts::pick_fault::not_for_cmex)
        std::fprintf(err, "ptntool: %s: a CMEX file holds only the user-defined codes (FA40-FEFE, "
                     "8E40-A0FE, 8140-8DFE)\n", pick_text(p).c_str());
      else if (report.pick_problem == fonts::pick_fault::shared_code)
        std::fprintf(err, "ptntool: %s: code %s is given twice\n", pick_text(p).c_str(),
                     hex4(p.code).c_str());
      else
        std::fprintf(err, "ptntool: %s: not a Big5 code\n", pick_text(p).c_str());
      return 1;
    }
    case fonts::import_status::cannot_read:
      // Relies on errno still being that of the failed import, so no call that may change it
      // belongs between import_font and this line.
      std::fprintf(err, "ptntool: %s: %s\n", font, std::strerror(errno));
      return 2;
    case fonts::import_status::cut_short:
      std::fprintf(err, "ptntool: %s is cut short\n", font);
      return 1;
    case fonts::import_status::damaged:
      // The glyphs are named first and the total follows, so the last line the user sees holds the
      // verdict and the way on.
      say_damaged(o, report, err);
      std::fprintf(err, "ptntool: %s is damaged: %zu glyph%s cannot be read; nothing written "
                   "(--keep-going writes the others)\n", font, report.damaged.size(),
                   report.damaged.size() == 1 ? "" : "s");
      return 1;
    case fonts::import_status::cannot_open:
      // When damage was already found in the file, it is shown with FreeType's refusal and the
      // file is called damaged; with no such findings it is merely said to be no font that
      // FreeType reads.
      if (!report.damaged.empty()) {
        say_damaged(o, report, err);
        std::fprintf(err, "ptntool: %s is damaged: FreeType reads none of it (%s)\n", font,
                     fonts::freetype_error_text(ft_error).c_str());
        return 1;
      }
      std::fprintf(err, "ptntool: %s: not a font that FreeType reads (%s)\n", font,
                   fonts::freetype_error_text(ft_error).c_str());
      return 1;
    case fonts::import_status::no_face:
      std::fprintf(err, "ptntool: %s: no face %d; it has %d face%s, from 0\n", font, o.face,
                   report.faces, report.faces == 1 ? "" : "s");
      return 1;
    case fonts::import_status::no_charmap: {
      // The charmaps that the font does have are listed, and the hint at --registry big5 appears
      // only when a Unicode charmap was wanted and the report saw a Big5 one.
      const std::string maps = report.charmaps.empty() ? "it has none" : "its charmaps: " + joined(report.charmaps);
      std::fprintf(err, "ptntool: %s: no %s charmap (%s)%s\n", font, unicode ? "Unicode" : "Big5",
                   maps.c_str(),
                   unicode && report.big5_charmap ? "; a Big5 font takes --registry big5" : "");
      return 1;
    }
    case fonts::import_status::no_strike: {
      const std::string strikes =
          report.strikes.empty() ? "it has none" : "its strikes: " + strikes_text(report.strikes);
      std::fprintf(err, "ptntool: %s: no bitmap strike of %d pixels (%s) and no outlines to "
                   "render; a font with outlines is rendered at any size\n", font, o.size,
                   strikes.c_str());
      return 1;
    }
    case fonts::import_status::no_glyphs:
      // Both lists come before the verdict, since they can explain why no glyph was left: each may
      // have been damaged or skipped.
      say_damaged(o, report, err);
      say_skipped(o, report, err);
      // Picks are asked about before --all, so a request with both gets the message about the
      // characters asked for.
      if (!io.picks.empty())
        std::fprintf(err, "ptntool: %s: none of the characters asked for to import\n", font);
      else if (io.all)
        std::fprintf(err, "ptntool: %s: no glyph at a code point with a Big5 code to import\n",
                     font);
      else
        std::fprintf(err, unicode ? "ptntool: %s: no glyph at the private-use code point of a Big5 "
                                    "user-defined code to import\n"
                                  : "ptntool: %s: no glyph of a Big5 user-defined code to import\n",
                     font);
      return 1;
    case fonts::import_status::too_many:
      std::fprintf(err, "ptntool: %s: more than %u glyphs to import; a pattern file holds at most "
                   "that many\n", font, static_cast<unsigned>(pattern::max_records));
      return 1;
    // Not reached from import_command, which calls this for failures only; the case keeps the
    // switch complete and gives status 0.
    case fonts::import_status::ok:
      break;
  }
  return 0;
}

// The picks of the --map file behind those of --char; false, said why,
// with the status in status.
bool read_map(const import_request& o, std::vector<fonts::char_pick>& picks, std::FILE* err,
              int& status) {
  // Without --map there is nothing to add: picks and status stay untouched.
  if (o.map.empty()) return true;
  std::FILE* f = std::fopen(o.map.c_str(), "rb");
  if (!f) {
    std::fprintf(err, "ptntool: %s: %s\n", o.map.c_str(), std::strerror(errno));
    status = 2;
    return false;
  }
  std::string text;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  // fread returns 0 both at the end of the file and on an error, and only ferror tells them apart.
  // It must be asked, and errno saved, before fclose, which ends the stream's life and may change
  // errno.
  const bool failed = std::ferror(f) != 0;
  const int e = errno;
  std::fclose(f);
  if (failed) {
    std::fprintf(err, "ptntool: %s: %s\n", o.map.c_str(), std::strerror(e));
    status = 2;
    return false;
  }
  std::size_t line = 0;
  // picks already holds the --char entries when it comes here. A map that reads well but does not
  // parse gives status 1 with its line number, while a map that cannot be read gives 2.
  if (const fonts::map_error me = fonts::parse_map(text, picks, line); me != fonts::map_error::none) {
    std::fprintf(err, "ptntool: %s: line %zu: %s\n", o.map.c_str(), line,
                 fonts::map_error_text(me));
    status = 1;
    return false;
  }
  return true;
}

}  // namespace

// Expects one operand, the font, and returns the command's exit status.
int import_command(const import_request& o, std::FILE* out, std::FILE* err) {
  const std::string& font = o.operands[0];
  const char* target = o.out.c_str();
  // Checked before anything is opened and whatever --force says, since replacing the output would
  // otherwise destroy the font being imported.
  if (same_file(font, o.out)) {
    std::fprintf(err, "ptntool: %s is the font read; ptntool never writes to it\n", target);
    return 2;
  }

  fonts::import_options io;
  io.size = o.size;
  io.reg = o.reg;
  // Must come before read_map, which adds to this list; assigned afterwards, it would wipe out the
  // map's picks.
  io.picks = o.picks;
  io.all = o.all;
  io.face = o.face;
  io.fit = o.fit;
  io.keep_going = o.keep_going;
  io.kind = o.cmex ? KIND_CMEX : KIND_CWIN;
  int map_status = 0;
  // read_map sets map_status on each path that returns false, so the starting 0 is never returned
  // as a failure.
  if (!read_map(o, io.picks, err, map_status)) return map_status;
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_report report;
  int ft_error = 0;
  const fonts::import_status s = fonts::import_font(font.c_str(), io, *set, report, &ft_error);
  if (s != fonts::import_status::ok) return import_failed(s, o, io, report, ft_error, err);

  // Must match io.kind above: the set was filled under that kind's rules, and a CMEX file, for
  // one, holds no standard Big5 codes.
  const file_kind kind = o.cmex ? KIND_CMEX : KIND_CWIN;
  switch (fonts::write_pattern(target, o.force, kind, set->size, set->view())) {
    case fonts::pattern_status::ok:
      break;
    // An existing file is a refusal, status 1; a failure to create or write it, below, is 2.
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
      // The import yields only codes the kind holds, at most max_records, of a valid size.
      std::fprintf(err, "ptntool: %s: the imported glyphs make no pattern file\n", font.c_str());
      return 1;
  }
  // Named only once the file is written, so a failed write gives its own message without these
  // lists.
  say_damaged(o, report, err);
  say_skipped(o, report, err);
  std::fprintf(out, "imported %u glyph%s of %s (%s) into %s: read %u, moved inside the cell %u, ",
               static_cast<unsigned>(set->count), set->count == 1 ? "" : "s", font.c_str(),
               report.from_strike ? "its bitmap strike" : "its outlines rendered", target,
               report.read, report.moved);
  // The scaled count is shown only with --fit, the option that allows scaling.
  if (o.fit) std::fprintf(out, "scaled to fit %u, ", report.scaled);
  std::fprintf(out, "skipped %zu", report.skipped.size());
  if (!report.damaged.empty()) std::fprintf(out, ", damaged %zu", report.damaged.size());
  std::fputs("\n", out);
  // The pattern file stays in place, but status 1 tells a script that it is incomplete. Skipped
  // glyphs alone leave the status at 0.
  if (!report.damaged.empty()) {
    std::fprintf(err, "ptntool: %s is damaged: %zu glyph%s left out\n", font.c_str(),
                 report.damaged.size(), report.damaged.size() == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

}  // namespace glyforge::ptntool
