// ptntool check: its command line.
#include "ptntool/check.h"
#include "ptntool/commands.h"

namespace glyforge::ptntool {

namespace {

// Both entries write into the request's one raw member, so --raw and --start together describe a
// single raw_input for every file named.
constexpr option options[] = {
    raw_option<&check_request::raw>,
    start_option<&check_request::raw>,
};

}  // namespace

// A constexpr object has internal linkage unless an earlier declaration says extern; the table in
// commands.cc needs the external name to link.
extern const command check_cmd;
constexpr command check_cmd = command_of<check_request, no_check<check_request>, check_command>({
    .name = "check",
    .summary = "what is wrong in files, and whether glyforge refuses them",
    .usage = "check [--raw 24|15 --start CODE] FILE...",
    .help = "Prints one line per finding (file, byte offset, what is wrong, and what\n"
            "glyforge does about it), then the number of findings of each file and\n"
            "whether glyforge takes it as an output file to extend and as an input.\n"
            "Status 0 when glyforge takes every file and nothing in them is out of reach,\n"
            "1 otherwise, 2 when a file cannot be read.\n",
    .options = options,
    .operands = {1, any_number, "check takes at least one file"},
});

}  // namespace glyforge::ptntool
