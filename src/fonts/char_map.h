// Characters of a font filed under chosen Big5 codes, as a user writes
// them: on the command line (U+92B6=FA40, 丟=FA41, U+20000-U+2000F=FA42)
// and in map files of one pair a line (U+92B6 FA40, or 丟 FA40), with #
// comments. Reading and writing the pairs lives here alone, so that every
// command that takes or leaves a map reads the others' maps.
#ifndef GLYFORGE_FONTS_CHAR_MAP_H
#define GLYFORGE_FONTS_CHAR_MAP_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyforge::fonts {

// One character (a Unicode code point) and the Big5 code it is filed under.
struct char_pick {
  std::uint32_t code_point = 0;  // U+0000..U+10FFFF: no surrogate, nor U+FFFE or U+FFFF
  std::uint16_t code = 0;        // a Big5 two-byte code
};

enum class map_error {
  none,
  bad_form,        // not SOURCE=CODE (a --char argument) or SOURCE CODE (a map line)
  bad_source,      // not U+XXXX, U+XXXX-U+YYYY or one UTF-8 character
  bad_range,       // a range that ends before it starts
  not_character,   // U+FFFE, U+FFFF or a surrogate, or a range that holds one
  bad_code,        // not four hex digits of a Big5 code
  past_last_code,  // a range whose codes would run past FEFE
};

// One --char argument, its picks appended to out. A range goes under
// consecutive codes, counted as glyforge counts them: the trail bytes that
// are no Big5 code are passed over, and no code follows FEFE.
map_error parse_char_pick(std::string_view arg, std::vector<char_pick>& out);

// The text of a map file, its picks appended to out in the order of its
// lines. Blank lines and everything from a # that starts a field are
// ignored. On an error, line is the number (from 1) of the line refused.
map_error parse_map(std::string_view text, std::vector<char_pick>& out, std::size_t& line);

// What is wrong, in a few words, for a message that names the argument or line.
const char* map_error_text(map_error e);

// The index of the first pick whose code an earlier pick has already, or
// picks.size() when every code has one source.
std::size_t first_shared_code(std::span<const char_pick> picks);

// The index of the first pick whose code point an earlier pick has
// already, or picks.size().
std::size_t first_shared_code_point(std::span<const char_pick> picks);

// The map line of one pick, without its line end: "U+92B6 FA40".
std::string map_line(const char_pick& pick);

// "U+92B6", or with five or six digits beyond the BMP ("U+20000").
std::string code_point_text(std::uint32_t code_point);

}  // namespace glyforge::fonts

#endif
