// End-to-end runs of ptntool match: the built program on pattern files,
// raw files and fonts (Debian's and fonts made here with FontForge), and
// the lines, maps and images it leaves.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "fonts/char_map.h"
#include "fonts/ink.h"
#include "platform/platform.h"
#include "png_image.h"
#include "support.h"

namespace {

using test::bytes;
using test::decode;
using test::image;

// ---- Fonts ----

const std::string ming = "/usr/share/fonts/truetype/arphic/uming.ttc";
constexpr char ming_tw[] = "2";  // AR PL UMing TW, the face of Taiwan's forms

bool have(const std::string& path) { return test::file_exists(path); }

#define NEEDS_FONTS()                                                                 \
  do {                                                                                \
    if (!have(ming)) GTEST_SKIP() << ming << " missing: fonts-arphic-uming (tools/install-deps)"; \
  } while (0)

using test::outcome;
using test::ptntool;

// ---- Output ----

struct candidate {
  std::uint32_t code_point;
  std::string score;
};

struct match_line {
  std::string code;
  std::vector<candidate> best;
};

// The glyph lines of a match's output, and its closing line of counts.
std::vector<match_line> lines_of(const std::string& out, std::string& counts) {
  std::vector<match_line> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      counts = line;
      continue;
    }
    std::vector<std::string> f;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      f.push_back(line.substr(at, tab - at));
    f.push_back(line.substr(at));
    match_line m;
    m.code = f[0];
    for (std::size_t i = 1; i + 1 < f.size(); i += 2)
      m.best.push_back({static_cast<std::uint32_t>(std::stoul(f[i].substr(2), nullptr, 16)), f[i + 1]});
    lines.push_back(m);
  }
  return lines;
}

// ---- A font of chosen characters ----

// A font with the outlines of the Ming font's characters, each at its own
// code point and once more at a private-use code point from U+E000 on, so
// that import takes the copies as a pattern file; two characters beyond
// the BMP get other characters' outlines mirrored (a drawing of their own),
// and one more character is drawn without ink.
constexpr char chosen_font[] = R"py(
import fontforge, psMat, sys
src = fontforge.open(sys.argv[1] + "(AR PL UMing TW)")
f = fontforge.font()
f.encoding = "UnicodeFull"
f.em = src.em
f.ascent = src.ascent
f.descent = src.descent
def put(cp, from_cp, mirror):
    src.selection.select(from_cp); src.copy()
    f.selection.select(cp); f.paste()
    if mirror:
        g = f[cp]
        g.transform(psMat.compose(psMat.scale(-1, 1), psMat.translate(g.width, 0)))
pua = 0xE000
for item in sys.argv[3].split(","):
    cp, from_cp = [int(x, 16) for x in item.split(":")]
    put(cp, from_cp, cp != from_cp); put(pua, from_cp, cp != from_cp); pua += 1
f.createChar(0x4E8C).width = f.em  # a character without ink
f.generate(sys.argv[2])
)py";

struct chosen {
  std::uint32_t code_point;
  std::uint32_t outline_of;  // the Ming character whose outline it has
};

const std::vector<chosen> table = {
    {0x4E00, 0x4E00},    // 一: one stroke
    {0x4E01, 0x4E01},    // 丁
    {0x6728, 0x6728},    // 木
    {0x6797, 0x6797},    // 林: 木 twice
    {0x6C38, 0x6C38},    // 永
    {0x5B57, 0x5B57},    // 字
    {0x946B, 0x946B},    // 鑫: many strokes
    {0x9F8D, 0x9F8D},    // 龍: a compatibility ideograph draws it too
    {0x20000, 0x6C38},   // Extension B, first
    {0x2A6D6, 0x5B57},   // Extension B, last
};

// ---- Tests ----

TEST(PtntoolMatch, ImportedGlyphsFindTheirOwnCharactersFirst) {
  NEEDS_FONTS();
  test::temp_dir d;
  std::string list;
  for (const chosen& c : table) {
    char item[32];
    std::snprintf(item, sizeof item, "%s%X:%X", list.empty() ? "" : ",", c.code_point, c.outline_of);
    list += item;
  }
  const test::run_result ff = test::run_fontforge(d.path, chosen_font, {ming, d.file("chosen.ttf"), list});
  ASSERT_EQ(ff.status, 0) << ff.output;
  const outcome imported = ptntool(d, {"import", "chosen.ttf", "-o", "chosen.ptn", "--size", "24"});
  ASSERT_EQ(imported.status, 0) << imported.err;

  // The chosen font first, then the whole Ming font as the other candidates.
  const outcome r = ptntool(d, {"match", "chosen.ptn", "chosen.ttf", ming, "--face", ming_tw, "--top", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ptntool: 1 character within the ranges drew no ink or could not be drawn; "
                   "it is no candidate\n");
  std::string counts;
  const auto lines = lines_of(r.out, counts);
  ASSERT_EQ(lines.size(), table.size()) << r.out;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(lines[i].code);
    ASSERT_EQ(lines[i].best.size(), 3u);
    EXPECT_EQ(lines[i].best[0].code_point, table[i].code_point);
    EXPECT_EQ(lines[i].best[0].score, "1.000");
    EXPECT_LT(lines[i].best[1].score, "1.000");
  }
  EXPECT_EQ(counts.rfind("# 10 glyphs, ", 0), 0u) << counts;
}

// The true character of each standard Big5 code, as code page 950 gives it.
std::uint32_t unicode_of(glyforge::platform::converter& conv, std::uint16_t code) {
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  unsigned char out[4] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = 2, ol = 4;
  conv.reset();
  if (conv.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != 0) return 0;
  return std::uint32_t{out[0]} << 24 | std::uint32_t{out[1]} << 16 | std::uint32_t{out[2]} << 8 | out[3];
}

TEST(PtntoolMatch, StandardGlyphsOfAnotherFoundryAgainstTheMingFont) {
  NEEDS_FONTS();
  test::temp_dir d;
  test::write_file(d.file("common.raw"), test::test_data("eten24_common.raw"));
  const outcome r = ptntool(d, {"match", "--raw", "24", "--start", "A440", "common.raw", ming,
                                "--face", ming_tw});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string counts;
  const auto lines = lines_of(r.out, counts);
  ASSERT_EQ(lines.size(), 500u);
  glyforge::platform::converter conv("UTF-32BE", "BIG5");
  ASSERT_TRUE(conv.ok());
  const auto codes = test::codes_from(0xA440, 500);
  int top1 = 0, top5 = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint32_t truth = unicode_of(conv, codes[i]);
    ASSERT_NE(truth, 0u);
    for (std::size_t k = 0; k < lines[i].best.size(); ++k)
      if (lines[i].best[k].code_point == truth) {
        ++top5;
        if (k == 0) ++top1;
      }
  }
  // The goal is 85% and 95%; bench/match measures the figures themselves.
  EXPECT_GE(top1, 450) << "top-1 " << top1 << " of 500";
  EXPECT_GE(top5, 485) << "top-5 " << top5 << " of 500";
}

// The pairs of a map, in file order.
std::vector<glyforge::fonts::char_pick> picks_of(const std::string& text) {
  std::vector<glyforge::fonts::char_pick> picks;
  std::size_t bad_line = 0;
  EXPECT_EQ(glyforge::fonts::parse_map(text, picks, bad_line), glyforge::fonts::map_error::none)
      << "line " << bad_line;
  return picks;
}

TEST(PtntoolMatch, TheMapHoldsTheSureMatchesForTheSharedParser) {
  NEEDS_FONTS();
  test::temp_dir d;
  test::write_file(d.file("common.raw"), test::shipped_raw(24));
  const std::vector<std::string> run = {"match", "--raw", "24", "--start", "A440", "common.raw",
                                        ming, "--face", ming_tw, "--map-out", "sure.map",
                                        "--min", "0.96"};
  const outcome r = ptntool(d, run);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string counts;
  const auto lines = lines_of(r.out, counts);

  const std::string text = test::to_string(test::read_file(d.file("sure.map")));
  const auto picks = picks_of(text);
  EXPECT_EQ(glyforge::fonts::first_shared_code_point(picks), picks.size());
  EXPECT_EQ(glyforge::fonts::first_shared_code(picks), picks.size());

  // Every line kept is right: these are standard glyphs of another foundry,
  // whose true characters code page 950 gives. Each is a glyph's best, under
  // its own code; the glyphs left out are comments that say why, with all
  // their candidates.
  glyforge::platform::converter conv("UTF-32BE", "BIG5");
  ASSERT_TRUE(conv.ok());
  std::map<std::string, std::uint32_t> best_of;
  for (const match_line& m : lines) best_of[m.code] = m.best[0].code_point;
  for (const auto& p : picks) {
    char code[8];
    std::snprintf(code, sizeof code, "%04X", p.code);
    EXPECT_EQ(p.code_point, unicode_of(conv, p.code)) << code;
    EXPECT_EQ(p.code_point, best_of[code]) << code;
  }
  EXPECT_GT(picks.size(), 150u);
  EXPECT_LT(picks.size(), 500u);
  std::size_t left_out = 0;
  for (std::size_t at = 0; (at = text.find(", not mapped\n", at)) != std::string::npos; ++at) ++left_out;
  EXPECT_EQ(left_out + picks.size(), 500u);
  // A person reviews the runner-up and the glyphs left out in the comments.
  EXPECT_NE(text.find("\n# A440: U+4E00 "), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find(", runner-up U+"), std::string::npos);
  EXPECT_NE(text.find("; below 0.960, not mapped\n"), std::string::npos);
  // The model's doubt, with its confidence and the least it needs; --min
  // raises the least score of the map's header.
  const std::size_t doubt = text.find("; a confidence of ");
  ASSERT_NE(doubt, std::string::npos);
  const std::string doubt_line = text.substr(doubt, text.find('\n', doubt) - doubt);
  float has = 0, needs = 0;
  ASSERT_EQ(std::sscanf(doubt_line.c_str(), "; a confidence of %f%%, below %f%%, not mapped", &has, &needs), 2)
      << doubt_line;
  EXPECT_LT(has, needs) << doubt_line;
  EXPECT_GT(needs, 99.0f) << doubt_line;
  EXPECT_NE(text.find(", scoring at least 0.960; "), std::string::npos) << text.substr(0, 300);
  // The counts: the sure glyphs are those mapped and those that lose their
  // character to a better glyph.
  std::size_t better = 0;
  for (std::size_t at = 0; (at = text.find(" better, not mapped\n", at)) != std::string::npos; ++at) ++better;
  unsigned long candidates = 0, n_sure = 0, n_review = 0, n_blank = 9;
  ASSERT_EQ(std::sscanf(counts.c_str(), "# 500 glyphs, %lu candidates, %lu sure, %lu for review, %lu without ink",
                        &candidates, &n_sure, &n_review, &n_blank), 4)
      << counts;
  EXPECT_EQ(n_sure, picks.size() + better);
  EXPECT_EQ(n_review, 500 - n_sure);
  EXPECT_EQ(n_blank, 0u);

  // A second run refuses the existing map, and with --force replaces it.
  const outcome again = ptntool(d, run);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "ptntool: sure.map exists; give --force to replace it\n");
  EXPECT_EQ(again.out, "");
  std::vector<std::string> forced = run;
  forced.push_back("--force");
  EXPECT_EQ(ptntool(d, forced).status, 0);
  EXPECT_EQ(test::to_string(test::read_file(d.file("sure.map"))), text);
}

// Decoded by libpng's own reader, into 8-bit grey.


// The rows of '#' and '.' that show --ascii draws a glyph in, under its
// heading line.
std::vector<std::string> ascii_glyph(const std::string& shown) {
  std::vector<std::string> rows;
  std::istringstream in(shown);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) rows.push_back(line);
  return rows;
}

// Near-twins: characters that differ in a stroke or a part, which the
// pooled shapes of the ranking hardly tell apart.
const std::vector<std::uint32_t> twins = {
    0x5167, 0x5185,  // 內 内
    0x518A, 0x518C,  // 冊 册
    0x5229, 0x524C,  // 利 剌
    0x51B6, 0x6D3D,  // 冶 洽
};

// The raw 24 x 24 glyphs of the twins as import draws them from the Ming
// font (show --ascii reads them back), each bolder to the right by so many
// pixels.
bytes drawn_twins(test::temp_dir& d, int bolder) {
  std::string map;
  for (std::size_t i = 0; i < twins.size(); ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "U+%04X %04zX\n", twins[i], 0xFA40 + i);
    map += line;
  }
  test::write_file(d.file("twins.map"), test::to_bytes(map));
  const outcome imported = ptntool(d, {"import", "--size", "24", "--face", ming_tw, "--map",
                                       "twins.map", "-o", "drawn.ptn", ming});
  EXPECT_EQ(imported.status, 0) << imported.err;
  bytes raw(twins.size() * 72, 0);
  for (std::size_t i = 0; i < twins.size(); ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "%04zX", 0xFA40 + i);
    const auto rows = ascii_glyph(ptntool(d, {"show", "--ascii", "drawn.ptn", code}).out);
    EXPECT_EQ(rows.size(), 24u) << code;
    for (std::size_t r = 0; r < rows.size() && r < 24; ++r)
      for (std::size_t c = 0; c < 24; ++c)
        for (std::size_t k = 0; k <= std::size_t(bolder) && k <= c; ++k)
          if (rows[r][c - k] == '#') raw[i * 72 + r * 3 + c / 8] |= std::uint8_t(0x80 >> (c % 8));
  }
  return raw;
}

TEST(PtntoolMatch, NearTwinsEachToItself) {
  NEEDS_FONTS();
  for (const bool bolder : {false, true}) {
    SCOPED_TRACE(bolder ? "a pixel bolder" : "as the font draws them");
    test::temp_dir d;
    test::write_file(d.file("twins.ptn"), test::glyforge_pattern({}, 24, drawn_twins(d, bolder ? 1 : 0)));
    const outcome r = ptntool(d, {"match", "twins.ptn", ming, "--face", ming_tw, "--map-out", "twins.out"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string counts;
    const auto lines = lines_of(r.out, counts);
    ASSERT_EQ(lines.size(), twins.size());
    for (std::size_t i = 0; i < twins.size(); ++i)
      EXPECT_EQ(lines[i].best[0].code_point, twins[i]) << lines[i].code;
    // Every line of the map is right; the glyphs drawn by the font itself
    // are all sure, the bolder ones when they clearly win.
    const auto picks = picks_of(test::to_string(test::read_file(d.file("twins.out"))));
    for (const auto& p : picks) EXPECT_EQ(p.code_point, twins[p.code - 0xFA40]) << std::hex << p.code;
    if (!bolder) {
      EXPECT_EQ(picks.size(), twins.size());
    } else {
      EXPECT_GE(picks.size(), twins.size() / 2);
    }
  }
}

// A collection of two faces, each with U+4E00 and U+4E01 drawn with the
// Ming font's outlines of 一 and 丁: face 0 as they are, face 1 swapped.
constexpr char two_faces[] = R"py(
import fontforge, sys
src = fontforge.open(sys.argv[1] + "(AR PL UMing TW)")
def face(name, order):
    f = fontforge.font()
    f.encoding = "UnicodeFull"
    f.em = src.em; f.ascent = src.ascent; f.descent = src.descent
    f.fontname = f.familyname = f.fullname = name
    for cp, from_cp in zip((0x4E00, 0x4E01), order):
        src.selection.select(from_cp); src.copy()
        f.selection.select(cp); f.paste()
    return f
a = face("FaceZero", (0x4E00, 0x4E01))
b = face("FaceOne", (0x4E01, 0x4E00))
a.generateTtc(sys.argv[2], (b,), layer=a.activeLayer)
)py";

TEST(PtntoolMatch, AFaceForEachFont) {
  NEEDS_FONTS();
  test::temp_dir d;
  const test::run_result ff = test::run_fontforge(d.path, two_faces, {ming, d.file("two.ttc")});
  ASSERT_EQ(ff.status, 0) << ff.output;
  // 丁 as the Ming font draws it: U+4E01 in face 0, U+4E00 in face 1.
  test::write_file(d.file("ding.map"), test::to_bytes("U+4E01 FA40\n"));
  ASSERT_EQ(ptntool(d, {"import", "--size", "24", "--face", ming_tw, "--map", "ding.map", "-o",
                        "ding.ptn", ming}).status, 0);
  struct row {
    std::vector<std::string> fonts;
    std::uint32_t best;
    bool mapped;
  };
  const std::vector<row> table = {
      {{"two.ttc:0"}, 0x4E01, true},
      {{"two.ttc:1"}, 0x4E00, true},
      {{"two.ttc", "--face", "1"}, 0x4E00, true},    // one face for every font
      {{"two.ttc:0", "--face", "1"}, 0x4E01, true},  // the font's own face first
      // Both faces: U+4E00 is drawn by face 1 first, and face 0 draws it as
      // 一, so the two do not agree.
      {{"two.ttc:1", "two.ttc:0"}, 0x4E00, false},
      {{"two.ttc:0", "two.ttc:1"}, 0x4E01, false},
      // A --face after each font is that font's.
      {{"two.ttc", "--face", "1", "two.ttc", "--face", "0"}, 0x4E00, false},
      {{"two.ttc", "--face", "0", "two.ttc", "--face", "1"}, 0x4E01, false},
      {{"two.ttc", "--face", "1", "two.ttc", "--face", "1"}, 0x4E00, true},
      {{"two.ttc:1", "--face", "1", "two.ttc", "--face", "1"}, 0x4E00, true},
      // One before the first font is for those without their own.
      {{"--face", "1", "two.ttc", "two.ttc", "--face", "0"}, 0x4E00, false},
      {{"--face", "0", "two.ttc", "--face", "1", "two.ttc"}, 0x4E00, false},
      // One --face alone is for every font, wherever it stands.
      {{"two.ttc", "two.ttc", "--face", "1"}, 0x4E00, true},
      {{"--face", "1", "two.ttc", "two.ttc:0"}, 0x4E00, false},
      // The Ming font's face 2 draws 丁 at U+4E01, against face 1 of the
      // collection, which has no face 2.
      {{"two.ttc", "--face", "1", ming, "--face", ming_tw}, 0x4E00, false},
      {{ming, "--face", ming_tw, "two.ttc", "--face", "1"}, 0x4E01, false},
  };
  for (const row& r : table) {
    std::vector<std::string> run = {"match", "ding.ptn", "--ranges", "U+4E00-U+4E01", "--map-out",
                                    "ding.out", "--force"};
    run.insert(run.end(), r.fonts.begin(), r.fonts.end());
    std::string trace;
    for (const std::string& f : r.fonts) trace += f + " ";
    SCOPED_TRACE(trace);
    const outcome m = ptntool(d, run);
    ASSERT_EQ(m.status, 0) << m.err;
    std::string counts;
    const auto lines = lines_of(m.out, counts);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].best[0].code_point, r.best);
    EXPECT_EQ(lines[0].best[0].score, "1.000");
    const auto picks = picks_of(test::to_string(test::read_file(d.file("ding.out"))));
    EXPECT_EQ(picks.size(), r.mapped ? 1u : 0u);
    if (r.mapped && !picks.empty()) {
      EXPECT_EQ(picks[0].code_point, r.best);
    }
  }
  // A face the font lacks is refused, naming the font without its face.
  const outcome none = ptntool(d, {"match", "ding.ptn", "two.ttc:0", ming + ":7"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "ptntool: " + ming + ": no face 7; the font has 4 faces, 0 to 3\n");
  // A file whose name ends in a colon and digits is that file.
  test::write_file(d.file("odd.ttc:1"), test::read_file(d.file("two.ttc")));
  const outcome odd = ptntool(d, {"match", "ding.ptn", "odd.ttc:1", "--ranges", "U+4E00-U+4E01"});
  ASSERT_EQ(odd.status, 0) << odd.err;
  EXPECT_EQ(odd.out.rfind("FA40\tU+4E01\t1.000", 0), 0u) << odd.out;
}

// Faces that contradict each other are a usage error, in the run's
// language, before any file is read or written: the names need not exist.
TEST(PtntoolMatch, FacesThatContradictAreRefused) {
  test::temp_dir d;
  struct row {
    std::vector<std::string> args;  // behind "match"
    std::string english, chinese;
  };
  const std::vector<row> table = {
      {{"f.ptn", "a.ttc:0", "--face", "1", "b.ttc", "--face", "1"},
       "a.ttc:0 names face 0, but the --face after it names face 1",
       "a.ttc:0 指定字面 0，但其後的 --face 指定字面 1"},
      // The --face after the second font is that font's, not the first's.
      {{"f.ptn", "a.ttc", "--face", "0", "b.ttc:2", "--face", "1"},
       "b.ttc:2 names face 2, but the --face after it names face 1",
       "b.ttc:2 指定字面 2，但其後的 --face 指定字面 1"},
      {{"f.ptn", "a.ttc", "--face", "1", "--face", "1", "b.ttc"},
       "two --face follow a.ttc; give one after each font",
       "a.ttc 之後有兩個 --face；每個字型之後只給一個"},
      {{"--face", "1", "f.ptn", "--face", "0", "a.ttc", "b.ttc"},
       "--face before the first font is for every font; give it once",
       "第一個字型之前的 --face 適用於每個字型；只給一次"},
  };
  for (const row& r : table) {
    std::vector<std::string> args = {"match", "--map-out", "f.map"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    std::string trace;
    for (const std::string& a : r.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const outcome english = ptntool(d, args);
    EXPECT_EQ(english.status, 2);
    EXPECT_EQ(english.err.rfind("ptntool: " + r.english + "\nusage: ptntool match [", 0), 0u)
        << english.err;
    EXPECT_EQ(english.out, "");
    if (!test::on_windows()) {
      test::run_options o;
      o.args = args;
      o.cwd = d.path;
      o.env = {"LANG=zh_TW.UTF-8"};
      const test::run_result chinese = test::run_ptntool(o);
      EXPECT_EQ(chinese.status, 2);
      EXPECT_EQ(chinese.errors.rfind("ptntool: " + r.chinese + "\n用法：ptntool match [", 0), 0u)
          << chinese.errors;
    }
    EXPECT_TRUE(test::names_in(d.path).empty());
  }
  // A file whose name ends in a colon and digits is that file, and the
  // --face after it is its face: no contradiction, and the run goes on to
  // read the file.
  test::write_file(d.file("c.ttc:1"), test::to_bytes("x"));
  const outcome named = ptntool(d, {"match", "f.ptn", "c.ttc:1", "--face", "0", "b.ttc", "--face", "1"});
  EXPECT_EQ(named.status, 2);
  EXPECT_EQ(named.err.find("names face"), std::string::npos) << named.err;
  EXPECT_NE(named.err.find("f.ptn"), std::string::npos) << named.err;
}

TEST(PtntoolMatch, ThePriorMakesSureTheCharacterAtTheCodeNeverAnother) {
  NEEDS_FONTS();
  test::temp_dir d;
  // 剌 two pixels bolder: its twin 利 is close, and the match alone is
  // unsure. Filed at 剌's own Big5 code AB66, and at 利's, A751.
  const bytes twins_raw = drawn_twins(d, 2);
  const bytes la = test::slice(twins_raw, 5 * 72, 72);  // 剌, the sixth twin
  for (const char* code : {"AB66", "A751"}) {
    SCOPED_TRACE(code);
    test::write_file(d.file("la.ptn"), test::glyforge_pattern({}, 24, la, code));
    const auto run = [&](bool prior) {
      std::vector<std::string> args = {"match", "la.ptn", ming, "--face", ming_tw, "--map-out",
                                       "la.map", "--force"};
      if (prior) args.insert(args.end(), {"--prior", "hkscs"});
      const outcome r = ptntool(d, args);
      EXPECT_EQ(r.status, 0) << r.err;
      return std::make_pair(r.out, picks_of(test::to_string(test::read_file(d.file("la.map")))));
    };
    const auto [plain_out, plain] = run(false);
    EXPECT_TRUE(plain.empty()) << plain_out;
    EXPECT_EQ(plain_out.find("agree"), std::string::npos);
    const auto [out, picks] = run(true);
    std::string counts;
    const auto lines = lines_of(out, counts);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].best[0].code_point, 0x524Cu);
    if (std::string(code) == "AB66") {
      ASSERT_EQ(picks.size(), 1u) << out;
      EXPECT_EQ(picks[0].code_point, 0x524Cu);
      EXPECT_NE(counts.find(", 1 of the 1 at a code of HKSCS agree with it"), std::string::npos) << counts;
    } else {
      EXPECT_TRUE(picks.empty()) << out;
      EXPECT_NE(counts.find(", 0 of the 1 at a code of HKSCS agree with it"), std::string::npos) << counts;
    }
  }
  const outcome bad = ptntool(d, {"match", "la.ptn", ming, "--prior", "gb"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--prior takes hkscs, not 'gb'"), std::string::npos) << bad.err;
}

// Hei, whose designs differ most from the Ming font's.
const std::string hei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

TEST(PtntoolMatch, TwoFontsNeverKeepAWrongLineThatOneKeepsRight) {
  NEEDS_FONTS();
  if (!have(hei)) GTEST_SKIP() << hei << " missing: fonts-wqy-zenhei (tools/install-deps)";
  test::temp_dir d;
  // The shipped standard glyphs at user-defined codes, whose true characters
  // code page 950 gives for their standard codes.
  test::write_file(d.file("my.ptn"), test::glyforge_pattern({}, 24, test::shipped_raw(24), "FA40"));
  glyforge::platform::converter conv("UTF-32BE", "BIG5");
  ASSERT_TRUE(conv.ok());
  const auto standard = test::codes_from(0xA440, 500);
  const auto user = test::codes_from(0xFA40, 500);
  std::map<std::uint16_t, std::uint32_t> truth;
  for (std::size_t i = 0; i < 500; ++i) truth[user[i]] = unicode_of(conv, standard[i]);

  // Each font's map, and the map of both in each order: code to character.
  const auto map_of = [&](const std::vector<std::string>& fonts, const std::string& name) {
    std::vector<std::string> run = {"match", "my.ptn"};
    run.insert(run.end(), fonts.begin(), fonts.end());
    run.insert(run.end(), {"--map-out", name});
    const outcome r = ptntool(d, run);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::uint16_t, std::uint32_t> m;
    for (const auto& p : picks_of(test::to_string(test::read_file(d.file(name))))) m[p.code] = p.code_point;
    return m;
  };
  const auto ming_only = map_of({ming}, "ming.map"), hei_only = map_of({hei}, "hei.map");
  for (const auto& both : {map_of({ming, hei}, "ming-hei.map"), map_of({hei, ming}, "hei-ming.map")}) {
    std::size_t wrong_both = 0;
    for (const auto& [code, cp] : both) {
      wrong_both += cp != truth[code];
      for (const auto* one : {&ming_only, &hei_only}) {
        const auto kept = one->find(code);
        if (kept != one->end() && kept->second == truth[code]) {
          EXPECT_EQ(cp, truth[code]) << std::hex << code;
        }
      }
    }
    std::size_t wrong_ming = 0, wrong_hei = 0;
    for (const auto& [code, cp] : ming_only) wrong_ming += cp != truth[code];
    for (const auto& [code, cp] : hei_only) wrong_hei += cp != truth[code];
    EXPECT_LE(wrong_both, std::min(wrong_ming, wrong_hei));
    EXPECT_GT(both.size(), 0u);
  }
}

TEST(PtntoolMatch, TheExportThroughTheMapPutsGlyphsAtTheirCharacters) {
  NEEDS_FONTS();
  test::temp_dir d;
  // The shipped glyphs filed at FA40 on, as a user's own glyphs are.
  test::write_file(d.file("my.ptn"), test::glyforge_pattern({}, 24, test::shipped_raw(24), "FA40"));
  const outcome m = ptntool(d, {"match", "my.ptn", ming, "--face", ming_tw, "--map-out", "my.map"});
  ASSERT_EQ(m.status, 0) << m.err;
  const outcome e = ptntool(d, {"export", "my.ptn", "--map", "my.map", "-o", "my.ttf"});
  ASSERT_EQ(e.status, 0) << e.err;

  const auto picks = picks_of(test::to_string(test::read_file(d.file("my.map"))));
  ASSERT_GT(picks.size(), 150u);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  ASSERT_EQ(FT_New_Face(lib, d.file("my.ttf").c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
  std::set<std::uint32_t> mapped;
  for (const auto& p : picks) {
    // The glyph at the character is the glyph at the code's private-use code point.
    const FT_UInt at_pua = FT_Get_Char_Index(face, glyforge::fonts::pua_of(p.code));
    EXPECT_NE(at_pua, 0u) << std::hex << p.code;
    EXPECT_EQ(FT_Get_Char_Index(face, p.code_point), at_pua) << std::hex << p.code_point;
    mapped.insert(p.code_point);
  }
  // The best characters of the glyphs left out are not in the font.
  std::string counts;
  for (const match_line& l : lines_of(m.out, counts)) {
    if (mapped.count(l.best[0].code_point) == 0) {
      EXPECT_EQ(FT_Get_Char_Index(face, l.best[0].code_point), 0u) << l.code;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A record whose code is no Big5 code (a damaged file; ptntool's fuzzing
// found it) is ranked, but makes no map line: the map parser would refuse
// the whole map.
TEST(PtntoolMatch, ARecordOfNoBig5CodeMakesNoMapLine) {
  NEEDS_FONTS();
  test::temp_dir d;
  // The third shipped glyph, 4E01, is a sure match: its record's code is 0000.
  bytes file = test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 3 * 72), "FA40");
  test::put16(file, 256 + 2 * 76 + 2, 0x0000);
  test::write_file(d.file("bad.ptn"), file);
  const outcome m = ptntool(d, {"match", "bad.ptn", ming, "--face", ming_tw, "--map-out", "bad.map"});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_NE(m.out.find("\n0000\tU+4E01\t"), std::string::npos) << m.out;
  const std::string map = test::to_string(test::read_file(d.file("bad.map")));
  EXPECT_NE(map.find("# 0000: U+4E01 "), std::string::npos) << map;
  EXPECT_NE(map.find("; no Big5 code, not mapped\n"), std::string::npos) << map;
  std::vector<glyforge::fonts::char_pick> picks;
  std::size_t bad_line = 0;
  ASSERT_EQ(glyforge::fonts::parse_map(map, picks, bad_line), glyforge::fonts::map_error::none) << map;
  for (const auto& p : picks) EXPECT_NE(p.code, 0) << map;
}

// A sheet of 24-pixel glyphs: cells of 108 x 89 image pixels, eight a row;
// in a cell the glyph at (4, 4) and its best candidate at (56, 4), two image
// pixels a glyph pixel; (105, 30) is paper in a sure cell, grey in an unsure
// one.
constexpr std::uint32_t cell_w = 108, cell_h = 89, glyph_at = 4, candidate_at = 56;

TEST(PtntoolMatch, SheetsOneForEachLeadByte) {
  NEEDS_FONTS();
  test::temp_dir d;
  const bytes raw = test::slice(test::shipped_raw(24), 0, 200 * 72);
  test::write_file(d.file("common.raw"), raw);
  const outcome r = ptntool(d, {"match", "--raw", "24", "--start", "A4FE", "common.raw", ming,
                                "--face", ming_tw, "--top", "2", "--sheet", "review.png",
                                "--map-out", "review.map"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A4FE alone, then the 157 codes of A5, then the rest on A6.
  EXPECT_EQ(test::names_in(d.path),
            (std::vector<std::string>{"common.raw", "review-A4.png", "review-A5.png",
                                      "review-A6.png", "review.map"}));
  const image a4 = decode(test::read_file(d.file("review-A4.png")));
  const image a5 = decode(test::read_file(d.file("review-A5.png")));
  EXPECT_EQ(a4.width, 8 * cell_w + 1);
  EXPECT_EQ(a4.height, cell_h);
  ASSERT_EQ(a5.width, 8 * cell_w + 1);
  ASSERT_EQ(a5.height, 20 * cell_h);  // 157 cells, eight a row

  std::set<std::uint16_t> sure;
  for (const auto& p : picks_of(test::to_string(test::read_file(d.file("review.map"))))) sure.insert(p.code);
  std::string counts;
  const auto lines = lines_of(r.out, counts);
  ASSERT_EQ(lines.size(), 200u);
  ASSERT_GT(sure.size(), 0u);
  ASSERT_LT(sure.size(), 157u);
  const std::uint32_t ink = 0, paper = 255;
  for (std::uint32_t k = 0; k < 157; ++k) {
    const std::size_t glyph = 1 + k;  // A540 follows A4FE in the file
    const match_line& l = lines[glyph];
    SCOPED_TRACE(l.code);
    const std::uint32_t x0 = cell_w * (k % 8), y0 = cell_h * (k / 8);
    // The glyph, pixel by pixel.
    for (std::uint32_t row = 0; row < 24; ++row)
      for (std::uint32_t col = 0; col < 24; ++col) {
        const bool set = raw[glyph * 72 + row * 3 + col / 8] & (0x80 >> (col % 8));
        ASSERT_EQ(a5.at(x0 + glyph_at + 2 * col, y0 + glyph_at + 2 * row), set ? ink : paper)
            << row << "," << col;
      }
    const bool is_sure = sure.count(static_cast<std::uint16_t>(std::stoul(l.code, nullptr, 16))) != 0;
    EXPECT_EQ(a5.at(x0 + 105, y0 + 30), is_sure ? 255 : 200);
    if (k % 16 != 0) continue;
    // The best candidate, as import draws the Ming font's character.
    test::temp_dir e;
    char map[32];
    std::snprintf(map, sizeof map, "U+%04X FA40\n", l.best[0].code_point);
    test::write_file(e.file("one.map"), test::to_bytes(map));
    ASSERT_EQ(ptntool(e, {"import", "--size", "24", "--face", ming_tw, "--map", "one.map", "-o",
                          "one.ptn", ming}).status, 0);
    const auto drawn = ascii_glyph(ptntool(e, {"show", "--ascii", "one.ptn", "FA40"}).out);
    ASSERT_EQ(drawn.size(), 24u);
    for (std::uint32_t row = 0; row < 24; ++row)
      for (std::uint32_t col = 0; col < 24; ++col)
        ASSERT_EQ(a5.at(x0 + candidate_at + 2 * col, y0 + glyph_at + 2 * row),
                  drawn[row][col] == '#' ? ink : paper)
            << row << "," << col;
  }

  // An existing page stops the run before anything is written.
  test::temp_dir e;
  test::write_file(e.file("common.raw"), test::slice(test::shipped_raw(24), 0, 200 * 72));
  test::write_file(e.file("review-A6.png"), test::to_bytes("mine"));
  const outcome refused = ptntool(e, {"match", "--raw", "24", "--start", "A4FE", "common.raw", ming,
                                      "--sheet", "review.png", "--map-out", "m.map"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "ptntool: review-A6.png exists; give --force to replace it\n");
  EXPECT_EQ(test::names_in(e.path), (std::vector<std::string>{"common.raw", "review-A6.png"}));
}

TEST(PtntoolMatch, InputsItRefuses) {
  NEEDS_FONTS();
  test::temp_dir d;
  test::write_file(d.file("common.raw"), test::slice(test::shipped_raw(24), 0, 10 * 72));
  test::write_file(d.file("cut.ttf"), test::slice(test::read_file(ming), 0, 4096));
  test::write_file(d.file("empty.ptn"), test::prefix(test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 72)), 0));
  const std::vector<std::string> raw = {"match", "--raw", "24", "--start", "A440", "common.raw"};
  const auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> a = raw;
    a.insert(a.end(), tail.begin(), tail.end());
    return ptntool(d, a);
  };

  const outcome yi = with({ming, "--ranges", "U+A000-U+A48F,U+1F600"});  // Yi syllables, a face
  EXPECT_EQ(yi.status, 1);
  EXPECT_EQ(yi.err, "ptntool: " + ming + ": no character within the ranges U+A000-U+A48F,U+1F600\n");

  const outcome backwards = with({ming, "--ranges", "U+4E00-U+9FFF,U+9FFF-U+4E00"});
  EXPECT_EQ(backwards.status, 2);
  EXPECT_EQ(backwards.err.rfind("ptntool: --ranges takes U+XXXX-U+YYYY or U+XXXX, separated by "
                                "commas; 'U+9FFF-U+4E00' is no range\n", 0), 0u) << backwards.err;
  for (const char* bad : {"", "4E00-9FFF", "U+D800", "U+110000", "U+4E00-", "U+4E00,,U+4E01"})
    EXPECT_EQ(with({ming, "--ranges", bad}).status, 2) << bad;

  const outcome cut = with({ming, "cut.ttf"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "ptntool: cut.ttf is cut short\n");

  // A BDF glyph of two rows where its BBX says three.
  test::write_file(d.file("bad.bdf"), test::to_bytes(
      "STARTFONT 2.1\nFONT bad\nSIZE 24 75 75\nFONTBOUNDINGBOX 24 24 0 0\n"
      "STARTPROPERTIES 1\nCHARSET_REGISTRY \"ISO10646\"\nENDPROPERTIES\nCHARS 1\n"
      "STARTCHAR uni4E00\nENCODING 19968\nSWIDTH 1000 0\nDWIDTH 24 0\nBBX 24 3 0 10\n"
      "BITMAP\nFFFFFF\nFFFFFF\nENDCHAR\nENDFONT\n"));
  const outcome bdf = with({"bad.bdf"});
  EXPECT_EQ(bdf.status, 1);
  EXPECT_NE(bdf.err.find("ptntool: bad.bdf is damaged: 1 glyph cannot be read\n"),
            std::string::npos) << bdf.err;

  test::write_file(d.file("junk.ttf"), test::to_bytes(std::string(4096, 'x')));
  const outcome junk = with({ming, "junk.ttf"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.err.rfind("ptntool: junk.ttf: not a font that FreeType reads (", 0), 0u) << junk.err;

  const outcome face = with({ming, "--face", "4"});
  EXPECT_EQ(face.status, 1);
  EXPECT_EQ(face.err, "ptntool: " + ming + ": no face 4; the font has 4 faces, 0 to 3\n");

  const outcome missing = with({"none.ttf"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "ptntool: none.ttf: No such file or directory\n");

  const outcome empty = ptntool(d, {"match", "empty.ptn", ming, "--map-out", "empty.map"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out.rfind("# 0 glyphs, ", 0), 0u) << empty.out;
  EXPECT_NE(empty.out.find(", 0 sure, 0 for review, 0 without ink\n"), std::string::npos) << empty.out;
  EXPECT_EQ(empty.err, "");

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"match", "common.raw"},
           {"match", "--raw", "24", "--start", "A440", "common.raw"},
           {"match", "--top", "0", "common.raw", ming},
           {"match", "--top", "21", "common.raw", ming},
           {"match", "--min", "1.5", "common.raw", ming},
           {"match", "--min", "0.9999", "common.raw", ming},
           {"match", "--face", "-1", "common.raw", ming},
           {"match", "--map-out", "x", "--sheet", "x", "common.raw", ming},
       })
    EXPECT_EQ(ptntool(d, args).status, 2) << args.back();
  EXPECT_EQ(test::names_in(d.path),
            (std::vector<std::string>{"bad.bdf", "common.raw", "cut.ttf", "empty.map", "empty.ptn",
                                      "junk.ttf"}));
}

TEST(PtntoolMatch, AGlyphWithoutInkHasNoCandidates) {
  NEEDS_FONTS();
  test::temp_dir d;
  bytes raw = test::slice(test::shipped_raw(24), 0, 3 * 72);
  std::fill(raw.begin() + 72, raw.begin() + 144, 0);  // A441 blank
  test::write_file(d.file("three.raw"), raw);
  const outcome r = ptntool(d, {"match", "--raw", "24", "--start", "A440", "three.raw", ming,
                                "--face", ming_tw, "--top", "1", "--map-out", "three.map"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string counts;
  const auto lines = lines_of(r.out, counts);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].code, "A441");
  EXPECT_TRUE(lines[1].best.empty());
  EXPECT_EQ(lines[2].best.size(), 1u);
  EXPECT_NE(r.out.find("\nA441\n"), std::string::npos) << r.out;
  EXPECT_NE(counts.find(", 1 without ink"), std::string::npos) << counts;
  EXPECT_NE(test::to_string(test::read_file(d.file("three.map"))).find("# A441: no ink, no candidate\n"),
            std::string::npos);
}

}  // namespace
