// Whole runs of ptntool show and diff: through a pipe, where their text
// is for scripts, and on a pseudo-terminal, where glyphs stand side by side
// and, in a UTF-8 locale, are drawn in half blocks that are decoded here
// back into pixels.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace {

using test::bytes;

// ---- Glyphs and files ----

const bytes& eten24() { return test::shipped_raw(24); }
// A raw glyph is 24 rows of 3 bytes, 72 bytes in all, with nothing between glyphs. So
// glyphs24(100, 10) is the 720 bytes from offset 7200.
bytes glyphs24(std::size_t first, std::size_t n) { return test::slice(eten24(), first * 72, n * 72); }

// Built on the first call and kept in a static, so the tests that use it share the same bytes and
// the pattern is made once.
const bytes& cwin24() {
  static const bytes b = test::glyforge_pattern({}, 24, eten24());
  return b;
}

// Raw glyph i as rows of # and ., one string a row (set bits are ink).
std::vector<std::string> rows_of(const bytes& raw, std::size_t i) {
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < 24; ++r) {
    std::string row;
    // Pixel c lies in byte c / 8 of its row, with the high bit leftmost. For glyph 1, row 2,
    // column 10 that is byte 72 + 6 + 1 = 79 and mask 0x80 >> 2 = 0x20.
    for (std::size_t c = 0; c < 24; ++c)
      row += (raw.at(i * 72 + r * 3 + c / 8) & (0x80 >> (c % 8))) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// As show prints a glyph to a pipe: its code line, then its rows.
std::string listed(const std::string& head, const std::vector<std::string>& rows) {
  std::string s = head + "\n";
  for (const auto& r : rows) s += r + "\n";
  return s;
}

// Takes its rows by value, so flipping them in place leaves the caller's copy alone.
std::vector<std::string> inverted(std::vector<std::string> rows) {
  for (auto& r : rows)
    for (auto& c : r) c = c == '#' ? '.' : '#';
  return rows;
}

// ---- Runs ----

struct outcome {
  int status;
  std::string out, err;
};

// Each run gets a fresh directory as its working directory, so args name the files by their bare
// keys and the expected messages hold no path. The checks here are EXPECT and not ASSERT because
// gtest's ASSERT macros can't be used in a function that returns a value.
outcome run(const std::map<std::string, bytes>& files, const std::vector<std::string>& args) {
  test::temp_dir d;
  for (const auto& [name, content] : files) test::write_file(d.file(name), content);
  test::run_options o;
  o.args = args;
  o.cwd = d.path;
  const test::run_result r = test::run_ptntool(o);
  // Both commands must only read. The contents are compared file by file, then the number of names
  // shows that nothing was added beside them.
  for (const auto& [name, content] : files)
    EXPECT_EQ(test::read_file(d.file(name)), content) << name << " was changed";
  EXPECT_EQ(test::names_in(d.path).size(), files.size()) << "a file was left";
  return {r.status, r.output, r.errors};
}

// The screen of a run on a pseudo-terminal, its lines without "\r".
struct screen {
  // Stays -1 when no terminal could be started, so a caller's check for status 0 fails too.
  int status = -1;
  std::vector<std::string> lines;
};

// The file is always written as "f", so args must use that name. A width of 0 columns stands for a
// terminal that doesn't tell its size.
screen on_terminal(const bytes& file, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, unsigned short columns) {
  test::temp_dir d;
  test::write_file(d.file("f"), file);
  test::terminal_run t(args, d.path, env, PTNTOOL_BINARY, columns);
  screen s;
  if (!t.started()) {
    ADD_FAILURE() << "no pseudo-terminal";
    return s;
  }
  s.status = t.finish();
  std::string line;
  for (char c : t.screen) {
    // A terminal turns each "\n" into "\r\n" on output, so the "\r" is dropped to get back the
    // lines as they were written.
    if (c == '\r') continue;
    if (c == '\n') {
      s.lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no newline. Output that ends in a newline gains no empty line here,
  // which the line count in the terminal test relies on.
  if (!line.empty()) s.lines.push_back(line);
  return s;
}

// The characters of a line of UTF-8, each as its bytes.
std::vector<std::string> characters(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t n = 1;
    const auto b = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length, tested from the highest range down because each test is only
    // a lower bound. U+2580 is E2 96 80, so it gives 3. Other bytes count as one character.
    if (b >= 0xF0) n = 4; else if (b >= 0xE0) n = 3; else if (b >= 0xC0) n = 2;
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

// Decodes the glyph whose lines begin at line `first` of the screen and at
// column `col`: a half block or space holds two pixel rows, # and . one.
std::vector<std::string> decode(const std::vector<std::string>& lines, std::size_t first,
                                std::size_t col, bool half_blocks) {
  std::vector<std::string> rows(24, std::string(24, '.'));
  const std::size_t n = half_blocks ? 12 : 24;
  for (std::size_t l = 0; l < n; ++l) {
    // Split into characters first because col counts screen columns, while a half block takes
    // three bytes.
    const std::vector<std::string> ch = characters(lines.at(first + l));
    for (std::size_t c = 0; c < 24; ++c) {
      // Columns past the end of the line read as blank, so it doesn't matter whether trailing
      // spaces were written.
      const std::string k = col + c < ch.size() ? ch[col + c] : " ";
      if (!half_blocks) {
        rows[l][c] = k == "#" ? '#' : '.';
        continue;
      }
      // U+2580 is the upper half, U+2584 the lower and U+2588 both. Anything else but a space is
      // reported, so stray output can't pass as an empty pixel.
      const bool top = k == "\u2580" || k == "\u2588", bottom = k == "\u2584" || k == "\u2588";
      if (k != " " && !top && !bottom) ADD_FAILURE() << "not a half block: " << k;
      if (top) rows[2 * l][c] = '#';
      if (bottom) rows[2 * l + 1][c] = '#';
    }
  }
  return rows;
}

// =====================================================================
// show through a pipe
// =====================================================================

TEST(PtntoolShowRanges, PipesGetOneGlyphAfterTheOther) {
  struct row {
    const char* what;
    std::vector<std::string> args;  // behind "show f"
    std::string out;
  };
  // A record is 76 bytes behind a head of 256, so glyph 11 is at 256 + 11 * 76 = 1092. Trail bytes
  // run 40 to 7E, then A1 to FE, which makes 157 codes a lead byte: FAA1 follows FA7E as glyph 63,
  // and FB40 follows FAFE as glyph 157.
  const row rows[] = {
      {"a range and a code", {"FA40-FA42", "fa4b"},
       listed("FA40 U+E000 at 256", rows_of(eten24(), 0)) +
           listed("FA41 U+E001 at 332", rows_of(eten24(), 1)) +
           listed("FA42 U+E002 at 408", rows_of(eten24(), 2)) +
           listed("FA4B U+E00B at 1092", rows_of(eten24(), 11))},
      {"code points across a lead byte", {"U+E09C-U+E09E"},
       listed("FAFE U+E09C at 12112", rows_of(eten24(), 156)) +
           listed("FB40 U+E09D at 12188", rows_of(eten24(), 157)) +
           listed("FB41 U+E09E at 12264", rows_of(eten24(), 158))},
      {"Big5 codes across the trail gap", {"FA7E-FAA1"},
       listed("FA7E U+E03E at 4968", rows_of(eten24(), 62)) +
           listed("FAA1 U+E03F at 5044", rows_of(eten24(), 63))},
      {"inverted", {"--invert", "FA41"}, listed("FA41 U+E001 at 332", inverted(rows_of(eten24(), 1)))},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    std::vector<std::string> args = {"show", "f"};
    args.insert(args.end(), w.args.begin(), w.args.end());
    const outcome r = run({{"f", cwin24()}}, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, w.out);
  }
}

TEST(PtntoolShowRanges, RangesThatHoldNothingOrRunBackwards) {
  // An empty range doesn't stop the run: the code behind it is still printed, and the status 1 and
  // the message tell of the gap.
  const outcome none = run({{"f", cwin24()}}, {"show", "f", "8140-8150", "FA40"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, listed("FA40 U+E000 at 256", rows_of(eten24(), 0)));
  EXPECT_EQ(none.err, "ptntool: f holds no glyph from 8140 to 8150\n");

  const outcome back = run({{"f", cwin24()}}, {"show", "f", "FA50-FA40"});
  EXPECT_EQ(back.status, 2);
  EXPECT_EQ(back.out, "");
  // Only the first line of the errors is compared, so whatever may follow it is left open.
  EXPECT_EQ(back.err.substr(0, back.err.find('\n')),
            "ptntool: 'FA50-FA40' is no range: FA50 lies past FA40");

  const outcome bad = run({{"f", cwin24()}}, {"show", "f", "FA40-"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
            "ptntool: 'FA40-' is no code; write FA40 or U+E000");
}

// =====================================================================
// show on a terminal
// =====================================================================

TEST(PtntoolShowTerminal, HalfBlocksDecodeToTheGlyphs) {
  SKIP_ON_WINDOWS("no pseudo-terminal for a Windows program");
  struct row {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> env;
    unsigned short columns;
    bool half_blocks;
    std::size_t per_row;  // glyphs side by side
  };
  // n glyphs side by side need 26n - 2 columns: 3 take 76 of 80, 5 take 128 of 131, and 2 fill 50
  // exactly. At 10 columns one glyph is still drawn, at its full width.
  const row rows[] = {
      // 24 columns a glyph, two between them.
      {"UTF-8, 80 columns", {}, {"LANG=C.UTF-8"}, 80, true, 3},
      {"UTF-8, 131 columns", {}, {"LANG=C.UTF-8"}, 131, true, 5},
      {"UTF-8, COLUMNS when the terminal tells none", {}, {"LANG=C.UTF-8", "COLUMNS=50"}, 0, true,
       2},
      {"UTF-8, narrower than a glyph", {}, {"LANG=C.UTF-8"}, 10, true, 1},
      {"UTF-8 with --ascii", {"--ascii"}, {"LANG=C.UTF-8"}, 80, false, 3},
      {"no UTF-8", {}, {"LANG=C"}, 80, false, 3},
      {"UTF-8, inverted", {"--invert"}, {"LANG=C.UTF-8"}, 80, true, 3},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), w.options.begin(), w.options.end());
    args.insert(args.end(), {"f", "FA40-FA45", "FA4B"});
    const screen s = on_terminal(cwin24(), args, w.env, w.columns);
    EXPECT_EQ(s.status, 0);
    const std::size_t glyph_lines = w.half_blocks ? 12 : 24;
    // Indexes of the glyphs asked for: FA40 to FA45 are 0 to 5, and FA4B is 11. Seven glyphs at
    // three a row make rows of 3, 3 and 1, so a short last row is covered as well.
    const std::vector<std::size_t> shown = {0, 1, 2, 3, 4, 5, 11};
    const bool invert = !w.options.empty() && w.options[0] == "--invert";
    std::size_t line = 0;
    // Each turn checks one row of glyphs: a line of codes, the glyph lines, then an empty line.
    for (std::size_t first = 0; first < shown.size(); first += w.per_row) {
      ASSERT_LT(line + glyph_lines, s.lines.size());
      const std::size_t last = std::min(shown.size(), first + w.per_row);
      for (std::size_t i = first; i < last; ++i) {
        // 24 columns of glyph and 2 of gap, so the third glyph of a row starts at column 52.
        const std::size_t col = (i - first) * 26;
        // Adding the index to FA40 gives the right code only while the trail byte stays at 7E or
        // below, that is for indexes up to 62.
        const unsigned code = 0xFA40 + static_cast<unsigned>(shown[i] == 11 ? 0xB : shown[i]);
        char head[16];
        std::snprintf(head, sizeof head, "%04X U+E%03X", code, static_cast<unsigned>(shown[i]));
        // The first 11 characters are the code and the code point, as in "FA40 U+E000". What
        // follows them on the line isn't compared.
        EXPECT_EQ(s.lines[line].substr(col, 11), head);
        const auto want = invert ? inverted(rows_of(eten24(), shown[i])) : rows_of(eten24(), shown[i]);
        EXPECT_EQ(decode(s.lines, line + 1, col, w.half_blocks), want) << head;
      }
      // Widths are counted in characters, not bytes. The limit is the terminal's width, or 50 from
      // COLUMNS when it tells none, but at least the 24 of one glyph.
      for (std::size_t l = line; l <= line + glyph_lines; ++l)
        EXPECT_LE(characters(s.lines[l]).size(), std::max<std::size_t>(w.columns ? w.columns : 50, 24));
      EXPECT_EQ(s.lines[line + glyph_lines + 1], "");
      line += glyph_lines + 2;
    }
    // The rows of glyphs must account for the whole screen, so extra lines after them fail here.
    EXPECT_EQ(line, s.lines.size());
  }
}

// =====================================================================
// diff
// =====================================================================

// A file of ten glyphs from FA40, and what a glyforge run leaves of a copy
// of it when it adds ten other glyphs from FA45: FA45 to FA49 replaced,
// FA4A to FA4E added.
struct before_after {
  bytes before, after;
  std::string counts;  // the run's line of counts
};

const before_after& extended() {
  // The glyforge run happens once, and the tests that need its result share it. If the lambda
  // throws, the static stays unset and the next caller tries again.
  static const before_after b = [] {
    before_after ba;
    ba.before = test::glyforge_pattern({}, 24, glyphs24(0, 10));
    test::temp_dir d;
    test::write_file(d.file("f.ptn"), ba.before);
    test::write_file(d.file("more.raw"), glyphs24(100, 10));
    test::run_options o;
    o.cwd = d.path;
    // The answers in order: the existing file, y to extend it, the raw input and the start code.
    o.input = "f.ptn\ny\nmore.raw\nFA45\n";
    const test::run_result r = test::run_glyforge(o);
    // ASSERT can't be used in a lambda that returns a value, so a failed run throws. Output
    // without the counts line also ends in an exception, from substr at npos.
    if (r.status != 0) throw std::runtime_error("glyforge failed: " + r.output);
    const std::size_t at = r.output.find("Fonts read:");
    ba.counts = r.output.substr(at, r.output.find('\n', at) - at);
    ba.after = test::read_file(d.file("f.ptn"));
    return ba;
  }();
  return b;
}

// The lines diff prints for n glyphs in a row, with first counted from FA40 and U+E000 alike.
// lines(5, 5, "changed") runs from FA45 U+E005 to FA49 U+E009. As above, this holds only up to
// index 62.
std::string lines(unsigned first, unsigned n, const std::string& what) {
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04X\tU+E%03X\t%s\n", 0xFA40 + first + i, first + i,
                  what.c_str());
    s += buf;
  }
  return s;
}

TEST(PtntoolDiff, NamesWhatAGlyforgeRunAddedAndReplaced) {
  const before_after& ba = extended();
  // Checked first, since the diffs below mean nothing unless the run replaced five glyphs and
  // added five.
  ASSERT_EQ(ba.counts, "Fonts read: 10, added: 5, replaced: 5, dropped: 0.");
  // As with the usual diff, status 1 means that the files differ and 0 that they don't; 2 is for
  // errors.
  const outcome r = run({{"a", ba.before}, {"b", ba.after}}, {"diff", "a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, lines(5, 5, "changed") + lines(10, 5, "added") +
                       "# 5 added, 0 removed, 5 changed, 5 the same\n");

  // Swapping the files turns added into removed, while the changed and equal glyphs stay as they
  // were.
  const outcome back = run({{"a", ba.before}, {"b", ba.after}}, {"diff", "b", "a"});
  EXPECT_EQ(back.status, 1);
  EXPECT_EQ(back.out, lines(5, 5, "changed") + lines(10, 5, "removed") +
                          "# 0 added, 5 removed, 5 changed, 5 the same\n");

  const outcome same = run({{"a", ba.before}}, {"diff", "a", "a"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "# 0 added, 0 removed, 0 changed, 10 the same\n");
}

// Files that glyforge made of one another, in other kinds and sizes, hold
// the same glyphs once A is scaled to B's size as glyforge scales it.
TEST(PtntoolDiff, OtherSizesComparedScaledAsGlyforgeScales) {
  const bytes a = test::glyforge_pattern({}, 24, glyphs24(0, 10));
  struct row {
    const char* what;
    std::string answers;  // to glyforge, making b.ptn of a.ptn
    unsigned size;
  };
  const row rows[] = {
      {"CWIN 64", "b.ptn\n64\na.ptn\n", 64},
      {"CWIN 17", "b.ptn\n17\na.ptn\n", 17},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    // b.ptn doesn't exist in this new directory, so the answers give a size where those for an
    // existing file give a y.
    test::temp_dir d;
    test::write_file(d.file("a.ptn"), a);
    test::run_options o;
    o.cwd = d.path;
    o.input = w.answers;
    ASSERT_EQ(test::run_glyforge(o).status, 0);
    const bytes b = test::read_file(d.file("b.ptn"));
    const std::string note = "# a.ptn has glyph size 24, b.ptn " + std::to_string(w.size) +
                             ": the glyphs of a.ptn are compared scaled to " +
                             std::to_string(w.size) + " as glyforge scales them\n";
    const outcome r = run({{"a.ptn", a}, {"b.ptn", b}}, {"diff", "a.ptn", "b.ptn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, note + "# 0 added, 0 removed, 0 changed, 10 the same\n");

    // One glyph of b changed by a pixel is the one difference.
    bytes changed = b;
    // The bitmap starts 4 bytes into the record, so this flips the top left pixel of glyph 3,
    // which is FA43. XOR changes it whatever it was, and as b is already at the size compared,
    // scaling can't hide the change.
    changed.at(test::record_at(b, 3) + 4) ^= 0x80;
    const outcome one = run({{"a.ptn", a}, {"b.ptn", changed}}, {"diff", "a.ptn", "b.ptn"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, note + lines(3, 1, "changed") + "# 0 added, 0 removed, 1 changed, 9 the same\n");
  }
  // A CMEX file of size 16 made of it: rows 1 to 15 of the scaled glyphs.
  test::temp_dir d;
  test::write_file(d.file("a.ptn"), a);
  test::run_options o;
  o.cwd = d.path;
  o.args = {"/c"};
  o.input = "b.cmx\n16\na.ptn\n";
  ASSERT_EQ(test::run_glyforge(o).status, 0);
  const outcome r =
      run({{"a.ptn", a}, {"b.cmx", test::read_file(d.file("b.cmx"))}}, {"diff", "a.ptn", "b.cmx"});
  // Only the status is required here; the output is shown if the check fails.
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(PtntoolDiff, ShowDrawsBeforeAndAfter) {
  const before_after& ba = extended();
  const outcome r = run({{"a", ba.before}, {"b", ba.after}}, {"diff", "--show", "a", "b"});
  EXPECT_EQ(r.status, 1);
  // FA45: glyph 5 before, glyph 100 after, side by side; FA4A: glyph 105
  // after, nothing before.
  std::string fa45 = "FA45\tU+E005\tchanged\nbefore" + std::string(20, ' ') + "after\n";
  // "after" starts at column 26, above the second glyph: "before" and 20 blanks, or "before
  // (none)" and 13, both make 24 columns of glyph and 2 of gap.
  std::string fa4a = "FA4A\tU+E00A\tadded\nbefore (none)" + std::string(13, ' ') + "after\n";
  // The slice starts at glyph 100, so its index 0 is what FA45 became and its index 5 is what FA4A
  // got.
  const auto was = rows_of(eten24(), 5), now = rows_of(glyphs24(100, 10), 0),
             added = rows_of(glyphs24(100, 10), 5);
  for (std::size_t i = 0; i < 24; ++i) {
    fa45 += was[i] + "  " + now[i] + "\n";
    fa4a += std::string(26, ' ') + added[i] + "\n";
  }
  // The extra newline requires an empty line after each drawing. The other glyphs' drawings aren't
  // compared.
  EXPECT_NE(r.out.find(fa45 + "\n"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find(fa4a + "\n"), std::string::npos);
  // Glyph rows hold # too, but the totals come last and have only the one at their start, so the
  // last # in the output begins them.
  EXPECT_EQ(r.out.substr(r.out.rfind('#')), "# 5 added, 0 removed, 5 changed, 5 the same\n");
}

TEST(PtntoolDiff, Errors) {
  const before_after& ba = extended();
  // A file that can't be opened is an error and not a difference, and nothing may have been
  // printed by then.
  const outcome missing = run({{"a", ba.before}}, {"diff", "a", "nope"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "ptntool: nope: No such file or directory\n");

  const outcome one = run({{"a", ba.before}}, {"diff", "a"});
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.err.substr(0, one.err.find('\n')), "ptntool: diff takes two files");

  // Comparing a with itself would give status 0, so the 2 can only come from the options being
  // refused.
  const outcome ascii = run({{"a", ba.before}}, {"diff", "--ascii", "a", "a"});
  EXPECT_EQ(ascii.status, 2);
  EXPECT_EQ(ascii.err.substr(0, ascii.err.find('\n')), "ptntool: --ascii and --invert go with --show");
}

}  // namespace
