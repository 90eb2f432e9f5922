/*
 * Turns text such as U+4E00-U+9FFF into inclusive code point ranges and back, and tests code
 * points against them. Parsing descends from the list to its items to single points, and a refusal
 * at any level refuses the whole list. Ranges keep the order given, neither sorted nor merged.
 */
#include "match/ranges.h"

#include <array>

#include "fonts/char_map.h"

namespace glyforge::match {

namespace {

// ---- Tables ----

constexpr std::array<range, 12> ideographs = {{
    {0x3400, 0x4DBF},    // Extension A
    {0x4E00, 0x9FFF},    // CJK Unified Ideographs
    {0xF900, 0xFAFF},    // Compatibility Ideographs
    {0x20000, 0x2A6DF},  // Extension B
    {0x2A700, 0x2B73F},  // Extension C
    {0x2B740, 0x2B81F},  // Extension D
    {0x2B820, 0x2CEAF},  // Extension E
    {0x2CEB0, 0x2EBEF},  // Extension F
    {0x2F800, 0x2FA1F},  // Compatibility Ideographs Supplement
    {0x30000, 0x3134F},  // Extension G
    {0x31350, 0x323AF},  // Extension H
    {0, 0},
}};
// Leaves out the closing {0, 0}, which would otherwise count as a range holding U+0000.
constexpr std::size_t n_ideographs = ideographs.size() - 1;

constexpr std::uint32_t last_code_point = 0x10FFFF;

// ---- Fields ----

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parse_point(std::string_view t, std::uint32_t& cp) {
  // Two characters of prefix and four to six digits, so v stays below 2^24 and cannot overflow.
  if (t.size() < 6 || t.size() > 8 || (t[0] != 'U' && t[0] != 'u') || t[1] != '+') return false;
  std::uint32_t v = 0;
  for (char c : t.substr(2)) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    v = v * 16 + std::uint32_t(d);
  }
  // Six digits reach 0xFFFFFF, hence the upper bound.
  if (v > last_code_point || (v >= 0xD800 && v <= 0xDFFF)) return false;
  cp = v;
  return true;
}

bool parse_item(std::string_view t, range& r) {
  const std::size_t dash = t.find('-');
  if (dash == std::string_view::npos) {
    if (!parse_point(t, r.first)) return false;
    r.last = r.first;
    return true;
  }
  // Splits at the first dash; a second one stays in the right half, where hex_digit refuses it. On
  // failure r may be half written.
  return parse_point(t.substr(0, dash), r.first) && parse_point(t.substr(dash + 1), r.last) &&
         r.first <= r.last;
}

}  // namespace

std::span<const range> default_ranges() { return {ideographs.data(), n_ideographs}; }

bool parse_ranges(std::string_view text, std::vector<range>& out, std::string& bad) {
  out.clear();
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string_view item =
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    range r;
    if (!parse_item(item, r)) {
      bad = std::string(item);
      out.clear();
      return false;
    }
    out.push_back(r);
    if (comma == std::string_view::npos) return true;
    // After a trailing comma at equals text.size(), which substr allows: the empty item is then
    // refused, as empty text is.
    at = comma + 1;
  }
}

std::string ranges_text(std::span<const range> ranges) {
  std::string s;
  for (const range& r : ranges) {
    if (!s.empty()) s += ',';
    s += fonts::code_point_text(r.first);
    if (r.last != r.first) s += '-' + fonts::code_point_text(r.last);
  }
  return s;
}

// A linear scan, so the ranges may overlap or come in any order; with none the answer is false.
bool in_ranges(std::span<const range> ranges, std::uint32_t code_point) {
  for (const range& r : ranges)
    if (code_point >= r.first && code_point <= r.last) return true;
  return false;
}

// Goes by block bounds alone, so unassigned code points inside them count too.
bool compatibility_ideograph(std::uint32_t cp) {
  return (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x2F800 && cp <= 0x2FA1F);
}

}  // namespace glyforge::match
