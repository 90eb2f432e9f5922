// End-to-end runs of ptntool import on fonts that FontForge draws for the
// test, on damaged and cut-off fonts, and of glyforge given a font as its
// input: the statuses, the messages and the files they leave.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"

namespace {

// What one run of ptntool left behind, so that a test can check status, standard output and error
// text separately and print err when a status is wrong.
struct outcome {
  int status;
  std::string out, err;
};

// Runs ptntool with dir as its working directory. The tests can therefore name files without a
// path, and the messages they compare contain the bare name, such as "outline.ttf", rather than a
// directory that differs from run to run.
outcome ptntool(const std::string& dir, const std::vector<std::string>& args) {
  test::run_options o;
  o.args = args;
  o.cwd = dir;
  const test::run_result r = test::run_ptntool(o);
  return {r.status, r.output, r.errors};
}

// ---- Fonts drawn by FontForge ----

// An em of 480 with the typo metrics spanning it (420 and -60): at 24
// pixels a unit is 20, the baseline 21 rows down. box is 18 x 18 pixels at
// 24, with its top 3 rows down.
constexpr char draw_fonts[] = R"(
import fontforge, sys

def make(family, glyphs, strike=None, base=None, typo=(420, -60), hhea=(420, -60)):
    f = fontforge.font()
    f.encoding = "UnicodeFull"
    f.familyname = f.fontname = f.fullname = family
    f.ascent = 420
    f.descent = 60
    for attr in ("hhea_ascent_add", "hhea_descent_add", "os2_typoascent_add",
                 "os2_typodescent_add", "os2_winascent_add", "os2_windescent_add"):
        setattr(f, attr, False)
    f.os2_typoascent, f.os2_typodescent = typo
    f.hhea_ascent, f.hhea_descent = hhea
    f.os2_winascent = 420
    f.os2_windescent = 60
    if base is not None:
        f.horizontalBaseline = (("ideo", "romn"), (("DFLT", "romn", (base, 0), ()),
                                                   ("hani", "ideo", (base, 0), ())))
    for cp, rects in glyphs:
        g = f.createChar(cp, "u%04X" % cp)
        pen = g.glyphPen()
        for x0, y0, x1, y1 in rects:
            pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0))
            pen.closePath()
        pen = None
        g.width = 480
    if strike:
        rows = "\n".join(["0000"] * 3 + ["3FF8"] * 8 + ["0000"] * 5)
        open(strike, "w").write(
            "STARTFONT 2.1\nFONT -gf-s-Medium-R-Normal--16-160-72-72-C-160-ISO10646-1\n"
            "SIZE 16 72 72\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 3\nPIXEL_SIZE 16\n"
            "FONT_ASCENT 14\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS 1\nSTARTCHAR uE000\n"
            "ENCODING 57344\nSWIDTH 1000 0\nDWIDTH 16 0\nBBX 16 16 0 -2\nBITMAP\n" + rows +
            "\nENDCHAR\nENDFONT\n")
        f.importBitmaps(strike)
    return f

box = [(60, 0, 420, 360)]
a = make("GfA", [(0x92B6, box), (0x4E1F, [(0, -60, 480, 420)]), (0x20000, box),
                 (0x20001, [(0, 0, 20, 20)]), (0xE000, box), (0xE001, [(0, -60, 500, 420)])])
a.generate("outline.ttf")
make("GfS", [(0xE000, box)], strike="strike.bdf").generate("strike.ttf", bitmap_type="ttf")
b = make("GfB", [(0xE000, [(0, 0, 60, 60)])])
a.generateTtc("two.ttc", (b,), ttcflags=(), layer="Fore")
a.generateTtc("two.otc", (b,), ttcflags=("cff",), layer="Fore")
make("GfBase", [(0xE000, box)], base=-120, typo=(400, -40), hhea=(450, -90)).generate("base.ttf")
make("GfHhea", [(0xE000, box)], typo=(400, -40), hhea=(450, -90)).generate("hhea.ttf")
# A contour a 480th of a pixel wide at 24: it renders no ink.
make("GfHair", [(0xE000, box), (0xE001, [(100, 100, 101, 300)])]).generate("hair.ttf")
)";

// Runs the script once in a directory of its own and refuses to exist unless all the fonts are
// there. A missing font thus fails as a drawing error here and not as a puzzling import failure in
// some later test.
struct drawn_fonts {
  test::temp_dir dir;
  drawn_fonts() {
    // The status is tested inside the loop over the names, so when FontForge itself fails the
    // exception names outline.ttf, the first of them, whichever font the script stopped at. The
    // output appended to the message tells the real cause.
    const test::run_result r = test::run_fontforge(dir.path, draw_fonts, {});
    for (const char* f : {"outline.ttf", "strike.ttf", "two.ttc", "base.ttf", "hhea.ttf", "hair.ttf",
                          "two.otc"})
      if (r.status != 0 || !test::file_exists(dir.file(f)))
        throw std::runtime_error(std::string("fontforge did not draw ") + f + ": " + r.output);
  }
};

// The static local draws the fonts on the first call and hands the same object to later callers.
// If the constructor throws, the static stays uninitialised and the next caller runs FontForge
// again. Tests also write maps and pattern files into this shared directory and leave them there,
// so a new test needs file names that do not clash, or --force.
const drawn_fonts& fonts() {
  static const auto made = std::make_unique<drawn_fonts>();
  return *made;
}

// The rows and columns of a glyph's ink, as first and last of each.
struct extent {
  // -1 stands for no ink at all, so a blank glyph compares unequal to any extent with real rows
  // and columns.
  int top = -1, bottom = -1, left = -1, right = -1;
  // EXPECT_EQ on whole extents needs this comparison; it checks all four edges at once.
  bool operator==(const extent&) const = default;
};

// Finds the bounding box of the ink in an n by n cell, both ends inclusive. A glyph with ink just
// at row 1, column 0 gives {1, 1, 0, 0}. n must be the size the glyph was stored with, since at()
// is given it to find a pixel.
extent extent_of(const test::file_glyph& g, int n) {
  extent e;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (g.at(n, r, c)) {
        // Rows are visited from the top down, so the first inked one is the top and is never
        // changed again, while bottom is simply overwritten until the last.
        if (e.top < 0) e.top = r;
        e.bottom = r;
        // Unlike the top, the left edge cannot be fixed by the first ink found: a lower row may
        // start further left. The test for a negative value lets the first inked column replace
        // the -1.
        if (e.left < 0 || c < e.left) e.left = c;
        e.right = std::max(e.right, c);
      }
  return e;
}

// =====================================================================
// Characters by code point, onto chosen codes
// =====================================================================

TEST(ImportPicks, FormsOfCharAndMap) {
  const std::string& dir = fonts().dir.path;
  // One map exercises a comment line, a comment behind an entry, an empty line, a character as U+
  // and hex, and a character as its UTF-8 bytes (E4 B8 9F is U+4E1F).
  test::write_file(fonts().dir.file("good.map"),
                   test::to_bytes("# names\nU+92B6 FA40   # a rare one\n\n\xE4\xB8\x9F FA41\n"));
  struct row {
    const char* what;
    std::vector<std::string> picks;
    std::vector<std::uint16_t> codes;  // of the file written, in its order
  };
  // The box runs from 60 to 420 units across and 0 to 360 up. At 20 units a pixel that is columns
  // 3 to 20, and 18 rows standing on the baseline at 21, so rows 3 to 20.
  const extent box24 = {3, 20, 3, 20};
  // The range crosses a gap in Big5: second bytes run 40 to 7E and then A1 to FE, so the code
  // behind FA7E is FAA1, not FA7F. The last row gives 8140 after the map's codes but expects it
  // first, which pins the glyphs of the file to code order and not to the order of the arguments.
  const row rows[] = {
      {"a code point", {"--char", "U+92B6=FA40"}, {0xFA40}},
      {"the character in UTF-8", {"--char", "\xE4\xB8\x9F=A440"}, {0xA440}},
      {"a range over consecutive codes", {"--char", "U+20000-U+20001=FA7E"}, {0xFA7E, 0xFAA1}},
      {"a map file", {"--map", "good.map"}, {0xFA40, 0xFA41}},
      {"both", {"--map", "good.map", "--char", "U+20000=8140"}, {0x8140, 0xFA40, 0xFA41}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row writes the same p.ptn, so --force is needed from the second row on.
    std::vector<std::string> args = {"import", "outline.ttf", "-o", "p.ptn", "--size", "24",
                                     "--force"};
    args.insert(args.end(), r.picks.begin(), r.picks.end());
    // Wine hands a Windows program its arguments in the Unix locale's
    // charset, which the test's is not.
    if (!test::arguments_pass(args)) continue;
    const outcome o = ptntool(dir, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const test::file_glyphs got = test::read_pattern(test::read_file(fonts().dir.file("p.ptn")));
    // This has to be an ASSERT: the loop below indexes got.glyphs by the expected count and would
    // run past the end of a shorter list.
    ASSERT_EQ(got.glyphs.size(), r.codes.size());
    for (std::size_t i = 0; i < r.codes.size(); ++i) EXPECT_EQ(got.glyphs[i].code, r.codes[i]);
  }
  // U+92B6 is the box where the em puts it; 丟 fills the em.
  const outcome o = ptntool(dir, {"import", "outline.ttf", "-o", "p.ptn", "--size", "24", "--force",
                                  "--map", "good.map"});
  // The glyph checks below index the file read back, so a failed run must stop the test here,
  // before a p.ptn left by the rows above is taken for this run's.
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "imported 2 glyphs of outline.ttf (its outlines rendered) into p.ptn: read 2, "
                   "moved inside the cell 0, skipped 0\n");
  const test::file_glyphs got = test::read_pattern(test::read_file(fonts().dir.file("p.ptn")));
  EXPECT_EQ(extent_of(got.glyphs[0], 24), box24);
  // This glyph is drawn from 0 to 480 across and -60 to 420 up, so 24 columns and 24 rows: it
  // touches all four edges of the cell, and a shift of one pixel in any direction would show.
  EXPECT_EQ(extent_of(got.glyphs[1], 24), (extent{0, 23, 0, 23}));
}

// Each refusal must give its exact message and status, print nothing on standard output and leave
// the directory as it was.
TEST(ImportPicks, Refusals) {
  const test::temp_dir& d = fonts().dir;
  test::write_file(d.file("bad.map"), test::to_bytes("U+92B6 FA40\nU+92B7\n"));
  // FA7F has four hex digits but a second byte in the gap between 7E and A1, so it is the check of
  // the code, not of the line's form, that must catch it.
  test::write_file(d.file("badcode.map"), test::to_bytes("U+92B6 FA40\nU+92B7 FA7F\n"));
  test::write_file(d.file("twice.map"), test::to_bytes("U+92B6 FA40\nU+20000 FA40\n"));
  struct row {
    const char* what;
    std::vector<std::string> args;  // behind the font, the output and the size
    int status;
    std::string err;
  };
  // Where --char and --map both give FA40, the message names the map's U+92B6, the entry that came
  // second, so the --char picks are taken first. The map that cannot be opened is the one row with
  // status 2; faults in what was asked for give 1.
  const row rows[] = {
      {"a bad line", {"--map", "bad.map"}, 1,
       "ptntool: bad.map: line 2: not a character and a code\n"},
      {"a code that is no Big5 code", {"--map", "badcode.map"}, 1,
       "ptntool: badcode.map: line 2: not a Big5 code of four hex digits\n"},
      {"a code twice", {"--map", "twice.map"}, 1,
       "ptntool: U+20000=FA40: code FA40 is given twice\n"},
      {"a code twice, from --char and --map", {"--char", "U+4E1F=FA40", "--map", "twice.map"}, 1,
       "ptntool: U+92B6=FA40: code FA40 is given twice\n"},
      {"a code CMEX cannot hold", {"--char", "U+92B6=A440", "--cmex"}, 1,
       "ptntool: U+92B6=A440: a CMEX file holds only the user-defined codes (FA40-FEFE, "
       "8E40-A0FE, 8140-8DFE)\n"},
      {"C6A1, which a CMEX file does not hold either", {"--char", "U+92B6=C6A1", "--cmex"}, 1,
       "ptntool: U+92B6=C6A1: a CMEX file holds only the user-defined codes (FA40-FEFE, "
       "8E40-A0FE, 8140-8DFE)\n"},
      {"a missing map", {"--map", "none.map"}, 2, "ptntool: none.map: No such file or directory\n"},
      {"a character the font lacks", {"--char", "U+4E00=FA40"}, 1,
       "ptntool: outline.ttf: U+4E00 skipped: not in the font\n"
       "ptntool: outline.ttf: none of the characters asked for to import\n"},
      {"no face 2", {"--face", "2"}, 1, "ptntool: outline.ttf: no face 2; it has 1 face, from 0\n"},
  };
  // Taken after the three maps are written. Other tests may already have left files in this shared
  // directory, so the names are compared with this list and not with a fixed one.
  const std::vector<std::string> before = test::names_in(d.path);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> args = {"import", "outline.ttf", "-o", "out.ptn", "--size", "24"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const outcome o = ptntool(d.path, args);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.err);
    // Catches an out.ptn written in spite of the error, and equally a temporary file left lying
    // about.
    EXPECT_EQ(test::names_in(d.path), before);
  }
}

// --all files every character that has a Big5 code under it; --cmex
// takes the user-defined ones and names the others.
TEST(ImportPicks, AllCharactersWithABig5Code) {
  const std::string& dir = fonts().dir.path;
  // Of the six characters in the font, U+20000 and U+20001 have no Big5 code. --all passes them
  // over without a message, whereas U+E001, which has a code but is 500 units or 25 pixels wide,
  // is named as skipped.
  outcome o = ptntool(dir, {"import", "outline.ttf", "-o", "all.ptn", "--size", "24", "--force",
                            "--all"});
  ASSERT_EQ(o.status, 0) << o.err;
  // U+4E1F is A5E1, U+92B6 is E867 in the BIG5 table, U+E000 is FA40; the
  // over-wide U+E001 is refused.
  EXPECT_EQ(o.err, "ptntool: outline.ttf: U+E001 skipped: its rendering, 25x24 pixels, is larger "
                   "than the cell; --fit scales it down\n");
  test::file_glyphs got = test::read_pattern(test::read_file(fonts().dir.file("all.ptn")));
  ASSERT_EQ(got.glyphs.size(), 3u);
  EXPECT_EQ(got.glyphs[0].code, 0xA5E1);
  EXPECT_EQ(got.glyphs[1].code, 0xE867);
  EXPECT_EQ(got.glyphs[2].code, 0xFA40);

  // The same font with --cmex and --fit: the two standard codes drop out and U+E001 is now scaled
  // instead of refused. That gives 4 read, 2 skipped and 2 imported, one of them scaled; the
  // message has the scaled count here because --fit was given.
  o = ptntool(dir, {"import", "outline.ttf", "-o", "all.cmx", "--size", "24", "--force", "--all",
                    "--cmex", "--fit"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "imported 2 glyphs of outline.ttf (its outlines rendered) into all.cmx: read 4, "
                   "moved inside the cell 0, scaled to fit 1, skipped 2\n");
  EXPECT_EQ(o.err,
            "ptntool: outline.ttf: U+4E1F skipped: a standard Big5 code, which a CMEX file does "
            "not hold\n"
            "ptntool: outline.ttf: U+92B6 skipped: a standard Big5 code, which a CMEX file does "
            "not hold\n");
  got = test::read_pattern(test::read_file(fonts().dir.file("all.cmx")));
  ASSERT_EQ(got.glyphs.size(), 2u);
  // Last column less first being 23 means that the ink covers all 24 columns: the 25 pixel
  // rendering was brought down to the width of the cell and no further.
  EXPECT_EQ(extent_of(got.glyphs[1], 24).right - extent_of(got.glyphs[1], 24).left, 23);
}

// A CWIN file of standard codes, exported, comes back whole with --all,
// as a file of user-defined codes does.
TEST(ImportPicks, AllBringsBackAnExportOfStandardCodes) {
  for (const char* start : {"A440", "FA40"}) {
    SCOPED_TRACE(start);
    // A451 and A2CC share U+5341 (A4CA and A2CE U+5345): glibc's BIG5
    // takes A451 and A4CA back, Wine's code page 950 the others.
    if (test::on_windows() && std::string(start) == "A440") continue;
    // A new directory for each start code, so neither import nor export meets files of the pass
    // before.
    test::temp_dir d;
    // A pattern file made by glyforge from the shipped 24 pixel raw font, its 500 glyphs numbered
    // from the start code. It is both the input of the export and the file that the way back has
    // to reproduce.
    const test::bytes file = test::glyforge_pattern({}, 24, test::shipped_raw(24), start);
    test::write_file(d.file("in.ptn"), file);
    ASSERT_EQ(ptntool(d.path, {"export", "in.ptn", "-o", "in.bdf"}).status, 0);
    const outcome o = ptntool(d.path, {"import", "in.bdf", "-o", "back.ptn", "--size", "24", "--all"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "imported 500 glyphs of in.bdf (its bitmap strike) into back.ptn: read 500, "
                     "moved inside the cell 0, skipped 0\n");
    // Compares whole files, so the codes, their order, the bitmaps and whatever else the format
    // stores must all survive the trip through BDF.
    EXPECT_EQ(test::read_file(d.file("back.ptn")), file);
  }
}

// =====================================================================
// Placement, strikes and faces
// =====================================================================

// The baseline from the typo metrics that span the em, else the BASE
// table's ideographic em box, else the ascender and descender; a strike of
// the size where there is one; a face of a collection.
TEST(ImportPlacement, BaselineStrikeAndFace) {
  // how is the phrase that the summary line puts in brackets, telling a strike from a rendered
  // outline; e is where the ink of U+E000 must land.
  struct row {
    const char* what;
    std::vector<std::string> args;
    std::string how;
    extent e;
  };
  // With the em box from -120 to 360 the baseline is 360 / 20 = 18 rows down, so the 18 row box
  // fills rows 0 to 17. In hhea.ttf the typo metrics span 440 units, not the em of 480, so they do
  // not count; 450 of the 540 units from ascender to descender gives 24 * 450 / 540 = 20. The
  // strike has ink in rows 3 to 10, and 3FF8 sets columns 2 to 12. Face 1 is a 60 unit square, 3
  // pixels on baseline 21.
  const row rows[] = {
      {"typo metrics: baseline 21", {"outline.ttf", "--size", "24"}, "its outlines rendered",
       {3, 20, 3, 20}},
      {"BASE: em box from -120, baseline 18", {"base.ttf", "--size", "24"},
       "its outlines rendered", {0, 17, 3, 20}},
      {"hhea 450/-90: baseline 20", {"hhea.ttf", "--size", "24"}, "its outlines rendered",
       {2, 19, 3, 20}},
      {"the strike of 16", {"strike.ttf", "--size", "16"}, "its bitmap strike", {3, 10, 2, 12}},
      {"the outline at 24", {"strike.ttf", "--size", "24"}, "its outlines rendered",
       {3, 20, 3, 20}},
      {"face 1 of a TrueType collection", {"two.ttc", "--size", "24", "--face", "1"},
       "its outlines rendered", {18, 20, 0, 2}},
      {"face 1 of an OpenType collection", {"two.otc", "--size", "24", "--face", "1"},
       "its outlines rendered", {18, 20, 0, 2}},
      {"face 0 of an OpenType collection", {"two.otc", "--size", "24"}, "its outlines rendered",
       {3, 20, 3, 20}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // U+E000 is drawn in each of these fonts, so one pick serves all rows. The font's name comes
    // in with the row's own arguments, behind the options.
    std::vector<std::string> args = {"import", "-o", "f.ptn", "--force", "--char", "U+E000=FA40"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const outcome o = ptntool(fonts().dir.path, args);
    ASSERT_EQ(o.status, 0) << o.err;
    // The brackets are part of the text searched for, so the phrase must be the whole of what the
    // summary says about the source.
    EXPECT_NE(o.out.find("(" + r.how + ")"), std::string::npos) << o.out;
    const test::file_glyphs got = test::read_pattern(test::read_file(fonts().dir.file("f.ptn")));
    ASSERT_EQ(got.glyphs.size(), 1u);
    // The size is taken from the file written, since the strike row has a cell of 16 and the
    // others one of 24.
    EXPECT_EQ(extent_of(got.glyphs[0], got.size), r.e);
  }
}

// The glyphs are those drawn and .notdef; U+4E1F, U+92B6, U+E000 and
// U+E001 have Big5 codes.
TEST(ImportPlacement, ListNamesFacesStrikesAndCodePoints) {
  const outcome o = ptntool(fonts().dir.path, {"list", "two.otc"});
  EXPECT_EQ(o.status, 0) << o.err;
  // The six characters of GfA and .notdef make 7 glyphs. U+20000 and U+20001 lie neither in the
  // private use area nor in code page 950, so they add to the glyph count but to neither of the
  // code point counts.
  EXPECT_EQ(o.out,
            "two.otc: 2 faces\n"
            "face 0: GfA, Regular\n  glyphs: 7\n  strikes: none\n  outlines: yes\n"
            "  at private-use code points: 2\n  at code points that code page 950 maps to Big5: 4\n"
            "face 1: GfB, Regular\n  glyphs: 2\n  strikes: none\n  outlines: yes\n"
            "  at private-use code points: 1\n  at code points that code page 950 maps to Big5: 1\n");
  const outcome s = ptntool(fonts().dir.path, {"list", "strike.ttf"});
  EXPECT_NE(s.out.find("  strikes: 16 pixels\n"), std::string::npos) << s.out;
}

// What a bitmap font without the strike, or without a Unicode charmap,
// is told; a 16-row font at 75 dpi without PIXEL_SIZE is a strike of 16.
TEST(ImportPlacement, MessagesNameStrikesAndCharmaps) {
  std::string rows;
  for (int i = 0; i < 16; ++i) rows += "FFFF\n";
  // Builds the font around the given properties, so that the two files differ just in having
  // CHARSET_REGISTRY and CHARSET_ENCODING or not. The FONT line has a pixel size of 17, as 16
  // points at 75 dpi are 16 * 75 / 72 = 16.7 pixels, while the glyph has 16 rows.
  const auto font = [&](const std::string& props) {
    return "STARTFONT 2.1\nFONT -t-t-Medium-R-Normal--17-160-75-75-C-160-ISO10646-1\n"
           "SIZE 16 75 75\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 14\n"
           "FONT_DESCENT 2\n" + props + "ENDPROPERTIES\nCHARS 1\nSTARTCHAR a\nENCODING 57344\n"
           "SWIDTH 1000 0\nDWIDTH 16 0\nBBX 16 16 0 -2\nBITMAP\n" + rows + "ENDCHAR\nENDFONT\n";
  };
  test::temp_dir d;
  test::write_file(d.file("75.bdf"),
                   test::to_bytes(font("CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n")));
  test::write_file(d.file("none.bdf"), test::to_bytes(font("")));
  // Size 16 must match by the rows of the strike, because its nominal pixel size is 17.
  outcome o = ptntool(d.path, {"import", "75.bdf", "-o", "a.ptn", "--size", "16"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "imported 1 glyph of 75.bdf (its bitmap strike) into a.ptn: read 1, moved "
                   "inside the cell 0, skipped 0\n");
  // The message gives both numbers, 17 pixels and 16 rows, so that the reader can see which --size
  // would have worked.
  o = ptntool(d.path, {"import", "75.bdf", "-o", "b.ptn", "--size", "24"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ptntool: 75.bdf: no bitmap strike of 24 pixels (its strikes: 17 pixels (16 "
                   "rows)) and no outlines to render; a font with outlines is rendered at any "
                   "size\n");
  // Asked for at 16, the size that 75.bdf was just imported at, so the missing charmap is the one
  // thing that can stop it.
  o = ptntool(d.path, {"import", "none.bdf", "-o", "b.ptn", "--size", "16"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ptntool: none.bdf: no Unicode charmap (its charmaps: the font's own codes, "
                   "with no CHARSET_REGISTRY to name them)\n");
  // b.ptn was the output of both failed runs and must not be there.
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"75.bdf", "a.ptn", "none.bdf"}));
}

// A CMEX file of size 16 stores rows 1 to 15: ink in row 0 moves down a
// row where row 15 is free, and is refused where it is not.
TEST(ImportPlacement, CmexSixteenKeepsItsTopRowInk) {
  // The BBX equals the FONTBOUNDINGBOX, so the first row of BITMAP is row 0 of the cell and
  // rows[i] can be read as cell row i.
  const auto glyph = [](unsigned cp, const std::vector<std::string>& rows) {
    std::string t = "STARTCHAR g\nENCODING " + std::to_string(cp) +
                    "\nSWIDTH 1000 0\nDWIDTH 16 0\nBBX 16 16 0 -2\nBITMAP\n";
    for (const std::string& r : rows) t += r + "\n";
    return t + "ENDCHAR\n";
  };
  // Three cases: ink in row 0 with row 15 free, ink in both, and ink that already lies within rows
  // 1 to 15. 8000 sets the leftmost of the 16 columns.
  std::vector<std::string> top(16, "0000"), both(16, "0000"), inside(16, "0000");
  top[0] = "8000";
  both[0] = both[15] = "8000";
  inside[1] = "8000";
  const std::string text =
      "STARTFONT 2.1\nFONT -t-t-Medium-R-Normal--16-160-72-72-C-160-ISO10646-1\n"
      "SIZE 16 72 72\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 16\n"
      "FONT_ASCENT 14\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
      "ENDPROPERTIES\nCHARS 3\n" + glyph(0xE000, top) + glyph(0xE001, both) +
      glyph(0xE002, inside) + "ENDFONT\n";
  test::temp_dir d;
  test::write_file(d.file("t.bdf"), test::to_bytes(text));
  const outcome o = ptntool(d.path, {"import", "t.bdf", "-o", "t.cmx", "--size", "16", "--cmex"});
  // A glyph skipped because the format cannot hold it leaves the status at 0, unlike a damaged
  // one, which makes it 1 even with --keep-going.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "imported 2 glyphs of t.bdf (its bitmap strike) into t.cmx: read 3, moved "
                   "inside the cell 1, skipped 1\n");
  EXPECT_EQ(o.err, "ptntool: t.bdf: U+E001 skipped: ink in the top row, which a CMEX file of "
                   "size 16 does not store\n");
  const test::file_glyphs got = test::read_pattern(test::read_file(d.file("t.cmx")));
  ASSERT_EQ(got.glyphs.size(), 2u);
  // Both glyphs end with their dot in row 1, column 0, the first moved down from row 0 and the
  // second untouched. U+E001 is the one left out, so index 1 is U+E002.
  EXPECT_EQ(extent_of(got.glyphs[0], 16), (extent{1, 1, 0, 0}));
  EXPECT_EQ(extent_of(got.glyphs[1], 16), (extent{1, 1, 0, 0}));
  // A CWIN file keeps all sixteen rows.
  const outcome c = ptntool(d.path, {"import", "t.bdf", "-o", "t.ptn", "--size", "16"});
  // The same three glyphs give no message here, so neither the move nor the refusal may be applied
  // to the other format.
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err, "");
}

// =====================================================================
// Damaged fonts
// =====================================================================

// A BDF font of 24 pixels: a whole glyph at U+E000 and one at U+E001 as
// the row makes it.
std::string bdf_with(const std::string& second) {
  // The text in front of second is 43 lines long, and the line numbers expected in the tests below
  // rest on that: adding or removing a header line shifts them all. CHARS stays at 2 whatever
  // second holds, be it empty or 25 glyphs.
  std::string rows;
  for (int i = 0; i < 24; ++i) rows += "FFFFFF\n";
  return "STARTFONT 2.1\nFONT -t-t-Medium-R-Normal--24-240-72-72-C-240-ISO10646-1\n"
         "SIZE 24 72 72\nFONTBOUNDINGBOX 24 24 0 -3\nSTARTPROPERTIES 5\nPIXEL_SIZE 24\n"
         "FONT_ASCENT 21\nFONT_DESCENT 3\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
         "ENDPROPERTIES\nCHARS 2\n"
         "STARTCHAR good\nENCODING 57344\nSWIDTH 1000 0\nDWIDTH 24 0\nBBX 24 24 0 -3\nBITMAP\n" +
         rows + "ENDCHAR\n" + second + "ENDFONT\n";
}

// Each row is run twice: plainly, where one bad glyph means that nothing is written, and with
// --keep-going, where the good glyph is saved but the status still tells of the damage.
TEST(ImportDamage, BdfGlyphsRefusedWithTheirLines) {
  std::string rows24, rows3, hex_bad;
  for (int i = 0; i < 24; ++i) rows24 += "FFFFFF\n";
  for (int i = 0; i < 3; ++i) rows3 += "FFFFFF\n";
  for (int i = 0; i < 24; ++i) hex_bad += i == 5 ? "FFZZFF\n" : "FFFFFF\n";
  const std::string head = "STARTCHAR bad\nENCODING 57345\nSWIDTH 1000 0\nDWIDTH 24 0\n";
  // The second glyph starts on line 44.
  struct row {
    const char* what;
    std::string glyph;
    std::string fault;
    bool readable = true;  // FreeType reads the rest of the font
  };
  const row rows[] = {
      {"a BBX and no BITMAP", head + "BBX 24 24 0 -3\nENDCHAR\n", "line 49: glyph bad (U+E001): no BITMAP"},
      {"a negative BBX", head + "BBX -5 -5 0 0\nBITMAP\nENDCHAR\n",
       "line 48: glyph bad (U+E001): a BBX that is negative or not four numbers"},
      {"a BBX larger than the font's", head + "BBX 30 24 0 -3\nBITMAP\n" + rows24 + "ENDCHAR\n",
       "line 48: glyph bad (U+E001): a BBX larger than the FONTBOUNDINGBOX"},
      {"rows that are not hex", head + "BBX 24 24 0 -3\nBITMAP\n" + hex_bad + "ENDCHAR\n",
       "line 55: glyph bad (U+E001): a bitmap row that is not hex"},
      {"3 of its 24 rows", head + "BBX 24 24 0 -3\nBITMAP\n" + rows3 + "ENDCHAR\n",
       "line 53: glyph bad (U+E001): not as many bitmap rows as the BBX height"},
      {"no ENDCHAR", head + "BBX 24 24 0 -3\nBITMAP\n" + rows24,
       "line 74: glyph bad (U+E001): no ENDCHAR", false},
  };
  test::temp_dir d;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::write_file(d.file("d.bdf"), test::to_bytes(bdf_with(r.glyph)));
    const outcome o = ptntool(d.path, {"import", "d.bdf", "-o", "d.ptn", "--size", "24"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "ptntool: d.bdf: " + r.fault + "\n" +
                         "ptntool: d.bdf is damaged: 1 glyph cannot be read; nothing written "
                         "(--keep-going writes the others)\n");
    EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"d.bdf"});

    const outcome k = ptntool(d.path, {"import", "d.bdf", "-o", "d.ptn", "--size", "24",
                                       "--keep-going"});
    EXPECT_EQ(k.status, 1);
    // Without its ENDCHAR the second glyph spoils the whole font for FreeType, so --keep-going has
    // nothing to save: the fault is still named by line, and no file is written.
    if (!r.readable) {
      EXPECT_EQ(k.err, "ptntool: d.bdf: " + r.fault + "\n" +
                           "ptntool: d.bdf is damaged: FreeType reads none of it (Font glyphs "
                           "corrupted or missing fields)\n");
      EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"d.bdf"});
      continue;
    }
    // Read counts the damaged glyph too: 2 read, 1 damaged, 1 imported.
    EXPECT_EQ(k.out, "imported 1 glyph of d.bdf (its bitmap strike) into d.ptn: read 2, moved "
                     "inside the cell 0, skipped 0, damaged 1\n");
    EXPECT_EQ(k.err, "ptntool: d.bdf: " + r.fault + "\n" +
                         "ptntool: d.bdf is damaged: 1 glyph left out\n");
    const test::file_glyphs got = test::read_pattern(test::read_file(d.file("d.ptn")));
    ASSERT_EQ(got.glyphs.size(), 1u);
    // With no --char, --map or --all given, U+E000 goes to FA40, the first of the user-defined
    // codes.
    EXPECT_EQ(got.glyphs[0].code, 0xFA40);
    // The next row begins with a run that has no --force and must leave d.bdf alone in the
    // directory, so this row's output has to go.
    std::remove(d.file("d.ptn").c_str());
  }
}

// Of many damaged glyphs the first twenty are named and the rest counted.
TEST(ImportDamage, TheFirstTwentyAreNamed) {
  // Glyphs of four lines each, from U+E001 on, all without a BITMAP. The SWIDTH and DWIDTH lines
  // are left out, which the line numbers computed below depend on.
  std::string bad;
  for (int i = 1; i <= 25; ++i)
    bad += "STARTCHAR bad" + std::to_string(i) + "\nENCODING " + std::to_string(57344 + i) +
           "\nBBX 24 24 0 -3\nENDCHAR\n";
  test::temp_dir d;
  test::write_file(d.file("d.bdf"), test::to_bytes(bdf_with(bad)));
  const outcome o = ptntool(d.path, {"import", "d.bdf", "-o", "d.ptn", "--size", "24"});
  EXPECT_EQ(o.status, 1);
  std::string want;
  for (int i = 1; i <= 20; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "ptntool: d.bdf: line %d: glyph bad%d (U+%04X): no BITMAP\n",
                  43 + 4 * i, i, 0xE000 + i);
    want += line;
  }
  // The limit of twenty holds for the lines printed, not for the total: 20 are named and 5
  // counted, but the last message still says 25.
  want += "ptntool: d.bdf: 5 more damaged glyphs\n"
          "ptntool: d.bdf is damaged: 25 glyphs cannot be read; nothing written (--keep-going "
          "writes the others)\n";
  EXPECT_EQ(o.err, want);
}

// outline.ttf with every byte of its glyph table set: no glyph loads.
test::bytes with_glyf_trashed(const test::bytes& font) {
  // Works on a copy and finds the table through the font's directory: the number of tables is a
  // big-endian 16-bit value at byte 4, and the records of 16 bytes each start at byte 12, with the
  // tag first, the offset at 8 and the length at 12. The directory itself is left as it is, so the
  // font still opens and the failure comes when a glyph is loaded.
  test::bytes b = font;
  const std::size_t tables = static_cast<std::size_t>(b[4] << 8 | b[5]);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t at = 12 + 16 * i;
    // Each byte is widened to size_t before it is shifted; as an int, a first byte of 80 or more
    // shifted by 24 would not fit in 31 bits.
    const auto be32 = [&](std::size_t p) {
      return std::size_t{b[p]} << 24 | std::size_t{b[p + 1]} << 16 | std::size_t{b[p + 2]} << 8 |
             b[p + 3];
    };
    if (b[at] == 'g' && b[at + 1] == 'l' && b[at + 2] == 'y' && b[at + 3] == 'f')
      for (std::size_t j = be32(at + 8); j < be32(at + 8) + be32(at + 12); ++j) b[j] = 0xFF;
  }
  // An unchanged copy means that no glyf table was found, as in a font with CFF outlines. Throwing
  // keeps the test from running on an undamaged font.
  if (b == font) throw std::runtime_error("no glyf table");
  return b;
}

TEST(ImportDamage, GlyphsFreeTypeCannotLoadOrThatRenderNoInk) {
  test::temp_dir d;
  // The fonts are copied into a directory of the test's own, so that the list of names checked
  // below can be exact.
  test::write_file(d.file("trashed.ttf"),
                   with_glyf_trashed(test::read_file(fonts().dir.file("outline.ttf"))));
  test::write_file(d.file("hair.ttf"), test::read_file(fonts().dir.file("hair.ttf")));
  // The messages come in the order in which the characters were asked for, U+E000 before U+92B6,
  // not by code point.
  outcome o = ptntool(d.path, {"import", "trashed.ttf", "-o", "t.ptn", "--size", "24", "--char",
                               "U+E000=FA40", "--char", "U+92B6=FA41"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ptntool: trashed.ttf: U+E000: FreeType cannot load it\n"
                   "ptntool: trashed.ttf: U+92B6: FreeType cannot load it\n"
                   "ptntool: trashed.ttf is damaged: 2 glyphs cannot be read; nothing written "
                   "(--keep-going writes the others)\n");
  // An outline that has contours but leaves the cell blank counts as damage, not as an empty
  // glyph, so by default it stops the whole import, the good U+E000 included.
  o = ptntool(d.path, {"import", "hair.ttf", "-o", "h.ptn", "--size", "24"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ptntool: hair.ttf: U+E001: its outline has contours but renders no ink\n"
                   "ptntool: hair.ttf is damaged: 1 glyph cannot be read; nothing written "
                   "(--keep-going writes the others)\n");
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"hair.ttf", "trashed.ttf"}));
  o = ptntool(d.path, {"import", "hair.ttf", "-o", "h.ptn", "--size", "24", "--keep-going"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "imported 1 glyph of hair.ttf (its outlines rendered) into h.ptn: read 2, "
                   "moved inside the cell 0, skipped 0, damaged 1\n");
  const test::file_glyphs got = test::read_pattern(test::read_file(d.file("h.ptn")));
  ASSERT_EQ(got.glyphs.size(), 1u);
  EXPECT_EQ(got.glyphs[0].code, 0xFA40);
}

// A BDF glyph that FreeType hands over with a size but no bitmap (a font a
// fuzzer made) is a glyph FreeType cannot load; with --keep-going it
// crashed the import in FreeType's bitmap conversion.
TEST(ImportDamage, AGlyphWithoutItsBitmapIsNotConverted) {
  SKIP_ON_WINDOWS("FreeType, whose long has 32 bits there, reads this BBX otherwise and gives "
                  "the glyph a bitmap");
  // The length is passed because the text contains zero bytes: built from the pointer alone, the
  // string would end at the first of them. Any change to the text needs the number changed with
  // it.
  const std::string font(
      "STARTFONT 2.1\n"
      "FONT -x-x-Medium-R-0-ISO\377\377\377\377\377\377\377\377\377\377\377\001\000\000\000\377\377\377\377\377\37710646-1\n"
      "SIZE 16 07\0105gibm\001 2.27 2\n"
      "FONTBOUNDINGBOX 32 16 0 -2\n"
      "STARTPROPERTIES \n"
      "CHARSET_REGISTRY \"ISO10646\"\n"
      "CHARSET_ENCODING \"1\"\n"
      "FON=_AUCENT 28\n"
      "FONTDEFA_DESCENT 2\n"
      "ENDPROPERTIES\n"
      "CHARS 2\n"
      "STARTCHAR uE 311\n"
      "ENCODING 58122bsdf\n"
      "SWIDTH 1000 0\n"
      "DWIDTH 16 0\n"
      "BBX 16 12 / \377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377R uE 311\n"
      "ENCODING 58122bs\344f\n"
      "SWIDTH 1000 0\n"
      "DWIDTH 16 0\n"
      "BBX 16 12 / \377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377-2\n"
      "BITMAP\n"
      "ApT\n"
      "ENDPROPERTIES\n"
      "CHA\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377RS 2\n"
      "ID\375 2.1\n"
      "FONT -x-x-M24 0000\n"
      "ENDCHAR\n"
      "ENDFONT\n",
      653);
  test::temp_dir d;
  test::write_file(d.file("d.bdf"), test::to_bytes(font));
  const outcome o = ptntool(d.path, {"import", "d.bdf", "-o", "d.ptn", "--size", "16", "--keep-going"});
  EXPECT_EQ(o.status, 1);
  // U+E30A is the 58122 of the ENCODING line. The message is searched for and not compared whole,
  // so others may stand beside it; what counts is that the run ends normally with status 1 and
  // writes no file.
  EXPECT_NE(o.err.find("ptntool: d.bdf: U+E30A: FreeType cannot load it\n"), std::string::npos) << o.err;
  EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"d.bdf"});
}

// A font cut off at every 1% of its length is never imported as data.
TEST(ImportDamage, CutOffFontsAreRefused) {
  // Eight fonts of different formats are cut at 99 places each. No particular message is expected,
  // just a status other than 0 and no output file.
  test::temp_dir d;
  test::write_file(d.file("whole.bdf"), test::to_bytes(bdf_with("")));
  // A 24 by 24 glyph takes 24 * 24 / 8 = 72 bytes, so this is a pattern file of the first 40
  // glyphs. The PCF and the gzip file below are made from its export, each step needing the file
  // of the step before.
  test::write_file(d.file("whole.ptn"),
                   test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 72 * 40)));
  ASSERT_EQ(ptntool(d.path, {"export", "whole.ptn", "-o", "exported.bdf"}).status, 0);
  test::run_options pcf;
  pcf.args = {"-o", d.file("whole.pcf"), d.file("exported.bdf")};
  pcf.env = test::tool_env(d.path);
  ASSERT_EQ(test::run_program(test::find_program("bdftopcf"), pcf).status, 0);
  test::run_options gz;
  // With -k gzip keeps whole.pcf, which is cut up in its own right as well as in its compressed
  // form.
  gz.args = {"-k", d.file("whole.pcf")};
  gz.env = test::tool_env(d.path);
  ASSERT_EQ(test::run_program(test::find_program("gzip"), gz).status, 0);
  const std::vector<std::string> fonts_to_cut = {
      fonts().dir.file("outline.ttf"), fonts().dir.file("strike.ttf"),
      fonts().dir.file("two.ttc"), fonts().dir.file("two.otc"), d.file("whole.bdf"),
      d.file("exported.bdf"), d.file("whole.pcf"), d.file("whole.pcf.gz")};
  for (const std::string& path : fonts_to_cut) {
    SCOPED_TRACE(path);
    const test::bytes whole = test::read_file(path);
    // strike.ttf is imported at 16, where its bitmap strike is used; at 24 its outlines would be
    // rendered and the cuts would not test the strike.
    const std::string size = path.find("strike") != std::string::npos ? "16" : "24";
    // The whole font must import with the same pick and size first. Otherwise the refusals below
    // could come from a bad argument or an unreadable font and would prove nothing about the cut.
    ASSERT_EQ(ptntool(d.path, {"import", path, "-o", "w.ptn", "--size", size, "--force",
                               "--char", "U+E000=FA40"}).status, 0);
    for (int percent = 1; percent < 100; ++percent) {
      SCOPED_TRACE(percent);
      // Multiplying before dividing keeps the cuts evenly spread: 50% of 250 bytes is 125, while
      // 250 / 100 * 50 would give 100. The file is called cut for all formats, so its name gives
      // no hint of what it holds.
      test::write_file(d.file("cut"), test::slice(whole, 0, whole.size() * percent / 100));
      // --keep-going is the most lenient way to import, so a cut font that is refused here is not
      // being refused for want of that option.
      const outcome o = ptntool(d.path, {"import", "cut", "-o", "c.ptn", "--size", size,
                                         "--char", "U+E000=FA40", "--keep-going"});
      EXPECT_NE(o.status, 0) << o.out;
      EXPECT_FALSE(test::file_exists(d.file("c.ptn")));
      // A failed EXPECT does not end the loop, so a file wrongly written is removed to keep it
      // from failing the percentages that follow as well.
      if (test::file_exists(d.file("c.ptn"))) std::remove(d.file("c.ptn").c_str());
    }
  }
}

// =====================================================================
// glyforge given a font or an image
// =====================================================================

std::string big5(const std::string& utf8) {
  // Converts the expected Chinese messages from the UTF-8 of this source into the Big5 that
  // glyforge prints under LANG=zh_TW.Big5. It throws where a character has no Big5 code, so a
  // mistyped expectation shows up as such.
  iconv_t cd = iconv_open("BIG5", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv BIG5");
  // iconv wants a pointer to non-const input, hence the copy. A character takes at least one byte
  // in UTF-8 and at most two in Big5, so twice the input is always room enough.
  std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
  // Closed before the result is looked at, so that the throw does not leak the descriptor.
  iconv_close(cd);
  if (!ok) throw std::runtime_error("not Big5: " + utf8);
  // iconv lowers ol by the bytes it writes, so what is left of it is the unused tail of the
  // buffer.
  out.resize(out.size() - ol);
  return out;
}

TEST(GlyforgeFontInput, RefusedNamingPtntoolImport) {
  test::temp_dir d;
  test::write_file(d.file("f.ttf"), test::read_file(fonts().dir.file("outline.ttf")));
  test::write_file(d.file("f.ttc"), test::read_file(fonts().dir.file("two.ttc")));
  test::write_file(d.file("f.bdf"), test::to_bytes(bdf_with("")));
  // This file and the three below hold no more than a format's opening bytes, so glyforge has to
  // know them by those. The literal is split because the f of fcp would otherwise be read as
  // another digit of the hex escape, and the length is given because of the zero bytes.
  test::write_file(d.file("f.pcf"), test::to_bytes(std::string("\x01" "fcp\x00\x00\x00\x00", 8)));
  test::write_file(d.file("f.png"), test::to_bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"));
  test::write_file(d.file("f.gz"), test::to_bytes("\x1f\x8b\x08\x00"));
  test::write_file(d.file("f.otf"), test::to_bytes("OTTO\0\0\0\0"));
  // Starts with a space because the name of the input file is put in front of it when the expected
  // text is assembled.
  const std::string en = " is a font, not a pattern file or a raw ETen font file. "
                         "Make a pattern file of it with ptntool import first.\n";
  const std::string zh = big5(" 是字型檔，不是造字檔或倚天字型檔。請先以 ptntool import "
                              "將其轉成造字檔。\n");
  // An image is none of ptntool import's either.
  const std::string en_png = " is a PNG image, not a font, a pattern file or a raw ETen font file, "
                             "and cannot be converted.\n";
  const std::string zh_png = big5(" 是 PNG 圖檔，不是字型檔、造字檔或倚天字型檔，無法轉換。\n");
  for (const char* input : {"f.ttf", "f.ttc", "f.bdf", "f.pcf", "f.png", "f.gz", "f.otf"}) {
    const bool png = std::string(input) == "f.png";
    for (const bool chinese : {false, true}) {
      SCOPED_TRACE(std::string(input) + (chinese ? " Big5" : " English"));
      test::run_options o;
      o.cwd = d.path;
      // The answers to glyforge's questions, one a line: the file to write, the size, the input
      // file and the first code.
      o.input = std::string("new.ptn\n24\n") + input + "\nFA40\n";
      if (chinese) o.env = {"LANG=zh_TW.Big5"};
      const test::run_result r = test::run_glyforge(o);
      EXPECT_EQ(r.status, 1);
      const std::string want = std::string(input) + (png ? (chinese ? zh_png : en_png) : chinese ? zh : en);
      EXPECT_NE(r.output.find(want), std::string::npos) << r.output;
      // The words ptntool import are ASCII and read the same in both languages. They must appear
      // for a font and be absent for the PNG, where that advice would lead nowhere.
      EXPECT_EQ(r.output.find("ptntool import") != std::string::npos, !png) << r.output;
      EXPECT_FALSE(test::file_exists(d.file("new.ptn")));
    }
  }
}

// A CMEX run whose every glyph has a standard code says that nothing was
// converted, before its counts.
TEST(GlyforgeFontInput, ARunThatDropsEveryGlyphSaysSo) {
  test::temp_dir d;
  // Three glyphs of 72 bytes. Numbered from A440 they all get standard codes, none of which a CMEX
  // file can hold, so all three are dropped.
  test::write_file(d.file("std.raw"), test::slice(test::shipped_raw(24), 0, 72 * 3));
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese);
    test::run_options o;
    o.cwd = d.path;
    o.args = {"/c"};
    o.input = "x.cmx\n24\nstd.raw\nA440\n";
    if (chinese) o.env = {"LANG=zh_TW.Big5"};
    const test::run_result r = test::run_glyforge(o);
    const std::string line =
        chinese ? big5("沒有轉換任何字型：輸出檔無法存放其中任何一字之字碼。\n")
                : "No font was converted: the output file cannot hold the code of any of them.\n";
    const std::string counts = chinese ? big5("讀入 3 字，新增 0 字，取代 0 字，捨棄 3 字。\n")
                                       : "Fonts read: 3, added: 0, replaced: 0, dropped: 3.\n";
    // Searching for the two texts joined together checks that the notice stands directly in front
    // of the counts, with nothing between them.
    EXPECT_NE(r.output.find(line + counts), std::string::npos) << r.output;
    // The second language runs in the same directory with the same answers, so it must not find an
    // x.cmx from the first. If there is none, remove merely fails and nothing is lost.
    std::remove(d.file("x.cmx").c_str());
  }
}

}  // namespace
