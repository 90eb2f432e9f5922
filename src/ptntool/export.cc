/*
 * Exports the glyphs of one input file as a BDF, TrueType or OpenType font. The command reads the
 * optional map first, then opens the input, makes sure the output is not that same file, loads the
 * glyphs into one set and hands it to the writer for the chosen format. The font writers return a
 * status and fill a report; the functions here turn these into messages and an exit status.
 * Several messages take their reason from errno, so they must be printed before another call can
 * change it.
 */
#include "ptntool/export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "fonts/bdf.h"
#include "fonts/char_map.h"
#include "fonts/load.h"
#include "fonts/sfnt_export.h"
#include "pattern/format.h"
#include "ptntool/code_text.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

// A map names one code a line: more than this is no map.
constexpr long max_map_bytes = 16L << 20;

// Has no default case; the return after the switch covers a value that matches none of the
// reasons.
const char* why_skipped(fonts::bdf_skip_reason why) {
  switch (why) {
    case fonts::bdf_skip_reason::no_code_point:
      return "no private-use code point and no Unicode character";
    case fonts::bdf_skip_reason::duplicate:
      return "held twice; the first glyph is kept";
  }
  return "";
}

void say_skipped(const std::vector<fonts::bdf_skip>& skipped, const std::string& name,
                 std::FILE* err) {
  for (const fonts::bdf_skip& k : skipped)
    std::fprintf(err, "ptntool: %s: %s skipped: %s\n", name.c_str(), hex4(k.code).c_str(),
                 why_skipped(k.why));
}

// Says why the glyphs could not be loaded; the status of the command.
int load_failed(fonts::load_status s, const std::string& name, std::FILE* err) {
  // Called straight after the load fails, because the read_error case still needs the errno which
  // that load left. Too many glyphs give status 1; a failed read or bitmaps that do not fit give
  // 2.
  switch (s) {
    case fonts::load_status::too_many:
      std::fprintf(err, "ptntool: %s: more than %u glyphs; a font takes at most that many\n",
                   name.c_str(), static_cast<unsigned>(pattern::max_records));
      return 1;
    case fonts::load_status::read_error:
      std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
      return 2;
    case fonts::load_status::bad_size:
    case fonts::load_status::bad_bitmap:
    case fonts::load_status::ok:
      break;
  }
  std::fprintf(err, "ptntool: %s: its bitmaps do not fit its glyph size; 'ptntool check' tells "
               "what is wrong\n", name.c_str());
  return 2;
}

// ---- The map ----

// Reads and parses the map file into picks; -1 when it is read, else the
// status of the command, said on err.
int read_map(const std::string& path, std::vector<fonts::char_pick>& picks, std::FILE* err) {
  // Opened in binary mode, so the parser sees the bytes as they are, without line ends being
  // translated on Windows.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(err, "ptntool: %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
  }
  std::string text;
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
    text.append(block, got);
    // Stops soon after the limit, so a huge or endless file costs at most 16 MiB plus one block of
    // 64 KiB. The size test below then tells this case from a normal end of file.
    if (text.size() > static_cast<std::size_t>(max_map_bytes)) break;
  }
  const bool failed = std::ferror(f) != 0;
  // fclose may change errno, so the cause of a failed read is kept before the file is closed.
  const int saved = errno;
  std::fclose(f);
  if (failed) {
    std::fprintf(err, "ptntool: %s: %s\n", path.c_str(), std::strerror(saved));
    return 2;
  }
  // Comes after the test for a read error, so a file that is both too long and failing is reported
  // as unreadable. The shift turns the limit in bytes back into 16 for the message.
  if (text.size() > static_cast<std::size_t>(max_map_bytes)) {
    std::fprintf(err, "ptntool: %s: larger than %ld MiB; no map of Big5 codes is that long\n",
                 path.c_str(), max_map_bytes >> 20);
    return 1;
  }
  std::size_t line = 0;
  const fonts::map_error e = fonts::parse_map(text, picks, line);
  if (e != fonts::map_error::none) {
    std::fprintf(err, "ptntool: %s:%zu: %s\n", path.c_str(), line, fonts::map_error_text(e));
    return 1;
  }
  // 0 and above are exit statuses, so -1 tells export_command to go on.
  return -1;
}

// The file name without its folder and its last extension.
std::string stem_of(const std::string& path) {
  // Both separators count on every platform. "dir/a.b.ptn" gives "a.b", since only the last
  // extension goes, and ".ptn" stays whole because a dot in first place starts no extension.
  const std::size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos && dot != 0) base.resize(dot);
  return base;
}

// ---- BDF ----

int export_bdf(const export_request& o, const std::string& name, const pattern::reader& in,
               const fonts::glyph_set& set, std::FILE* out, std::FILE* err) {
  const char* target = o.out.c_str();
  fonts::bdf_options bo;
  bo.reg = o.reg;
  // Raw input has no header to take a name from, so bo.name then keeps its initial value.
  if (in.itype != KIND_RAW)
    std::copy_n(in.head.begin() + pattern::name_field, pattern::name_bytes, bo.name.begin());
  fonts::bdf_report report;
  const fonts::bdf_status s = fonts::write_bdf(target, o.force, set.view(), set.size, bo, report);
  switch (s) {
    case fonts::bdf_status::ok:
      break;
    case fonts::bdf_status::exists:
      std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", target);
      return 1;
    case fonts::bdf_status::no_glyphs:
      // The skipped codes come first, as they can explain why no glyph was left to export.
      say_skipped(report.skipped, name, err);
      std::fprintf(err, "ptntool: %s: no glyph to export; %s not written\n", name.c_str(), target);
      return 1;
    case fonts::bdf_status::bad_size:
    case fonts::bdf_status::too_many:
      std::fprintf(err, "ptntool: %s: glyph size %d or %u glyphs do not make a font\n",
                   name.c_str(), set.size, static_cast<unsigned>(set.count));
      return 1;
    case fonts::bdf_status::cannot_create:
    case fonts::bdf_status::write_error:
      std::fprintf(err, "ptntool: cannot write %s: %s\n", target, std::strerror(errno));
      return 2;
  }
  // Skipped glyphs are only reported: once the font is written the status is 0, however many were
  // left out.
  say_skipped(report.skipped, name, err);
  std::fprintf(out, "exported %u glyph%s of %s to %s\n", static_cast<unsigned>(report.written),
               report.written == 1 ? "" : "s", name.c_str(), target);
  return 0;
}

// ---- TrueType and OpenType ----

int export_sfnt(const export_request& o, const std::string& name, const pattern::reader& in,
                const fonts::glyph_set& set, std::vector<fonts::char_pick> picks, std::FILE* out,
                std::FILE* err) {
  const char* target = o.out.c_str();
  fonts::sfnt_options so;
  // Anything but otb becomes ttf here; export_command has already sent bdf to export_bdf.
  so.kind = o.format == export_format::otb ? fonts::sfnt_kind::otb : fonts::sfnt_kind::ttf;
  so.reg = o.reg;
  if (in.itype != KIND_RAW)
    std::copy_n(in.head.begin() + pattern::name_field, pattern::name_bytes, so.name.begin());
  so.family = o.family;
  so.stem = stem_of(name);
  // picks was passed by value and is moved on, so it must not be used after this line.
  so.picks = std::move(picks);
  fonts::sfnt_report report;
  const fonts::sfnt_status s = fonts::write_sfnt(target, o.force, set.view(), set.size, so, report);
  // Captures report by reference, so it is of use only after write_sfnt has filled it. A map line
  // whose code the file lacks is reported and dropped, and does not fail the export by itself.
  auto say_missing = [&] {
    for (const fonts::char_pick& p : report.missing)
      std::fprintf(err, "ptntool: %s: line '%s': %s holds no glyph of %s; the line is left out\n",
                   o.map.c_str(), fonts::map_line(p).c_str(), name.c_str(), hex4(p.code).c_str());
  };
  switch (s) {
    case fonts::sfnt_status::ok:
      break;
    case fonts::sfnt_status::exists:
      std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", target);
      return 1;
    case fonts::sfnt_status::no_glyphs:
      say_skipped(report.skipped, name, err);
      say_missing();
      std::fprintf(err, "ptntool: %s: no glyph to export; %s not written\n", name.c_str(), target);
      return 1;
    // Two glyphs cannot share one code point in the font, so nothing is written, and the message
    // names both codes for the user to settle the clash.
    case fonts::sfnt_status::shared_code_point:
      std::fprintf(err, "ptntool: %s: %s and %s would both be %s; %s not written\n",
                   name.c_str(), hex4(report.shared_first).c_str(),
                   hex4(report.shared_second).c_str(),
                   fonts::code_point_text(report.shared_code_point).c_str(), target);
      return 1;
    case fonts::sfnt_status::bad_family:
      std::fprintf(err, "ptntool: the family '%s' is not 1 to %zu bytes of UTF-8 text; %s not "
                   "written\n", report.family.c_str(), fonts::max_family, target);
      return 1;
    case fonts::sfnt_status::bad_size:
    case fonts::sfnt_status::too_many:
      std::fprintf(err, "ptntool: %s: glyph size %d or %u glyphs do not make a font\n",
                   name.c_str(), set.size, static_cast<unsigned>(set.count));
      return 1;
    case fonts::sfnt_status::cannot_create:
    case fonts::sfnt_status::write_error:
      std::fprintf(err, "ptntool: cannot write %s: %s\n", target, std::strerror(errno));
      return 2;
  }
  // Both lists are printed on err and leave the status at 0; the count on out covers only the
  // glyphs written.
  say_skipped(report.skipped, name, err);
  say_missing();
  std::fprintf(out, "exported %u glyph%s of %s to %s\n", static_cast<unsigned>(report.written),
               report.written == 1 ? "" : "s", name.c_str(), target);
  return 0;
}

}  // namespace

int export_command(const export_request& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  std::vector<fonts::char_pick> picks;
  if (!o.map.empty()) {
    // Read before the input is opened, so a bad map ends the command without touching the pattern
    // file.
    const int status = read_map(o.map, picks, err);
    if (status >= 0) return status;
  }
  auto in = new_reader();
  if (!open_for_reading(*in, name, o.raw, err)) return 2;
  // Compares the open input itself with the output path, before a writer can replace anything.
  // --force is not consulted, so it cannot lift this refusal.
  if (same_file(in->source.fd, o.out)) {
    std::fprintf(err, "ptntool: %s is the file read; ptntool never writes to it\n",
                 o.out.c_str());
    return 2;
  }

  auto set = std::make_unique<fonts::glyph_set>();
  const fonts::load_status loaded = fonts::load_glyphs(*in, *set);
  // Nothing may come between the load and this call that could change errno.
  if (loaded != fonts::load_status::ok) return load_failed(loaded, name, err);
  say_past_last(*in, name, err);

  if (o.format == export_format::bdf) return export_bdf(o, name, *in, *set, out, err);
  // TrueType and OpenType share one path and differ in the kind set there. The picks are handed
  // over, as nothing here needs them afterwards.
  return export_sfnt(o, name, *in, *set, std::move(picks), out, err);
}

}  // namespace glyforge::ptntool
