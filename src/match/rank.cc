#include "match/rank.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace glyforge::match {

namespace {

// Glyphs compared together against each candidate in turn, so that a
// candidate is read from memory once for all of them: their shapes stay in
// the processor's cache.
constexpr std::size_t block = 32;

// One glyph's best so far, best first; count entries hold candidates.
struct best_list {
  std::array<ranked, max_top> e{};
  int count = 0;
  float worst() const { return e[std::size_t(count - 1)].score; }
  void offer(int top, std::uint32_t candidate, float score) {
    if (count == top && score <= worst()) return;  // an equal later candidate stays behind
    int at = count < top ? count++ : top - 1;
    while (at > 0 && e[std::size_t(at - 1)].score < score) {
      e[std::size_t(at)] = e[std::size_t(at - 1)];
      --at;
    }
    e[std::size_t(at)] = {candidate, score};
  }
};

float score_of(std::int32_t d, float na, float nb) {
  return static_cast<float>(std::min(1.0, std::max(0.0, double(d) / (double(na) * double(nb)))));
}

void rank_block(std::span<const shape> glyphs, std::size_t first, std::span<const shape> candidates,
                int top, std::vector<ranked>& best) {
  const std::size_t n = std::min(block, glyphs.size() - first);
  std::array<best_list, block> lists{};
  std::array<const shape*, block> g{};
  std::size_t live = 0;  // glyphs with ink, packed at the front of g
  std::array<std::size_t, block> which{};
  for (std::size_t k = 0; k < n; ++k)
    if (glyphs[first + k].norm > 0) {
      which[live] = k;
      g[live++] = &glyphs[first + k];
    }
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const shape& s = candidates[c];
    if (s.norm <= 0) continue;
    for (std::size_t k = 0; k < live; ++k) {
      const float score = score_of(dot(*g[k], s), g[k]->norm, s.norm);
      lists[k].offer(top, static_cast<std::uint32_t>(c), score);
    }
  }
  for (std::size_t k = 0; k < live; ++k) {
    ranked* out = best.data() + (first + which[k]) * std::size_t(top);
    std::copy_n(lists[k].e.begin(), lists[k].count, out);
  }
}

}  // namespace

void rank_all(std::span<const shape> glyphs, std::span<const shape> candidates, int top,
              unsigned threads, std::vector<ranked>& best) {
  top = std::clamp(top, 1, max_top);
  best.assign(glyphs.size() * std::size_t(top), ranked{});
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t b; (b = next.fetch_add(block)) < glyphs.size();)
      rank_block(glyphs, b, candidates, top, best);
  };
  const std::size_t blocks = (glyphs.size() + block - 1) / block;
  const unsigned n = std::max(1u, std::min<unsigned>(threads, unsigned(std::min<std::size_t>(blocks, 1024))));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

int ranked_count(std::span<const ranked> of_glyph) {
  int n = 0;
  for (const ranked& r : of_glyph)
    if (r.candidate != no_candidate) ++n;
  return n;
}

}  // namespace glyforge::match
