#include "match/rank.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLYFORGE_X86 1
#endif

namespace glyforge::match {

namespace {

// ---- Constants ----

// Two passes: every candidate against a glyph's coarse shape (the first
// and most telling half of the projected components, half the work), then
// the shortlist of the coarse best again with the whole shape.
constexpr std::size_t coarse_dims = projected_dims / 2;
constexpr int shortlist = 256;

// Glyphs compared together against each candidate in turn, so that a
// candidate is read from memory once for all of them: their shapes stay in
// the processor's cache.
constexpr std::size_t block = 32;

static_assert(coarse_dims % 16 == 0);
static_assert(shortlist >= max_top);

// ---- Coarse shapes ----

struct coarse {
  std::array<std::int16_t, coarse_dims> v{};
  float norm = 0;
};

coarse coarse_of(const shape& s) {
  coarse c;
  if (s.p_norm <= 0) return c;
  double sq = 0;
  for (std::size_t i = 0; i < coarse_dims; ++i) {
    c.v[i] = s.p[i];
    sq += double(s.p[i]) * s.p[i];
  }
  c.norm = static_cast<float>(std::sqrt(sq));
  return c;
}

// ---- Best lists ----

// One glyph's best so far, best first; count entries hold candidates.
template <int capacity>
struct best_list {
  std::array<ranked, capacity> e{};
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
using dot4_fn = void (*)(const coarse& c, const coarse* const* g, std::int32_t* out);

void dot4_plain(const coarse& c, const coarse* const* g, std::int32_t* out) {
  for (int k = 0; k < 4; ++k) {
    std::int32_t acc = 0;
    for (std::size_t i = 0; i < coarse_dims; ++i) acc += std::int32_t(c.v[i]) * g[k]->v[i];
    out[k] = acc;
  }
}

#if GLYFORGE_X86
__attribute__((target("avx2"))) void dot4_avx2(const coarse& c, const coarse* const* g,
                                               std::int32_t* out) {
  __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                    _mm256_setzero_si256()};
  const auto* pc = reinterpret_cast<const __m256i*>(c.v.data());
  const __m256i* pg[4];
  for (int k = 0; k < 4; ++k) pg[k] = reinterpret_cast<const __m256i*>(g[k]->v.data());
  for (std::size_t i = 0; i < coarse_dims / 16; ++i) {
    const __m256i v = _mm256_loadu_si256(pc + i);
    for (int k = 0; k < 4; ++k)
      acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(v, _mm256_loadu_si256(pg[k] + i)));
  }
  for (int k = 0; k < 4; ++k) {
    const __m128i h =
        _mm_add_epi32(_mm256_castsi256_si128(acc[k]), _mm256_extracti128_si256(acc[k], 1));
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

// ---- Ranking ----

struct work_set {
  std::span<const shape> glyphs, candidates;
  std::vector<coarse> glyph_coarse, candidate_coarse;
  int top = 5;
};

void rank_block(const work_set& w, std::size_t first, std::vector<ranked>& best) {
  const std::size_t n = std::min(block, w.glyphs.size() - first);
  std::array<best_list<shortlist>, block> lists{};
  std::array<const coarse*, block> g{};
  std::array<std::size_t, block> which{};
  std::size_t live = 0;  // glyphs with ink, packed at the front of g
  for (std::size_t k = 0; k < n; ++k)
    if (w.glyphs[first + k].p_norm > 0) {
      which[live] = first + k;
      g[live++] = &w.glyph_coarse[first + k];
    }
  if (live == 0) return;
  // The glyphs in fours, the last four filled up with the first glyph.
  const std::size_t fours = (live + 3) / 4;
  for (std::size_t k = live; k < fours * 4; ++k) g[k] = g[0];
  std::array<std::int32_t, 4> d{};
  for (std::size_t c = 0; c < w.candidates.size(); ++c) {
    const coarse& s = w.candidate_coarse[c];
    if (s.norm <= 0) continue;
    for (std::size_t f = 0; f < fours; ++f) {
      dot4(s, &g[f * 4], d.data());
      for (std::size_t k = f * 4; k < std::min(live, f * 4 + 4); ++k)
        lists[k].offer(shortlist, static_cast<std::uint32_t>(c),
                       score_of(d[k - f * 4], g[k]->norm, s.norm));
    }
  }
  // The shortlist again with the whole shapes, in candidate order so that
  // of equal scores the earlier stays first.
  for (std::size_t k = 0; k < live; ++k) {
    auto& l = lists[k];
    std::sort(l.e.begin(), l.e.begin() + l.count,
              [](const ranked& a, const ranked& b) { return a.candidate < b.candidate; });
    const shape& glyph = w.glyphs[which[k]];
    best_list<max_top> exact;
    for (int i = 0; i < l.count; ++i) {
      const shape& s = w.candidates[l.e[std::size_t(i)].candidate];
      exact.offer(w.top, l.e[std::size_t(i)].candidate, projected_likeness(glyph, s));
    }
    std::copy_n(exact.e.begin(), exact.count, best.data() + which[k] * std::size_t(w.top));
  }
}

}  // namespace

void rank_all(std::span<const shape> glyphs, std::span<const shape> candidates, int top,
              unsigned threads, std::vector<ranked>& best) {
  work_set w;
  w.glyphs = glyphs;
  w.candidates = candidates;
  w.top = std::clamp(top, 1, max_top);
  best.assign(glyphs.size() * std::size_t(w.top), ranked{});
  w.glyph_coarse.resize(glyphs.size());
  w.candidate_coarse.resize(candidates.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) w.glyph_coarse[i] = coarse_of(glyphs[i]);
  for (std::size_t i = 0; i < candidates.size(); ++i)
    w.candidate_coarse[i] = coarse_of(candidates[i]);

  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t b; (b = next.fetch_add(block)) < glyphs.size();) rank_block(w, b, best);
  };
  const std::size_t blocks = (glyphs.size() + block - 1) / block;
  const unsigned n =
      std::max(1u, std::min<unsigned>(threads, unsigned(std::min<std::size_t>(blocks, 1024))));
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

void rank_by_fonts(std::span<const shape> glyphs, std::span<const font_shapes> fonts, int per_font,
                   unsigned threads, std::vector<ranked>& best) {
  best.assign(glyphs.size() * std::size_t(max_top), ranked{});
  std::vector<ranked> mine;
  for (const font_shapes& f : fonts) {
    rank_all(glyphs, f.shapes, per_font, threads, mine);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
      ranked* list = best.data() + g * std::size_t(max_top);
      for (int k = 0; k < per_font; ++k) {
        ranked r = mine[g * std::size_t(per_font) + std::size_t(k)];
        if (r.candidate == no_candidate) break;
        if (!f.candidate.empty()) r.candidate = f.candidate[r.candidate];
        // Once, at its best score; the list stays best first.
        int at = 0;
        while (at < max_top && list[at].candidate != no_candidate && list[at].candidate != r.candidate) ++at;
        if (at < max_top && list[at].candidate == r.candidate) {
          if (list[at].score >= r.score) continue;
        } else if (at == max_top) {
          if (list[max_top - 1].score >= r.score) continue;
          at = max_top - 1;
        }
        list[at] = r;
        for (; at > 0 && list[at - 1].score < list[at].score; --at) std::swap(list[at - 1], list[at]);
      }
    }
  }
}

}  // namespace glyforge::match
