#include "ptntool/match.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codes/codes.h"
#include "fonts/char_map.h"
#include "fonts/import.h"
#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/rank.h"
#include "pattern/ink.h"
#include "platform/platform.h"
#include "ptntool/chart.h"
#include "ptntool/code_text.h"
#include "ptntool/input.h"
#include "ptntool/match_sheet.h"
#include "ptntool/png.h"

namespace glyforge::ptntool {

namespace {

// ---- Glyphs ----

// The first record of every code, as glyforge finds it, in file order.
bool read_glyphs(const std::string& name, const match_request& o, std::FILE* err, matched_glyphs& g) {
  auto in = new_reader();
  if (!open_for_reading(*in, name, o.raw, err)) return false;
  g.size = static_cast<int>(in->size);
  const pattern::bitmap_layout layout = pattern::layout_of(in->itype, in->size);
  const std::size_t bytes = fonts::ink_bytes(g.size);
  std::vector<bool> seen(65536, false);
  pattern::input_glyph r;
  pattern::next_status s;
  while ((s = pattern::next_glyph(*in, r)) == pattern::next_status::glyph) {
    if (seen[r.code]) continue;
    seen[r.code] = true;
    g.codes.push_back(r.code);
    g.ink.resize(g.ink.size() + bytes);
    pattern::ink_rows(layout, r.bitmap,
                      std::span<std::uint8_t>(g.ink.data() + g.ink.size() - bytes, bytes));
  }
  if (s == pattern::next_status::error) {
    std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  say_past_last(*in, name, err);
  return true;
}

// ---- Candidates ----

unsigned thread_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 32u);
}

int say_font_refused(match::candidates_status s, const match::candidates_failure& why,
                     const match_request& o, std::span<const match::range> ranges, std::FILE* err) {
  const char* font = o.operands[1 + why.font].c_str();
  switch (s) {
    case match::candidates_status::bad_size:
      std::fprintf(err, "ptntool: %s: glyph size outside 16 to 64\n", o.operands[0].c_str());
      return 1;
    case match::candidates_status::cannot_read:
      std::fprintf(err, "ptntool: %s: %s\n", font, std::strerror(errno));
      return 2;
    case match::candidates_status::cut_short:
      std::fprintf(err, "ptntool: %s is cut short\n", font);
      return 1;
    case match::candidates_status::damaged:
      std::fprintf(err, "ptntool: %s: line %zu: %s\n", font, why.damaged_line, why.damage);
      std::fprintf(err, "ptntool: %s is damaged: %zu glyph%s cannot be read\n", font,
                   why.damaged_glyphs, why.damaged_glyphs == 1 ? "" : "s");
      return 1;
    case match::candidates_status::cannot_open:
      std::fprintf(err, "ptntool: %s: not a font that FreeType reads (%s)\n", font,
                   fonts::freetype_error_text(why.ft_error).c_str());
      return 1;
    case match::candidates_status::no_face:
      std::fprintf(err, "ptntool: %s: no face %d; the font has %ld face%s, 0 to %ld\n", font,
                   o.face, why.faces, why.faces == 1 ? "" : "s", why.faces - 1);
      return 1;
    case match::candidates_status::no_unicode:
      std::fprintf(err, "ptntool: %s: no Unicode character map\n", font);
      return 1;
    case match::candidates_status::no_size:
      std::fprintf(err, "ptntool: %s: no bitmap strike of the glyph size and no outlines to draw\n",
                   font);
      return 1;
    case match::candidates_status::no_candidates:
      std::fprintf(err, "ptntool: %s: no character within the ranges %s\n", font,
                   match::ranges_text(ranges).c_str());
      return 1;
    case match::candidates_status::ok:
      break;
  }
  return 0;
}

// ---- Output ----

bool sure(const match::ranked& r, int min_score) {
  return r.candidate != match::no_candidate && std::lround(double(r.score) * 1000) >= min_score;
}

std::string score_text(float score) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3f", double(score));
  return buf;
}

std::string min_text(int milli) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d.%03d", milli / 1000, milli % 1000);
  return buf;
}

// The map of the sure matches: a comment line with the score and the
// runner-up before each pair, glyphs below the least score as comments.
// A character that two glyphs match goes to the better one (the earlier of
// equal ones); the other is left as a comment.
std::string map_text(const matched_glyphs& g, const match::candidate_set& c,
                     std::span<const match::ranked> best, int top, int min_score) {
  std::vector<std::size_t> owner(c.count(), SIZE_MAX);
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    const match::ranked& r = best[i * std::size_t(top)];
    if (!sure(r, min_score)) continue;
    std::size_t& o = owner[r.candidate];
    if (o == SIZE_MAX || best[o * std::size_t(top)].score < r.score) o = i;
  }
  std::string s = "# ptntool match: each glyph's best candidate scoring at least " +
                  min_text(min_score) + "\n";
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    const std::string code = hex4(g.codes[i]);
    const match::ranked& r = best[i * std::size_t(top)];
    if (r.candidate == match::no_candidate) {
      s += "# " + code + ": no ink, no candidate\n";
      continue;
    }
    const std::string cp = fonts::code_point_text(c.code_points[r.candidate]);
    std::string line = "# " + code + ": " + cp + " " + score_text(r.score);
    if (top > 1 && best[i * std::size_t(top) + 1].candidate != match::no_candidate) {
      const match::ranked& n = best[i * std::size_t(top) + 1];
      line += ", runner-up " + fonts::code_point_text(c.code_points[n.candidate]) + " " +
              score_text(n.score);
    }
    if (!sure(r, min_score)) {
      s += line + "; below " + min_text(min_score) + ", not mapped\n";
      continue;
    }
    if (owner[r.candidate] != i) {
      s += line + "; " + hex4(g.codes[owner[r.candidate]]) + " matches " + cp +
           " better, not mapped\n";
      continue;
    }
    // A record's code that is no Big5 code (a damaged file) makes no map
    // line: the map parser refuses it, and no run could use the map.
    if (codes::big5_code(g.codes[i]) != 1) {
      s += line + "; no Big5 code, not mapped\n";
      continue;
    }
    s += line + "\n";
    s += fonts::map_line({c.code_points[r.candidate], g.codes[i]}) + "\n";
  }
  return s;
}

// No output may be a file read, nor exist without --force: checked before
// the work, so that a refused run writes nothing.
int check_output(const std::string& path, const match_request& o, std::FILE* err) {
  for (const std::string& f : o.operands)
    if (same_file(f, path)) {
      std::fprintf(err, "ptntool: %s is a file read; ptntool never writes to it\n", path.c_str());
      return 2;
    }
  if (!o.force && platform::name_exists(path.c_str())) {
    std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int match_command(const match_request& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  const std::span<const match::range> ranges =
      o.ranges.empty() ? match::default_ranges() : std::span<const match::range>(o.ranges);

  matched_glyphs g;
  if (!read_glyphs(name, o, err, g)) return 2;
  std::vector<match_page> pages;
  if (!o.sheet_out.empty()) pages = plan_match_pages(g, o.sheet_out);
  if (!o.map_out.empty())
    if (const int s = check_output(o.map_out, o, err)) return s;
  for (const match_page& p : pages) {
    if (p.path == o.map_out) {
      std::fprintf(err, "ptntool: %s is both the map and a sheet\n", p.path.c_str());
      return 2;
    }
    if (const int s = check_output(p.path, o, err)) return s;
  }

  const std::vector<std::string> fonts(o.operands.begin() + 1, o.operands.end());
  match::candidate_set c;
  match::candidates_failure why;
  const unsigned threads = thread_count();
  const match::candidates_status cs =
      match::load_candidates(fonts, o.face, ranges, g.size, threads, c, why);
  if (cs != match::candidates_status::ok) return say_font_refused(cs, why, o, ranges, err);
  if (c.count() == 0) {
    std::fprintf(err, "ptntool: the fonts draw none of their characters within the ranges %s\n",
                 match::ranges_text(ranges).c_str());
    return 1;
  }

  if (c.not_drawn != 0)
    std::fprintf(err, "ptntool: %zu character%s within the ranges drew no ink or could not be "
                 "drawn; %s no candidate%s\n", c.not_drawn, c.not_drawn == 1 ? "" : "s",
                 c.not_drawn == 1 ? "it is" : "they are", c.not_drawn == 1 ? "" : "s");

  std::vector<match::shape> shapes(g.codes.size());
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    const auto bits = g.ink_of(i);
    match::shape_of({bits.data(), g.size, g.size, static_cast<int>(fonts::row_bytes(g.size))},
                    shapes[i]);
  }
  std::vector<match::ranked> best;
  match::rank_all(shapes, c.shapes, o.top, threads, best);

  std::size_t n_sure = 0, n_blank = 0;
  std::string line;
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    line = hex4(g.codes[i]);
    const auto mine = std::span<const match::ranked>(best).subspan(i * std::size_t(o.top),
                                                                  std::size_t(o.top));
    for (const match::ranked& r : mine) {
      if (r.candidate == match::no_candidate) break;
      line += '\t' + fonts::code_point_text(c.code_points[r.candidate]) + '\t' + score_text(r.score);
    }
    if (mine[0].candidate == match::no_candidate)
      ++n_blank;
    else if (sure(mine[0], o.min_score))
      ++n_sure;
    line += '\n';
    std::fputs(line.c_str(), out);
  }

  if (!o.map_out.empty()) {
    const std::string text = map_text(g, c, best, o.top, o.min_score);
    const auto bytes = std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (const int s = chart::write(bytes, o.map_out, o.force, err)) return s;
  }
  std::size_t written = 0;
  for (const match_page& p : pages) {
    std::vector<std::uint8_t> png;
    std::string why_not;
    if (!draw_match_page(p, g, c, best, o.top, o.min_score, png, why_not)) {
      std::fprintf(err, "ptntool: cannot write %s: %s\n", p.path.c_str(), why_not.c_str());
      return 2;
    }
    if (const int s = chart::write(png, p.path, o.force, err)) {
      if (written != 0)
        std::fprintf(err, "ptntool: %zu of %zu sheets were written before %s\n", written,
                     pages.size(), p.path.c_str());
      return s;
    }
    ++written;
  }

  std::fprintf(out, "# %zu glyph%s, %zu candidate%s, %zu at or above %s, %zu below, %zu without ink\n",
               g.codes.size(), g.codes.size() == 1 ? "" : "s", c.count(),
               c.count() == 1 ? "" : "s", n_sure, min_text(o.min_score).c_str(),
               g.codes.size() - n_sure - n_blank, n_blank);
  return 0;
}

}  // namespace glyforge::ptntool
