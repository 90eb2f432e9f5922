#include "ptntool/run.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "editor/edit.h"
#include "platform/platform.h"
#include "ptntool/args.h"
#include "ptntool/check.h"
#include "ptntool/diff.h"
#include "ptntool/export.h"
#include "ptntool/import.h"
#include "ptntool/list.h"
#include "ptntool/match.h"
#include "ptntool/sheet.h"
#include "ptntool/show.h"
#include "ptntool/text.h"

namespace glyforge::ptntool {

namespace {

int dispatch(const options& o, std::FILE* out, std::FILE* err) {
  switch (o.cmd) {
    case command::list:
      return list_command(o, out, err);
    case command::show:
      return show_command(o, out, err);
    case command::check:
      return check_command(o, out, err);
    case command::sheet:
      return sheet_command(o, out, err);
    case command::export_bdf:
      return export_command(o, out, err);
    case command::import_font:
      return import_command(o, out, err);
    case command::diff:
      return diff_command(o, out, err);
    case command::edit:
      return editor::edit_command(o, out, err);
    case command::match:
      return match_command(o, out, err);
    case command::none:
      break;
  }
  return 2;
}

// The commands that leave an output file, which is complete once they
// succeed.
bool writes_output(command c) {
  return c == command::sheet || c == command::export_bdf || c == command::import_font;
}

}  // namespace

int run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc > 1 && std::strcmp(argv[1], "text") == 0) {  // until the command table takes it
    text_request r;
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--to" && i + 1 < argc) {
        const std::string v = argv[++i];
        if (v == "big5") r.to = text_target::big5;
        else if (v != "utf-8") return 2;
      } else if (a == "--map" && i + 1 < argc) r.maps.push_back(argv[++i]);
      else if (a == "-o" && i + 1 < argc) r.out = argv[++i];
      else if (a == "--replace") r.replace = true;
      else if (a == "--quiet") r.quiet = true;
      else if (a == "--force") r.force = true;
      else if (a == "--bom") r.bom = true;
      else r.file = a;
    }
    platform::ignore_broken_pipe();
    const int st = text_command(r, stdin, out, err);
    if (std::fflush(out) != 0) return 2;
    return st;
  }
  options o;
  std::string error;
  int status = 0;
  switch (parse_args(argc, argv, o, error)) {
    case parse_result::help:
      print_help(out, o.cmd);
      break;
    case parse_result::version:
      print_version(out);
      break;
    case parse_result::usage:
      std::fprintf(err, "ptntool: %s\n", error.c_str());
      print_usage(err, o.cmd);
      return 2;
    case parse_result::run:
      // A reader gone from standard output must not end a command that
      // makes a file before it has said how that went.
      if (writes_output(o.cmd)) platform::ignore_broken_pipe();
      status = dispatch(o, out, err);
      break;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    // An output made whole stays: the run only failed to say so.
    if (status == 0 && writes_output(o.cmd)) {
      std::fprintf(err, "ptntool: %s is complete; standard output could not be written\n",
                   o.out.c_str());
      return 1;
    }
    std::fprintf(err, "ptntool: cannot write the standard output: %s\n", std::strerror(errno));
    return 2;
  }
  return status;
}

}  // namespace glyforge::ptntool
