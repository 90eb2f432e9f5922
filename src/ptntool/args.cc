#include "ptntool/args.h"

#include <getopt.h>

#include <cstring>
#include <string_view>

#include "codes/codes.h"
#include "editor/edit.h"
#include "match/rank.h"
#include "ptntool/code_text.h"
#include "ptntool/import.h"
#include "ptntool/png.h"

#ifndef GLYFORGE_VERSION
#define GLYFORGE_VERSION "unknown"
#endif

namespace glyforge::ptntool {

namespace {

// ---- Texts ----

// A command the build lacks (no libpng, no FreeType, which match draws the
// fonts' characters with as import reads them) still answers, with
// "not available in this build", but the usage and the help leave it out:
// built says whether it is there, summary is its line under "Commands:".
bool always() { return true; }

struct command_text {
  command cmd;
  const char* name;
  const char* usage;  // behind "ptntool "
  const char* help;
  const char* summary = "";
  bool (*built)() = always;
};

constexpr command_text commands[] = {
    {command::list, "list", "list [--raw 24|15 --start CODE] FILE",
     "Prints the kind, glyph size, bitmap size, record count, font name and kind of\n"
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
     "the summary of a file, one line per record, the counts per area"},
    {command::show, "show", "show [--raw 24|15 --start CODE] [--ascii] [--invert] FILE CODE[-CODE]...",
     "Draws the glyph of each CODE, and of every code from CODE to CODE that FILE\n"
     "holds, under its code. On a terminal as many glyphs stand side by side as\n"
     "its width takes; on a UTF-8 terminal each two pixel rows are one line of\n"
     "half blocks. Elsewhere, and with --ascii, each glyph is drawn one line per\n"
     "pixel row, # for ink and . for blank; through a pipe one glyph follows the\n"
     "other, each after a line of its code, code point and byte offset. A code\n"
     "that FILE does not hold, and a range of which it holds none, is named on\n"
     "standard error and the status is 1.\n"
     "  --ascii               # and . also on a UTF-8 terminal\n"
     "  --invert              ink drawn as blank and blank as ink\n",
     "glyphs in the terminal"},
    {command::check, "check", "check [--raw 24|15 --start CODE] FILE...",
     "Prints one line per finding (file, byte offset, what is wrong, and what\n"
     "glyforge does about it), then the number of findings of each file and\n"
     "whether glyforge takes it as an output file to extend and as an input.\n"
     "Status 0 when glyforge takes every file and nothing in them is out of reach,\n"
     "1 otherwise, 2 when a file cannot be read.\n",
     "what is wrong in files, and whether glyforge refuses them"},
    {command::sheet, "sheet",
     "sheet [--raw 24|15 --start CODE] [--scale N] [--from CODE] [--to CODE] [--pages] [--force] "
     "-o OUT.png FILE",
     "Draws a code chart of FILE as a PNG image, black ink on white, under a title\n"
     "line of the file's name, kind, glyph size and lead bytes: sixteen codes a\n"
     "row, one row for every run of sixteen codes that holds a glyph, rows and\n"
     "columns labelled with the codes, a grid line between cells. Codes without a\n"
     "glyph are grey. A chart of more than 512 rows is refused: give a range or\n"
     "--pages. With --pages one chart is written for every lead byte that holds a\n"
     "glyph, named OUT-XX.png for lead byte XX, as Big5 tables are charted: ten\n"
     "rows of its 157 trail bytes 40 to 7E and A1 to FE, the bytes between left\n"
     "blank. Status 1 when an image exists; nothing is written then.\n"
     "  -o, --output OUT.png  the image to write\n"
     "  --scale N             pixels per glyph pixel, 1 to 8 (default 2)\n"
     "  --from CODE           chart the codes from CODE on\n"
     "  --to CODE             chart the codes up to CODE\n"
     "  --pages               one chart for each lead byte\n"
     "  --force               replace the images that exist\n",
     "code charts as PNG images", png_available},
    {command::export_bdf, "export",
     "export [--raw 24|15 --start CODE] [--format bdf|ttf|otb] [--registry unicode|big5] "
     "[--map FILE] [--family NAME] [--force] -o OUT FILE",
     "Writes the glyphs of FILE as a font at the file's glyph size, one monospaced\n"
     "cell a glyph, in code order: a BDF 2.1 font, a TrueType font (outlines drawn\n"
     "from the pixels and a bitmap strike at the glyph size) or an OpenType bitmap\n"
     "font (the strike alone), by OUT's extension (.bdf, .ttf, .otb; .tte, a TrueType\n"
     "font that Windows links as its end-user-defined characters, see install) unless\n"
     "--format says. A user-defined code goes to its private-use code point (where\n"
     "Windows' code page 950 puts it) and a standard Big5 code to its Unicode\n"
     "character; a code of neither, and a second glyph of one code, is skipped and\n"
     "named on standard error. With the big5 registry a BDF font numbers the glyphs\n"
     "by their Big5 codes (Big5.ETen-0) and a TrueType or OpenType font gets a Big5\n"
     "character map beside its Unicode one.\n"
     "  -o, --output OUT      the font to write\n"
     "  --format F            bdf, ttf or otb\n"
     "  --registry R          unicode (ISO10646-1) or big5 (Big5.ETen-0)\n"
     "  --map FILE            ttf, otb: the code points of FILE's lines (U+92B6 FA40)\n"
     "                        for their codes too; a code point two glyphs would\n"
     "                        share is refused\n"
     "  --family NAME         ttf, otb: the family (default: the file's font name)\n"
     "  --force               replace OUT when it exists\n",
     "the glyphs as a BDF, TrueType or OpenType bitmap font"},
    {command::import_font, "import",
     "import --size N [--cmex] [--face K] [--char SPEC]... [--map FILE] [--all] [--fit] "
     "[--keep-going] [--registry unicode|big5] [--force] -o OUT.ptn FONT",
     "Makes a new CWIN pattern file (CMEX with --cmex) of glyph size N from glyphs\n"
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
     "Status 1 also when nothing can be imported or OUT.ptn exists.\n"
     "  -o, --output OUT.ptn  the pattern file to write\n"
     "  --size N              the glyph size, 16 to 64\n"
     "  --cmex                write a CMEX file instead of a CWIN file\n"
     "  --face K              the face K (from 0) of a collection (ptntool list FONT)\n"
     "  --char SPEC           U+92B6=FA40, 丟=FA41, or U+20000-U+2000F=FA42 for a\n"
     "                        range under consecutive Big5 codes; may be repeated\n"
     "  --map FILE            one character and its code a line (U+92B6 FA40), #\n"
     "                        comments\n"
     "  --all                 every character that has a Big5 code, under it\n"
     "  --fit                 scale a glyph larger than the cell down into it\n"
     "  --keep-going          write the whole glyphs of a damaged font\n"
     "  --registry R          unicode (private-use code points) or big5 (Big5 codes)\n"
     "  --force               replace OUT.ptn when it exists\n",
     "a new pattern file from a font's glyphs", import_available},
    {command::diff, "diff",
     "diff [--raw 24|15 --start CODE] [--show [--ascii] [--invert]] [--sheet OUT.png [--scale N] "
     "[--force]] A B",
     "Compares the glyphs of two files of any kinds and glyph sizes, the first\n"
     "record of each code as glyforge finds it: one line per code that B adds,\n"
     "removes or changes, in code order, then the counts. Files of two glyph sizes\n"
     "are compared with A's glyphs scaled to B's size as glyforge scales them,\n"
     "which the first line says. Status 0 when the files hold the same glyphs, 1\n"
     "when they differ, 2 when a file cannot be read or the chart not written.\n"
     "  --show                draw each code's glyph of A and of B side by side\n"
     "  --ascii               draw them with # and . also on a UTF-8 terminal\n"
     "  --invert              ink drawn as blank and blank as ink\n"
     "  --sheet OUT.png       a chart of the glyphs of A and B of every code listed\n"
     "  --scale N             pixels per glyph pixel in the chart, 1 to 8 (default 2)\n"
     "  --force               replace OUT.png when it exists\n",
     "what changed between two files"},
    {command::edit, "edit", "edit [--port N] [--no-open] [--new --size N [--cmex]] FILE",
     "Serves a glyph editor for the pattern file FILE as a page on 127.0.0.1 and\n"
     "opens it in the browser with xdg-open. It prints the page's address, with\n"
     "a token that every request must carry, and runs until Ctrl-C or until the\n"
     "page's Quit. The page draws the file's codes by lead byte, edits one glyph\n"
     "at a time, takes a glyph from a font file and saves the file, as glyforge\n"
     "would write it, only when nothing else has changed it since the page read it.\n"
     "  --port N              listen on port N (default: a free port)\n"
     "  --no-open             only print the address\n"
     "  --new                 make FILE first, a new file without glyphs\n"
     "  --size N              with --new: the glyph size, 16 to 64\n"
     "  --cmex                with --new: a CMEX file instead of a CWIN file\n",
     "draw and fix glyphs in the browser", editor::edit_available},
    {command::match, "match",
     "match [--raw 24|15 --start CODE] [--face K] [--top N] [--ranges LIST] [--min SCORE] "
     "[--map-out MAP] [--sheet OUT.png] [--force] FILE FONT...",
     "Finds, for every glyph of FILE, the characters of the fonts that look most\n"
     "like it: which Unicode character each glyph already is. The candidates are\n"
     "every character of the fonts' Unicode character maps within the ranges (by\n"
     "default the CJK Unified Ideographs with their extensions A to H and the\n"
     "compatibility ideographs), each drawn by the first FONT that has it, at the\n"
     "glyph size of FILE. Prints one line per glyph, tab-separated: its code, then\n"
     "its N best candidates, each as U+XXXX and a tab and a score from 0 to 1 (1 is\n"
     "the same shape); then a line of counts that begins with #.\n"
     "  --face K              the face of each font collection, from 0 (default 0)\n"
     "  --top N               candidates a glyph, 1 to 20 (default 5)\n"
     "  --ranges LIST         candidates: U+XXXX-U+YYYY or U+XXXX, between commas\n"
     "  --min SCORE           the least score of a sure match, 0 to 1 (default 0.960)\n"
     "  --map-out MAP         a map of each glyph's best candidate scoring at least\n"
     "                        SCORE, for export --map and import --map\n"
     "  --sheet OUT.png       each glyph beside its candidates as the font draws them,\n"
     "                        one image for every lead byte: OUT-A4.png, OUT-FA.png\n"
     "  --force               replace MAP and the images when they exist\n",
     "the font characters that each glyph looks like", import_available},
};

constexpr char raw_help[] =
    "  --raw 24|15           read a file without a pattern magic as a raw ETen font\n"
    "                        file of 24x24 or 15x15 glyphs\n"
    "  --start CODE          the code of the raw file's first glyph\n";
constexpr char help_help[] = "  -h, --help            this help\n";
constexpr char code_help[] =
    "CODE is four hex digits of a Big5 code (FA40) or a private-use code point\n"
    "(U+E000).\n";

const command_text* find_command(std::string_view name) {
  for (const auto& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

const command_text& text_of(command cmd) {
  for (const auto& c : commands)
    if (c.cmd == cmd) return c;
  return commands[0];
}

// ---- Options ----

enum : int {
  opt_raw = 256, opt_start, opt_scale, opt_registry, opt_force, opt_size, opt_cmex,
  opt_format, opt_map, opt_family,
  opt_from, opt_to, opt_pages, opt_ascii, opt_invert, opt_show, opt_sheet,
  opt_port, opt_no_open, opt_new,
  opt_char, opt_all, opt_face, opt_fit, opt_keep_going,
  opt_top, opt_ranges, opt_min, opt_map_out,
};

constexpr option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"raw", required_argument, nullptr, opt_raw},
    {"start", required_argument, nullptr, opt_start},
    {"output", required_argument, nullptr, 'o'},
    {"scale", required_argument, nullptr, opt_scale},
    {"registry", required_argument, nullptr, opt_registry},
    {"force", no_argument, nullptr, opt_force},
    {"size", required_argument, nullptr, opt_size},
    {"cmex", no_argument, nullptr, opt_cmex},
    {"char", required_argument, nullptr, opt_char},
    {"map", required_argument, nullptr, opt_map},
    {"all", no_argument, nullptr, opt_all},
    {"face", required_argument, nullptr, opt_face},
    {"fit", no_argument, nullptr, opt_fit},
    {"keep-going", no_argument, nullptr, opt_keep_going},
    {"format", required_argument, nullptr, opt_format},
    {"family", required_argument, nullptr, opt_family},
    {"from", required_argument, nullptr, opt_from},
    {"to", required_argument, nullptr, opt_to},
    {"pages", no_argument, nullptr, opt_pages},
    {"ascii", no_argument, nullptr, opt_ascii},
    {"invert", no_argument, nullptr, opt_invert},
    {"show", no_argument, nullptr, opt_show},
    {"top", required_argument, nullptr, opt_top},
    {"ranges", required_argument, nullptr, opt_ranges},
    {"min", required_argument, nullptr, opt_min},
    {"map-out", required_argument, nullptr, opt_map_out},
    {"sheet", required_argument, nullptr, opt_sheet},
    {"port", required_argument, nullptr, opt_port},
    {"no-open", no_argument, nullptr, opt_no_open},
    {"new", no_argument, nullptr, opt_new},
    {nullptr, 0, nullptr, 0},
};

bool parse_scale(const char* s, int& scale) {
  if (std::strlen(s) != 1 || s[0] < '1' || s[0] > '0' + max_scale) return false;
  scale = s[0] - '0';
  return true;
}

// Any number of at most three digits; the import says which sizes it takes.
bool parse_size(const char* s, int& size) {
  const std::size_t n = std::strlen(s);
  if (n == 0 || n > 3) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  size = v;
  return true;
}

// A TCP port, 1 to 65535.
bool parse_port(const char* s, int& port) {
  const std::size_t n = std::strlen(s);
  if (n == 0 || n > 5) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (v < 1 || v > 65535) return false;
  port = v;
  return true;
}

// A number of one to digits decimal digits.
bool parse_digits(const char* s, std::size_t digits, int& value) {
  const std::size_t n = std::strlen(s);
  if (n == 0 || n > digits) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  value = v;
  return true;
}

// A score as the match prints it: 0 to 1 with at most three decimals, in
// thousandths.
bool parse_score(const char* s, int& milli) {
  const std::string_view t = s;
  const std::size_t dot = t.find('.');
  const std::string_view whole = t.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? "" : t.substr(dot + 1);
  if (whole.size() > 1 || (whole.empty() && frac.empty()) || frac.size() > 3) return false;
  if (dot != std::string_view::npos && frac.empty()) return false;
  int v = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    v = c - '0';
  }
  int f = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < frac.size() ? frac[i] : '0';
    if (c < '0' || c > '9') return false;
    f = f * 10 + (c - '0');
  }
  if (v * 1000 + f > 1000) return false;
  milli = v * 1000 + f;
  return true;
}

// The commands that move glyphs between pattern files and fonts.
bool converts(command cmd) { return cmd == command::export_bdf || cmd == command::import_font; }

parse_result wrong(std::string& error, std::string text) {
  error = std::move(text);
  return parse_result::usage;
}

constexpr struct {
  const char* name;
  const char* extension;
  export_format format;
} export_formats[] = {
    {"bdf", ".bdf", export_format::bdf},
    {"ttf", ".ttf", export_format::ttf},
    {"otb", ".otb", export_format::otb},
    // Windows' name for the TrueType font of its end-user-defined characters.
    {"ttf", ".tte", export_format::ttf},
};

bool parse_format(const char* s, export_format& f) {
  for (const auto& e : export_formats)
    if (std::strcmp(s, e.name) == 0) {
      f = e.format;
      return true;
    }
  return false;
}

// The format that the output's extension names, in any case.
bool format_of_name(const std::string& out, export_format& f) {
  for (const auto& e : export_formats) {
    const std::size_t n = std::strlen(e.extension);
    if (out.size() <= n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = out[out.size() - n + i];
      if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != e.extension[i]) same = false;
    }
    if (same) {
      f = e.format;
      return true;
    }
  }
  return false;
}

}  // namespace

parse_result parse_args(int argc, char** argv, options& o, std::string& error) {
  o = options{};
  if (argc < 2) return wrong(error, "no command given");
  const std::string_view first = argv[1];
  if (first == "-h" || first == "--help") return parse_result::help;
  if (first == "--version") return parse_result::version;
  const command_text* c = find_command(first);
  if (!c) return wrong(error, "unknown command '" + std::string(first) + "'");
  o.cmd = c->cmd;

  const bool sheet = o.cmd == command::sheet;
  const bool writes = sheet || converts(o.cmd);
  const bool import = o.cmd == command::import_font;
  const bool diff = o.cmd == command::diff;
  const bool draws_text = o.cmd == command::show || diff;
  const bool edit = o.cmd == command::edit;
  bool raw = false, start = false, from = false, to = false, scaled = false, format = false;
  opterr = 0;
  optind = 0;  // glibc: start afresh, also on a second call in one process
  char** av = argv + 1;  // the command stands as getopt's program name
  int ch;
  while ((ch = getopt_long(argc - 1, av, writes ? ":ho:" : ":h", long_options, nullptr)) !=
         -1) {
    switch (ch) {
      case 'h':
        return parse_result::help;
      case opt_raw:
        if (import) return wrong(error, "import reads fonts; it takes no --raw");
        if (edit) return wrong(error, "edit edits pattern files; it takes no --raw");
        if (std::strcmp(optarg, "24") != 0 && std::strcmp(optarg, "15") != 0)
          return wrong(error, "--raw takes 24 or 15, not '" + std::string(optarg) + "'");
        o.raw_cell = optarg[0] == '2' ? 24 : 15;
        raw = true;
        break;
      case opt_start:
        if (import) return wrong(error, "import reads fonts; it takes no --start");
        if (edit) return wrong(error, "edit edits pattern files; it takes no --start");
        if (!parse_code(optarg, o.start))
          return wrong(error, "--start takes a code such as FA40 or U+E000, not '" +
                                  std::string(optarg) + "'");
        // glyforge numbers raw glyphs only from a code that Big5 text holds.
        if (!codes::big5_code(o.start))
          return wrong(error, "--start takes a Big5 two-byte code (first byte 81 to FE, second "
                              "byte 40 to 7E or A1 to FE), not '" + std::string(optarg) + "'");
        start = true;
        break;
      case 'o':
        if (!writes) return wrong(error, "only sheet, export and import take -o");
        if (*optarg == '\0') return wrong(error, "-o takes a file name");
        o.out = optarg;
        break;
      case opt_scale:
        if (!sheet && !diff) return wrong(error, "only sheet and diff take --scale");
        if (!parse_scale(optarg, o.scale))
          return wrong(error, "--scale takes 1 to 8, not '" + std::string(optarg) + "'");
        scaled = true;
        break;
      case opt_registry:
        if (!converts(o.cmd)) return wrong(error, "only export and import take --registry");
        if (std::strcmp(optarg, "unicode") == 0)
          o.reg = fonts::registry::unicode;
        else if (std::strcmp(optarg, "big5") == 0)
          o.reg = fonts::registry::big5;
        else
          return wrong(error, "--registry takes unicode or big5, not '" + std::string(optarg) + "'");
        break;
      case opt_force:
        if (!converts(o.cmd) && !sheet && !diff && o.cmd != command::match)
          return wrong(error, "only sheet, export, import, diff and match take --force");
        o.force = true;
        break;
      case opt_from:
      case opt_to: {
        const char* name = ch == opt_from ? "--from" : "--to";
        if (!sheet) return wrong(error, std::string("only sheet takes ") + name);
        if (!parse_code(optarg, ch == opt_from ? o.from : o.to))
          return wrong(error, std::string(name) + " takes a code such as FA40 or U+E000, not '" +
                                  optarg + "'");
        (ch == opt_from ? from : to) = true;
        break;
      }
      case opt_pages:
        if (!sheet) return wrong(error, "only sheet takes --pages");
        o.pages = true;
        break;
      case opt_ascii:
      case opt_invert:
        if (!draws_text)
          return wrong(error, std::string("only show and diff take ") +
                                  (ch == opt_ascii ? "--ascii" : "--invert"));
        (ch == opt_ascii ? o.ascii : o.invert) = true;
        break;
      case opt_show:
        if (!diff) return wrong(error, "only diff takes --show");
        o.show_glyphs = true;
        break;
      case opt_sheet:
        if (!diff && o.cmd != command::match) return wrong(error, "only diff and match take --sheet");
        if (*optarg == '\0') return wrong(error, "--sheet takes a file name");
        o.sheet_out = optarg;
        break;
      case opt_size:
        if (!import && !edit) return wrong(error, "only import and edit take --size");
        if (!parse_size(optarg, o.size))
          return wrong(error, "--size takes a glyph size, 16 to 64, not '" + std::string(optarg) + "'");
        break;
      case opt_cmex:
        if (!import && !edit) return wrong(error, "only import and edit take --cmex");
        o.cmex = true;
        break;
      case opt_top: {
        if (o.cmd != command::match) return wrong(error, "only match takes --top");
        int v = -1;
        if (!parse_digits(optarg, 2, v) || v < 1 || v > match::max_top)
          return wrong(error, "--top takes 1 to 20, not '" + std::string(optarg) + "'");
        o.top = v;
        break;
      }
      case opt_ranges: {
        if (o.cmd != command::match) return wrong(error, "only match takes --ranges");
        std::string bad;
        if (!match::parse_ranges(optarg, o.ranges, bad))
          return wrong(error, "--ranges takes U+XXXX-U+YYYY or U+XXXX, separated by commas; '" +
                                  bad + "' is no range");
        break;
      }
      case opt_min:
        if (o.cmd != command::match) return wrong(error, "only match takes --min");
        if (!parse_score(optarg, o.min_score))
          return wrong(error, "--min takes a score from 0 to 1 such as 0.95, not '" +
                                  std::string(optarg) + "'");
        break;
      case opt_map_out:
        if (o.cmd != command::match) return wrong(error, "only match takes --map-out");
        if (*optarg == '\0') return wrong(error, "--map-out takes a file name");
        o.map_out = optarg;
        break;
      case opt_char:
        if (!import) return wrong(error, "only import takes --char");
        if (const fonts::map_error e = fonts::parse_char_pick(optarg, o.picks);
            e != fonts::map_error::none)
          return wrong(error, "--char '" + std::string(optarg) + "': " + fonts::map_error_text(e));
        break;
      case opt_all:
        if (!import) return wrong(error, "only import takes --all");
        o.all = true;
        break;
      case opt_face:
        if (!import && o.cmd != command::match) return wrong(error, "only import and match take --face");
        if (!parse_size(optarg, o.face))
          return wrong(error, "--face takes a face number from 0, not '" + std::string(optarg) + "'");
        break;
      case opt_fit:
        if (!import) return wrong(error, "only import takes --fit");
        o.fit = true;
        break;
      case opt_keep_going:
        if (!import) return wrong(error, "only import takes --keep-going");
        o.keep_going = true;
        break;
      case opt_format:
        if (o.cmd != command::export_bdf) return wrong(error, "only export takes --format");
        if (!parse_format(optarg, o.format))
          return wrong(error, "--format takes bdf, ttf or otb, not '" + std::string(optarg) + "'");
        format = true;
        break;
      case opt_map:
        if (o.cmd != command::export_bdf && !import)
          return wrong(error, "only export and import take --map");
        if (!o.map.empty()) return wrong(error, "--map is given once");
        if (*optarg == '\0') return wrong(error, "--map takes a file name");
        o.map = optarg;
        break;
      case opt_family:
        if (o.cmd != command::export_bdf) return wrong(error, "only export takes --family");
        if (*optarg == '\0') return wrong(error, "--family takes a name");
        o.family = optarg;
        break;
      case opt_port:
        if (!edit) return wrong(error, "only edit takes --port");
        if (!parse_port(optarg, o.port))
          return wrong(error, "--port takes a port, 1 to 65535, not '" + std::string(optarg) + "'");
        break;
      case opt_no_open:
        if (!edit) return wrong(error, "only edit takes --no-open");
        o.no_open = true;
        break;
      case opt_new:
        if (!edit) return wrong(error, "only edit takes --new");
        o.make_new = true;
        break;
      case ':':
        return wrong(error, std::string("option '") + av[optind - 1] + "' needs a value");
      default:
        if (optopt != 0) return wrong(error, std::string("unknown option '-") + char(optopt) + "'");
        return wrong(error, std::string("unknown option '") + av[optind - 1] + "'");
    }
  }
  if (raw != start) return wrong(error, "--raw and --start go together");
  for (int i = optind; i < argc - 1; ++i) o.operands.emplace_back(av[i]);

  const std::size_t n = o.operands.size();
  switch (o.cmd) {
    case command::list:
      if (n != 1) return wrong(error, "list takes one file");
      break;
    case command::show:
      if (n < 2) return wrong(error, "show takes a file and at least one code");
      break;
    case command::check:
      if (n < 1) return wrong(error, "check takes at least one file");
      break;
    case command::sheet:
      if (n != 1) return wrong(error, "sheet takes one file");
      if (o.out.empty()) return wrong(error, "sheet needs -o OUT.png");
      if (from && to && o.from > o.to)
        return wrong(error, "--from " + hex4(o.from) + " lies past --to " + hex4(o.to));
      break;
    case command::diff:
      if (n != 2) return wrong(error, "diff takes two files");
      if ((o.ascii || o.invert) && !o.show_glyphs)
        return wrong(error, "--ascii and --invert go with --show");
      if (o.sheet_out.empty() && (o.force || scaled))
        return wrong(error, "--scale and --force go with --sheet");
      break;
    case command::export_bdf:
      if (n != 1) return wrong(error, "export takes one file");
      if (o.out.empty()) return wrong(error, "export needs -o OUT");
      if (!format && !format_of_name(o.out, o.format))
        return wrong(error, "export takes the font's format from OUT's extension, .bdf, .ttf "
                            "or .otb; give --format for '" + o.out + "'");
      if (o.format == export_format::bdf && (!o.map.empty() || !o.family.empty()))
        return wrong(error, "--map and --family go with TrueType and OpenType fonts (ttf, otb)");
      break;
    case command::import_font:
      if (n != 1) return wrong(error, "import takes one font");
      if (o.out.empty()) return wrong(error, "import needs -o OUT.ptn");
      if (o.size < 0) return wrong(error, "import needs --size N");
      if (o.all && (!o.picks.empty() || !o.map.empty()))
        return wrong(error, "--all goes without --char and --map");
      if (o.reg == fonts::registry::big5 && (o.all || !o.picks.empty() || !o.map.empty()))
        return wrong(error, "--char, --map and --all take characters at their Unicode code "
                            "points; --registry big5 goes without them");
      break;
    case command::match:
      if (n < 2) return wrong(error, "match takes a file and at least one font");
      if (!o.map_out.empty() && o.map_out == o.sheet_out)
        return wrong(error, "--map-out and --sheet name one file");
      break;
    case command::edit:
      if (n != 1) return wrong(error, "edit takes one file");
      if (o.make_new && o.size < 0) return wrong(error, "edit --new needs --size N");
      if (!o.make_new && (o.size >= 0 || o.cmex))
        return wrong(error, "--size and --cmex go with --new");
      break;
    case command::none:
      break;
  }
  return parse_result::run;
}

void print_usage(std::FILE* f, command cmd) {
  if (cmd != command::none) {
    std::fprintf(f, "usage: ptntool %s\n", text_of(cmd).usage);
    return;
  }
  const char* lead = "usage:";
  for (const auto& c : commands) {
    if (!c.built()) continue;
    std::fprintf(f, "%s ptntool %s\n", lead, c.usage);
    lead = "      ";
  }
  std::fprintf(f, "%s ptntool --help | --version\n", lead);
}

void print_help(std::FILE* f, command cmd) {
  if (cmd != command::none) {
    const command_text& c = text_of(cmd);
    std::fprintf(f, "usage: ptntool %s\n\n%s\nOptions:\n", c.usage, c.help);
    // import reads no pattern or raw file, edit only pattern files
    const bool import = cmd == command::import_font || cmd == command::edit;
    if (!import) std::fputs(raw_help, f);
    std::fputs(help_help, f);
    if (!import) std::fputs(code_help, f);
    return;
  }
  std::fputs(
      "ptntool shows and checks what a Big5 user-defined-character pattern file\n"
      "(CWIN or CMEX) or a raw ETen font file holds, and moves its glyphs to and\n"
      "from the fonts of today. It never changes the files it reads; only edit,\n"
      "the glyph editor in the browser, saves the one file it edits.\n\n",
      f);
  print_usage(f, command::none);
  std::fputs("\nCommands:\n", f);
  for (const auto& c : commands)
    if (c.built()) std::fprintf(f, "  %-7s %s\n", c.name, c.summary);
  // import and edit read no pattern or raw file.
  const bool imports = import_available(), edits = editor::edit_available();
  std::fprintf(f, "\nOptions of every command%s:\n",
               imports && edits ? " but import and edit"
               : imports        ? " but import"
               : edits          ? " but edit"
                                : "");
  std::fputs(raw_help, f);
  std::fputs(help_help, f);
  std::fputs(code_help, f);
  std::fputs("\n'ptntool COMMAND --help' describes a command.\n", f);
}

void print_version(std::FILE* f) { std::fprintf(f, "ptntool %s\n", GLYFORGE_VERSION); }

}  // namespace glyforge::ptntool
