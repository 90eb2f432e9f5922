// ptntool match: its command line, in every build (one without FreeType
// says that it has no match).
#include <string_view>

#include "match/ranges.h"
#include "match/rank.h"
#include "ptntool/commands.h"
#include "ptntool/import.h"
#include "ptntool/match.h"
#include "ptntool/png.h"

namespace glyforge::ptntool {

namespace {

// Two characters at most can pass, so 05 is taken as 5, while 0, 21 and an empty value are
// refused. The digits flag decides, whatever v has become from other characters, and top is
// written only after the whole test, so a refused value leaves it as it was.
bool top_value(const char* s, int& top, std::string& error) {
  const std::string_view t = s;
  int v = 0;
  bool digits = !t.empty() && t.size() <= 2;
  for (char c : t) {
    digits = digits && c >= '0' && c <= '9';
    v = v * 10 + (c - '0');
  }
  if (!digits || v < 1 || v > match::max_top)
    return refuse(error, format(tr("--top takes 1 to 20, not '%s'"), s));
  top = v;
  return true;
}

// parse_ranges fills ranges itself; when it fails, bad is the text that the message quotes.
bool ranges_value(const char* s, std::vector<match::range>& ranges, std::string& error) {
  std::string bad;
  if (match::parse_ranges(s, ranges, bad)) return true;
  return refuse(error, format(tr("--ranges takes U+XXXX-U+YYYY or U+XXXX, separated by commas; '%s' "
                                 "is no range"),
                              bad.c_str()));
}

// A score as the match prints it: 0 to 1 with at most three decimals, in
// thousandths.
bool parse_score(std::string_view t, int& milli) {
  // Without a point dot is npos, so whole is the full text and frac is empty.
  const std::size_t dot = t.find('.');
  const std::string_view whole = t.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? "" : t.substr(dot + 1);
  // At most one digit may stand before the point, and it may be missing: .5 is taken, a lone point
  // and 00.5 are not.
  if (whole.size() > 1 || (whole.empty() && frac.empty()) || frac.size() > 3) return false;
  // A point needs a decimal after it, so 1. is refused although 1 is taken.
  if (dot != std::string_view::npos && frac.empty()) return false;
  int v = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    v = c - '0';
  }
  // Always three rounds, with 0 for a missing decimal, so that the result is in thousandths: 0.95
  // goes 9, 95, 950, and .5 gives 500.
  int f = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < frac.size() ? frac[i] : '0';
    if (c < '0' || c > '9') return false;
    f = f * 10 + (c - '0');
  }
  // The bound is tested on the sum, as each part alone can be in range: 1.000 gives 1000 and
  // passes, 1.001 gives 1001 and is refused.
  if (v * 1000 + f > 1000) return false;
  milli = v * 1000 + f;
  return true;
}

bool min_value(const char* s, int& milli, std::string& error) {
  if (parse_score(s, milli)) return true;
  return refuse(error, format(tr("--min takes a score from 0 to 1 such as 0.95, not '%s'"), s));
}

bool prior_value(const char* s, bool& hkscs, std::string& error) {
  if (std::string_view(s) != "hkscs")
    return refuse(error, format(tr("--prior takes hkscs, not '%s'"), s));
  hkscs = true;
  return true;
}

// An empty name is refused because an empty map_out stands for no map asked for, which is how
// check reads it.
bool map_out_value(const char* s, std::string& name, std::string& error) {
  if (*s == '\0') return refuse(error, tr("--map-out takes a file name"));
  name = s;
  return true;
}

// Adds to the list instead of replacing a value, so --face can be repeated. The order matters:
// faces_of pairs the first entry with the first --face of the command line, and so on.
bool faces_value(const char* s, std::vector<int>& faces, std::string& error) {
  int face = 0;
  if (!face_value(s, face, error)) return false;
  faces.push_back(face);
  return true;
}

// Each entry ties an option to the field of match_request that it fills and, where it has one, to
// the function above that reads its value.
constexpr option options[] = {
    valued<&match_request::faces, faces_value>(
        "face", "K",
        marked("the face of the font collections, from 0 (default 0):\n"
        "one --face alone, or one before the first font, is for\n"
        "every font; one after a font is that font's; FONT:K is\n"
        "face K of that font")),
    valued<&match_request::top, top_value>("top", "N", marked("candidates a glyph, 1 to 20 (default 5)")),
    valued<&match_request::ranges, ranges_value>(
        "ranges", "LIST", marked("candidates: U+XXXX-U+YYYY or U+XXXX, between commas")),
    valued<&match_request::min_score, min_value>(
        "min", "SCORE", marked("the least score of a sure match, 0 to 1, above the model's")),
    valued<&match_request::prior_hkscs, prior_value>(
        "prior", "hkscs",
        marked("lift the character that Big5-HKSCS has at each glyph's\n"
        "code, for collections that follow HKSCS")),
    valued<&match_request::map_out, map_out_value>(
        "map-out", "MAP",
        marked("a map of the glyphs whose match is sure, for export --map\n"
        "and import --map; the others are comments to review")),
    sheet_option<&match_request::sheet_out>(
        marked("a grid of each glyph beside its best candidate as the\n"
        "font draws it, the unsure marked, one image for every\n"
        "lead byte: OUT-A4.png, OUT-FA.png")),
    force_option<&match_request::force>(marked("replace MAP and the images when they exist")),
    raw_option<&match_request::raw>,
    start_option<&match_request::raw>,
};

// What the --face options say, by where they stand: one --face alone,
// wherever it stands, is every font's face, as is one before the first
// font; with more than one, each --face after a font is that font's own.
bool faces_of(const match_request& r, const given& found, face_choice& faces,
              std::string& error) {
  // The first operand is the file, so there is one place fewer than operands; with no operand at
  // all the subtraction would wrap. The mark for no face is -1 because 0 is a real face.
  faces.own.assign(r.operands.size() - 1, -1);
  // Its position is not looked at: FILE A B --face 2 gives face 2 to both A and B.
  if (r.faces.size() == 1) {
    faces.every = r.faces[0];
    return true;
  }
  bool every = false;
  std::size_t taken = 0;
  // found.names holds the options as given, and taken counts the --face among them, so
  // r.faces[taken] is the value of the one met next. The walk ends when every value has its place.
  for (std::size_t i = 0; i < found.names.size() && taken < r.faces.size(); ++i) {
    if (found.names[i] != "face") continue;
    const int face = r.faces[taken++];
    // Before the file or right after it: before the first font.
    const std::size_t before = found.operands_before[i];
    // The count includes the file: 0 is before the file, 1 is between it and the first font.
    if (before < 2) {
      if (every)
        return refuse(error, tr("--face before the first font is for every font; give it once"));
      every = true;
      faces.every = face;
      continue;
    }
    // With 2 operands before it the option follows the first font, whose place is 0. FILE A --face
    // 1 B --face 2 has counts 2 and 3, and so sets own[0] to 1 and own[1] to 2. The same font is
    // operands[before - 1], which the message names.
    long& own = faces.own[before - 2];
    if (own >= 0)
      return refuse(error, format(tr("two --face follow %s; give one after each font"),
                                  r.operands[before - 1].c_str()));
    own = face;
  }
  return true;
}

// Runs once the options are read, for what no single value can show. The faces are sorted out
// first because match_fonts needs them to settle the face of each font; it gets the operands
// without the file and fills r.fonts.
bool check(match_request& r, const given& found, std::string& error) {
  if (!r.map_out.empty() && r.map_out == r.sheet_out)
    return refuse(error, tr("--map-out and --sheet name one file"));
  face_choice faces;
  if (!faces_of(r, found, faces, error)) return false;
  return match_fonts(std::span<const std::string>(r.operands).subspan(1), faces, r.fonts, error);
}

}  // namespace

// A constexpr object at namespace scope has internal linkage by default; this earlier extern
// declaration gives it external linkage, so that other sources can name it.
extern const command match_cmd;
// The least of two operands matters to the code above: faces_of counts the fonts as the operands
// less one, and check passes on all that follow the file.
constexpr command match_cmd = command_of<match_request, check, match_command>({
    .name = "match",
    .summary = marked("the font characters that each glyph looks like"),
    .usage = "match [--raw 24|15 --start CODE] [--face K] [--top N] [--ranges LIST] [--min SCORE] "
             "[--prior hkscs] [--map-out MAP] [--sheet OUT.png] [--force] FILE FONT[:K] [--face K] "
             "[FONT[:K] [--face K]]...",
    .help = marked("Finds, for every glyph of FILE, the characters of the fonts that look most\n"
            "like it: which Unicode character each glyph already is. The candidates are\n"
            "every character of the fonts' Unicode character maps within the ranges (by\n"
            "default the CJK Unified Ideographs with their extensions A to H and the\n"
            "compatibility ideographs), each drawn by the first FONT that has it, at the\n"
            "glyph size of FILE. A second look compares each glyph closely with its best\n"
            "candidates in every font that draws them; a match is sure when the best wins\n"
            "clearly and the fonts agree. Prints one line per glyph, tab-separated: its\n"
            "code, then its N best candidates, each as U+XXXX and a tab and a score from 0\n"
            "to 1 (1 is the same shape); then a line of counts that begins with #.\n"),
    .options = options,
    .operands = {2, any_number, marked("match takes a file and at least one font")},
    .in_order = true,
});

}  // namespace glyforge::ptntool
