/*
 * Picks what to do from the first argument: help and version text are printed directly, and any
 * other word is looked up as a command, whose main gets the streams and arguments in a
 * command_run. After each of these the standard output is flushed, and a failure there replaces
 * the status. Usage errors return 2 before that check.
 */
#include "ptntool/run.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "ptntool/args.h"
#include "ptntool/commands.h"

namespace glyforge::ptntool {

namespace {

int program_usage_error(const std::string& error, std::FILE* err) {
  std::fprintf(err, "ptntool: %s\n", error.c_str());
  print_program_usage(err);
  return 2;
}

}  // namespace

int run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc < 2) return program_usage_error("no command given", err);
  const std::string_view first = argv[1];
  command_run cr;
  cr.out = out;
  cr.err = err;
  int status = 0;
  if (first == "-h" || first == "--help") {
    print_program_help(out);
  } else if (first == "--version") {
    print_version(out);
  } else {
    const command* c = find_command(first);
    if (!c) return program_usage_error("unknown command '" + std::string(first) + "'", err);
    // The command's name stands as getopt's program name.
    cr.args = std::span<char* const>(argv + 1, std::size_t(argc - 1));
    status = c->main(*c, cr);
  }
  // The flush finds a failure in what is still buffered; ferror finds one from an earlier write,
  // which a later flush may not report.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    // An output made whole stays: the run only failed to say so.
    if (status == 0 && !cr.made.empty()) {
      std::fprintf(err, "ptntool: %s is complete; standard output could not be written\n",
                   cr.made.c_str());
      return 1;
    }
    std::fprintf(err, "ptntool: cannot write the standard output: %s\n", std::strerror(errno));
    return 2;
  }
  return status;
}

}  // namespace glyforge::ptntool
