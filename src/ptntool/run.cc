#include "ptntool/run.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "editor/edit.h"
#include "ptntool/args.h"
#include "ptntool/check.h"
#include "ptntool/diff.h"
#include "ptntool/export.h"
#include "ptntool/import.h"
#include "ptntool/list.h"
#include "ptntool/match.h"
#include "ptntool/sheet.h"
#include "ptntool/show.h"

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

}  // namespace

int run(int argc, char** argv, std::FILE* out, std::FILE* err) {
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
      status = dispatch(o, out, err);
      break;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "ptntool: cannot write the standard output: %s\n", std::strerror(errno));
    return 2;
  }
  return status;
}

}  // namespace glyforge::ptntool
