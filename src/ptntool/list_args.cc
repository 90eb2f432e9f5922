// ptntool list: its command line.
#include "ptntool/commands.h"
#include "ptntool/list.h"

namespace glyforge::ptntool {

namespace {

// Both entries fill the one member raw: a raw_input is a cell and a start code, and open_file
// hands the two together to the reader.
constexpr option options[] = {
    raw_option<&list_request::raw>,
    start_option<&list_request::raw>,
};

}  // namespace

// Without this declaration the constexpr object below would have internal linkage and could not be
// reached from other sources.
extern const command list_cmd;
// Unlike import and install, this entry sets no reads_no_raw text, because list does take --raw.
// One operand covers both uses: list_command finds out from the file itself whether it is a font
// or a pattern file, so the command line needs no option for it.
constexpr command list_cmd = command_of<list_request, no_check<list_request>, list_command>({
    .name = "list",
    .summary = "the summary of a file, one line per record, the counts per area",
    .usage = "list [--raw 24|15 --start CODE] FILE",
    .help = "Prints the kind, glyph size, bitmap size, record count, font name and kind of\n"
            "stored code of FILE on lines that begin with #, then one line per record in\n"
            "file order: its Big5 code, a tab, its private-use code point (U+XXXX, or -\n"
            "outside the user-defined areas), a tab, and its byte offset. Last come the\n"
            "counts of the codes held in each user-defined area and outside them, and\n"
            "the lowest and highest code held.\n"
            "Given a font file (sfnt, collection, BDF, PCF, also gzipped), prints for each\n"
            "face, numbered from 0 as import --face takes them: its family and style, its\n"
            "number of glyphs, its bitmap strikes, whether it has outlines, and how many\n"
            "of its characters sit at private-use code points and at code points that code\n"
            "page 950 maps to Big5.\n",
    .options = options,
    .operands = {1, 1, "list takes one file"},
});

}  // namespace glyforge::ptntool
