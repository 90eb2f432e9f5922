// ptntool edit: a glyph editor in the browser for one pattern file.
#ifndef GLYFORGE_EDITOR_EDIT_H
#define GLYFORGE_EDITOR_EDIT_H

#include <cstdio>
#include <string>
#include <vector>

namespace glyforge::editor {

// What an edit run takes: the file, and how to serve it.
struct edit_request {
  int port = 0;           // --port, 0 for a free one
  bool no_open = false;   // --no-open: print the address, start no browser
  bool make_new = false;  // --new: make the file first
  int size = -1;          // --size with --new, -1 when not given
  bool cmex = false;      // --cmex with --new
  std::vector<std::string> operands;  // the file
};

// Serves the editor of the file o.operands[0] (made first with --new) on
// 127.0.0.1 until Ctrl-C or the page's quit; returns the exit status.
int edit_command(const edit_request& o, std::FILE* out, std::FILE* err);

}  // namespace glyforge::editor

#endif
