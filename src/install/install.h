// ptntool install: a font that ptntool exported, put where this user's
// programs find it, without administrator rights. On Linux it goes into the
// user's font folder ($XDG_DATA_HOME/fonts) and fontconfig's cache of it is
// brought up to date (fc-cache); on Windows it goes into the user's own
// fonts folder and is linked as the end-user-defined-character (EUDC) font
// of code page 950, which every program then shows at the private-use code
// points of the Big5 user-defined codes. --remove undoes either.
#ifndef GLYFORGE_INSTALL_INSTALL_H
#define GLYFORGE_INSTALL_INSTALL_H

#include <cstdio>
#include <string>
#include <vector>

namespace glyforge::install {

struct install_request {
  std::vector<std::string> operands;  // the font file; with remove, the installed font's name
  std::string face;    // Windows: the typeface the EUDC font is linked to; empty: every one
  bool remove = false;
  bool force = false;  // replace an installed file, or an EUDC font linked already
};

// The status of the run: 0 done, 1 refused or failed (said on err, and
// nothing changed before the failing step), 2 for a request this system
// cannot carry out (--for on Linux). What was done is said on out.
int install_font(const install_request& r, std::FILE* out, std::FILE* err);

// True where fonts are linked by typeface (Windows: --for FACE).
bool links_by_face();

}  // namespace glyforge::install

#endif
