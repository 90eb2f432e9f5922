// End-to-end runs of ptntool export and import: the built programs on
// pattern files made by glyforge, and the bytes and messages they leave.
// The fonts' own properties and the real consumers are the font units'
// tests; these show the commands wired to them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support.h"

namespace {

using test::bytes;

using test::outcome;
using test::ptntool;

// The result is only a label for SCOPED_TRACE, so the space left after the last argument does no
// harm.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

// A glyforge-made CWIN (or with cmex, CMEX) file of n shipped glyphs from start.
bytes pattern_of(bool cmex, int size, const std::string& start, std::size_t n = 500) {
  // The same glyph data serves both sides of a comparison: glyforge gets a slice of it here, and
  // the raw rows of the round trip hand it to ptntool directly.
  const bytes& raw = test::shipped_raw(size);
  // Bytes of one raw glyph: a 15x15 glyph takes 15 rows of 2 bytes, 30 in all, and a 24x24 glyph
  // 24 rows of 3 bytes, 72. Size 64 also takes the 72-byte cell. The slice must end on a glyph
  // boundary, so 500 glyphs are 15000 or 36000 bytes.
  const std::size_t cell = size == 16 ? 30 : 72;
  return test::glyforge_pattern(cmex ? std::vector<std::string>{"/c"} : std::vector<std::string>{},
                                size, test::slice(raw, 0, n * cell), start);
}

// Replaces the first occurrence of what in text, which must hold it.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
  const auto at = text.find(what);
  // Throwing here stops a test whose edit found nothing to change; otherwise it would go on with
  // the unedited font and fail somewhere less clear.
  if (at == std::string::npos) throw std::runtime_error("no " + what);
  return text.replace(at, what.size(), with);
}

// =====================================================================
// Round trips
// =====================================================================

// Export, then import at the file's own size, gives the file back byte for
// byte; a raw file comes back as the file glyforge makes of it.
TEST(FontsRoundTrip, ExportThenImportGivesTheFileBack) {
  // One file to carry through export and import. The size, the kind and the start code go to
  // glyforge for the expected file; the registry goes to both ptntool commands, since the import
  // must read the codes the way the export wrote them.
  struct row {
    const char* what;
    bool cmex;
    int size;
    const char* start;
    const char* registry;
    std::vector<std::string> raw;  // --raw and --start: export the raw glyphs
  };
  // The raw 15x15 row names its start in two ways. FA40 to FEFE holds 5 rows of 157 codes, 785 or
  // 0x311, which take U+E000 to U+E310, so 8E40 is U+E311. Were the two starts not the same code,
  // the files could not match.
  const row rows[] = {
      {"CWIN 16", false, 16, "FA40", "unicode", {}},
      {"CMEX 16", true, 16, "8140", "unicode", {}},
      {"CWIN 24", false, 24, "8E40", "unicode", {}},
      {"CMEX 24", true, 24, "FA40", "unicode", {}},
      {"CWIN 64", false, 64, "FA40", "unicode", {}},
      {"CMEX 64", true, 64, "8E40", "unicode", {}},
      {"CWIN 24, big5 registry", false, 24, "FA40", "big5", {}},
      {"CMEX 16, big5 registry", true, 16, "8E40", "big5", {}},
      {"raw 24x24", false, 24, "FA40", "unicode", {"--raw", "24", "--start", "FA40"}},
      {"raw 15x15", true, 16, "8E40", "unicode", {"--raw", "15", "--start", "U+E311"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir d;
    // For the raw rows this file is never given to ptntool; it is only what the import has to
    // produce. The input is then the whole shipped raw file, so the count of 500 in the messages
    // holds only while that file has 500 glyphs.
    const bytes file = pattern_of(r.cmex, r.size, r.start);
    const std::string in = r.raw.empty() ? "in.ptn" : "in.raw";
    test::write_file(d.file(in), r.raw.empty() ? file : test::shipped_raw(r.size));

    std::vector<std::string> ex = {"export", in, "-o", "font.bdf", "--registry", r.registry};
    ex.insert(ex.end(), r.raw.begin(), r.raw.end());
    const outcome e = ptntool(d, ex);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "exported 500 glyphs of " + in + " to font.bdf\n");
    EXPECT_EQ(e.err, "");

    // The size is that of the pattern file, not of the raw cell: the 15x15 glyphs are imported at
    // 16, the size of the file glyforge makes of them.
    std::vector<std::string> im = {"import", "font.bdf", "-o", "back.ptn", "--size",
                                   std::to_string(r.size), "--registry", r.registry};
    // The kind of file to write is chosen on the import's command line, so a CMEX row has to ask
    // for it again to get its own bytes back.
    if (r.cmex) im.push_back("--cmex");
    const outcome i = ptntool(d, im);
    EXPECT_EQ(i.status, 0) << i.err;
    EXPECT_EQ(i.out, "imported 500 glyphs of font.bdf (its bitmap strike) into back.ptn: read 500, "
                     "moved inside the cell 0, skipped 0\n");
    EXPECT_EQ(i.err, "");
    EXPECT_EQ(test::read_file(d.file("back.ptn")), file);
    // The list must match exactly, so a temporary file left behind by either command fails the row
    // too. The new names have to stand in the order names_in gives them.
    EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"back.ptn", "font.bdf", in}));
  }
}

// =====================================================================
// export
// =====================================================================

// FEFD twice, then FF40, which has no code point: a file that glyforge,
// which stops at FEFE, does not make, so the codes are set by hand.
bytes fefd_twice_and_ff40() {
  // Three glyphs from FEFC carry FEFC, FEFD and FEFE, and all three codes are then overwritten. A
  // size 24 file has a 256-byte header and records of 76 bytes, with the code 2 bytes into each,
  // so the writes go to offsets 258, 334 and 410. The bitmaps stay as glyforge wrote them.
  bytes f = pattern_of(false, 24, "FEFC", 3);
  test::put16(f, 256 + 2, 0xFEFD);
  test::put16(f, 256 + 76 + 2, 0xFEFD);
  test::put16(f, 256 + 2 * 76 + 2, 0xFF40);
  return f;
}

// One record of FF40, the only code of the file.
bytes only_ff40() {
  // With its one code skipped under the unicode registry, this file leaves an export with nothing
  // to write.
  bytes f = pattern_of(false, 24, "FEFC", 1);
  test::put16(f, 256 + 2, 0xFF40);
  return f;
}

// Each row fixes the whole of both output streams, so an extra, missing or reordered message fails
// it. A skipped glyph alone keeps status 0; the status becomes 1 only when no glyph is left.
TEST(FontsExport, CodesSkippedAreNamed) {
  struct row {
    const char* what;
    bytes file;
    std::vector<std::string> args;  // after export in -o out.bdf
    int status;
    std::string out, err;
  };
  const std::string no_point = "no private-use code point and no Unicode character\n";
  // The first two rows read the same file. FEFD held twice loses its second glyph under either
  // registry, but FF40 is dropped only where a code point is needed: big5 writes the code itself,
  // so two glyphs remain instead of one.
  const row rows[] = {
      {"a code held twice and one without a code point", fefd_twice_and_ff40(), {}, 0,
       "exported 1 glyph of in to out.bdf\n",
       "ptntool: in: FEFD skipped: held twice; the first glyph is kept\n"
       "ptntool: in: FF40 skipped: " + no_point},
      {"big5 keeps FF40", fefd_twice_and_ff40(), {"--registry", "big5"}, 0,
       "exported 2 glyphs of in to out.bdf\n",
       "ptntool: in: FEFD skipped: held twice; the first glyph is kept\n"},
      // As glyforge, ptntool numbers no raw glyph past FEFE: the third is
      // left out, and said so, not skipped as an FF40.
      {"raw glyphs past FEFE are not numbered", test::slice(test::shipped_raw(24), 0, 3 * 72),
       {"--raw", "24", "--start", "FEFD"}, 0, "exported 2 glyphs of in to out.bdf\n",
       "ptntool: in: 1 glyph past FEFE is not numbered; glyforge stops there\n"},
      {"nothing left: refused, nothing written", only_ff40(), {}, 1, "",
       "ptntool: in: FF40 skipped: " + no_point +
           "ptntool: in: no glyph to export; out.bdf not written\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir d;
    // The input has no extension, so nothing in its name tells a pattern file from raw glyphs; the
    // raw row says so with --raw.
    test::write_file(d.file("in"), r.file);
    std::vector<std::string> args = {"export", "in", "-o", "out.bdf"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const outcome o = ptntool(d, args);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, r.out);
    EXPECT_EQ(o.err, r.err);
    // The input must be unchanged whether the export succeeds or is refused.
    EXPECT_EQ(test::read_file(d.file("in")), r.file);
    if (r.status == 0) {
      const std::string bdf = test::to_string(test::read_file(d.file("out.bdf")));
      // "exported " is 9 characters long, so this takes the first digit of the count. It is the
      // whole count only below 10, which a new row has to respect.
      const std::string n = r.out.substr(9, 1);  // "exported N"
      // The newlines on both sides tie the match to a full line: a count of 2 is not found in
      // CHARS 20, nor at the end of some other line. This checks the font itself against the
      // number the message claims.
      EXPECT_NE(bdf.find("\nCHARS " + n + "\n"), std::string::npos) << bdf;
    } else {
      EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"in"});
    }
  }
}

// Standard Big5 codes get their code points from the system's own tables
// (glibc's BIG5, Windows's code page 950): the Windows export is this
// system's, byte for byte, for codes the tables map one way only (A2CC and
// A451 are both U+5341, F9FA is U+256D), ordinary ones and user-defined
// ones.
TEST(FontsExport, WindowsExportIsThisSystems) {
  // Elsewhere there is no second build to compare with, so the test is skipped rather than passed
  // without having shown anything.
  if (!test::on_windows()) GTEST_SKIP() << "compares the Windows build with this one";
  // The order matters: A2CC stands before A451, and of two codes with one code point the first
  // keeps it.
  const std::uint16_t codes[] = {0xA140, 0xA2A4, 0xA2CC, 0xA451, 0xF9FA, 0xF9FE, 0xC6A1, 0xFA40};
  // glyforge numbers its glyphs in sequence, so it supplies eight records with valid bitmaps and
  // the loop then puts the wanted codes in. Record 1, for example, has its code at 256 + 76 + 2 =
  // 334.
  bytes f = pattern_of(false, 24, "FA40", std::size(codes));
  for (std::size_t i = 0; i < std::size(codes); ++i) test::put16(f, 256 + i * 76 + 2, codes[i]);
  for (const char* reg : {"unicode", "big5"}) {
    SCOPED_TRACE(reg);
    test::temp_dir d;
    test::write_file(d.file("in.ptn"), f);
    const outcome windows = ptntool(d, {"export", "in.ptn", "-o", "w.bdf", "--registry", reg});
    // The second run reads the same input in the same directory but writes l.bdf, so neither
    // export meets the other's output and is refused. Errors are captured apart from the output
    // because they are compared by themselves.
    test::run_options o;
    o.args = {"export", "in.ptn", "-o", "l.bdf", "--registry", reg};
    o.cwd = d.path;
    o.separate_errors = true;
    const test::run_result here = test::run_program(PTNTOOL_BINARY, o);
    EXPECT_EQ(windows.status, here.status);
    EXPECT_EQ(windows.err, here.errors);
    // A2CC took U+5341 first.
    if (std::string(reg) == "unicode") {
      // Equal messages could also mean that both builds missed the clash, so the skip is looked
      // for by name. Under big5 the two codes stay distinct and there is no clash to report.
      EXPECT_NE(here.errors.find("A451 skipped"), std::string::npos) << here.errors;
    }
    EXPECT_EQ(test::read_file(d.file("w.bdf")), test::read_file(d.file("l.bdf")));
  }
}

TEST(FontsExport, RefusesToWriteOverFiles) {
  test::temp_dir d;
  const bytes file = pattern_of(false, 24, "FA40", 2);
  const bytes old = test::to_bytes("an old font\n");
  test::write_file(d.file("in.ptn"), file);
  test::write_file(d.file("out.bdf"), old);

  // Without --force an existing output is refused with status 1, and its old contents must
  // survive.
  const outcome kept = ptntool(d, {"export", "in.ptn", "-o", "out.bdf"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.out, "");
  EXPECT_EQ(kept.err, "ptntool: out.bdf exists; give --force to replace it\n");
  EXPECT_EQ(test::read_file(d.file("out.bdf")), old);

  // --force permits replacing an output but not the input, and the status is 2 rather than 1.
  // --format bdf is given because the name in.ptn does not suggest a font format.
  const outcome same =
      ptntool(d, {"export", "in.ptn", "-o", "in.ptn", "--format", "bdf", "--force"});
  EXPECT_EQ(same.status, 2);
  EXPECT_EQ(same.err, "ptntool: in.ptn is the file read; ptntool never writes to it\n");

  const outcome missing = ptntool(d, {"export", "none.ptn", "-o", "new.bdf"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "ptntool: none.ptn: No such file or directory\n");

  // Checked before the forced run, so that it speaks for the three refusals: new.bdf must not have
  // appeared, and the input must still hold its first bytes.
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"in.ptn", "out.bdf"}));
  EXPECT_EQ(test::read_file(d.file("in.ptn")), file);

  const outcome forced = ptntool(d, {"export", "in.ptn", "-o", "out.bdf", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // "STARTFONT 2.1" and its newline are 14 characters; the fifteenth is the first letter of the
  // next line. That is enough to show the old text was replaced from its start.
  EXPECT_EQ(test::to_string(test::read_file(d.file("out.bdf"))).substr(0, 15), "STARTFONT 2.1\nF");
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"in.ptn", "out.bdf"}));
}

// =====================================================================
// import
// =====================================================================

// The exported text of three glyphs from FA40 at 24, with U+E001 moved to
// U+F8FF, a code point of no user-defined code, and U+E002 drawn 30 pixels
// to the right, out of the cell.
std::string font_with_two_glyphs_to_skip(const test::temp_dir& d) {
  // three.ptn stays in the caller's directory, where the test reads it again as the source of the
  // expected ink.
  test::write_file(d.file("three.ptn"), pattern_of(false, 24, "FA40", 3));
  if (ptntool(d, {"export", "three.ptn", "-o", "three.bdf"}).status != 0)
    throw std::runtime_error("export failed");
  std::string text = test::to_string(test::read_file(d.file("three.bdf")));
  // BDF gives encodings in decimal: 57345 is U+E001 and 63743 is U+F8FF.
  text = replaced(text, "ENCODING 57345\n", "ENCODING 63743\n");
  const auto e002 = text.find("ENCODING 57346\n");
  // The search starts at the encoding of U+E002 (57346), because the glyphs before it have the
  // same box line. The third number of BBX is the horizontal offset: 30 puts a glyph 24 wide
  // wholly beyond a 24-pixel cell. The 12 characters replaced are the length of the text searched
  // for. Were either text not found, replace would throw on the bad position.
  const auto bbx = text.find("BBX 24 24 0 ", e002);
  return text.replace(bbx, 12, "BBX 24 24 30 ");
}

// Skipped glyphs do not fail an import as long as one is left. The messages are expected in order
// of code point, U+E002 before U+F8FF.
TEST(FontsImport, GlyphsSkippedAreNamed) {
  test::temp_dir d;
  test::write_file(d.file("m.bdf"), test::to_bytes(font_with_two_glyphs_to_skip(d)));
  const outcome o = ptntool(d, {"import", "m.bdf", "-o", "m.ptn", "--size", "24"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "imported 1 glyph of m.bdf (its bitmap strike) into m.ptn: read 3, moved "
                   "inside the cell 0, skipped 2\n");
  EXPECT_EQ(o.err,
            "ptntool: m.bdf: U+E002 skipped: ink 30 pixels outside the cell\n"
            "ptntool: m.bdf: U+F8FF skipped: no Big5 user-defined code\n");
  const test::file_glyphs got = test::read_pattern(test::read_file(d.file("m.ptn")));
  const test::file_glyphs want = test::read_pattern(test::read_file(d.file("three.ptn")));
  // A fatal check, since the next lines index the first glyph. The one left is U+E000, which goes
  // back to FA40 and must have the ink of the first glyph of three.ptn.
  ASSERT_EQ(got.glyphs.size(), 1u);
  EXPECT_EQ(got.glyphs[0].code, 0xFA40);
  EXPECT_EQ(got.glyphs[0].ink, want.glyphs[0].ink);
}

// Every refusal says why, with status 1 (2 for a font that cannot be read
// at all), and leaves the directory as it was.
TEST(FontsImport, RefusalsWriteNothing) {
  // One directory serves all the rows, which is sound only because each row must leave it as it
  // was. The codes from A440 are standard ones, so the font made from std.ptn has no private-use
  // glyph to import.
  test::temp_dir src;
  test::write_file(src.file("cwin.ptn"), pattern_of(false, 24, "FA40", 3));
  test::write_file(src.file("std.ptn"), pattern_of(false, 24, "A440", 3));
  for (const auto& [from, to, reg] :
       {std::tuple{"cwin.ptn", "pua.bdf", "unicode"}, std::tuple{"std.ptn", "std.bdf", "unicode"},
        std::tuple{"cwin.ptn", "big5.bdf", "big5"}}) {
    const outcome e = ptntool(src, {"export", from, "-o", to, "--registry", reg});
    // The rows below need these fonts, so a failed export ends the test here instead of showing up
    // as a run of wrong messages.
    ASSERT_EQ(e.status, 0) << e.err;
  }
  struct row {
    const char* what;
    std::vector<std::string> args;  // after import
    int status;
    std::string err;
  };
  // Status 2 covers a font that is missing, a directory, and an output that is the font itself,
  // even with --force. A file that can be read but is no font gets 1, as do sizes outside the
  // range; 15 and 65 are the nearest values on either side of it. Size 16 is in range, but pua.bdf
  // has only its 24-pixel strike.
  const row rows[] = {
      {"no font", {"cwin.ptn", "-o", "out.ptn", "--size", "24"}, 1,
       "ptntool: cwin.ptn: not a font that FreeType reads (unknown file format)\n"},
      {"no private-use glyphs", {"std.bdf", "-o", "out.ptn", "--size", "24"}, 1,
       "ptntool: std.bdf: no glyph at the private-use code point of a Big5 user-defined code "
       "to import\n"},
      {"a Big5 font read as Unicode", {"big5.bdf", "-o", "out.ptn", "--size", "24"}, 1,
       "ptntool: big5.bdf: no Unicode charmap (its charmaps: the font's own codes, "
       "CHARSET_REGISTRY Big5.ETen and CHARSET_ENCODING 0); a Big5 font takes --registry "
       "big5\n"},
      {"no strike of the size, no outlines", {"pua.bdf", "-o", "out.ptn", "--size", "16"}, 1,
       "ptntool: pua.bdf: no bitmap strike of 16 pixels (its strikes: 24 pixels) and no "
       "outlines to render; a font with outlines is rendered at any size\n"},
      {"size 15", {"pua.bdf", "-o", "out.ptn", "--size", "15"}, 1,
       "ptntool: --size 15 is outside 16 to 64\n"},
      {"size 65", {"pua.bdf", "-o", "out.ptn", "--size", "65"}, 1,
       "ptntool: --size 65 is outside 16 to 64\n"},
      {"size 0", {"pua.bdf", "-o", "out.ptn", "--size", "0"}, 1,
       "ptntool: --size 0 is outside 16 to 64\n"},
      {"an existing output", {"pua.bdf", "-o", "std.ptn", "--size", "24"}, 1,
       "ptntool: std.ptn exists; give --force to replace it\n"},
      {"the font itself", {"pua.bdf", "-o", "pua.bdf", "--size", "24", "--force"}, 2,
       "ptntool: pua.bdf is the font read; ptntool never writes to it\n"},
      {"a missing font", {"none.bdf", "-o", "out.ptn", "--size", "24"}, 2,
       "ptntool: none.bdf: No such file or directory\n"},
      {"a directory", {".", "-o", "out.ptn", "--size", "24"}, 2,
       "ptntool: .: Is a directory\n"},
  };
  // Taken after the exports, so it holds the two pattern files and the three fonts made from them.
  const std::vector<std::string> before = test::names_in(src.path);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const outcome o = ptntool(src, args);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.err);
    EXPECT_EQ(test::names_in(src.path), before);
  }
  // The listings compare names only, so the contents of the file that a row tried to overwrite are
  // checked here against a freshly made copy.
  EXPECT_EQ(test::read_file(src.file("std.ptn")), pattern_of(false, 24, "A440", 3));

  // The same command as the refused row, now with --force. pua.bdf was exported from cwin.ptn, so
  // std.ptn must end up with the bytes of cwin.ptn, and no name may be added.
  const outcome forced = ptntool(src, {"import", "pua.bdf", "-o", "std.ptn", "--size", "24", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(test::read_file(src.file("std.ptn")), test::read_file(src.file("cwin.ptn")));
  EXPECT_EQ(test::names_in(src.path), before);
}

// =====================================================================
// The command line
// =====================================================================

TEST(FontsCommandLine, UsageErrors) {
  // A usage error prints its reason and then the usage of the command given, so the three texts
  // are kept here once and added to each row's message.
  const std::string export_usage =
      "usage: ptntool export [--raw 24|15 --start CODE] [--format bdf|ttf|otb] [--registry "
      "unicode|big5] [--map FILE] [--family NAME] [--force] -o OUT FILE\n";
  const std::string import_usage =
      "usage: ptntool import --size N [--cmex] [--face K] [--char SPEC]... [--map FILE] [--all] "
      "[--fit] [--keep-going] [--registry unicode|big5] [--force] -o OUT.ptn FONT\n";
  const std::string list_usage = "usage: ptntool list [--raw 24|15 --start CODE] FILE\n";
  struct row {
    std::vector<std::string> args;
    std::string err;
  };
  // FA7F fails because a Big5 second byte is 40 to 7E or A1 to FE. U+20000 to U+2000F is 16
  // characters, but FEF0 to FEFE is only 15 codes, so the last would have none. A size that is not
  // a number, such as 2x, is a usage error with status 2, while a number out of range gives status
  // 1 and no usage text.
  const row rows[] = {
      {{"export", "f"}, "ptntool: export needs -o OUT\n" + export_usage},
      {{"export", "-o", "o.bdf"}, "ptntool: export takes one file\n" + export_usage},
      {{"export", "f", "-o", "o.bdf", "--registry", "gb"},
       "ptntool: --registry takes unicode or big5, not 'gb'\n" + export_usage},
      {{"export", "f", "-o", "o.bdf", "--size", "24"},
       "ptntool: only import and edit take --size\n" + export_usage},
      {{"export", "f", "-o", "o.bdf", "--cmex"},
       "ptntool: only import and edit take --cmex\n" + export_usage},
      {{"import", "f", "-o", "o.ptn"}, "ptntool: import needs --size N\n" + import_usage},
      {{"import", "f", "--size", "24"}, "ptntool: import needs -o OUT.ptn\n" + import_usage},
      {{"import", "f", "g", "-o", "o.ptn", "--size", "24"},
       "ptntool: import takes one font\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "2x"},
       "ptntool: --size takes a glyph size, 16 to 64, not '2x'\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "24", "--raw", "24", "--start", "FA40"},
       "ptntool: import reads fonts; it takes no --raw\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "24", "--char", "U+92B6"},
       "ptntool: --char 'U+92B6': not a character and a code\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "24", "--char", "U+92B6=FA7F"},
       "ptntool: --char 'U+92B6=FA7F': not a Big5 code of four hex digits\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "24", "--char", "U+20000-U+2000F=FEF0"},
       "ptntool: --char 'U+20000-U+2000F=FEF0': codes would run past FEFE\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "24", "--all", "--char", "U+92B6=FA40"},
       "ptntool: --all goes without --char and --map\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "24", "--registry", "big5", "--all"},
       "ptntool: --char, --map and --all take characters at their Unicode code points; "
       "--registry big5 goes without them\n" + import_usage},
      {{"import", "f", "-o", "o.ptn", "--size", "24", "--face", "x"},
       "ptntool: --face takes a face number from 0, not 'x'\n" + import_usage},
      {{"list", "f", "--fit"}, "ptntool: only import takes --fit\n" + list_usage},
      {{"list", "f", "--char", "U+92B6=FA40"}, "ptntool: only import takes --char\n" + list_usage},
      {{"list", "f", "--force"},
       "ptntool: only sheet, export, import, diff, match, install and text take --force\n" + list_usage},
      {{"list", "f", "--registry", "big5"},
       "ptntool: only export and import take --registry\n" + list_usage},
      {{"list", "f", "--output", "x"},
       "ptntool: only sheet, export, import and text take -o\n" + list_usage},
  };
  // The directory is empty, so the files named in the rows do not exist. Each row still expects
  // its usage message and not a missing file, which shows that the arguments are checked before
  // any file is opened.
  test::temp_dir d;
  for (const row& r : rows) {
    SCOPED_TRACE(joined(r.args));
    const outcome o = ptntool(d, r.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.err);
  }
  // One check after all the rows is enough: whatever any of them wrote would still be there.
  EXPECT_TRUE(test::names_in(d.path).empty());
}

// Help that was asked for goes to standard output with status 0, where a usage error has status 2
// and goes to standard error.
TEST(FontsCommandLine, Help) {
  test::temp_dir d;
  for (const char* cmd : {"export", "import"}) {
    SCOPED_TRACE(cmd);
    const outcome o = ptntool(d, {cmd, "--help"});
    EXPECT_EQ(o.status, 0);
    // "usage: ptntool " is 15 characters, and export and import have 6 letters each, so with the
    // space after the command the start is 22 long. A command with a name of another length would
    // need another count.
    EXPECT_EQ(o.out.substr(0, 22), std::string("usage: ptntool ") + cmd + " ");
    EXPECT_NE(o.out.find("  --force  "), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
}

}  // namespace
