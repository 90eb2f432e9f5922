// The steps of ptntool install that differ between the systems, one file
// for each (system_posix.cc, system_windows.cc): where the user's fonts
// go, which fonts the system takes there, how a font is linked, and how
// the programs are told. These print nothing; each failure leaves errno, or
// a text in why.
#ifndef GLYFORGE_INSTALL_SYSTEM_H
#define GLYFORGE_INSTALL_SYSTEM_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "fonts/magic.h"

namespace glyforge::install::sys {

// The folder of this user's own fonts (made by make_folder when missing);
// false with why when the environment names none.
bool user_fonts_folder(std::string& folder, std::string& why);

// Makes folder and the folders above it that are missing.
bool make_folder(const std::string& folder);

// The path of name in folder.
std::string path_in(const std::string& folder, const std::string& name);

// True when the system takes the font as this user's font; else why not.
bool font_fits(FT_Face face, fonts::file_magic kind, std::string& why);

// What a font is linked as, for a message ("the EUDC font of code page
// 950"); empty where fonts are not linked (Linux).
std::string link_name(const std::string& face);

enum class link_state {
  none,     // nothing is linked there
  this_one, // path is linked there
  other,    // another font is: other names it
};

// What is linked where a font installed as path would be linked; none
// where nothing is linked (Linux). false (errno) when it cannot be read.
bool linked(const std::string& path, const std::string& face, link_state& state,
            std::string& other);

// Links path there, over whatever was linked.
bool link(const std::string& path, const std::string& face);

// Takes the link there away.
bool unlink(const std::string& face);

// Every link to path: the faces ("" for every typeface) whose link names
// it; none where fonts are not linked. false (errno) when they cannot be
// read.
bool links_to(const std::string& path, std::vector<std::string>& faces);

// Tells the system and the programs running that this user's fonts
// changed: Linux runs fc-cache on folder, Windows reloads the EUDC fonts.
// false with why when that fails; the fonts are in place either way.
bool announce(const std::string& folder, std::string& why);

// The program's own words for where fonts show up after announce.
const char* shows_where();

}  // namespace glyforge::install::sys

#endif
