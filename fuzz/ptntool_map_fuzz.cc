// libFuzzer target: the map parser (export --map, import's and match's
// maps) and --char arguments.
//
// Input: the text of a map file; its first line is also taken as one
// --char argument. Every pick either yields makes a character a font can
// map (U+0000..U+10FFFF, no surrogate, not U+FFFE or U+FFFF) and a Big5
// code, and the map lines written for the picks read back as the same
// picks. A refusal names a line of the text and leaves the picks given.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codes/codes.h"
#include "fonts/char_map.h"
#include "private_dir.h"

namespace {

namespace fonts = glyforge::fonts;

void check_picks(const std::vector<fonts::char_pick>& picks, std::size_t from) {
  for (std::size_t i = from; i < picks.size(); ++i) {
    const fonts::char_pick& p = picks[i];
    if (p.code_point > 0x10FFFF || (p.code_point >= 0xD800 && p.code_point <= 0xDFFF) ||
        p.code_point == 0xFFFE || p.code_point == 0xFFFF)
      fuzz::fail();
    if (glyforge::codes::big5_code(p.code) != 1) fuzz::fail();
  }
}

// The map lines of picks read back as the picks.
void check_lines(const std::vector<fonts::char_pick>& picks) {
  std::string text;
  for (const fonts::char_pick& p : picks) text += fonts::map_line(p) + "\n";
  std::vector<fonts::char_pick> back;
  std::size_t line = 0;
  if (fonts::parse_map(text, back, line) != fonts::map_error::none) fuzz::fail();
  if (back.size() != picks.size()) fuzz::fail();
  for (std::size_t i = 0; i < picks.size(); ++i)
    if (back[i].code_point != picks[i].code_point || back[i].code != picks[i].code) fuzz::fail();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // One pick before: what a refusal must leave.
  const std::vector<fonts::char_pick> before = {{0x92B6, 0xA440}};

  std::vector<fonts::char_pick> picks = before;
  std::size_t line = 0;
  const fonts::map_error e = fonts::parse_map(text, picks, line);
  if (e == fonts::map_error::none) {
    check_picks(picks, before.size());
    check_lines(std::vector<fonts::char_pick>(picks.begin() + 1, picks.end()));
  } else {
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 1 || line > lines) fuzz::fail();
    if (picks.size() != before.size()) fuzz::fail();
  }

  std::vector<fonts::char_pick> arg = before;
  const std::string_view first = text.substr(0, text.find('\n'));
  if (fonts::parse_char_pick(first, arg) == fonts::map_error::none) {
    check_picks(arg, before.size());
    check_lines(std::vector<fonts::char_pick>(arg.begin() + 1, arg.end()));
  } else if (arg.size() != before.size()) {
    fuzz::fail();
  }
  return 0;
}
