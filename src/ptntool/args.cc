#include "ptntool/args.h"

#include <getopt.h>

#include <cstring>
#include <string_view>

#include "ptntool/code_text.h"

#ifndef GLYFORGE_VERSION
#define GLYFORGE_VERSION "unknown"
#endif

namespace glyforge::ptntool {

namespace {

// ---- Texts ----

struct command_text {
  command cmd;
  const char* name;
  const char* usage;  // behind "ptntool "
  const char* help;
};

constexpr command_text commands[] = {
    {command::list, "list", "list [--raw 24|15 --start CODE] FILE",
     "Prints the kind, glyph size, bitmap size, record count, font name and kind of\n"
     "stored code of FILE on lines that begin with #, then one line per record in\n"
     "file order: its Big5 code, a tab, its private-use code point (U+XXXX, or -\n"
     "outside the user-defined areas), a tab, and its byte offset.\n"},
    {command::show, "show", "show [--raw 24|15 --start CODE] FILE CODE...",
     "Draws the glyph of each CODE as text, one line per pixel row, # for ink and\n"
     ". for blank. A code that FILE does not hold is named on standard error and\n"
     "the status is 1.\n"},
    {command::check, "check", "check [--raw 24|15 --start CODE] FILE...",
     "Prints one line per finding (file, byte offset, what is wrong, and what\n"
     "glyforge does about it), then the number of findings of each file and\n"
     "whether glyforge takes it as an output file to extend and as an input.\n"
     "Status 0 when glyforge takes every file and nothing in them is out of reach,\n"
     "1 otherwise, 2 when a file cannot be read.\n"},
    {command::sheet, "sheet", "sheet [--raw 24|15 --start CODE] [--scale N] -o OUT.png FILE",
     "Draws a code chart of FILE as a PNG image: sixteen codes a row, one row for\n"
     "every run of sixteen codes that holds a glyph, rows and columns labelled\n"
     "with the codes, black ink on white. Codes without a glyph are grey.\n"
     "  -o, --output OUT.png  the image to write\n"
     "  --scale N             pixels per glyph pixel, 1 to 8 (default 2)\n"},
};

constexpr char common_help[] =
    "  --raw 24|15           read a file without a pattern magic as a raw ETen font\n"
    "                        file of 24x24 or 15x15 glyphs\n"
    "  --start CODE          the code of the raw file's first glyph\n"
    "  -h, --help            this help\n"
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

enum : int { opt_raw = 256, opt_start, opt_scale };

constexpr option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"raw", required_argument, nullptr, opt_raw},
    {"start", required_argument, nullptr, opt_start},
    {"output", required_argument, nullptr, 'o'},
    {"scale", required_argument, nullptr, opt_scale},
    {nullptr, 0, nullptr, 0},
};

bool parse_scale(const char* s, int& scale) {
  if (std::strlen(s) != 1 || s[0] < '1' || s[0] > '0' + max_scale) return false;
  scale = s[0] - '0';
  return true;
}

parse_result wrong(std::string& error, std::string text) {
  error = std::move(text);
  return parse_result::usage;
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
  bool raw = false, start = false;
  opterr = 0;
  optind = 0;  // glibc: start afresh, also on a second call in one process
  char** av = argv + 1;  // the command stands as getopt's program name
  int ch;
  while ((ch = getopt_long(argc - 1, av, sheet ? ":ho:" : ":h", long_options, nullptr)) !=
         -1) {
    switch (ch) {
      case 'h':
        return parse_result::help;
      case opt_raw:
        if (std::strcmp(optarg, "24") != 0 && std::strcmp(optarg, "15") != 0)
          return wrong(error, "--raw takes 24 or 15, not '" + std::string(optarg) + "'");
        o.raw_cell = optarg[0] == '2' ? 24 : 15;
        raw = true;
        break;
      case opt_start:
        if (!parse_code(optarg, o.start))
          return wrong(error, "--start takes a code such as FA40 or U+E000, not '" +
                                  std::string(optarg) + "'");
        start = true;
        break;
      case 'o':
        if (!sheet) return wrong(error, "only sheet takes -o");
        if (*optarg == '\0') return wrong(error, "-o takes a file name");
        o.out = optarg;
        break;
      case opt_scale:
        if (!sheet) return wrong(error, "only sheet takes --scale");
        if (!parse_scale(optarg, o.scale))
          return wrong(error, "--scale takes 1 to 8, not '" + std::string(optarg) + "'");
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
    std::fprintf(f, "%s ptntool %s\n", lead, c.usage);
    lead = "      ";
  }
  std::fprintf(f, "%s ptntool --help | --version\n", lead);
}

void print_help(std::FILE* f, command cmd) {
  if (cmd != command::none) {
    const command_text& c = text_of(cmd);
    std::fprintf(f, "usage: ptntool %s\n\n%s\nOptions:\n%s", c.usage, c.help, common_help);
    return;
  }
  std::fputs(
      "ptntool shows and checks what a Big5 user-defined-character pattern file\n"
      "(CWIN or CMEX) or a raw ETen font file holds. It never changes the files it\n"
      "reads.\n\n",
      f);
  print_usage(f, command::none);
  std::fputs(
      "\nCommands:\n"
      "  list    the summary of a file and one line per record\n"
      "  show    glyphs as text\n"
      "  check   what is wrong in files, and whether glyforge refuses them\n"
      "  sheet   a code chart as a PNG image\n\n"
      "Options of every command:\n",
      f);
  std::fputs(common_help, f);
  std::fputs("\n'ptntool COMMAND --help' describes a command.\n", f);
}

void print_version(std::FILE* f) { std::fprintf(f, "ptntool %s\n", GLYFORGE_VERSION); }

}  // namespace glyforge::ptntool
