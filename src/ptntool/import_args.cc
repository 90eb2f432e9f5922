// ptntool import: its command line, in every build (one without FreeType
// says that it has no import).
#include "fonts/char_map.h"
#include "ptntool/commands.h"
#include "ptntool/import.h"

namespace glyforge::ptntool {

namespace {

// Takes one --char SPEC and lets parse_char_pick put what it names into picks. The vector is not
// cleared here, so that the picks of a repeated --char can add up. A refusal quotes the SPEC as it
// was typed and then gives the reason, since several may stand on one command line.
bool char_value(const char* s, std::vector<fonts::char_pick>& picks, std::string& error) {
  const fonts::map_error e = fonts::parse_char_pick(s, picks);
  if (e == fonts::map_error::none) return true;
  return refuse(error, "--char '" + std::string(s) + "': " + fonts::map_error_text(e));
}

// Each entry names the request member that it fills as a template argument, so the table needs no
// code of its own to copy values over. The table sets no range for --size: a value outside 16 to
// 64 is refused later, by the import.
constexpr option options[] = {
    output_option<&import_request::out>("OUT.ptn", "the pattern file to write"),
    size_option<&import_request::size>("the glyph size, 16 to 64").required(),
    cmex_option<&import_request::cmex>("write a CMEX file instead of a CWIN file"),
    face_option<&import_request::face>("the face K (from 0) of a collection (ptntool list FONT)"),
    valued<&import_request::picks, char_value>(
        "char", "SPEC",
        "U+92B6=FA40, 丟=FA41, or U+20000-U+2000F=FA42 for a\n"
        "range under consecutive Big5 codes; may be repeated"),
    map_option<&import_request::map>("one character and its code a line (U+92B6 FA40), #\n"
                                     "comments"),
    flag<&import_request::all>("all", "every character that has a Big5 code, under it"),
    flag<&import_request::fit>("fit", "scale a glyph larger than the cell down into it"),
    flag<&import_request::keep_going>("keep-going", "write the whole glyphs of a damaged font"),
    registry_option<&import_request::reg>("unicode (private-use code points) or big5 (Big5 codes)"),
    force_option<&import_request::force>("replace OUT.ptn when it exists"),
};

// Holds the rules between options, which the parser of a single value cannot see. It judges by
// what the request holds after parsing and ignores the record of options given.
bool check(import_request& r, const given&, std::string& error) {
  // --all and a named list both decide which characters are taken and under which codes, so --all
  // --char U+92B6=FA40 is refused. --char together with --map passes.
  if (r.all && (!r.picks.empty() || !r.map.empty()))
    return refuse(error, "--all goes without --char and --map");
  // Under --registry big5 the font's glyphs are found by Big5 code, so a choice made by Unicode
  // code point has nothing to look up. --all is refused here even when it stands alone.
  if (r.reg == fonts::registry::big5 && (r.all || !r.picks.empty() || !r.map.empty()))
    return refuse(
        error,
        "--char, --map and --all take characters at their Unicode code points; --registry "
        "big5 goes without them");
  return true;
}

}  // namespace

// A constexpr object at namespace scope has internal linkage unless it was declared extern before.
// Without this line other sources could not link to import_cmd.
extern const command import_cmd;
// Ties the request type, the check and the function that runs. import_command is known here by its
// declaration alone, so the same table serves a build whose import_command only reports that
// FreeType is absent. The usage and help texts are written by hand: a change to the options table
// has to be repeated in them.
constexpr command import_cmd = command_of<import_request, check, import_command>({
    .name = "import",
    .summary = "a new pattern file from a font's glyphs",
    .usage = "import --size N [--cmex] [--face K] [--char SPEC]... [--map FILE] [--all] [--fit] "
             "[--keep-going] [--registry unicode|big5] [--force] -o OUT.ptn FONT",
    .help = "Makes a new CWIN pattern file (CMEX with --cmex) of glyph size N from glyphs\n"
            "of FONT: with --char and --map exactly the characters named, each under its\n"
            "code; with --all every character that code page 950 gives a Big5 code, under\n"
            "that code; otherwise every glyph at a private-use code point of a Big5\n"
            "user-defined code (with --registry big5, every glyph of a Big5 font at a\n"
            "user-defined code). FONT is any font that FreeType reads: BDF, PCF (also\n"
            "gzipped), OpenType bitmap, TrueType and OpenType outlines, and collections.\n"
            "The N x N cell is the font's em square: a bitmap strike of N pixels is taken\n"
            "where the font has one, otherwise the outlines are rendered at N pixels per\n"
            "em, every glyph on the baseline that the font's em box gives. A glyph over an\n"
            "edge by a pixel or two is moved inside as a whole; a glyph larger than the\n"
            "cell is skipped, or scaled down with --fit; nothing is clipped. Skipped glyphs\n"
            "are named on standard error. A damaged font is refused (status 1, nothing\n"
            "written); with --keep-going its whole glyphs are written and the status is 1.\n"
            "Status 1 also when nothing can be imported or OUT.ptn exists.\n",
    .options = options,
    .operands = {1, 1, "import takes one font"},
    .reads_no_raw = "import reads fonts",
    .makes_output = true,
});

}  // namespace glyforge::ptntool
