// The shapes that ptntool match ranks by, written out for the tool that
// learns their projection (tools/train-projection):
//
//   match_shapes glyphs FILE OUT            every glyph of the pattern file FILE
//   match_shapes font FONT FACE SIZE BOLD OUT
//                                           every character of the match's ranges
//                                           that face FACE of FONT draws at SIZE
//                                           pixels, BOLD pixels bolder to the right
//
// OUT holds, one record after another, a code (the glyph's Big5 code, or
// the character's code point) as 4 bytes little-endian and the shape's
// components as shape_dims 16-bit numbers little-endian (the shape before
// its projection). BOLD 0 gives the shapes of the whole drawings, as the
// match has them; a bolder drawing is made from the drawing in the cell.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/shape.h"
#include "ptntool/match.h"

using namespace glyforge;

namespace {

bool put(std::FILE* f, std::uint32_t code, const match::shape& s) {
  const unsigned char c[4] = {std::uint8_t(code), std::uint8_t(code >> 8), std::uint8_t(code >> 16),
                              std::uint8_t(code >> 24)};
  if (std::fwrite(c, 1, 4, f) != 4) return false;
  for (std::int16_t v : s.v) {
    const unsigned char b[2] = {std::uint8_t(v), std::uint8_t(std::uint16_t(v) >> 8)};
    if (std::fwrite(b, 1, 2, f) != 2) return false;
  }
  return true;
}

// Each row of the n x n ink widened by bold pixels to the right.
std::vector<std::uint8_t> bolder(std::span<const std::uint8_t> ink, int n, int bold) {
  std::vector<std::uint8_t> out(ink.begin(), ink.end());
  const std::size_t pitch = fonts::row_bytes(n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      bool on = false;
      for (int k = 0; k <= bold && k <= c; ++k)
        on = on || (ink[std::size_t(r) * pitch + std::size_t(c - k) / 8] & (0x80 >> ((c - k) % 8)));
      if (on) out[std::size_t(r) * pitch + std::size_t(c) / 8] |= std::uint8_t(0x80 >> (c % 8));
    }
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: match_shapes glyphs FILE OUT\n"
               "       match_shapes font FONT FACE SIZE BOLD OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string what = argv[1];
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> inks;
  int size = 0;
  const char* out_name = nullptr;
  if (what == "glyphs" && argc == 4) {
    ptntool::matched_glyphs g;
    if (!ptntool::read_match_glyphs(argv[2], ptntool::raw_input{}, stderr, g)) return 1;
    size = g.size;
    for (std::size_t i = 0; i < g.codes.size(); ++i) {
      const auto ink = g.ink_of(i);
      inks.emplace_back(g.codes[i], std::vector<std::uint8_t>(ink.begin(), ink.end()));
    }
    out_name = argv[3];
  } else if (what == "font" && argc == 7) {
    const std::vector<std::string> fonts{argv[2]};
    const std::vector<long> faces{std::atol(argv[3])};
    size = std::atoi(argv[4]);
    const int bold = std::atoi(argv[5]);
    match::candidate_set c;
    match::candidates_failure why;
    if (match::load_candidates(fonts, faces, match::default_ranges(), size, 8, c, why) !=
        match::candidates_status::ok) {
      std::fprintf(stderr, "match_shapes: %s refused\n", argv[2]);
      return 1;
    }
    out_name = argv[6];
    if (bold == 0) {  // the shapes of the whole drawings, as the match has them
      std::FILE* f = std::fopen(out_name, "wb");
      if (!f) return 1;
      for (std::size_t i = 0; i < c.count(); ++i)
        if (!put(f, c.code_points[i], c.shapes[i])) return 1;
      return std::fclose(f) == 0 ? 0 : 1;
    }
    for (std::size_t i = 0; i < c.count(); ++i) inks.emplace_back(c.code_points[i], bolder(c.ink_of(i), size, bold));
  } else {
    return usage();
  }
  std::FILE* f = std::fopen(out_name, "wb");
  if (!f) return 1;
  const int pitch = static_cast<int>(fonts::row_bytes(size));
  match::shape s;
  for (const auto& [code, ink] : inks) {
    if (!match::shape_of({ink.data(), size, size, pitch}, s)) continue;
    if (!put(f, code, s)) return 1;
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
