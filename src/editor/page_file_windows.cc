#include "editor/page_file.h"

// Windows shows no user the command lines of another's processes, and the
// shell opens an address in the browser itself: the file is the address.

namespace glyforge::editor {

page_file::~page_file() = default;

bool make_page_file(const std::string& url, page_file& f) {
  f.path = url;
  return true;
}

}  // namespace glyforge::editor
