// The edit command of a build without the web server (Windows: Debian has
// cpp-httplib's compiled part only for its own systems): edit says it is
// not there.
#include "editor/edit.h"

namespace glyforge::editor {

bool edit_available() { return false; }

int edit_command(const edit_request&, std::FILE*, std::FILE* err) {
  std::fprintf(err, "ptntool: edit is not available in this build: it has no web server library\n");
  return 2;
}

}  // namespace glyforge::editor
