// The import of a build without FreeType (Windows: Debian has no FreeType
// for mingw-w64): import says it is not there.
#include "ptntool/import.h"

namespace glyforge::ptntool {

bool import_available() { return false; }

int import_command(const import_request&, std::FILE*, std::FILE* err) {
  std::fprintf(err, "ptntool: import is not available in this build: it has no FreeType library\n");
  return 2;
}

}  // namespace glyforge::ptntool
