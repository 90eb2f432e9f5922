// ptntool export: its command line.
#include <cstring>

#include "ptntool/commands.h"
#include "ptntool/export.h"

namespace glyforge::ptntool {

namespace {

// Searched from the top by both lookups below, which stop at the first match. Two rows carry the
// name ttf, so --format ttf stops at the .ttf row; the .tte row matters to the search by extension
// and yields the same format.
constexpr struct {
  const char* name;
  const char* extension;
  export_format format;
} formats[] = {
    {"bdf", ".bdf", export_format::bdf},
    {"ttf", ".ttf", export_format::ttf},
    {"otb", ".otb", export_format::otb},
    // Windows' name for the TrueType font of its end-user-defined characters.
    {"ttf", ".tte", export_format::ttf},
};

// Compares the whole word and its case: "ttf" is taken, "TTF" is refused, unlike an extension,
// which matches in any case. f is written only on a match.
bool format_value(const char* s, export_format& f, std::string& error) {
  for (const auto& e : formats)
    if (std::strcmp(s, e.name) == 0) {
      f = e.format;
      return true;
    }
  return refuse(error, "--format takes bdf, ttf or otb, not '" + std::string(s) + "'");
}

// The format that the output's extension names, in any case.
bool format_of_name(const std::string& out, export_format& f) {
  for (const auto& e : formats) {
    const std::size_t n = std::strlen(e.extension);
    // A name must be longer than the extension: ".ttf" alone (4 <= 4) names no format. The test
    // also keeps out.size() - n below from wrapping round for a short name.
    if (out.size() <= n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = out[out.size() - n + i];
      // Folds ASCII capitals by hand, so the locale plays no part. For "A.TTF", n is 4 and the
      // comparison starts at out[1]: '.' stays as it is and 'T' becomes 't', which matches ".ttf".
      if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != e.extension[i]) same = false;
    }
    if (same) {
      f = e.format;
      return true;
    }
  }
  // f is left as it was, so the caller must act on false; in an export_request it would still read
  // bdf, the field's default.
  return false;
}

// An empty family in the request means that --family was not given, so an empty value is refused
// here rather than passing unnoticed as the default.
bool family_value(const char* s, std::string& family, std::string& error) {
  if (*s == '\0') return refuse(error, "--family takes a name");
  family = s;
  return true;
}

// Ties each option to the field of export_request that it fills. --format and --family also name
// the function above that judges their value, while the raw and start options share the one field
// raw.
constexpr option options[] = {
    output_option<&export_request::out>("OUT", "the font to write"),
    valued<&export_request::format, format_value>("format", "F", "bdf, ttf or otb"),
    registry_option<&export_request::reg>("unicode (ISO10646-1) or big5 (Big5.ETen-0)"),
    map_option<&export_request::map>("ttf, otb: the code points of FILE's lines (U+92B6 FA40)\n"
                                     "for their codes too; a code point two glyphs would\n"
                                     "share is refused"),
    valued<&export_request::family, family_value>(
        "family", "NAME", "ttf, otb: the family (default: the file's font name, or EUDC and the file's stem)"),
    force_option<&export_request::force>("replace OUT when it exists"),
    raw_option<&export_request::raw>,
    start_option<&export_request::raw>,
};

bool check(export_request& r, const given& found, std::string& error) {
  // The field format starts as bdf and so cannot show whether --format was given; found can. A
  // given --format wins over the extension: with --format ttf, the output x.bdf becomes a TrueType
  // font.
  if (!found.has("format") && !format_of_name(r.out, r.format))
    return refuse(error,
                  "export takes the font's format from OUT's extension, .bdf, .ttf, .otb or .tte; give "
                  "--format for '" +
                      r.out + "'");
  // Comes after the format is settled, since the extension may have decided it: --map with -o
  // x.bdf is refused here although no --format was given.
  if (r.format == export_format::bdf && (!r.map.empty() || !r.family.empty()))
    return refuse(error, "--map and --family go with TrueType and OpenType fonts (ttf, otb)");
  return true;
}

}  // namespace

// A constexpr object at namespace scope has internal linkage unless an earlier declaration says
// extern; this one lets other source files refer to export_cmd.
extern const command export_cmd;
constexpr command export_cmd = command_of<export_request, check, export_command>({
    .name = "export",
    .summary = "the glyphs as a BDF, TrueType or OpenType bitmap font",
    .usage = "export [--raw 24|15 --start CODE] [--format bdf|ttf|otb] [--registry unicode|big5] "
             "[--map FILE] [--family NAME] [--force] -o OUT FILE",
    .help = "Writes the glyphs of FILE as a font at the file's glyph size, one monospaced\n"
            "cell a glyph, in code order: a BDF 2.1 font, a TrueType font (outlines drawn\n"
            "from the pixels and a bitmap strike at the glyph size) or an OpenType bitmap\n"
            "font (the strike alone), by OUT's extension (.bdf, .ttf, .otb; .tte, a TrueType\n"
            "font that Windows links as its end-user-defined characters, see install) unless\n"
            "--format says. A user-defined code goes to its private-use code point (where\n"
            "Windows' code page 950 puts it) and a standard Big5 code to its Unicode\n"
            "character; a code of neither, and a second glyph of one code, is skipped and\n"
            "named on standard error. With the big5 registry a BDF font numbers the glyphs\n"
            "by their Big5 codes (Big5.ETen-0) and a TrueType or OpenType font gets a Big5\n"
            "character map beside its Unicode one.\n",
    .options = options,
    .operands = {1, 1, "export takes one file"},
    .makes_output = true,
});

}  // namespace glyforge::ptntool
