// The run: setup from the command line and the prompts makes a plan, then
// the conversion of the input into the output file carries it out.
#ifndef GLYFORGE_DRIVER_RUN_H
#define GLYFORGE_DRIVER_RUN_H

#include <optional>

#include "messages/console.h"
#include "pattern/reader.h"
#include "pattern/writer.h"

namespace glyforge::driver {

// What the command line asks for.
struct options {
  bool cmex = false;                                // /c
  std::optional<pattern::font_name_buf> font_name;  // /f NAME
};

// What setup decided, fixed in size: the options, the output, opened once
// and kept (an
// existing file open for update, checked and indexed; a new one's kind,
// size and working header), and the input, opened and classified.
struct plan {
  console::name_buf t_file{};  // output file name
  console::name_buf s_file{};  // input file name
  options opts;
  pattern::output out;
  pattern::reader in;  // its size: a pattern input's own, 16 for 15x15 raw glyphs, else 24
};

// Shows the refusal that an outcome of the output stands for, with the
// system's reason where there is one, and ends the run with its status.
[[noreturn]] void refuse_output(pattern::outcome o, const pattern::output& out);

// Setup: language, banner, options, prompts and checks. Ends the run (by
// messages::quit or refuse) on every refusal; writes no file.
void setup(plan& p, int argc, char** argv);

// The conversion run: create a new output, convert every glyph, finish the
// header, put a CWIN file in code order, report.
void convert(plan& p);

// A whole run; returns its exit status.
int run(int argc, char** argv);

}  // namespace glyforge::driver

#endif
