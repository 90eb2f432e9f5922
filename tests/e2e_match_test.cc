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

#include "fonts/char_map.h"
#include "fonts/ink.h"
#include "platform/platform.h"
#include "support.h"

namespace {

using test::bytes;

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
  std::vector<glyforge::fonts::char_pick> picks;
  std::size_t bad_line = 0;
  ASSERT_EQ(glyforge::fonts::parse_map(text, picks, bad_line), glyforge::fonts::map_error::none)
      << "line " << bad_line;
  EXPECT_EQ(glyforge::fonts::first_shared_code_point(picks), picks.size());
  EXPECT_EQ(glyforge::fonts::first_shared_code(picks), picks.size());

  // Exactly the glyphs whose best scores at least 0.960, each under its code;
  // of glyphs that match one character, the map keeps one and says so.
  std::map<std::uint32_t, std::vector<std::uint16_t>> claims;
  for (const match_line& m : lines)
    if (m.best[0].score >= "0.960")
      claims[m.best[0].code_point].push_back(static_cast<std::uint16_t>(std::stoul(m.code, nullptr, 16)));
  std::size_t shared = 0;
  for (const auto& [cp, codes] : claims) {
    std::vector<std::uint16_t> in_map;
    for (const auto& p : picks)
      if (p.code_point == cp) in_map.push_back(p.code);
    ASSERT_EQ(in_map.size(), 1u) << std::hex << cp;
    EXPECT_NE(std::find(codes.begin(), codes.end(), in_map[0]), codes.end()) << std::hex << cp;
    if (codes.size() > 1) ++shared;
  }
  EXPECT_EQ(picks.size(), claims.size());
  if (shared != 0) {
    EXPECT_NE(text.find(" better, not mapped\n"), std::string::npos);
  }
  EXPECT_GT(picks.size(), 300u);
  EXPECT_LT(picks.size(), 500u);
  // A person reviews the runner-up and the glyphs left out in the comments.
  EXPECT_NE(text.find("# A440: U+4E00 "), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find(", runner-up U+"), std::string::npos);
  EXPECT_NE(text.find("; below 0.960, not mapped\n"), std::string::npos);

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

TEST(PtntoolMatch, TheExportThroughTheMapPutsGlyphsAtTheirCharacters) {
  NEEDS_FONTS();
  test::temp_dir d;
  // The shipped glyphs filed at FA40 on, as a user's own glyphs are.
  test::write_file(d.file("my.ptn"), test::glyforge_pattern({}, 24, test::shipped_raw(24), "FA40"));
  const outcome m = ptntool(d, {"match", "my.ptn", ming, "--face", ming_tw, "--map-out", "my.map"});
  ASSERT_EQ(m.status, 0) << m.err;
  const outcome e = ptntool(d, {"export", "my.ptn", "--map", "my.map", "-o", "my.ttf"});
  ASSERT_EQ(e.status, 0) << e.err;

  std::vector<glyforge::fonts::char_pick> picks;
  std::size_t bad_line = 0;
  ASSERT_EQ(glyforge::fonts::parse_map(test::to_string(test::read_file(d.file("my.map"))), picks,
                                       bad_line),
            glyforge::fonts::map_error::none);
  ASSERT_GT(picks.size(), 300u);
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
  // The characters of glyphs below the least score are not in the font.
  std::string counts;
  for (const match_line& l : lines_of(m.out, counts)) {
    if (l.best[0].score < "0.960" && mapped.count(l.best[0].code_point) == 0) {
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
  bytes file = test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 3 * 72), "FA40");
  test::put16(file, 256 + 76 + 2, 0x0000);
  test::write_file(d.file("bad.ptn"), file);
  const outcome m = ptntool(d, {"match", "bad.ptn", ming, "--face", ming_tw, "--min", "0",
                                "--map-out", "bad.map"});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_NE(m.out.find("\n0000\t"), std::string::npos) << m.out;
  const std::string map = test::to_string(test::read_file(d.file("bad.map")));
  EXPECT_NE(map.find("; no Big5 code, not mapped\n"), std::string::npos) << map;
  std::vector<glyforge::fonts::char_pick> picks;
  std::size_t bad_line = 0;
  ASSERT_EQ(glyforge::fonts::parse_map(map, picks, bad_line), glyforge::fonts::map_error::none) << map;
  ASSERT_EQ(picks.size(), 2u) << map;
  EXPECT_EQ(picks[0].code, 0xFA40);
  EXPECT_EQ(picks[1].code, 0xFA42);
}

// The size of a PNG image from its header.
void png_size(const bytes& png, std::uint32_t& w, std::uint32_t& h) {
  ASSERT_GE(png.size(), 24u);
  ASSERT_EQ(test::to_string(test::slice(png, 1, 3)), "PNG");
  const auto be = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  w = be(16), h = be(20);
}

TEST(PtntoolMatch, SheetsOneForEachLeadByte) {
  NEEDS_FONTS();
  test::temp_dir d;
  test::write_file(d.file("common.raw"), test::slice(test::shipped_raw(24), 0, 200 * 72));
  const outcome r = ptntool(d, {"match", "--raw", "24", "--start", "A4FE", "common.raw", ming,
                                "--face", ming_tw, "--top", "2", "--sheet", "review.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A4FE alone, then the 157 codes of A5, then the rest on A6.
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"common.raw", "review-A4.png",
                                                              "review-A5.png", "review-A6.png"}));
  std::uint32_t w4, h4, w5, h5;
  png_size(test::read_file(d.file("review-A4.png")), w4, h4);
  png_size(test::read_file(d.file("review-A5.png")), w5, h5);
  EXPECT_EQ(w4, w5);
  EXPECT_EQ(h5, 157 * h4);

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
  EXPECT_NE(empty.out.find(", 0 at or above 0.960, 0 below, 0 without ink\n"), std::string::npos) << empty.out;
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
