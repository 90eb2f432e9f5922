// The first look of ptntool match alone, as the program ranks: for the
// glyphs of FILE, whose true characters TRUTH names (lines "CODE U+XXXX"),
// how many have the true character first and among the first five of the
// ranking by shape against the fonts, before the second look. A
// compatibility ideograph counts as its unified ideograph. Prints
// "GLYPHS TOP1 TOP5".
//
// Usage: match_rank FILE TRUTH FONT...
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "match_ranked.h"
#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/rank.h"
#include "match/ranges.h"
#include "match/review.h"
#include "match/shape.h"
#include "ptntool/match.h"

using namespace glyforge;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: match_rank FILE TRUTH FONT...\n");
    return 2;
  }
  std::map<unsigned, std::uint32_t> truth;
  std::ifstream t(argv[2]);
  for (std::string code, cp; t >> code >> cp;)
    truth[unsigned(std::stoul(code, nullptr, 16))] = std::uint32_t(std::stoul(cp.substr(2), nullptr, 16));
  const std::vector<std::string> fonts(argv + 3, argv + argc);
  bench::ranked_file r;
  if (const int status = bench::rank_file("match_rank", argv[1], fonts, 8, r)) return status;
  const ptntool::matched_glyphs& g = r.glyphs;
  const match::candidate_set& c = r.candidates;
  const std::vector<match::ranked>& best = r.best;
  std::size_t n = 0, top1 = 0, top5 = 0;
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    const auto it = truth.find(g.codes[i]);
    if (it == truth.end()) continue;
    const std::uint32_t want = match::unified_of(it->second);
    std::vector<std::uint32_t> seen;
    for (int k = 0; k < match::max_top; ++k) {
      const match::ranked& r = best[i * match::max_top + std::size_t(k)];
      if (r.candidate == match::no_candidate) break;
      const std::uint32_t u = match::unified_of(c.code_points[r.candidate]);
      if (std::find(seen.begin(), seen.end(), u) == seen.end()) seen.push_back(u);
    }
    ++n;
    top1 += !seen.empty() && seen[0] == want;
    top5 += std::find(seen.begin(), seen.begin() + std::ptrdiff_t(std::min<std::size_t>(5, seen.size())), want) !=
            seen.begin() + std::ptrdiff_t(std::min<std::size_t>(5, seen.size()));
  }
  std::printf("%zu %zu %zu\n", n, top1, top5);
  return 0;
}
