#include "match/rank.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLYFORGE_X86 1
#endif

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

// ---- Dot products ----

// Hot: four glyphs against one candidate, so that each part of the
// candidate is loaded once for the four.
using dot4_fn = void (*)(const shape& c, const shape* const* g, std::int32_t* out);

void dot4_plain(const shape& c, const shape* const* g, std::int32_t* out) {
  for (int k = 0; k < 4; ++k) out[k] = dot(c, *g[k]);
}

#if GLYFORGE_X86
__attribute__((target("avx2"))) void dot4_avx2(const shape& c, const shape* const* g,
                                               std::int32_t* out) {
  __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                    _mm256_setzero_si256()};
  const auto* pc = reinterpret_cast<const __m256i*>(c.v.data());
  const __m256i* pg[4];
  for (int k = 0; k < 4; ++k) pg[k] = reinterpret_cast<const __m256i*>(g[k]->v.data());
  for (std::size_t i = 0; i < shape_dims / 16; ++i) {
    const __m256i v = _mm256_loadu_si256(pc + i);
    for (int k = 0; k < 4; ++k)
      acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(v, _mm256_loadu_si256(pg[k] + i)));
  }
  for (int k = 0; k < 4; ++k) {
    const __m128i h = _mm_add_epi32(_mm256_castsi256_si128(acc[k]), _mm256_extracti128_si256(acc[k], 1));
    const __m128i q = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0x4E));
    out[k] = _mm_cvtsi128_si32(_mm_add_epi32(q, _mm_shuffle_epi32(q, 0xB1)));
  }
}
#endif

dot4_fn pick_dot4() {
#if GLYFORGE_X86
  if (__builtin_cpu_supports("avx2")) return dot4_avx2;
#endif
  return dot4_plain;
}

const dot4_fn dot4 = pick_dot4();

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
  // The glyphs in fours, the last four filled up with the first glyph.
  const std::size_t fours = (live + 3) / 4;
  for (std::size_t k = live; k < fours * 4; ++k) g[k] = g[0];
  std::array<std::int32_t, 4> d{};
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const shape& s = candidates[c];
    if (s.norm <= 0) continue;
    for (std::size_t f = 0; f < fours; ++f) {
      dot4(s, &g[f * 4], d.data());
      for (std::size_t k = f * 4; k < std::min(live, f * 4 + 4); ++k)
        lists[k].offer(top, static_cast<std::uint32_t>(c), score_of(d[k - f * 4], g[k]->norm, s.norm));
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
