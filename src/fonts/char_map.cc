/*
 * Turns user-written pairs of a source and a Big5 code into char_pick lists, and writes picks back
 * as text. Both parsers, the one for a single argument and the one for a whole map, split their
 * input and hand the two halves to parse_pair, which resolves the source to an inclusive run of
 * code points, checks the code and lets add_picks match them one by one. The caller's vector grows
 * only once everything in the call has been accepted, so a refusal leaves it as it was. Duplicates
 * pass the parsers; the first_shared functions look for them in a finished list.
 */
#include "fonts/char_map.h"

#include <algorithm>
#include <array>

#include "codes/codes.h"

namespace glyforge::fonts {

namespace {

// ---- Fields ----

constexpr std::uint32_t last_code_point = 0x10FFFF;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Four to six hex digits after U+, as code charts write code points.
bool parse_u_plus(std::string_view text, std::uint32_t& point) {
  // Two characters of prefix and four to six digits. The upper limit also keeps v within 24 bits,
  // so the sum below cannot overflow.
  if (text.size() < 6 || text.size() > 8) return false;
  if ((text[0] != 'U' && text[0] != 'u') || text[1] != '+') return false;
  std::uint32_t v = 0;
  for (char c : text.substr(2)) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  // Six digits reach FFFFFF, so the end of Unicode needs its own test. Surrogates pass here;
  // parse_source refuses them with a more exact error.
  if (v > last_code_point) return false;
  point = v;
  return true;
}

// Exactly one UTF-8 character, in its shortest form and no surrogate.
bool parse_utf8_char(std::string_view text, std::uint32_t& point) {
  if (text.empty()) return false;
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t n;
  std::uint32_t v;
  // The high bits of the first byte give the length and leave its payload in v. For 丟, E4 B8 9F, v
  // starts as 4, becomes 138 and then 4E1F (hex). A continuation byte in first place fits no case
  // and is refused.
  if (b0 < 0x80) {
    n = 1, v = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2, v = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, v = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, v = b0 & 0x07u;
  } else {
    return false;
  }
  // Refuses a second character or a truncated one, and keeps the index of the loop below within
  // text.
  if (text.size() != n) return false;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return false;
    v = (v << 6) | (b & 0x3Fu);
  }
  // Indexed by length: the smallest value that needs that many bytes. C1 81 decodes to 41 hex,
  // below the 80 hex due to two bytes, and is refused as an overlong form.
  static constexpr std::array<std::uint32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[n] || v > last_code_point || (v >= 0xD800 && v <= 0xDFFF)) return false;
  // A control character or a blank cannot stand as a field of its own.
  if (v < 0x21 || v == 0x7F) return false;
  point = v;
  return true;
}

bool parse_one_source(std::string_view text, std::uint32_t& point) {
  // The two forms cannot be confused: U+ notation takes at least six bytes, a UTF-8 character at
  // most four.
  return parse_u_plus(text, point) || parse_utf8_char(text, point);
}

// True when first..last holds a code point that no font maps: a surrogate
// (UTF-16's halves of a character beyond the BMP), or U+FFFE or U+FFFF,
// which are no characters; a format 4 character map ends on U+FFFF.
bool holds_non_character(std::uint32_t first, std::uint32_t last) {
  // Two inclusive ranges overlap when each starts no later than the other ends. U+D7FF-U+E000 is
  // caught this way although both of its ends are valid.
  const auto within = [&](std::uint32_t a, std::uint32_t b) { return first <= b && last >= a; };
  return within(0xD800, 0xDFFF) || within(0xFFFE, 0xFFFF);
}

// U+XXXX, U+XXXX-U+YYYY or one character; first..last inclusive.
map_error parse_source(std::string_view text, std::uint32_t& first, std::uint32_t& last) {
  if (parse_one_source(text, first)) {
    last = first;
  } else {
    // The search starts at the second byte so that a hyphen can itself be the start of a range:
    // "--9" runs from U+002D to U+0039.
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string_view::npos) return map_error::bad_source;
    if (!parse_one_source(text.substr(0, dash), first) ||
        !parse_one_source(text.substr(dash + 1), last))
      return map_error::bad_source;
    if (last < first) return map_error::bad_range;
  }
  return holds_non_character(first, last) ? map_error::not_character : map_error::none;
}

bool parse_code(std::string_view text, std::uint16_t& code) {
  if (text.size() != 4) return false;
  unsigned v = 0;
  for (char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  // Four hex digits fill 16 bits exactly, so the cast loses nothing. The code is stored even when
  // the test below refuses it; callers must go by the result.
  code = static_cast<std::uint16_t>(v);
  return codes::big5_code(code) == 1;
}

// The picks of first..last from code on; a range may not run past FEFE.
map_error add_picks(std::uint32_t first, std::uint32_t last, std::uint16_t code,
                    std::vector<char_pick>& out) {
  // Refuses a hopelessly long range before any pick is built. The subtraction relies on first <=
  // last, which parse_source has made sure of.
  if (last - first > static_cast<std::uint32_t>(codes::last_code)) return map_error::past_last_code;
  std::vector<char_pick> picks;
  // The exit sits between storing a pick and advancing the code, so a range whose last pick falls
  // exactly on last_code is accepted, and only one more code point makes it fail.
  for (std::uint32_t p = first;; ++p) {
    picks.push_back({p, code});
    if (p == last) break;
    if (code == codes::last_code) return map_error::past_last_code;
    code = codes::big5_inc_code(code);
  }
  out.insert(out.end(), picks.begin(), picks.end());
  return map_error::none;
}

map_error parse_pair(std::string_view source, std::string_view code_text,
                     std::vector<char_pick>& out) {
  std::uint32_t first = 0, last = 0;
  // The source is judged before the code, so a pair with both wrong reports the source.
  if (const map_error e = parse_source(source, first, last); e != map_error::none) return e;
  std::uint16_t code = 0;
  if (!parse_code(code_text, code)) return map_error::bad_code;
  return add_picks(first, last, code, out);
}

// The blank-separated fields of a map line, up to a # that starts one.
std::size_t split_fields(std::string_view line, std::array<std::string_view, 3>& fields) {
  std::size_t n = 0, i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // Inside a field a # is an ordinary character: FA40#x is one field, which parse_code then
    // refuses for its length.
    if (i == line.size() || line[i] == '#') break;
    std::size_t j = i;
    while (j < line.size() && !is_blank(line[j])) ++j;
    // A further field gives a count larger than the array, which tells the caller there were too
    // many without storing it.
    if (n == fields.size()) return n + 1;
    fields[n++] = line.substr(i, j - i);
    i = j;
  }
  return n;
}

// Sorting by key and then index puts equal keys side by side, earliest first, so each entry that
// equals its predecessor is a repeat. The smallest index among the repeats is the answer: keys A,
// B, B, A have repeats at 3 and 2, and the result is 2.
template <typename Key>
std::size_t first_shared(std::span<const char_pick> picks, Key key) {
  std::vector<std::pair<std::uint32_t, std::size_t>> seen;
  seen.reserve(picks.size());
  for (std::size_t i = 0; i < picks.size(); ++i) seen.emplace_back(key(picks[i]), i);
  std::sort(seen.begin(), seen.end());
  std::size_t first = picks.size();
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i].first == seen[i - 1].first) first = std::min(first, seen[i].second);
  return first;
}

}  // namespace

// ---- --char arguments and maps ----

map_error parse_char_pick(std::string_view arg, std::vector<char_pick>& out) {
  // The last = separates the halves, since a code holds none; so "==FA40" files the equals sign
  // itself.
  const std::size_t eq = arg.rfind('=');
  if (eq == std::string_view::npos || eq == 0) return map_error::bad_form;
  return parse_pair(arg.substr(0, eq), arg.substr(eq + 1), out);
}

map_error parse_map(std::string_view text, std::vector<char_pick>& out, std::size_t& line) {
  std::vector<char_pick> picks;
  line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string_view one = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::array<std::string_view, 3> fields;
    const std::size_t n = split_fields(one, fields);
    if (n == 0) continue;
    if (n != 2) return map_error::bad_form;
    if (const map_error e = parse_pair(fields[0], fields[1], picks); e != map_error::none) return e;
  }
  // Reached only when every line was accepted. The early returns leave line at the refused one.
  line = 0;
  out.insert(out.end(), picks.begin(), picks.end());
  return map_error::none;
}

const char* map_error_text(map_error e) {
  switch (e) {
    case map_error::none: return "no error";
    case map_error::bad_form: return "not a character and a code";
    case map_error::bad_source: return "not U+XXXX, a range U+XXXX-U+YYYY or one character";
    case map_error::bad_range: return "a range that ends before it starts";
    case map_error::not_character:
      return "U+FFFE, U+FFFF and the surrogates U+D800 to U+DFFF are no characters a font maps";
    case map_error::bad_code: return "not a Big5 code of four hex digits";
    case map_error::past_last_code: return "codes would run past FEFE";
  }
  return "unknown error";
}

std::size_t first_shared_code(std::span<const char_pick> picks) {
  return first_shared(picks, [](const char_pick& p) { return std::uint32_t{p.code}; });
}

std::size_t first_shared_code_point(std::span<const char_pick> picks) {
  return first_shared(picks, [](const char_pick& p) { return p.code_point; });
}

std::string code_point_text(std::uint32_t code_point) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  // Takes hex digits from the low end and puts each in front, going on past zero until there are
  // four: 41 hex gives 0041.
  for (std::uint32_t v = code_point; v != 0 || hex.size() < 4; v >>= 4)
    hex.insert(hex.begin(), digits[v & 0xF]);
  return "U+" + hex;
}

std::string map_line(const char_pick& pick) {
  // A 16-bit code makes exactly four digits, so cutting off the "U+" leaves the form parse_code
  // expects.
  std::string code = code_point_text(pick.code).substr(2);
  return code_point_text(pick.code_point) + " " + code;
}

}  // namespace glyforge::fonts
