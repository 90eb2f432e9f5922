/*
 * Matches the glyphs of a pattern file to the characters that fonts draw, then prints the
 * candidates and, when asked, writes a map and sheets. match_command drives the steps: read the
 * glyphs, check the outputs, load the candidates, rank, review, report. Codes, ink, shapes,
 * rankings, priors and reviews run in parallel by glyph index, so none of them may be sorted or
 * filtered alone. The map and the sheets both ask owners which glyph gets a character, and so
 * agree.
 */
#include "ptntool/match.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "codes/codes.h"
#include "fonts/char_map.h"
#include "fonts/import.h"
#include "fonts/ink.h"
#include "match/candidates.h"
#include "match/rank.h"
#include "match/review.h"
#include "messages/catalog.h"
#include "pattern/ink.h"
#include "platform/platform.h"
#include "ptntool/chart.h"
#include "ptntool/code_text.h"
#include "ptntool/input.h"
#include "ptntool/match_sheet.h"
#include "ptntool/png.h"

namespace glyforge::ptntool {

using catalog::tr;

// ---- Glyphs ----

bool read_match_glyphs(const std::string& name, const raw_input& raw, std::FILE* err,
                       matched_glyphs& g) {
  auto in = new_reader();
  if (!open_for_reading(*in, name, raw, err)) return false;
  // The file's glyph size sets the size of the whole run: the candidates are loaded at it and the
  // sureness limits are chosen by it.
  g.size = static_cast<int>(in->size);
  const pattern::bitmap_layout layout = pattern::layout_of(in->itype, in->size);
  const std::size_t bytes = fonts::ink_bytes(g.size);
  // One flag for each 16-bit code, so that any code a record can hold is a valid index.
  std::vector<bool> seen(65536, false);
  pattern::input_glyph r;
  pattern::next_status s;
  while ((s = pattern::next_glyph(*in, r)) == pattern::next_status::glyph) {
    // The first record of a code wins and later ones are dropped, so g.codes has no duplicates and
    // the map cannot give one code two lines.
    if (seen[r.code]) continue;
    seen[r.code] = true;
    g.codes.push_back(r.code);
    // Glyph i has its ink at i * bytes. The pointer to the new tail is taken after the resize,
    // which may move the whole buffer.
    g.ink.resize(g.ink.size() + bytes);
    pattern::ink_rows(layout, r.bitmap,
                      std::span<std::uint8_t>(g.ink.data() + g.ink.size() - bytes, bytes));
  }
  // The glyphs read so far stay in g, so a caller has to drop it on false.
  if (s == pattern::next_status::error) {
    std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  say_past_last(*in, name, err);
  return true;
}

// ---- The prior ----

std::vector<std::uint32_t> hkscs_prior(const matched_glyphs& g, const match::candidate_set& c,
                                       std::size_t& known) {
  // Maps a code point to its candidate. try_emplace keeps the first entry, so a code point that
  // occurs more than once stands for its lowest index.
  std::unordered_map<std::uint32_t, std::uint32_t> index;
  for (std::size_t i = 0; i < c.count(); ++i) index.try_emplace(c.code_points[i], std::uint32_t(i));
  // A glyph keeps no_candidate unless the loop finds one. If the converter cannot be opened, this
  // vector goes back as it is with known at 0, and the match runs without a prior.
  std::vector<std::uint32_t> prior(g.codes.size(), match::no_candidate);
  known = 0;
  platform::converter conv("UTF-32BE", "BIG5-HKSCS");
  if (!conv.ok()) return prior;
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    // Big5 is written high byte first: FA40 becomes the bytes FA and 40.
    char in[2] = {static_cast<char>(g.codes[i] >> 8), static_cast<char>(g.codes[i] & 0xFF)};
    unsigned char utf32[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(utf32);
    std::size_t il = 2, ol = sizeof utf32;
    // Drops any state that a failed or partial conversion left, so that one glyph cannot affect
    // the next.
    conv.reset();
    // Exactly 4 of the 8 output bytes must be used. One character leaves ol at 4; a sequence of
    // two leaves it at 0 and is passed over, since a prior is a single character.
    if (conv.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 ||
        ol != sizeof utf32 - 4)
      continue;  // no character, or a sequence of two
    // The bytes 00 02 00 00 give U+20000.
    const std::uint32_t cp = std::uint32_t{utf32[0]} << 24 | std::uint32_t{utf32[1]} << 16 |
                             std::uint32_t{utf32[2]} << 8 | utf32[3];
    // Counted before the lookup: a code that decodes to a character no font draws is still known,
    // though its prior stays no_candidate.
    ++known;
    auto at = index.find(cp);
    // The exact code point is tried first, then the unified ideograph, so a font that has only the
    // unified form can still supply the prior.
    if (at == index.end()) at = index.find(match::unified_of(cp));
    if (at != index.end()) prior[i] = at->second;
  }
  return prior;
}

// Splits each font argument into a path and a face. A face comes from a suffix, as in a.ttc:2, or
// from the font's own --face; faces.every is used only where both are absent. On false, fonts may
// hold the entries before the refused one.
bool match_fonts(std::span<const std::string> names, const face_choice& faces,
                 std::vector<match_font>& fonts, std::string& error) {
  fonts.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& f = names[i];
    // faces.own may be shorter than names; a font without an entry gets -1, which stands for no
    // face of its own.
    const long own = i < faces.own.size() ? faces.own[i] : -1;
    const std::size_t colon = f.rfind(':');
    const std::string_view k =
        colon == std::string::npos ? std::string_view() : std::string_view(f).substr(colon + 1);
    // At most six digits, so the number is at most 999999 and std::stol below cannot overflow a
    // long.
    const bool digits = !k.empty() && k.size() <= 6 && std::all_of(k.begin(), k.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    // A file that really is named "a.ttc:2" is taken whole, before the suffix is considered. colon
    // > 0 keeps ":2" from becoming an empty path.
    if (digits && colon > 0 && !platform::name_exists(f.c_str())) {
      const long face = std::stol(std::string(k));
      // Naming the same face twice is accepted; only two different numbers are refused.
      if (own >= 0 && own != face) {
        error = catalog::format(tr("%s names face %ld, but the --face after it names face %ld"),
                                f.c_str(), face, own);
        return false;
      }
      fonts.push_back({f.substr(0, colon), face});
    } else {
      fonts.push_back({f, own >= 0 ? own : faces.every});
    }
  }
  return true;
}

namespace {

// ---- Candidates ----

unsigned thread_count() {
  // hardware_concurrency may return 0 when the number is not known, so the clamp gives at least
  // one thread.
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 32u);
}

// Words a failed load and picks the exit status: 2 when a font cannot be read, 1 for the other
// refusals, 0 for ok. fonts must be in the order that was passed to load_candidates, because
// why.font is an index into it.
int say_font_refused(match::candidates_status s, const match::candidates_failure& why,
                     const match_request& o, std::span<const match_font> fonts,
                     std::span<const match::range> ranges, std::FILE* err) {
  const char* font = fonts[why.font].path.c_str();
  switch (s) {
    case match::candidates_status::bad_size:
      std::fprintf(err, tr("ptntool: %s: glyph size outside 16 to 64\n"), o.operands[0].c_str());
      return 1;
    case match::candidates_status::cannot_read:
      // errno still has to be the one of the failed read, so nothing that may change it belongs
      // between load_candidates and this call.
      std::fprintf(err, "ptntool: %s: %s\n", font, std::strerror(errno));
      return 2;
    case match::candidates_status::cut_short:
      std::fprintf(err, tr("ptntool: %s is cut short\n"), font);
      return 1;
    case match::candidates_status::damaged:
      std::fprintf(err, tr("ptntool: %s: line %zu: %s\n"), font, why.damaged_line, why.damage);
      std::fprintf(err, tr("ptntool: %s is damaged: %zu glyph%s cannot be read\n"), font,
                   why.damaged_glyphs, why.damaged_glyphs == 1 ? "" : "s");
      return 1;
    case match::candidates_status::cannot_open:
      std::fprintf(err, tr("ptntool: %s: not a font that FreeType reads (%s)\n"), font,
                   fonts::freetype_error_text(why.ft_error).c_str());
      return 1;
    case match::candidates_status::no_face:
      std::fprintf(err, tr("ptntool: %s: no face %ld; the font has %ld face%s, 0 to %ld\n"), font,
                   fonts[why.font].face, why.faces, why.faces == 1 ? "" : "s", why.faces - 1);
      return 1;
    case match::candidates_status::no_unicode:
      std::fprintf(err, tr("ptntool: %s: no Unicode character map\n"), font);
      return 1;
    case match::candidates_status::no_size:
      std::fprintf(err, tr("ptntool: %s: no bitmap strike of the glyph size and no outlines to draw\n"),
                   font);
      return 1;
    case match::candidates_status::no_candidates:
      std::fprintf(err, tr("ptntool: %s: no character within the ranges %s\n"), font,
                   match::ranges_text(ranges).c_str());
      return 1;
    case match::candidates_status::ok:
      break;
  }
  return 0;
}

// ---- Output ----

std::string score_text(float score) {
  // Rounded for display only: 0.7996 prints as 0.800 yet is still below a limit of 0.8, because
  // the comparisons use the float.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3f", double(score));
  return buf;
}

std::string candidate_text(const match::candidate_set& c, const match::reviewed& r) {
  return fonts::code_point_text(c.code_points[r.candidate]) + " " + score_text(r.score);
}

// A probability as a percentage with two decimals.
std::string percent_text(float p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2f%%", double(p) * 100);
  return buf;
}

// Why a glyph is left out of the map, for the person who reviews it.
std::string doubt_text(const match::glyph_review& r, match::sureness s) {
  // map_text asks only for a glyph in doubt, after it has dealt with those that have no candidate.
  switch (r.why) {
    case match::doubt::low:
      return "below " + score_text(s.least);
    case match::doubt::unsure:
      // Confidences and their limits are kept on another scale than the percentages shown, so both
      // go through probability before they are printed.
      return "a confidence of " + percent_text(match::probability(r.confidence)) + ", below " +
             percent_text(match::probability(s.sure));
    case match::doubt::disagree:
      return "the fonts do not agree";
    case match::doubt::none:
    case match::doubt::no_ink:
      break;
  }
  return "";
}

// Which glyph the map gives each character that sure glyphs match: the
// best of them (the earlier of equal ones). By character: a compatibility
// ideograph is its unified one.
std::unordered_map<std::uint32_t, std::size_t> owners(const matched_glyphs& g, const match::candidate_set& c,
                                                      std::span<const match::glyph_review> reviews) {
  std::unordered_map<std::uint32_t, std::size_t> owner;
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    // best[0] is read only after this test: a review without doubt must have at least one
    // candidate.
    if (reviews[i].why != match::doubt::none) continue;
    const auto [at, added] =
        owner.try_emplace(match::unified_of(c.code_points[reviews[i].best[0].candidate]), i);
    // The comparison is strict, so a tie stays with the earlier glyph. With scores 0.90, 0.95 and
    // 0.95 at glyphs 3, 7 and 9, the owner goes from 3 to 7 and stays there.
    if (!added && reviews[at->second].best[0].score < reviews[i].best[0].score) at->second = i;
  }
  return owner;
}

// The reviews as the sheet marks them: sure only the glyphs that have a
// line in the map, so that a reviewer never takes a glyph left out (its
// character given to a better glyph, or its record of no Big5 code) for
// one mapped.
std::vector<match::glyph_review> as_mapped(const matched_glyphs& g, const match::candidate_set& c,
                                           std::span<const match::glyph_review> reviews) {
  // Built from the reviews as they came in, so marking entries of out below cannot shift who owns
  // a character.
  const auto owner = owners(g, c, reviews);
  std::vector<match::glyph_review> out(reviews.begin(), reviews.end());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].why != match::doubt::none) continue;
    const std::uint32_t ch = match::unified_of(c.code_points[out[i].best[0].candidate]);
    // at cannot throw here: each glyph without doubt entered its character in owners under the
    // same unified key.
    if (owner.at(ch) != i || codes::big5_code(g.codes[i]) != 1) out[i].why = match::doubt::unsure;
  }
  return out;
}

// The map of the sure matches: a comment line with the score and the
// runner-up before each pair; a glyph left out is a comment with all its
// candidates and why. A character that two glyphs match goes to the better
// one (the earlier of equal ones); the other is left as a comment.
std::string map_text(const matched_glyphs& g, const match::candidate_set& c,
                     std::span<const match::glyph_review> reviews, match::sureness s) {
  // By character: a compatibility ideograph is its unified one.
  const auto character = [&](std::size_t i) {
    // Valid only for a glyph with a candidate; the loop below calls it after the tests for count
    // and doubt.
    return match::unified_of(c.code_points[reviews[i].best[0].candidate]);
  };
  const auto owner = owners(g, c, reviews);
  std::string text = "# ptntool match: each glyph's best candidate when it is sure: a confidence of at least " +
                     percent_text(match::probability(s.sure)) +
                     " by its score, its lead over the runner-up and the second look's measures";
  // The second rule is described only when its limit is lower than the general one; otherwise it
  // would admit nothing more.
  if (s.agree < s.sure)
    text += ", or of at least " + percent_text(match::probability(s.agree)) +
            " in each of two fonts or more that agree";
  text += ", scoring at least " + score_text(s.least);
  text += "; and the best in every font that draws it\n";
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    const std::string code = hex4(g.codes[i]);
    const match::glyph_review& r = reviews[i];
    // Without candidates best[0] means nothing, so this case has to leave the loop first.
    if (r.count == 0) {
      text += "# " + code + ": no ink, no candidate\n";
      continue;
    }
    std::string line = "# " + code + ": " + candidate_text(c, r.best[0]);
    if (r.count > 1) line += ", runner-up " + candidate_text(c, r.best[1]);
    if (r.why != match::doubt::none) {
      // Starts at 2 because the best and the runner-up are in the line already.
      for (int k = 2; k < r.count; ++k) line += ", " + candidate_text(c, r.best[std::size_t(k)]);
      text += line + "; " + doubt_text(r, s) + ", not mapped\n";
      continue;
    }
    // Another owner means a better or earlier glyph took the character. The comment then names its
    // code, as in "FA40 matches U+92B6 better, not mapped".
    const std::size_t o = owner.at(character(i));
    if (o != i) {
      text += line + "; " + hex4(g.codes[o]) + " matches " + fonts::code_point_text(character(i)) +
              " better, not mapped\n";
      continue;
    }
    // A record's code that is no Big5 code (a damaged file) makes no map
    // line: the map parser refuses it, and no run could use the map.
    if (codes::big5_code(g.codes[i]) != 1) {
      text += line + "; no Big5 code, not mapped\n";
      continue;
    }
    // The pair is written with the unified character, as U+8C48 for U+F900. The comment says so,
    // since the candidate named before it is another code point.
    if (character(i) != c.code_points[r.best[0].candidate])
      line += "; the compatibility ideograph is " + fonts::code_point_text(character(i));
    text += line + "\n";
    // This is the only line without a leading #, so a reader of the map that skips comments sees
    // just the pairs to use.
    text += fonts::map_line({character(i), g.codes[i]}) + "\n";
  }
  return text;
}

// No output may be a file read, nor exist without --force: checked before
// the work, so that a refused run writes nothing.
int check_output(const std::string& path, const match_request& o, std::FILE* err) {
  // The pattern file and the fonts are all inputs of the run, so an output may replace none of
  // them.
  std::vector<std::string> read = {o.operands[0]};
  for (const match_font& f : o.fonts) read.push_back(f.path);
  for (const std::string& f : read)
    if (same_file(f, path)) {
      // same_file compares file identities, so another path to the same file is caught too. This
      // comes before the --force test because --force must not allow it.
      std::fprintf(err, tr("ptntool: %s is a file read; ptntool never writes to it\n"), path.c_str());
      return 2;
    }
  if (!o.force && platform::name_exists(path.c_str())) {
    std::fprintf(err, tr("ptntool: %s exists; give --force to replace it\n"), path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int match_command(const match_request& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  // A view, not a copy: ranges given by the user stay in o for the whole run.
  const std::span<const match::range> ranges =
      o.ranges.empty() ? match::default_ranges() : std::span<const match::range>(o.ranges);

  matched_glyphs g;
  if (!read_match_glyphs(name, o.raw, err, g)) return 2;
  std::vector<match_page> pages;
  // The pages, and with them the sheet paths, depend on the glyphs read, so they are planned here
  // and checked before the costly part starts.
  if (!o.sheet_out.empty()) pages = plan_match_pages(g, o.sheet_out);
  if (!o.map_out.empty())
    if (const int s = check_output(o.map_out, o, err)) return s;
  for (const match_page& p : pages) {
    // Compared as text because neither file may exist yet, and same_file can only match files that
    // do. Otherwise a sheet would collide with the map just written.
    if (p.path == o.map_out) {
      std::fprintf(err, tr("ptntool: %s is both the map and a sheet\n"), p.path.c_str());
      return 2;
    }
    if (const int s = check_output(p.path, o, err)) return s;
  }

  const std::vector<match_font>& chosen = o.fonts;
  std::vector<std::string> fonts;
  std::vector<long> faces;
  // load_candidates takes paths and faces as two lists; filling both in the order of chosen keeps
  // why.font a valid index into it.
  for (const match_font& f : chosen) fonts.push_back(f.path), faces.push_back(f.face);
  match::candidate_set c;
  match::candidates_failure why;
  const unsigned threads = thread_count();
  const match::candidates_status cs =
      match::load_candidates(fonts, faces, ranges, g.size, threads, c, why);
  if (cs != match::candidates_status::ok) return say_font_refused(cs, why, o, chosen, ranges, err);
  // A load may succeed and still leave nothing, when the characters found drew no ink or could not
  // be drawn.
  if (c.count() == 0) {
    std::fprintf(err, tr("ptntool: the fonts draw none of their characters within the ranges %s\n"),
                 match::ranges_text(ranges).c_str());
    return 1;
  }

  if (c.not_drawn != 0)
    std::fprintf(err, tr("ptntool: %zu character%s within the ranges drew no ink or could not be "
                 "drawn; %s no candidate%s\n"), c.not_drawn, c.not_drawn == 1 ? "" : "s",
                 c.not_drawn == 1 ? "it is" : "they are", c.not_drawn == 1 ? "" : "s");

  std::vector<match::shape> shapes(g.codes.size());
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    // The shape is computed from a view into g.ink, so g must not change in this loop.
    const auto bits = g.ink_of(i);
    match::shape_of({bits.data(), g.size, g.size, static_cast<int>(fonts::row_bytes(g.size))},
                    shapes[i]);
  }
  std::vector<match::ranked> best;
  // Ranks at least review_depth candidates even with a small --top: --top 1 shortens what is
  // printed, not what the review gets to compare.
  match::rank_by_each_font(shapes, c, fonts.size(), std::max(o.top, match::review_depth), threads,
                           best);
  // The limits start from the glyph size. --min is in thousandths, so 850 means 0.85, and through
  // the max below it can only tighten the least score, not loosen it.
  match::sureness sure = match::default_sureness(g.size);
  // --min raises the model's least score.
  sure.least = std::max(sure.least, float(o.min_score) / 1000);
  std::size_t known = 0;
  // Empty without the option; the count of agreeing glyphs at the end indexes it only under the
  // same option.
  const std::vector<std::uint32_t> prior =
      o.prior_hkscs ? hkscs_prior(g, c, known) : std::vector<std::uint32_t>{};
  std::vector<match::glyph_review> reviews;
  match::review_all(g.ink, g.size, c, best, match::max_top, sure, threads, reviews, prior);

  // Sure counts reviews without doubt, before characters are shared out, so it can be higher than
  // the number of pairs in the map. The glyphs for review are the rest: 100 glyphs with 80 sure
  // and 5 blank leave 15.
  std::size_t n_sure = 0, n_blank = 0;
  std::string line;
  for (std::size_t i = 0; i < g.codes.size(); ++i) {
    const match::glyph_review& r = reviews[i];
    line = hex4(g.codes[i]);
    // A glyph without candidates skips the loop and prints its code alone, so the output keeps one
    // line per glyph.
    for (int k = 0; k < std::min(r.count, o.top); ++k) {
      const match::reviewed& e = r.best[std::size_t(k)];
      line += '\t' + fonts::code_point_text(c.code_points[e.candidate]) + '\t' + score_text(e.score);
    }
    if (r.count == 0)
      ++n_blank;
    else if (r.why == match::doubt::none)
      ++n_sure;
    line += '\n';
    std::fputs(line.c_str(), out);
  }

  if (!o.map_out.empty()) {
    const std::string text = map_text(g, c, reviews, sure);
    const auto bytes = std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The map is written before the sheets and stays in place if a sheet fails later.
    if (const int s = chart::write(bytes, o.map_out, o.force, err)) return s;
  }
  std::size_t written = 0;
  // The sheets get the stricter marks of as_mapped, while the listing and the counts above use the
  // plain reviews. Without pages the work is saved.
  const std::vector<match::glyph_review> marked =
      pages.empty() ? std::vector<match::glyph_review>{} : as_mapped(g, c, reviews);
  for (const match_page& p : pages) {
    std::vector<std::uint8_t> png;
    std::string why_not;
    if (!draw_match_page(p, g, c, marked, png, why_not)) {
      std::fprintf(err, tr("ptntool: cannot write %s: %s\n"), p.path.c_str(), why_not.c_str());
      return 2;
    }
    // Sheets are written one by one and not taken back on failure, so the message tells how many
    // are already there.
    if (const int s = chart::write(png, p.path, o.force, err)) {
      if (written != 0)
        std::fprintf(err, tr("ptntool: %zu of %zu sheets were written before %s\n"), written,
                     pages.size(), p.path.c_str());
      return s;
    }
    ++written;
  }

  std::string agree;
  if (o.prior_hkscs) {
    // The glyphs whose best is the character at their code.
    std::size_t n = 0;
    // The first two tests guard the indexing in the third: a glyph without a prior or without a
    // candidate adds 0. Both sides are unified, so a compatibility ideograph counts as agreeing
    // with its unified form.
    for (std::size_t i = 0; i < g.codes.size(); ++i)
      n += prior[i] != match::no_candidate && reviews[i].count != 0 &&
           match::unified_of(c.code_points[reviews[i].best[0].candidate]) ==
               match::unified_of(c.code_points[prior[i]]);
    agree = ", " + std::to_string(n) + " of the " + std::to_string(known) +
            " at a code of HKSCS agree with it";
  }
  std::fprintf(out, "# %zu glyph%s, %zu candidate%s, %zu sure, %zu for review, %zu without ink%s\n",
               g.codes.size(), g.codes.size() == 1 ? "" : "s", c.count(),
               c.count() == 1 ? "" : "s", n_sure, g.codes.size() - n_sure - n_blank, n_blank,
               agree.c_str());
  return 0;
}

}  // namespace glyforge::ptntool
