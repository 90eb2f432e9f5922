// The command line: ptntool COMMAND [options] FILE...
#ifndef GLYFORGE_PTNTOOL_ARGS_H
#define GLYFORGE_PTNTOOL_ARGS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fonts/bdf.h"
#include "fonts/char_map.h"
#include "match/ranges.h"

namespace glyforge::ptntool {

enum class command { none, list, show, check, sheet, export_bdf, import_font, diff, edit, match };

// What export writes: from OUT's extension unless --format names it.
enum class export_format { bdf, ttf, otb };

struct options {
  command cmd = command::none;
  int raw_cell = 0;  // 24 or 15 with --raw, else 0
  std::uint16_t start = 0;
  std::string out;  // sheet, export and import -o
  int scale = 2;    // sheet and diff --scale
  fonts::registry reg = fonts::registry::unicode;  // export and import --registry
  bool force = false;  // --force: replace an existing output
  int size = -1;       // import --size, -1 when not given; the import checks its range
  bool cmex = false;   // import --cmex
  std::vector<fonts::char_pick> picks;  // import --char, in the order given
  bool all = false;    // import --all
  int face = 0;        // import and match --face K
  bool fit = false;    // import --fit
  bool keep_going = false;  // import --keep-going
  export_format format = export_format::bdf;  // export --format, or OUT's extension
  std::string map;     // export and import --map FILE, "" when not given
  std::string family;  // export --family NAME, "" when not given
  std::uint16_t from = 0x0000;  // sheet --from
  std::uint16_t to = 0xFFFF;    // sheet --to
  bool pages = false;           // sheet --pages
  bool ascii = false;           // show and diff --ascii
  bool invert = false;          // show and diff --invert
  bool show_glyphs = false;     // diff --show
  std::string sheet_out;        // diff and match --sheet
  int port = 0;          // edit --port, 0 for a free one
  bool no_open = false;  // edit --no-open: print the address, start no browser
  bool make_new = false; // edit --new
  int top = 5;                  // match --top: candidates a glyph
  std::vector<match::range> ranges;  // match --ranges, empty for the ideograph blocks
  int min_score = 960;               // match --min, in thousandths
  std::string map_out;               // match --map-out
  std::vector<std::string> operands;  // files, and for show the codes behind the file
};

enum class parse_result {
  run,      // options holds a command to run
  help,     // the help (of options.cmd, or of the program) was asked for
  version,
  usage,    // a wrong command, option or operand; error says which
};

inline constexpr int max_scale = 8;

parse_result parse_args(int argc, char** argv, options& o, std::string& error);

// The help of a command, or of the program for command::none.
void print_help(std::FILE* f, command cmd);

// The short usage of a command, or of every command for command::none.
void print_usage(std::FILE* f, command cmd);

void print_version(std::FILE* f);

}  // namespace glyforge::ptntool

#endif
