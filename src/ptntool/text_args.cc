// ptntool text: its command line.
#include <cstring>

#include "ptntool/commands.h"
#include "ptntool/text.h"

namespace glyforge::ptntool {

namespace {

// Only the two listed spellings of each encoding match, because strcmp compares exactly: utf8 or
// Utf-8 ends at the refusal below, with the target left as it was.
bool to_value(const char* s, text_target& to, std::string& error) {
  if (std::strcmp(s, "utf-8") == 0 || std::strcmp(s, "UTF-8") == 0) {
    to = text_target::utf8;
    return true;
  }
  if (std::strcmp(s, "big5") == 0 || std::strcmp(s, "BIG5") == 0) {
    to = text_target::big5;
    return true;
  }
  return refuse(error, "--to takes utf-8 or big5, not '" + std::string(s) + "'");
}

// --map may be given again: the maps are read as one.
bool maps_value(const char* s, std::vector<std::string>& maps, std::string& error) {
  // The name is only stored here, not opened, so a missing file is not noticed at this point.
  if (*s == '\0') return refuse(error, "--map takes a file name");
  maps.emplace_back(s);
  return true;
}

// -o: standard output when not given, or given as -.
bool out_value(const char* s, std::string& out, std::string& error) {
  if (*s == '\0') return refuse(error, "-o takes a file name");
  // The empty string is what text_request uses for standard output, so "-" is turned into it. That
  // is also why an empty name is refused above: it would otherwise silently mean standard output.
  out = std::strcmp(s, "-") == 0 ? "" : s;
  return true;
}

// Each entry ties an option to a text_request field through a member pointer. The defaults named
// in these help texts come from that struct's initializers, so the two have to change together.
constexpr option options[] = {
    valued<&text_request::to, to_value>("to", "utf-8|big5",
                                        "what to write: UTF-8 from Big5 (the default), or Big5\n"
                                        "from UTF-8"),
    valued<&text_request::maps, maps_value>(
        "map", "MAP",
        "the code point of each user-defined code of MAP's lines\n"
        "(U+92B6 FA40), as match --map-out writes them; may be\n"
        "given again"),
    flag<&text_request::replace>("replace",
                                 "write U+FFFD (to Big5: ?) for a sequence that is no\n"
                                 "character, and count it, instead of refusing the text"),
    flag<&text_request::bom>("bom", "to UTF-8: a byte-order mark first"),
    flag<&text_request::quiet>("quiet", "no summary on standard error"),
    force_option<&text_request::force>("replace OUT when it exists"),
    valued<&text_request::out, out_value>("output", "OUT",
                                          "the text to write (default: standard output)")
        .short_name('o'),
};

// Holds the rules that need more than one field, which the value functions above cannot test as
// each sees only its own.
bool check(text_request& r, const given&, std::string& error) {
  // text_converter::convert writes the mark only when the target is UTF-8, so without this refusal
  // --bom would have no effect.
  if (r.bom && r.to == text_target::big5)
    return refuse(error, "--bom goes with --to utf-8: Big5 has no byte-order mark");
  // An empty list already means standard input, so "-" is reduced to that one form. The size test
  // comes first, keeping operands[0] from being read in an empty vector.
  if (r.operands.size() == 1 && r.operands[0] == "-") r.operands.clear();
  return true;
}

}  // namespace

// A namespace-scope constant has internal linkage by default; this earlier extern declaration
// gives text_cmd external linkage, so other source files can refer to it.
extern const command text_cmd;
constexpr command text_cmd = command_of<text_request, check, text_command>({
    .name = "text",
    .summary = "documents between Big5 and UTF-8, by the collection's maps",
    .usage = "text [--to utf-8|big5] [--map MAP]... [--replace] [--bom] [--quiet] [--force] "
             "[-o OUT] [FILE]",
    .help = "Converts FILE (standard input without it, or for -) from Big5 to UTF-8, or\n"
            "with --to big5 back, into OUT (standard output without -o). A standard code\n"
            "goes to the character that code page 950 gives it, a user-defined code to\n"
            "the code point of its map line, and one without a map line to its\n"
            "private-use code point (FA40 is U+E000), as code page 950 sends it; back,\n"
            "a character of the maps goes to its code, a private-use code point to its\n"
            "user-defined code. A sequence that is no character, or a character that\n"
            "Big5 cannot hold, is refused with its line and byte offset, status 1, and\n"
            "nothing is written. A map that gives a code two code points, or to Big5 a\n"
            "character two codes, is refused with its line. A summary of the characters,\n"
            "the codes mapped and at private use and the replacements goes to standard\n"
            "error. CR LF stays; a byte-order mark that begins a UTF-8 text is dropped.\n",
    .options = options,
    .operands = {0, 1, "text takes at most one file"},
    .reads_no_raw = "text reads texts",
    .makes_output = true,
});

}  // namespace glyforge::ptntool
