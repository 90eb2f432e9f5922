// ptntool show: its command line.
#include "ptntool/commands.h"
#include "ptntool/show.h"

namespace glyforge::ptntool {

namespace {

// The last two entries fill the same raw member, which show_command hands to load_glyphs.
constexpr option options[] = {
    ascii_option<&show_request::ascii>("# and . also on a UTF-8 terminal"),
    invert_option<&show_request::invert>("ink drawn as blank and blank as ink"),
    raw_option<&show_request::raw>,
    start_option<&show_request::raw>,
};

}  // namespace

// Without this declaration the constexpr below would have internal linkage, and show_command, in
// another source file, could not print show_cmd.usage after a bad code.
extern const command show_cmd;
// The minimum is two operands: with a file alone the loop over codes would have nothing to do and
// the run would end with status 0. Codes are not checked here; show_command parses them and
// refuses a reversed range with status 2.
constexpr command show_cmd = command_of<show_request, no_check<show_request>, show_command>({
    .name = "show",
    .summary = "glyphs in the terminal",
    .usage = "show [--raw 24|15 --start CODE] [--ascii] [--invert] FILE CODE[-CODE]...",
    .help = "Draws the glyph of each CODE, and of every code from CODE to CODE that FILE\n"
            "holds, under its code. On a terminal as many glyphs stand side by side as\n"
            "its width takes; on a UTF-8 terminal each two pixel rows are one line of\n"
            "half blocks. Elsewhere, and with --ascii, each glyph is drawn one line per\n"
            "pixel row, # for ink and . for blank; through a pipe one glyph follows the\n"
            "other, each after a line of its code, code point and byte offset. A code\n"
            "that FILE does not hold, and a range of which it holds none, is named on\n"
            "standard error and the status is 1.\n",
    .options = options,
    .operands = {2, any_number, "show takes a file and at least one code"},
});

}  // namespace glyforge::ptntool
