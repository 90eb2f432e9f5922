// ptntool diff: its command line.
#include "ptntool/commands.h"
#include "ptntool/diff.h"
#include "ptntool/png.h"

namespace glyforge::ptntool {

namespace {

// Each entry names the request member it fills, so an option that is not given leaves the default
// set in diff_request.
constexpr option options[] = {
    flag<&diff_request::show_glyphs>("show", "draw each code's glyph of A and of B side by side"),
    ascii_option<&diff_request::ascii>("draw them with # and . also on a UTF-8 terminal"),
    invert_option<&diff_request::invert>("ink drawn as blank and blank as ink"),
    sheet_option<&diff_request::sheet_out>("a chart of the glyphs of A and B of every code listed"),
    scale_option<&diff_request::scale>("pixels per glyph pixel in the chart, 1 to 8 (default 2)"),
    force_option<&diff_request::force>("replace OUT.png when it exists"),
    raw_option<&diff_request::raw>,
    start_option<&diff_request::raw>,
};

// Refuses options that would have no effect without the option they belong to. It looks at the
// request and at which options were given.
bool check(diff_request& r, const given& found, std::string& error) {
  if ((r.ascii || r.invert) && !r.show_glyphs)
    return refuse(error, "--ascii and --invert go with --show");
  // scale is 2 by default, so its value cannot tell whether --scale 2 was typed; found can. force
  // starts out false, so its own value is enough.
  if (r.sheet_out.empty() && (r.force || found.has("scale")))
    return refuse(error, "--scale and --force go with --sheet");
  return true;
}

}  // namespace

// Gives the constexpr object below external linkage, so that the table in commands.cc can take its
// address.
extern const command diff_cmd;
// The operand limits are exactly two because diff_command reads operands[0] and operands[1]
// without looking at the size.
constexpr command diff_cmd = command_of<diff_request, check, diff_command>({
    .name = "diff",
    .summary = "what changed between two files",
    .usage = "diff [--raw 24|15 --start CODE] [--show [--ascii] [--invert]] [--sheet OUT.png "
             "[--scale N] [--force]] A B",
    .help = "Compares the glyphs of two files of any kinds and glyph sizes, the first\n"
            "record of each code as glyforge finds it: one line per code that B adds,\n"
            "removes or changes, in code order, then the counts. Files of two glyph sizes\n"
            "are compared with A's glyphs scaled to B's size as glyforge scales them,\n"
            "which the first line says. Status 0 when the files hold the same glyphs, 1\n"
            "when they differ, 2 when a file cannot be read or the chart not written.\n",
    .options = options,
    .operands = {2, 2, "diff takes two files"},
});

}  // namespace glyforge::ptntool
