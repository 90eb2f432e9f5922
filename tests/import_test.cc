// Import: outline fonts that FontForge draws for the test, bitmap fonts
// written here by hand, and the refusals.
#include "fonts/import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "codes/codes.h"
#include "support.h"

using namespace glyforge;

namespace {

// ---- An outline font ----

// Rectangles in font units of an em of 480 (ascent 420, descent 60): at 24
// and at 16 pixels every edge lies on a pixel boundary (20 and 30 units).
struct rect {
  // Font units with y growing upward from the baseline, so a negative y lies in the descent. Code
  // below relies on x0 < x1 and y0 < y1.
  int x0, y0, x1, y1;
};

// The advance is in font units too. One table feeds both the drawing script and expected_ink, so
// the font and the expectation cannot drift apart.
struct outline_glyph {
  std::uint32_t cp;
  int advance;
  std::vector<rect> rects;
};

// The tests index this table by position (0 is FA40, 1 is FA41, 2 is 8E40), so new entries belong
// at the end, and they change the counts of read and skipped glyphs that the tests expect.
const std::vector<outline_glyph> outline_glyphs = {
    {0xE000, 480, {{60, 180, 240, 360}}},               // FA40
    {0xE001, 480, {{0, -60, 480, 0}, {420, 0, 480, 420}}},  // FA41: bottom band, right bar
    {0xE311, 240, {{0, 0, 240, 420}}},                  // 8E40: half width, at the origin
    {0xEEB8, 480, {{0, -180, 60, 0}}},                  // 8140: reaches below the cell
    {0xF6B1, 480, {{0, 0, 60, 60}}},                    // past the last ETen code
    {0x0041, 480, {{0, 0, 60, 60}}},                    // not private-use
};

// GLYPHS is a placeholder that outline_fonts replaces with a Python list. The *_add attributes are
// turned off so that FontForge takes the hhea, typo and win metrics as absolute values instead of
// offsets to what it computes from the outlines; otherwise the glyph below the cell could shift
// the ascent and descent. The second font keeps only code points below 0xE000, which leaves U+0041
// alone.
constexpr char draw_fonts[] = R"(
import fontforge, sys

def make(path, glyphs):
    f = fontforge.font()
    f.encoding = "UnicodeFull"
    f.ascent = 420
    f.descent = 60
    for attr in ("hhea_ascent_add", "hhea_descent_add", "os2_typoascent_add",
                 "os2_typodescent_add", "os2_winascent_add", "os2_windescent_add"):
        setattr(f, attr, False)
    f.hhea_ascent = f.os2_typoascent = f.os2_winascent = 420
    f.hhea_descent = f.os2_typodescent = -60
    f.os2_windescent = 60
    for cp, advance, rects in glyphs:
        g = f.createChar(cp, "u%04X" % cp)
        pen = g.glyphPen()
        for x0, y0, x1, y1 in rects:
            pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0))
            pen.closePath()
        pen = None
        g.width = advance
    f.generate(path)

glyphs = [GLYPHS]
make(sys.argv[1], glyphs)
make(sys.argv[2], [g for g in glyphs if g[0] < 0xE000])
)";

struct outline_fonts {
  // Owns the folder that both paths point into, so the paths hold only as long as this object
  // lives.
  test::temp_dir dir;
  std::string pua, plain;
  outline_fonts() {
    std::string list;
    for (const auto& g : outline_glyphs) {
      // Writes each glyph as a Python tuple, for instance "(57344, 480, [(60, 180, 240, 360), ]),
      // ". Python accepts the trailing commas, so the last element needs no special case.
      list += "(" + std::to_string(g.cp) + ", " + std::to_string(g.advance) + ", [";
      for (const rect& r : g.rects)
        list += "(" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ", " +
                std::to_string(r.x1) + ", " + std::to_string(r.y1) + "), ";
      list += "]), ";
    }
    std::string script = draw_fonts;
    // find is case-sensitive, so it passes over the lower-case names in the script and stops at
    // the placeholder; 6 is the placeholder's length.
    script.replace(script.find("GLYPHS"), 6, list);
    pua = dir.file("pua.ttf");
    plain = dir.file("plain.ttf");
    const test::run_result r = test::run_fontforge(dir.path, script, {pua, plain});
    // The files are checked besides the exit status, so that a run that ends well but writes
    // nothing stops here and not in a later import.
    if (r.status != 0 || !test::file_exists(pua) || !test::file_exists(plain))
      throw std::runtime_error("fontforge failed: " + r.output);
  }
};

const outline_fonts& outlines() {
  // FontForge runs once, on the first call, and all callers share the two fonts. If the
  // constructor throws, the static stays uninitialised and the next call tries again.
  static const auto fonts = std::make_unique<outline_fonts>();
  return *fonts;
}

// The ink that the rectangles give in a cell of n pixels.
std::set<std::pair<int, int>> expected_ink(const outline_glyph& g, int n) {
  // Font units per pixel: 20 at 24 pixels, 30 at 16. Another n is exact only if it divides 480 and
  // its unit divides every rectangle edge.
  const int unit = 480 / n;
  const int off = 0;  // every pen origin at the left edge
  std::set<std::pair<int, int>> ink;
  // Rows count down from the ascent at 420, and the end row and column are exclusive. For {60,
  // 180, 240, 360} at 24, rows run from (420 - 360) / 20 = 3 to before (420 - 180) / 20 = 12, and
  // columns from 60 / 20 = 3 to before 12; at 16 both run from 2 to 7.
  for (const rect& r : g.rects)
    for (int row = (420 - r.y1) / unit; row < (420 - r.y0) / unit; ++row)
      for (int col = r.x0 / unit; col < r.x1 / unit; ++col) ink.insert({row, col + off});
  return ink;
}

// Gives ink as (row, column) pairs, the same form as expected_ink and freetype_ink, so that sets
// compare directly whatever the stored bitmap looks like. It scans the n by n cell and nothing
// beyond it.
std::set<std::pair<int, int>> ink_of(const fonts::ink_glyph& g, int n) {
  std::set<std::pair<int, int>> ink;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (fonts::ink_at(g.ink, n, r, c)) ink.insert({r, c});
  return ink;
}

TEST(import_outline, renders_the_rectangles_at_24_and_16) {
  for (int n : {24, 16}) {
    SCOPED_TRACE(n);
    auto set = std::make_unique<fonts::glyph_set>();
    fonts::import_options o;
    o.size = n;
    fonts::import_report report;
    ASSERT_EQ(fonts::import_font(outlines().pua.c_str(), o, *set, report),
              fonts::import_status::ok);
    EXPECT_FALSE(report.from_strike);
    EXPECT_EQ(set->size, n);
    // In Big5 code order: 8E40 before FA40 and FA41.
    ASSERT_EQ(set->count, 3u);
    EXPECT_EQ(set->glyphs[0].code, 0x8E40);
    EXPECT_EQ(set->glyphs[1].code, 0xFA40);
    EXPECT_EQ(set->glyphs[2].code, 0xFA41);
    EXPECT_EQ(ink_of(set->glyphs[0], n), expected_ink(outline_glyphs[2], n));
    EXPECT_EQ(ink_of(set->glyphs[1], n), expected_ink(outline_glyphs[0], n));
    EXPECT_EQ(ink_of(set->glyphs[2], n), expected_ink(outline_glyphs[1], n));
    // The shapes themselves, for the formula above: at 24 the half-width
    // glyph takes columns 0 to 11, the band the three rows under the baseline.
    if (n == 24) {
      // The rectangle is 420 units high, so it fills rows 0 to 20; row 21 is the first one under
      // the baseline.
      EXPECT_TRUE(ink_of(set->glyphs[0], n).count({0, 0}));
      EXPECT_TRUE(ink_of(set->glyphs[0], n).count({20, 11}));
      EXPECT_FALSE(ink_of(set->glyphs[0], n).count({21, 11}));
      EXPECT_FALSE(ink_of(set->glyphs[0], n).count({20, 12}));
      EXPECT_TRUE(ink_of(set->glyphs[2], n).count({23, 0}));
      // The band is 3 rows of 24 pixels and the bar 21 rows of 3 pixels. They touch at the
      // baseline but do not overlap, so the sum of 135 counts no pixel twice.
      EXPECT_EQ(ink_of(set->glyphs[2], n).size(), 3u * 24 + 21u * 3);
    }

    // Skipped glyphs are reported in order of their code in the font. U+0041 is not among them,
    // since it lies outside the private use area and does not count as a candidate.
    ASSERT_EQ(report.skipped.size(), 2u);
    EXPECT_EQ(report.skipped[0].char_code, 0xEEB8u);
    EXPECT_EQ(report.skipped[0].why, fonts::import_skip_reason::outside);
    // The glyph reaches down to -180: (420 + 180) / 20 = 30 rows at 24, which is 6 more than the
    // cell has, and 600 / 30 = 20 rows at 16, which is 4 more.
    EXPECT_EQ(report.skipped[0].over, n == 24 ? 6 : 4);
    // The six glyphs of the table less U+0041: read counts the skipped ones as well as the
    // imported ones.
    EXPECT_EQ(report.read, 5u);
    EXPECT_EQ(report.moved, 0u);
    EXPECT_EQ(report.skipped[1].char_code, 0xF6B1u);
    EXPECT_EQ(report.skipped[1].why, fonts::import_skip_reason::no_user_code);
  }
}

TEST(import_outline, refuses_a_font_without_private_use_glyphs_or_a_big5_charmap) {
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_options o;
  fonts::import_report report;
  EXPECT_EQ(fonts::import_font(outlines().plain.c_str(), o, *set, report),
            fonts::import_status::no_glyphs);
  EXPECT_EQ(set->count, 0u);
  EXPECT_TRUE(report.skipped.empty());
  o.reg = fonts::registry::big5;
  // This uses the font that does have private-use glyphs, so the refusal can only come from the
  // charmap.
  EXPECT_EQ(fonts::import_font(outlines().pua.c_str(), o, *set, report),
            fonts::import_status::no_charmap);
}

// ---- Bitmap fonts written by hand ----

struct bdf_glyph {
  // The value of ENCODING, a code in whatever registry bdf_text is given: a code point for
  // ISO10646-1, a Big5 code for Big5.ETen-0.
  unsigned encoding;
  int dwidth;
  // The bounding box as BDF has it: xoff and yoff place its lower left corner relative to the pen
  // origin, with y upward. The top row in the cell is therefore ascent - yoff - h.
  int w, h, xoff, yoff;
  // One hex string per row from the top, leftmost pixel in the highest bit, padded to whole bytes:
  // "90" in a box 4 wide sets columns 0 and 3.
  std::vector<std::string> rows;
};

std::string bdf_text(int pixel, int ascent, int descent, const char* registry,
                     const std::vector<bdf_glyph>& glyphs) {
  // STARTPROPERTIES announces 5 properties: PIXEL_SIZE, FONT_ASCENT, FONT_DESCENT and the two
  // CHARSET ones appended below. The number has to change with them. At 72 dpi a point is a pixel,
  // so the same size serves for both.
  std::string t = "STARTFONT 2.1\nFONT -test-t-Medium-R-Normal--" + std::to_string(pixel) + "-" +
                  std::to_string(pixel * 10) + "-72-72-C-" + std::to_string(pixel * 10) + "-" +
                  registry + "\nSIZE " + std::to_string(pixel) + " 72 72\nFONTBOUNDINGBOX " +
                  std::to_string(pixel) + " " + std::to_string(pixel) + " 0 -" +
                  std::to_string(descent) + "\nSTARTPROPERTIES 5\nPIXEL_SIZE " +
                  std::to_string(pixel) + "\nFONT_ASCENT " + std::to_string(ascent) +
                  "\nFONT_DESCENT " + std::to_string(descent) + "\n";
  const std::string reg = registry;
  // The last dash separates registry from encoding, so "Big5.ETen-0" gives "Big5.ETen" and "0".
  // The argument must contain a dash.
  const auto dash = reg.rfind('-');
  t += "CHARSET_REGISTRY \"" + reg.substr(0, dash) + "\"\nCHARSET_ENCODING \"" +
       reg.substr(dash + 1) + "\"\nENDPROPERTIES\nCHARS " + std::to_string(glyphs.size()) + "\n";
  for (const bdf_glyph& g : glyphs) {
    t += "STARTCHAR g" + std::to_string(g.encoding) + "\nENCODING " + std::to_string(g.encoding) +
         "\nSWIDTH 1000 0\nDWIDTH " + std::to_string(g.dwidth) + " 0\nBBX " +
         std::to_string(g.w) + " " + std::to_string(g.h) + " " + std::to_string(g.xoff) + " " +
         std::to_string(g.yoff) + "\nBITMAP\n";
    for (const auto& r : g.rows) t += r + "\n";
    t += "ENDCHAR\n";
  }
  return t + "ENDFONT\n";
}

TEST(import_strike, places_by_ascent_and_moves_rounding_back_inside) {
  test::temp_dir dir;
  const std::string font = dir.file("t.bdf");
  test::write_file(font, test::to_bytes(bdf_text(
                             24, 20, 4, "ISO10646-1",
                             {
                                 {0x41, 24, 1, 1, 0, 0, {"80"}},           // not private-use
                                 {0xE000, 12, 4, 2, 1, -1, {"F0", "90"}},  // narrow: at the origin
                                 {0xE001, 24, 4, 2, 23, 0, {"F0", "00"}},  // 3 past the right edge
                                 {0xE002, 24, 4, 2, 22, 0, {"C0", "00"}},  // at the right edge
                                 {0xE003, 24, 1, 1, 0, 20, {"80"}},        // 1 above the cell
                                 {0xE004, 24, 2, 1, 23, 0, {"C0"}},        // 1 past the right edge
                                 {0xF6B1, 24, 1, 1, 0, 0, {"80"}},         // no user-defined code
                             })));
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_options o;
  fonts::import_report report;
  ASSERT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::ok);
  EXPECT_TRUE(report.from_strike);
  // E000, E002, E003 and E004 remain. Each code follows from the code point and not from the
  // position in the set, so the skipped E001 leaves FA41 unused.
  ASSERT_EQ(set->count, 4u);
  EXPECT_EQ(set->glyphs[0].code, 0xFA40);
  // Baseline 20 rows down, the origin at the left edge: column xoff 1.
  const std::set<std::pair<int, int>> first = {{19, 1}, {19, 2}, {19, 3}, {19, 4},
                                               {20, 1}, {20, 4}};
  EXPECT_EQ(ink_of(set->glyphs[0], 24), first);
  EXPECT_EQ(set->glyphs[1].code, 0xFA42);
  // The box is 4 wide from column 22 and so reaches past the edge, but its ink ends at column 23.
  // Only ink counts, and this glyph is not among the moved ones.
  EXPECT_EQ(ink_of(set->glyphs[1], 24), (std::set<std::pair<int, int>>{{18, 22}, {18, 23}}));
  EXPECT_EQ(set->glyphs[2].code, 0xFA43);
  // The one pixel would lie in row 20 - 20 - 1 = -1 and is moved down to row 0.
  EXPECT_EQ(ink_of(set->glyphs[2], 24), (std::set<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(set->glyphs[3].code, 0xFA44);
  // Ink in columns 23 and 24 moves left by one as a whole; clipping would have left a single
  // pixel.
  EXPECT_EQ(ink_of(set->glyphs[3], 24), (std::set<std::pair<int, int>>{{19, 22}, {19, 23}}));
  EXPECT_EQ(report.read, 6u);
  EXPECT_EQ(report.moved, 2u);
  ASSERT_EQ(report.skipped.size(), 2u);
  EXPECT_EQ(report.skipped[0].char_code, 0xE001u);
  EXPECT_EQ(report.skipped[0].why, fonts::import_skip_reason::outside);
  // Columns 23 to 26 are inked and the last valid one is 23. Overshooting by 1 is moved back in
  // the glyphs above; 3 is refused.
  EXPECT_EQ(report.skipped[0].over, 3);
  EXPECT_EQ(report.skipped[1].char_code, 0xF6B1u);
  EXPECT_EQ(report.skipped[1].why, fonts::import_skip_reason::no_user_code);

  // A bitmap font has nothing to offer at another size, and says what it has.
  o.size = 32;
  // The set and the report still hold the previous import here, so the checks that follow also
  // show that the report describes the latest call.
  EXPECT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::no_strike);
  EXPECT_EQ(report.strikes, (std::vector<fonts::strike_size>{{24, 24}}));
  EXPECT_FALSE(report.outlines);
  // Nor a charmap of Big5 codes.
  o.size = 24;
  o.reg = fonts::registry::big5;
  EXPECT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::no_charmap);
  EXPECT_EQ(report.charmaps, std::vector<std::string>{"Unicode"});
}

TEST(import_strike, big5_font_takes_its_user_defined_codes) {
  test::temp_dir dir;
  const std::string font = dir.file("b.bdf");
  // A440 is a standard Big5 character and comes first in the file, so the test sees both that it
  // is skipped and that its place does not matter. FEFE puts its pixel in the top right corner:
  // row 14 - 13 - 1 = 0, column 15.
  test::write_file(font, test::to_bytes(bdf_text(16, 14, 2, "Big5.ETen-0",
                                                 {
                                                     {0xA440, 16, 1, 1, 0, 0, {"80"}},
                                                     {0x8140, 16, 1, 1, 0, 0, {"80"}},
                                                     {0xFEFE, 16, 1, 1, 15, 13, {"80"}},
                                                 })));
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_options o;
  o.size = 16;
  o.reg = fonts::registry::big5;
  fonts::import_report report;
  ASSERT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::ok);
  ASSERT_EQ(set->count, 2u);
  EXPECT_EQ(set->glyphs[0].code, 0x8140);
  EXPECT_EQ(ink_of(set->glyphs[0], 16), (std::set<std::pair<int, int>>{{13, 0}}));
  EXPECT_EQ(set->glyphs[1].code, 0xFEFE);
  EXPECT_EQ(ink_of(set->glyphs[1], 16), (std::set<std::pair<int, int>>{{0, 15}}));
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].char_code, 0xA440u);
  EXPECT_EQ(report.skipped[0].why, fonts::import_skip_reason::no_user_code);
  // The same font has no Unicode charmap.
  o.reg = fonts::registry::unicode;
  EXPECT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::no_charmap);
}

TEST(import_strike, more_than_max_records_is_an_error) {
  test::temp_dir dir;
  std::vector<bdf_glyph> glyphs;
  // One glyph more than a set may hold, at consecutive code points from the start of the private
  // use area.
  for (unsigned cp = 0xE000; cp < 0xE000 + pattern::max_records + 1; ++cp)
    glyphs.push_back({cp, 16, 1, 1, 0, 0, {"80"}});
  const std::string font = dir.file("many.bdf");
  test::write_file(font, test::to_bytes(bdf_text(16, 14, 2, "ISO10646-1", glyphs)));
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_options o;
  o.size = 16;
  fonts::import_report report;
  EXPECT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::too_many);
  // With exactly max_records glyphs the same import succeeds, which pins the limit as inclusive.
  glyphs.pop_back();
  test::write_file(font, test::to_bytes(bdf_text(16, 14, 2, "ISO10646-1", glyphs)));
  EXPECT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::ok);
  EXPECT_EQ(set->count, pattern::max_records);
}

// The bytes of a font in memory import as the file does, gzipped too.
TEST(import_bytes, the_same_as_from_the_file) {
  const test::bytes font = test::read_file(outlines().pua);
  auto from_file = std::make_unique<fonts::glyph_set>();
  auto from_bytes = std::make_unique<fonts::glyph_set>();
  fonts::import_options o;
  fonts::import_report a, b;
  ASSERT_EQ(fonts::import_font(outlines().pua.c_str(), o, *from_file, a), fonts::import_status::ok);
  ASSERT_EQ(fonts::import_font_bytes(font, o, *from_bytes, b), fonts::import_status::ok);
  // An assertion that ends the test, because the loop indexes both sets by one count.
  ASSERT_EQ(from_bytes->count, from_file->count);
  for (std::uint32_t i = 0; i < from_file->count; ++i) {
    EXPECT_EQ(from_bytes->glyphs[i].code, from_file->glyphs[i].code);
    EXPECT_EQ(from_bytes->glyphs[i].ink, from_file->glyphs[i].ink);
  }
  EXPECT_EQ(b.read, a.read);
  EXPECT_EQ(b.skipped.size(), a.skipped.size());
  // Cut short, and no font at all.
  EXPECT_EQ(fonts::import_font_bytes(std::span(font).first(font.size() / 2), o, *from_bytes, b),
            fonts::import_status::cut_short);
  // The set held the glyphs of the successful import above, so a failed import has to empty it.
  EXPECT_EQ(from_bytes->count, 0u);
  const test::bytes text = test::to_bytes("no font");
  EXPECT_EQ(fonts::import_font_bytes(text, o, *from_bytes, b), fonts::import_status::cannot_open);
}

// ---- Refusals ----

TEST(import_refusals, files_that_are_no_font_and_sizes_outside_16_to_64) {
  test::temp_dir dir;
  const std::string text = dir.file("text.bdf");
  test::write_file(text, test::to_bytes("not a font at all\n"));
  const std::string fifo = dir.file("fifo");
  // Nobody writes to this pipe. A plain blocking open for reading would wait forever, so an import
  // that opens it that way hangs the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_report report;
  fonts::import_options o;
  int ft_error = 0;
  // The optional last argument receives FreeType's own error code, which tells more than the
  // status does.
  EXPECT_EQ(fonts::import_font(text.c_str(), o, *set, report, &ft_error),
            fonts::import_status::cannot_open);
  EXPECT_NE(ft_error, 0);
  EXPECT_EQ(fonts::import_font(dir.file("missing").c_str(), o, *set, report),
            fonts::import_status::cannot_read);
  EXPECT_EQ(fonts::import_font(dir.path.c_str(), o, *set, report),
            fonts::import_status::cannot_read);
  EXPECT_EQ(fonts::import_font(fifo.c_str(), o, *set, report), fonts::import_status::cannot_read);
  // 15 and 65 are the nearest sizes outside the range. The font is one that imports well, so the
  // size alone causes the refusal.
  for (int n : {0, 15, 65, 100}) {
    o.size = n;
    EXPECT_EQ(fonts::import_font(outlines().pua.c_str(), o, *set, report),
              fonts::import_status::bad_size)
        << n;
    EXPECT_EQ(set->count, 0u);
  }
}

}  // namespace

// ---- A real CJK font ----

namespace {

constexpr char zenhei[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// The ink FreeType renders of code point cp in monochrome at n pixels per
// em, in the cell whose baseline lies baseline rows down, unmoved.
std::set<std::pair<int, int>> freetype_ink(FT_Face face, std::uint32_t cp, int baseline) {
  std::set<std::pair<int, int>> ink;
  // The caller must have set the pixel size on the face. FT_LOAD_NO_BITMAP passes over embedded
  // bitmaps so that the outline is rendered, and the mono target hints it for one bit per pixel.
  if (FT_Load_Char(face, cp, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
    throw std::runtime_error("FreeType cannot render it");
  // This bitmap belongs to the face's glyph slot, which the next FT_Load_Char overwrites, hence
  // the copy into a set. bitmap_top counts rows upward from the baseline: with the baseline at 20
  // and bitmap_top at 18, the first row is cell row 2. Rows and columns can be negative or past
  // the cell, which the caller needs in order to work out the shift.
  const FT_Bitmap& b = face->glyph->bitmap;
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c)
      if (b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] & (0x80 >> (c % 8)))
        ink.insert({baseline - face->glyph->bitmap_top + static_cast<int>(r),
                    face->glyph->bitmap_left + static_cast<int>(c)});
  return ink;
}

std::set<std::pair<int, int>> shifted(const std::set<std::pair<int, int>>& ink, int dy, int dx) {
  std::set<std::pair<int, int>> out;
  for (const auto& [r, c] : ink) out.insert({r + dy, c + dx});
  return out;
}

}  // namespace

// Ideographs at their code points, filed from FA40: each glyph is exactly
// FreeType's rendering with its pen origin on the import's one baseline,
// moved as a whole only where it crosses an edge, and by at most the
// rounding slack.
TEST(import_cjk, ideographs_are_freetypes_rendering_on_one_origin) {
  ASSERT_TRUE(test::file_exists(zenhei)) << "fonts-wqy-zenhei is missing (tools/install-deps)";
  std::vector<std::uint32_t> cps;
  // 64 consecutive ideographs, to which the next loop adds 8 more.
  for (std::uint32_t cp = 0x4E00; cp < 0x4E40; ++cp) cps.push_back(cp);
  for (std::uint32_t cp : {0x92B6u, 0x9F98u, 0x5B57u, 0x570Bu, 0x9AD4u, 0x7DDAu, 0x8B8Au, 0x6C38u})
    cps.push_back(cp);
  fonts::import_options o;
  std::uint16_t code = 0xFA40;
  for (std::uint32_t cp : cps) {
    o.picks.push_back({cp, code});
    // Adding 1 would not do: the trail bytes 40 to 7E give 63 codes, and the 72 picks go past
    // FA7E, after which Big5 continues at FAA1.
    code = codes::big5_inc_code(code);
  }
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, zenhei, 0, &face), 0);
  for (int n : {16, 24, 32, 64}) {
    SCOPED_TRACE(n);
    o.size = n;
    auto set = std::make_unique<fonts::glyph_set>();
    fonts::import_report report;
    ASSERT_EQ(fonts::import_font(zenhei, o, *set, report), fonts::import_status::ok);
    EXPECT_FALSE(report.from_strike);
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_TRUE(report.damaged.empty());
    ASSERT_EQ(set->count, cps.size());
    EXPECT_EQ(report.read, cps.size());
    // A width of 0 means the same as the height. This must come before freetype_ink, and again for
    // each size, since the one face serves them all.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(n)), 0);
    // The typo metrics (819 and -205 on an em of 1024) put it a row or
    // more higher than the ink of the font's ideographs, which reaches
    // from -159 to 870.
    const int baseline = report.baseline_row;
    EXPECT_EQ(report.baseline, fonts::baseline_source::ideograph_ink);
    // The right side is n * 819 / 1024 rounded to the nearest row: 19 at 24 pixels, so the
    // baseline must be at row 20 or lower in the cell.
    EXPECT_GT(baseline, (2 * n * 819 + 1024) / 2048);
    // The farthest a glyph may be moved: 2 pixels at 16, 24 and 32, and (64 + 8) / 16 = 4 at 64.
    const int slack = n <= 40 ? 2 : (n + 8) / 16;
    std::uint32_t moved = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
      SCOPED_TRACE(cps[i]);
      const fonts::ink_glyph& g = set->glyphs[i];
      // The picks were given rising codes, so the set, which is in code order, has the same order
      // as cps.
      ASSERT_EQ(g.code, o.picks[i].code);
      const auto want = freetype_ink(face, cps[i], baseline);
      const auto got = ink_of(g, n);
      // begin and rbegin below need at least one pixel.
      ASSERT_FALSE(want.empty());
      // The shift that brings the rendering inside, the least there is.
      int dy = 0, dx = 0;
      // The set sorts by row first, so its ends give the top and bottom rows; the columns need the
      // scan below.
      const int top = want.begin()->first, bottom = want.rbegin()->first;
      int left = n, right = -1;
      for (const auto& p : want) left = std::min(left, p.second), right = std::max(right, p.second);
      // A top row of -1 gives a shift of 1 down; at 24, a bottom row of 24 gives 23 - 24 = -1.
      // Where no edge is crossed the shift stays 0 and the import must match FreeType exactly.
      if (top < 0) dy = -top;
      if (bottom >= n) dy = n - 1 - bottom;
      if (left < 0) dx = -left;
      if (right >= n) dx = n - 1 - right;
      EXPECT_LE(std::abs(dx), slack);
      EXPECT_LE(std::abs(dy), slack);
      if (dx != 0 || dy != 0) ++moved;
      EXPECT_EQ(got, shifted(want, dy, dx));
    }
    EXPECT_EQ(report.moved, moved);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

namespace {

constexpr char ming[] = "/usr/share/fonts/truetype/arphic/uming.ttc";

// Common ideographs, as a user would pick them.
constexpr char32_t common22[] = U"的一是不了人我在有他這中大來上國個到說們為子";

fonts::import_options picks_of(std::u32string_view chars, int n, int face) {
  fonts::import_options o;
  o.size = n;
  o.face = face;
  std::uint16_t code = 0xFA40;
  for (char32_t c : chars) {
    o.picks.push_back({static_cast<std::uint32_t>(c), code});
    code = codes::big5_inc_code(code);
  }
  return o;
}

}  // namespace

// Both CJK fonts, CWIN and CMEX 16: common ideographs share one pen
// origin, bar at most two moved on their own, and an import of a few of
// them puts each exactly where an import of all of them does.
TEST(import_cjk, one_baseline_per_font_and_size) {
  struct row {
    const char* font;
    int face;
    file_kind kind;
  };
  const row rows[] = {
      {zenhei, 0, KIND_CWIN}, {ming, 2, KIND_CWIN}, {zenhei, 0, KIND_CMEX}, {ming, 2, KIND_CMEX}};
  // Built from the pointer, the view ends before the terminating zero, so it has 22 characters and
  // index 21 below is the last.
  const std::u32string_view all(common22);
  for (const row& r : rows) {
    ASSERT_TRUE(test::file_exists(r.font)) << r.font << " is missing (tools/install-deps)";
    for (int n : {16, 24, 32, 64}) {
      // CMEX differs from CWIN in its usable area only at 16, where glyph row 0 is not stored and
      // 15 rows remain for ink.
      if (r.kind == KIND_CMEX && n != 16) continue;
      SCOPED_TRACE(std::string(r.font) + " kind " + std::to_string(r.kind) + " at " +
                   std::to_string(n));
      fonts::import_options o = picks_of(all, n, r.face);
      o.kind = r.kind;
      auto set = std::make_unique<fonts::glyph_set>();
      fonts::import_report report;
      ASSERT_EQ(fonts::import_font(r.font, o, *set, report), fonts::import_status::ok);
      ASSERT_EQ(set->count, all.size());
      EXPECT_TRUE(report.skipped.empty());
      EXPECT_LE(report.moved, 2u);
      // Three of them, alone, land where they did among all.
      for (std::size_t i : {std::size_t{0}, std::size_t{7}, std::size_t{21}}) {
        fonts::import_options one = picks_of(all.substr(i, 1), n, r.face);
        one.kind = r.kind;
        // picks_of files its first character at FA40; this restores the code that the character
        // has in the full import, so only the company of the other glyphs differs.
        one.picks[0].code = o.picks[i].code;
        auto alone = std::make_unique<fonts::glyph_set>();
        fonts::import_report alone_report;
        ASSERT_EQ(fonts::import_font(r.font, one, *alone, alone_report), fonts::import_status::ok);
        // Equal baselines show that the row does not depend on which glyphs are picked. If it did,
        // a character imported later would not line up with those already there.
        EXPECT_EQ(alone_report.baseline_row, report.baseline_row);
        ASSERT_EQ(alone->count, 1u);
        EXPECT_EQ(ink_of(alone->glyphs[0], n), ink_of(set->glyphs[i], n)) << i;
      }
    }
  }
}

// Glyphs larger than the em are refused with their size, and with fit
// drawn again smaller so that they fill the cell, centred.
TEST(import_cjk, fit_draws_glyphs_larger_than_the_em_again_to_fill_the_cell) {
  ASSERT_TRUE(test::file_exists(zenhei)) << "fonts-wqy-zenhei is missing (tools/install-deps)";
  fonts::import_options o;
  o.size = 64;
  // Each is one pixel too large in one direction, so no shift can bring it inside.
  o.picks = {{0x5984, 0xFA40}, {0x5FC6, 0xFA41}};  // 60x65 and 65x61 at 64
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_report report;
  // With every pick refused the import as a whole fails, yet the report still lists the reasons.
  EXPECT_EQ(fonts::import_font(zenhei, o, *set, report), fonts::import_status::no_glyphs);
  ASSERT_EQ(report.skipped.size(), 2u);
  EXPECT_EQ(report.skipped[0].why, fonts::import_skip_reason::too_large);
  EXPECT_EQ(report.skipped[0].height, 65);
  EXPECT_EQ(report.skipped[1].width, 65);
  o.fit = true;
  ASSERT_EQ(fonts::import_font(zenhei, o, *set, report), fonts::import_status::ok);
  EXPECT_EQ(report.scaled, 2u);
  ASSERT_EQ(set->count, 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto ink = ink_of(set->glyphs[i], 64);
    // Starts as an inverted box. If a glyph had no ink, the box would stay that way and fail the
    // size check below.
    int top = 64, bottom = -1, left = 64, right = -1;
    for (const auto& [r, c] : ink) {
      top = std::min(top, r), bottom = std::max(bottom, r);
      left = std::min(left, c), right = std::max(right, c);
    }
    // The long side takes 63 or 64 pixels, and the glyph stands in the middle.
    EXPECT_GE(std::max(bottom - top, right - left) + 1, 63);
    // Centred in rows 0 to 63, top and bottom add up to 63. An odd number of spare rows cannot be
    // split evenly: 61 rows from 1 to 61 add up to 62, hence the tolerance of 1.
    EXPECT_LE(std::abs((top + bottom) - 63), 1);
    EXPECT_LE(std::abs((left + right) - 63), 1);
  }
}
