// ptntool text: converts the documents of a collection between Big5 and
// UTF-8 with the collection's own maps (text_convert.h), from a file or
// standard input to a file or standard output.
#ifndef GLYFORGE_PTNTOOL_TEXT_H
#define GLYFORGE_PTNTOOL_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

#include "ptntool/text_convert.h"

namespace glyforge::ptntool {

struct text_request {
  text_target to = text_target::utf8;  // --to utf-8 (the default) or big5
  std::vector<std::string> maps;       // --map MAP, in the order given
  bool replace = false;                // --replace
  bool bom = false;                    // --bom (to UTF-8 only)
  bool quiet = false;                  // --quiet: no summary
  bool force = false;                  // --force: replace an existing OUT
  std::string out;                     // -o OUT; "" for standard output
  std::vector<std::string> operands;   // FILE; none for standard input
};

// The whole conversion: the text of FILE (or standard input) into OUT (or
// out), messages and the summary to err; returns the exit status. Nothing
// is written unless the whole text converts: OUT is put in place through
// the durable writer, and standard output gets the text from a temporary
// file once all of it has converted.
int text_command(const text_request& r, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
