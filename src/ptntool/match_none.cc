// The match of a build without FreeType (Windows: Debian has no FreeType
// for mingw-w64): match says it is not there.
#include "ptntool/match.h"

namespace glyforge::ptntool {

int match_command(const match_request&, std::FILE*, std::FILE* err) {
  std::fprintf(err, "ptntool: match is not available in this build: it has no FreeType library\n");
  return 2;
}

}  // namespace glyforge::ptntool
