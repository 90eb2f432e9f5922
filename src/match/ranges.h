// The code points whose characters are candidates of a match: ranges of
// Unicode code points, as the user gives them or the ideograph blocks.
#ifndef GLYFORGE_MATCH_RANGES_H
#define GLYFORGE_MATCH_RANGES_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyforge::match {

struct range {
  std::uint32_t first = 0, last = 0;  // inclusive
};

// The CJK Unified Ideographs, their extensions A to H, and the two blocks of
// compatibility ideographs, in code point order.
std::span<const range> default_ranges();

// A list of ranges, comma-separated: U+XXXX-U+YYYY or a single U+XXXX
// (four to six hex digits, no surrogate). False, with the item refused in
// bad, when an item is not a range or ends before it starts.
bool parse_ranges(std::string_view text, std::vector<range>& out, std::string& bad);

// The ranges as the user writes them: "U+3400-U+4DBF,U+4E00-U+9FFF".
std::string ranges_text(std::span<const range> ranges);

bool in_ranges(std::span<const range> ranges, std::uint32_t code_point);

// A compatibility ideograph: U+F900-U+FAFF or U+2F800-U+2FA1F.
bool compatibility_ideograph(std::uint32_t code_point);

// The unified ideograph that a compatibility ideograph is canonically
// (U+F900 is U+8C48); any other code point is itself. Normalised text has
// only the unified one, so a glyph of either is the unified character.
std::uint32_t unified_of(std::uint32_t code_point);

}  // namespace glyforge::match

#endif
