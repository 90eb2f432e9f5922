// ptntool edit: its command line.
#include <cstring>

#include "editor/edit.h"
#include "ptntool/commands.h"

namespace glyforge::ptntool {

namespace {

using editor::edit_request;

// A TCP port, 1 to 65535.
bool port_value(const char* s, int& port, std::string& error) {
  // Takes decimal digits only, without sign or space, and sets port only when the whole text is
  // accepted. "8080" gives 8080; "0", "65536", "80a" and empty text are refused.
  const std::size_t n = std::strlen(s);
  int v = 0;
  // Five characters at most keep v at 99999 or below, so the sum cannot overflow an int. It also
  // means that "00080" is taken as 80 while "000080" is refused.
  bool digits = n > 0 && n <= 5;
  for (std::size_t i = 0; digits && i < n; ++i) {
    digits = s[i] >= '0' && s[i] <= '9';
    v = v * 10 + (s[i] - '0');
  }
  // After a character that is no digit v holds a meaningless number, so digits is tested as well
  // as the range.
  if (!digits || v < 1 || v > 65535)
    return refuse(error, "--port takes a port, 1 to 65535, not '" + std::string(s) + "'");
  port = v;
  return true;
}

// The text of --port goes through port_value before it reaches the request. No raw option is
// listed here, in line with reads_no_raw below.
constexpr option options[] = {
    valued<&edit_request::port, port_value>("port", "N", "listen on port N (default: a free port)"),
    flag<&edit_request::no_open>("no-open", "only print the address"),
    flag<&edit_request::make_new>("new", "make FILE first, a new file without glyphs"),
    size_option<&edit_request::size>("with --new: the glyph size, 16 to 64"),
    cmex_option<&edit_request::cmex>("with --new: a CMEX file instead of a CWIN file"),
};

// A negative size means that --size was not given, so the request alone shows which options were
// used. --new cannot do without a size, and --size or --cmex without --new is refused.
bool check(edit_request& r, const given&, std::string& error) {
  if (r.make_new && r.size < 0) return refuse(error, "edit --new needs --size N");
  if (!r.make_new && (r.size >= 0 || r.cmex))
    return refuse(error, "--size and --cmex go with --new");
  return true;
}

}  // namespace

extern const command edit_cmd;
constexpr command edit_cmd = command_of<edit_request, check, editor::edit_command>({
    .name = "edit",
    .summary = "draw and fix glyphs in the browser",
    .usage = "edit [--port N] [--no-open] [--new --size N [--cmex]] FILE",
    .help = "Serves a glyph editor for the pattern file FILE as a page on 127.0.0.1 and\n"
            "opens it in the browser (with xdg-open; on Windows through the shell). It\n"
            "prints the page's address, with a token that every request must carry, and\n"
            "runs until Ctrl-C or until the page's Quit. The page draws the file's codes\n"
            "by lead byte, edits one glyph at a time, takes a glyph from a font file and\n"
            "saves the file, as glyforge would write it, only when nothing else has\n"
            "changed it since the page read it.\n",
    .options = options,
    .operands = {1, 1, "edit takes one file"},
    .reads_no_raw = "edit edits pattern files",
});

}  // namespace glyforge::ptntool
