// ptntool install: its command line.
#include "install/install.h"
#include "ptntool/commands.h"

namespace glyforge::ptntool {

namespace {

using install::install_request;

// Stores the typeface name as typed; whether such a typeface exists is not looked up here. A later
// call replaces the name, it does not add a second one.
bool face_name_value(const char* s, std::string& face, std::string& error) {
  // An empty name, such as an unset shell variable gives, is refused while the command line is
  // read, before anything is installed.
  if (*s == '\0') return refuse(error, "--for takes the name of a typeface");
  face = s;
  return true;
}

constexpr option options[] = {
    flag<&install_request::remove>("remove", "remove the installed font and its links instead"),
    valued<&install_request::face, face_name_value>(
        "for", "FACE", "Windows: link the EUDC font to the typeface FACE alone"),
    force_option<&install_request::force>(
        "replace an installed font of the name, and link over\nanother EUDC font"),
};

}  // namespace

// Gives the constexpr object below external linkage, so that other sources can refer to it.
extern const command install_cmd;
// With no_check there are no rules between the options at this level: a combination that parses,
// such as --remove with --for, goes on to install_font as it is. FONT is required with --remove
// too, because the installed font is found by its name.
constexpr command install_cmd = command_of<install_request, no_check<install_request>,
                                           install::install_font>({
    .name = "install",
    .summary = "a font for this user's programs, on Windows as the EUDC font",
    .usage = "install [--remove] [--for FACE] [--force] FONT",
    .help = "Makes FONT, a font that export wrote, show up for the current user without\n"
            "administrator rights. On Linux it is copied into $XDG_DATA_HOME/fonts\n"
            "(~/.local/share/fonts) and fc-cache is run on that folder. On Windows it is\n"
            "copied into %LOCALAPPDATA%\\Microsoft\\Windows\\Fonts and linked as the\n"
            "end-user-defined-character (EUDC) font of code page 950, for every typeface\n"
            "or with --for for one (HKEY_CURRENT_USER\\EUDC\\950): every program then draws\n"
            "the private-use characters of the Big5 user-defined codes from it. It must\n"
            "then be a TrueType font (export -o EUDC.TTE). An installed font of the same\n"
            "name, or another EUDC font linked, is kept unless --force. With --remove the\n"
            "installed font of FONT's name goes, and every link to it.\n",
    .options = options,
    .operands = {1, 1, "install takes one font"},
    .reads_no_raw = "install installs fonts",
});

}  // namespace glyforge::ptntool
