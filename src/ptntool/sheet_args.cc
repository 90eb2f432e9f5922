// ptntool sheet: its command line.
#include "ptntool/code_text.h"
#include "ptntool/commands.h"
#include "ptntool/png.h"
#include "ptntool/sheet.h"

namespace glyforge::ptntool {

namespace {

// The option's name is fixed here so that code_value can name it in a message; valued takes a
// parser without a name parameter, hence one wrapper for each option.
bool from_value(const char* value, std::uint16_t& code, std::string& error) {
  return code_value("--from", value, code, error);
}

bool to_value(const char* value, std::uint16_t& code, std::string& error) {
  return code_value("--to", value, code, error);
}

constexpr option options[] = {
    output_option<&sheet_request::out>("OUT.png", "the image to write"),
    scale_option<&sheet_request::scale>("pixels per glyph pixel, 1 to 8 (default 2)"),
    valued<&sheet_request::from, from_value>("from", "CODE", "chart the codes from CODE on"),
    valued<&sheet_request::to, to_value>("to", "CODE", "chart the codes up to CODE"),
    flag<&sheet_request::pages>("pages", "one chart for each lead byte"),
    force_option<&sheet_request::force>("replace the images that exist"),
    raw_option<&sheet_request::raw>,
    start_option<&sheet_request::raw>,
};

// The ends are compared only when both are given. With one alone the other keeps its default, 0000
// or FFFF, so the range cannot be reversed. Equal ends pass: --from FA40 --to FA40 charts one
// code, while --from FB00 --to FA40 is refused.
bool check(sheet_request& r, const given& found, std::string& error) {
  if (found.has("from") && found.has("to") && r.from > r.to)
    return refuse(error, "--from " + hex4(r.from) + " lies past --to " + hex4(r.to));
  return true;
}

}  // namespace

// A constexpr variable at namespace scope has internal linkage unless declared extern first; this
// line lets other source files refer to sheet_cmd.
extern const command sheet_cmd;
// Exactly one operand is required because sheet_command reads operands[0] without looking at the
// count. The range check is passed along here too, since sheet_command does not compare from with
// to itself.
constexpr command sheet_cmd = command_of<sheet_request, check, sheet_command>({
    .name = "sheet",
    .summary = "code charts as PNG images",
    .usage = "sheet [--raw 24|15 --start CODE] [--scale N] [--from CODE] [--to CODE] [--pages] "
             "[--force] -o OUT.png FILE",
    .help = "Draws a code chart of FILE as a PNG image, black ink on white, under a title\n"
            "line of the file's name, kind, glyph size and lead bytes: sixteen codes a\n"
            "row, one row for every run of sixteen codes that holds a glyph, rows and\n"
            "columns labelled with the codes, a grid line between cells. Codes without a\n"
            "glyph are grey. A chart of more than 512 rows is refused: give a range or\n"
            "--pages. With --pages one chart is written for every lead byte that holds a\n"
            "glyph, named OUT-XX.png for lead byte XX, as Big5 tables are charted: ten\n"
            "rows of its 157 trail bytes 40 to 7E and A1 to FE, the bytes between left\n"
            "blank. Status 1 when an image exists; nothing is written then.\n",
    .options = options,
    .operands = {1, 1, "sheet takes one file"},
    .makes_output = true,
});

}  // namespace glyforge::ptntool
