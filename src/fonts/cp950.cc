/*
 * Finds the Big5 code of a code point in an index built from the opposite direction: the codes are
 * run through code_point_of, which keeps the lookup in line with that mapping, private-use codes
 * included. The index is built on the first lookup and only read afterwards.
 */
#include "fonts/cp950.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "codes/codes.h"
#include "fonts/code_point.h"
#include "platform/platform.h"

namespace glyforge::fonts {

namespace {

using platform::converter;

std::uint16_t unicode_to_big5(converter& conv, std::uint32_t cp) {
  const char in[4] = {static_cast<char>(cp >> 24), static_cast<char>(cp >> 16 & 0xFF),
                      static_cast<char>(cp >> 8 & 0xFF), static_cast<char>(cp & 0xFF)};
  unsigned char out[8] = {};
  // A character that converts to a single byte, such as ASCII, has no two-byte code and gives 0.
  if (convert_whole(conv, in, sizeof in, out, sizeof out) != 2) return 0;
  return static_cast<std::uint16_t>(out[0] << 8 | out[1]);
}

// Every Big5 code with its code point as the exports give it, sorted by
// code point.
struct index {
  std::vector<std::pair<std::uint32_t, std::uint16_t>> pairs;

  index() {
    converter to_unicode("UTF-32BE", "BIG5");
    converter to_big5("BIG5", "UTF-32BE");
    for (unsigned c = 0x8140; c <= codes::last_code; ++c) {
      const auto code = static_cast<std::uint16_t>(c);
      if (codes::big5_code(code) != 1) continue;
      const std::uint32_t cp = code_point_of(to_unicode, code);
      if (cp != 0) pairs.emplace_back(cp, code);
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // One code a code point: the table's own choice where it makes one.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> one;
    for (std::size_t i = 0; i < pairs.size();) {
      std::size_t j = i;
      while (j < pairs.size() && pairs[j].first == pairs[i].first) ++j;
      // Codes were added in ascending order and the sort is stable, so the lowest code of a run is
      // the default. The converter's own choice replaces it only if it belongs to the run.
      std::uint16_t pick = pairs[i].second;
      if (j - i > 1 && to_big5.ok()) {
        const std::uint16_t own = unicode_to_big5(to_big5, pairs[i].first);
        for (std::size_t k = i; k < j; ++k)
          if (pairs[k].second == own) pick = own;
      }
      one.emplace_back(pairs[i].first, pick);
      i = j;
    }
    pairs = std::move(one);
  }
};

}  // namespace

std::uint16_t big5_of_code_point(std::uint32_t cp) {
  static const index table;
  // Code 0 sorts before every stored code, so the search lands on the pair of cp itself if there
  // is one.
  const auto it = std::lower_bound(table.pairs.begin(), table.pairs.end(),
                                   std::pair<std::uint32_t, std::uint16_t>{cp, 0});
  return it != table.pairs.end() && it->first == cp ? it->second : 0;
}

}  // namespace glyforge::fonts
