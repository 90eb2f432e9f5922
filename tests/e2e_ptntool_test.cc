// Whole runs of ptntool on pattern files that glyforge makes of the shipped
// real glyphs, and on the damaged files of every kind that the fault tests
// make. Every run is compared with its exact output and status, and every
// file it read is left byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

using test::bytes;
using test::get16;
using test::get32;
using test::put16;
using test::put32;
using test::slice;

// ---- Glyphs and files ----

const bytes& eten24() { return test::shipped_raw(24); }
// The 16 asked for here is the glyph size that these glyphs get in a pattern file; the cells
// themselves are 15x15. A glyph takes 30 bytes, 15 rows of 2, so glyph i begins at i * 30, which
// is how picture() reads it when fifteen is set.
const bytes& eten15() { return test::shipped_raw(16); }
// A raw file has no head, so glyph number first begins at first * 72: a 24x24 glyph is 24 rows of
// 3 bytes. glyphs24(0, 3) is the first 216 bytes.
bytes glyphs24(std::size_t first, std::size_t n) { return slice(eten24(), first * 72, n * 72); }

// The four pattern files below are made by glyforge on their first use and kept in function
// statics, so the many rows that need them cost one run for each file. Tests share them by const
// reference; one that damages a file does so on a copy.
const bytes& cwin24() {
  static const bytes b = test::glyforge_pattern({}, 24, eten24());
  return b;
}
// The option /c makes glyforge write CMEX instead of CWIN. A CMEX record of size 16 is 34 bytes: a
// 4-byte head and the 30 bytes of 15 rows.
const bytes& cmex16() {
  static const bytes b = test::glyforge_pattern({"/c"}, 16, eten15());
  return b;
}
// Holds the same glyphs as cmex16(), but CWIN stores 16 rows of 2 bytes at this size, the first of
// them blank. Records are therefore 36 bytes apart here and 34 there, and offsets expected of one
// kind do not fit the other.
const bytes& cwin16() {
  static const bytes b = test::glyforge_pattern({}, 16, eten15());
  return b;
}
// At size 24 both kinds take 72 bitmap bytes, so record i stands at 256 + i * 76 here as it does
// in cwin24().
const bytes& cmex24() {
  static const bytes b = test::glyforge_pattern({"/c"}, 24, eten24());
  return b;
}

using test::prefix;
using test::record_at;
using test::with_counts;

// The file with its second record's stored code changed to code.
bytes second_code(bytes f, std::uint16_t code) {
  // A record head is 4 bytes, and the stored code is its second half. In a 24x24 file record 1
  // begins at 256 + 76 = 332, so its code is at 334. The file comes in by value, which leaves the
  // shared original as it was.
  put16(f, record_at(f, 1) + 2, code);
  return f;
}


// ---- Expected texts ----

std::string hex(unsigned v) {
  // Four digits and the ending zero need 5 bytes; codes and code points here stay within FFFF, so
  // nothing is cut off.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// Code i of area 1 (FA40 on, 157 codes a lead byte); its code point is
// E000 + i.
unsigned area1(std::size_t i) {
  // A lead byte has 157 trail bytes: 63 from 40 to 7E, then 94 from A1 to FE. So i = 62 gives
  // FA7E, i = 63 jumps to FAA1, i = 156 gives FAFE and i = 157 goes on to FB40. The last of the
  // 500 shipped glyphs, i = 499, has lead FA + 3 and t = 28, which is FD5C. The area ends at i =
  // 784, FEFE; a larger i leaves it.
  const unsigned lead = 0xFA + static_cast<unsigned>(i / 157), t = static_cast<unsigned>(i % 157);
  return lead << 8 | (t < 63 ? 0x40 + t : 0xA1 + t - 63);
}

// A CMEX file of area 1 codes as one without the ETen marker holds it:
// nothing at 198 to 221 and Big5 codes in its heads.
bytes without_marker(bytes f) {
  // The end of the range is exclusive, so 222 clears up to byte 221 and leaves the rest of the
  // 256-byte head alone.
  std::fill(f.begin() + 198, f.begin() + 222, std::uint8_t{0});
  // Walks as many records as the count field at 12 states, so that field must agree with the
  // records in the file before this is called.
  for (std::uint32_t i = 0; i < get32(f, 12); ++i) {
    const std::size_t at = record_at(f, i) + 2;
    // With the marker a head holds the code point itself, E000 + i, and taking E000 away gives the
    // index that area1() wants: E002 becomes FA42. A code below E000 would wrap around in the
    // unsigned subtraction, hence the restriction to area 1.
    put16(f, at, static_cast<std::uint16_t>(area1(get16(f, at) - 0xE000u)));
  }
  return f;
}

// The record lines of list for n glyphs of area 1 from FA40.
std::string area1_lines(std::size_t n, std::size_t first, std::size_t record) {
  // The parameter first is the file offset of the first record and record the distance between
  // two: 256 and 76 for a 24x24 pattern file, 0 and 72 for a raw one. With 256 and 76 the second
  // line is FA41, U+E001, 332.
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += hex(area1(i)) + "\tU+" + hex(static_cast<unsigned>(0xE000 + i)) + "\t" +
         std::to_string(first + i * record) + "\n";
  return s;
}

// The lines that end a list: the codes held in each user-defined area
// (785, 2983 and 2041 codes), outside them, and the lowest and highest.
std::string areas(std::size_t a1, std::size_t a2, std::size_t a3, std::size_t outside,
                  const std::string& lowest, const std::string& highest) {
  // The totals are 157 codes times the lead bytes of an area: 5 for FA to FE, 19 for 8E to A0, 13
  // for 81 to 8D. The counts passed in are of distinct codes, so a code held by two records adds
  // one.
  return "# area 1, FA40 to FEFE: " + std::to_string(a1) + " of 785 codes\n" +
         "# area 2, 8E40 to A0FE: " + std::to_string(a2) + " of 2983 codes\n" +
         "# area 3, 8140 to 8DFE: " + std::to_string(a3) + " of 2041 codes\n" +
         "# outside the areas: " + std::to_string(outside) + " codes\n" + "# codes from " +
         lowest + " to " + highest + "\n";
}

// A glyph as show draws it, from the raw glyph's bits (set is ink): 24
// rows, or 16 rows for a 15x15 glyph behind a blank row 0.
std::string picture(const bytes& raw, std::size_t i, bool fifteen) {
  // Builds the expected drawing straight from the raw input, without looking at the pattern file,
  // so a fault in writing the file or in reading it shows up as a difference.
  std::string s;
  // A 15x15 glyph is drawn 16 cells wide and high although it stores 15 rows; its 16th column
  // comes from the last bit of the 2-byte row.
  const std::size_t n = fifteen ? 16 : 24, row_bytes = fifteen ? 2 : 3, bitmap = fifteen ? 30 : 72;
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      bool ink = false;
      // Row 0 of a 15x15 glyph has no stored bytes and stays blank; drawn row r comes from stored
      // row r - 1. Without the shift the drawing would read 32 bytes of a 30-byte glyph and run
      // into the next one.
      if (!fifteen || r > 0) {
        const std::size_t row = fifteen ? r - 1 : r;
        // The leftmost column is the highest bit: column 9 is bit 0x40 of the row's second byte.
        // The checked at() turns a glyph index past the data into an exception.
        ink = (raw.at(i * bitmap + row * row_bytes + c / 8) & (0x80 >> (c % 8))) != 0;
      }
      s += ink ? '#' : '.';
    }
    // Every row ends in a newline, which makes it 25 characters long at size 24; picture64()
    // indexes the text by that stride.
    s += '\n';
  }
  return s;
}

// A 24x24 raw glyph scaled to 64 as glyforge scales it: output row (or
// column) k takes input row ceil((k + 1) * 24 / 64) - 1.
std::string picture64(const bytes& raw, std::size_t i) {
  // Scaling works on the finished 24x24 drawing rather than on bits, so one character of the
  // source is one cell.
  const std::string p = picture(raw, i, false);
  std::string s;
  for (std::size_t r = 0; r < 64; ++r) {
    // Adding 63 before the division by 64 rounds up in whole numbers. Output row 0 gives 87 / 64 -
    // 1 = 0, row 2 gives 135 / 64 - 1 = 1 and row 63 gives 1599 / 64 - 1 = 23, the last input row,
    // so the index stays within the 24 rows.
    const std::size_t ir = ((r + 1) * 24 + 63) / 64 - 1;
    // The row stride is 25, not 24, because the newline of each source row counts too. The column
    // uses the same rounding as the row, so columns 0 and 1 both take source column 0.
    for (std::size_t c = 0; c < 64; ++c) s += p[ir * 25 + ((c + 1) * 24 + 63) / 64 - 1];
    s += '\n';
  }
  return s;
}

// ---- Runs ----

struct outcome {
  // Holds one finished run: its exit status, standard output and standard error, kept apart so
  // that a test can require one of them to be empty while it compares the other.
  int status;
  std::string out, err;
};

// Runs ptntool with files in a fresh directory; every one of them must be
// left as it was. new_files: names that the run may create.
outcome run(const std::map<std::string, bytes>& files, const std::vector<std::string>& args,
            const std::string& lang = "LANG=C", std::map<std::string, bytes>* made = nullptr) {
  // A new directory for each run keeps the output of one row from being seen by the next, and lets
  // the tests name their files plainly f, a or b, since the program runs inside it.
  test::temp_dir d;
  for (const auto& [name, content] : files) test::write_file(d.file(name), content);
  test::run_options o;
  o.args = args;
  o.cwd = d.path;
  o.env = {lang};
  const test::run_result r = test::run_ptntool(o);
  // The inputs are compared after the program has ended, whatever its status, so refused runs are
  // held to the same rule as successful ones.
  for (const auto& [name, content] : files)
    EXPECT_EQ(test::read_file(d.file(name)), content) << name << " was changed";
  // Anything in the directory that was not put there is a leftover. With the default null pointer
  // it fails the test, so the tests of refused export and sheet runs also prove that no output
  // file was begun, without checking for one themselves.
  for (const auto& name : test::names_in(d.path)) {
    if (files.count(name)) continue;
    if (made)
      (*made)[name] = test::read_file(d.file(name));
    else
      ADD_FAILURE() << "left " << name;
  }
  return {r.status, r.output, r.errors};
}

// Gives the usage text that ptntool puts behind a usage error and at the head of a command's help.
// The tests compare it byte for byte, so a changed option in the program has to be changed here
// too, in the command's own entry and in the text for the whole program.
std::string usage_of(const std::string& cmd) {
  const std::map<std::string, std::string> u = {
      {"list", "usage: ptntool list [--raw 24|15 --start CODE] FILE\n"},
      {"show", "usage: ptntool show [--raw 24|15 --start CODE] [--ascii] [--invert] FILE "
               "CODE[-CODE]...\n"},
      {"check", "usage: ptntool check [--raw 24|15 --start CODE] FILE...\n"},
      {"sheet", "usage: ptntool sheet [--raw 24|15 --start CODE] [--scale N] [--from CODE] "
                "[--to CODE] [--pages] [--force] -o OUT.png FILE\n"},
      {"export", "usage: ptntool export [--raw 24|15 --start CODE] [--format bdf|ttf|otb] "
                 "[--registry unicode|big5] [--map FILE] [--family NAME] [--force] -o OUT FILE\n"},
      {"import", "usage: ptntool import --size N [--cmex] [--face K] [--char SPEC]... [--map FILE] "
                 "[--all] [--fit] [--keep-going] [--registry unicode|big5] [--force] -o OUT.ptn "
                 "FONT\n"},
      {"diff", "usage: ptntool diff [--raw 24|15 --start CODE] [--show [--ascii] [--invert]] "
               "[--sheet OUT.png [--scale N] [--force]] A B\n"},
      {"edit", "usage: ptntool edit [--port N] [--no-open] [--new --size N [--cmex]] FILE\n"},
      {"match", "usage: ptntool match [--raw 24|15 --start CODE] [--face K] [--top N] "
                "[--ranges LIST] [--min SCORE] [--prior hkscs] [--map-out MAP] [--sheet OUT.png] "
                "[--force] FILE FONT[:K] [--face K] [FONT[:K] [--face K]]...\n"},
      {"text", "usage: ptntool text [--to utf-8|big5] [--map MAP]... [--replace] [--bom] "
               "[--quiet] [--force] [-o OUT] [FILE]\n"},
  };
  // A name that the map does not hold, the empty string among them, falls through to the usage of
  // the whole program, which is what a missing or unknown command prints.
  if (u.count(cmd)) return u.at(cmd);
  return std::string(
      "usage: ptntool list [--raw 24|15 --start CODE] FILE\n"
      "       ptntool show [--raw 24|15 --start CODE] [--ascii] [--invert] FILE "
      "CODE[-CODE]...\n"
      "       ptntool check [--raw 24|15 --start CODE] FILE...\n"
      "       ptntool sheet [--raw 24|15 --start CODE] [--scale N] [--from CODE] "
      "[--to CODE] [--pages] [--force] -o OUT.png FILE\n"
      "       ptntool export [--raw 24|15 --start CODE] [--format bdf|ttf|otb] [--registry "
      "unicode|big5] [--map FILE] [--family NAME] [--force] -o OUT FILE\n"
      "       ptntool import --size N [--cmex] [--face K] [--char SPEC]... [--map FILE] "
      "[--all] [--fit] [--keep-going] [--registry unicode|big5] [--force] -o OUT.ptn "
      "FONT\n"
      "       ptntool diff [--raw 24|15 --start CODE] [--show [--ascii] [--invert]] "
      "[--sheet OUT.png [--scale N] [--force]] A B\n"
      "       ptntool edit [--port N] [--no-open] [--new --size N [--cmex]] FILE\n"
      "       ptntool match [--raw 24|15 --start CODE] [--face K] [--top N] [--ranges LIST] "
      "[--min SCORE] [--prior hkscs] [--map-out MAP] [--sheet OUT.png] [--force] FILE "
      "FONT[:K] [--face K] [FONT[:K] [--face K]]...\n"
      "       ptntool install [--remove] [--for FACE] [--force] FONT\n"
      "       ptntool text [--to utf-8|big5] [--map MAP]... [--replace] [--bom] [--quiet] "
      "[--force] [-o OUT] [FILE]\n"
      "       ptntool --help | --version\n");
}

// =====================================================================
// The command line
// =====================================================================

// The help lists every command, and its usage lines give each, in every
// build (the Windows one too).
TEST(PtntoolCommandLine, HelpListsEveryCommand) {
  const outcome help = run({}, {"--help"});
  ASSERT_EQ(help.status, 0);
  // The newline before the heading keeps the word from being found inside a sentence.
  const std::size_t from = help.out.find("\nCommands:\n");
  ASSERT_NE(from, std::string::npos) << help.out;
  // The list ends at the first blank line after the heading. If there is none, the length becomes
  // a huge number and substr stops at the end of the text.
  const std::string listed = help.out.substr(from, help.out.find("\n\n", from + 1) - from);
  for (const char* name :
       {"list", "show", "check", "sheet", "export", "import", "diff", "edit", "match", "install"}) {
    SCOPED_TRACE(name);
    // The newline, the indent of two and the space behind the name pin the match to the start of
    // an entry; a bare search would also be satisfied by the same word in another command's
    // description.
    EXPECT_NE(listed.find(std::string("\n  ") + name + " "), std::string::npos) << listed;
    EXPECT_NE(help.out.find(std::string("ptntool ") + name + " "), std::string::npos);
  }
}

TEST(PtntoolCommandLine, HelpVersionAndUsage) {
  // Help texts are compared by their beginning alone, so their wording can grow, while standard
  // error has to match exactly.
  struct row {
    std::vector<std::string> args;
    int status;
    std::string out_begins;  // standard output begins so
    std::string err;         // standard error, exactly
  };
  const std::string program_help = "ptntool shows and checks what a Big5";
  const row rows[] = {
      {{"--help"}, 0, program_help, ""},
      {{"-h"}, 0, program_help, ""},
      {{"--version"}, 0, "ptntool 1.02\n", ""},
      {{"list", "--help"}, 0, usage_of("list") + "\nPrints the kind", ""},
      {{"show", "-h"}, 0, usage_of("show") + "\nDraws the glyph", ""},
      {{"check", "--help", "x"}, 0, usage_of("check"), ""},
      {{"sheet", "--help"}, 0, usage_of("sheet"), ""},
      {{"match", "--help"}, 0, usage_of("match") + "\nFinds, for every glyph", ""},
      {{"match", "f"}, 2, "", "ptntool: match takes a file and at least one font\n" + usage_of("match")},
      {{"list", "--top", "3", "f"}, 2, "", "ptntool: only match takes --top\n" + usage_of("list")},
      {{"text", "--help"}, 0, usage_of("text") + "\nConverts FILE", ""},
      {{"text", "a", "b"}, 2, "", "ptntool: text takes at most one file\n" + usage_of("text")},
      {{"text", "--to", "utf-16"}, 2, "",
       "ptntool: --to takes utf-8 or big5, not 'utf-16'\n" + usage_of("text")},
      {{"text", "--to", "big5", "--bom"}, 2, "",
       "ptntool: --bom goes with --to utf-8: Big5 has no byte-order mark\n" + usage_of("text")},
      {{"text", "--raw", "24", "--start", "FA40"}, 2, "",
       "ptntool: text reads texts; it takes no --raw\n" + usage_of("text")},
      {{"list", "--replace", "f"}, 2, "", "ptntool: only text takes --replace\n" + usage_of("list")},
      {{}, 2, "", "ptntool: no command given\n" + usage_of("")},
      {{"lst", "f"}, 2, "", "ptntool: unknown command 'lst'\n" + usage_of("")},
      {{"--list"}, 2, "", "ptntool: unknown command '--list'\n" + usage_of("")},
      {{"list", "--bogus", "f"}, 2, "", "ptntool: unknown option '--bogus'\n" + usage_of("list")},
      {{"list", "-x", "f"}, 2, "", "ptntool: unknown option '-x'\n" + usage_of("list")},
      {{"list"}, 2, "", "ptntool: list takes one file\n" + usage_of("list")},
      {{"list", "a", "b"}, 2, "", "ptntool: list takes one file\n" + usage_of("list")},
      {{"show", "f"}, 2, "", "ptntool: show takes a file and at least one code\n" + usage_of("show")},
      {{"check"}, 2, "", "ptntool: check takes at least one file\n" + usage_of("check")},
      {{"sheet", "f"}, 2, "", "ptntool: sheet needs -o OUT.png\n" + usage_of("sheet")},
      {{"sheet", "f", "-o"}, 2, "", "ptntool: option '-o' needs a value\n" + usage_of("sheet")},
      {{"sheet", "f", "-o", "x.png", "--scale", "9"}, 2, "",
       "ptntool: --scale takes 1 to 8, not '9'\n" + usage_of("sheet")},
      {{"sheet", "f", "-o", "x.png", "--scale", "0"}, 2, "",
       "ptntool: --scale takes 1 to 8, not '0'\n" + usage_of("sheet")},
      {{"list", "-o", "x.png", "f"}, 2, "", "ptntool: unknown option '-o'\n" + usage_of("list")},
      {{"list", "--scale", "2", "f"}, 2, "",
       "ptntool: only sheet and diff take --scale\n" + usage_of("list")},
      {{"list", "--raw", "16", "--start", "FA40", "f"}, 2, "",
       "ptntool: --raw takes 24 or 15, not '16'\n" + usage_of("list")},
      {{"list", "--raw", "24", "f"}, 2, "",
       "ptntool: --raw and --start go together\n" + usage_of("list")},
      {{"list", "--raw", "24", "--start", "FA4", "f"}, 2, "",
       "ptntool: --start takes a code such as FA40 or U+E000, not 'FA4'\n" + usage_of("list")},
      {{"list", "--raw", "24", "--start", "U+F6B1", "f"}, 2, "",
       "ptntool: --start takes a code such as FA40 or U+E000, not 'U+F6B1'\n" + usage_of("list")},
  };
  // No row gets a file, although many name one. A row that expects a usage error therefore also
  // shows that the arguments are judged before a file is opened: otherwise the message would be
  // that f does not exist.
  for (const auto& w : rows) {
    // The arguments are joined to label the row, as the table has no names of its own.
    std::string trace;
    for (const auto& a : w.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const outcome r = run({}, w.args);
    EXPECT_EQ(r.status, w.status);
    // Taking substr from 0 is valid for an output shorter than the expected beginning: it gives
    // the whole output, and the comparison fails instead of throwing.
    EXPECT_EQ(r.out.substr(0, w.out_begins.size()), w.out_begins) << r.out;
    // The rows of refused runs expect the empty beginning, which any output would match, so
    // emptiness needs a check of its own.
    if (w.status != 0) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, w.err);
  }
}

// The manual page as mandoc renders it for a terminal, its overstrikes
// (bold, underline) taken out; "" when there is no mandoc.
std::string rendered_man_page() {
  const std::string mandoc = test::find_program("mandoc");
  // An empty result tells the caller to skip its test; a mandoc that is there but fails is
  // reported below as a failure.
  if (mandoc.empty()) return "";
  test::run_options o;
  // The width of 200 keeps most entries on one line. This matters to the reader of the OPTIONS
  // section, which wants both brackets of a command list on the same line.
  o.args = {"-T", "ascii", "-O", "width=200", GLYFORGE_TEST_DATA "/../../man/ptntool.1"};
  const test::run_result r = test::run_program(mandoc, o);
  EXPECT_EQ(r.status, 0) << r.errors;
  std::string text;
  for (std::size_t i = 0; i < r.output.size(); ++i) {
    // An overstrike is a character, a backspace and the character that stays. The first is skipped
    // here, the added step passes the backspace, and the loop goes on with the third: bold L,
    // printed as L, backspace, L, leaves one L, and an underlined x leaves x without its
    // underscore.
    if (i + 1 < r.output.size() && r.output[i + 1] == '\b') {
      ++i;
      continue;
    }
    text += r.output[i];
  }
  return text;
}

// The lines of the section titled name (its heading left out).
std::vector<std::string> man_section(const std::string& page, const std::string& name) {
  // A line that begins in the first column ends the running section and opens the wanted one if it
  // equals the name in full. Indented and empty lines leave the state alone, so blank lines inside
  // a section do not cut it short.
  std::vector<std::string> lines;
  bool in = false;
  std::size_t at = 0;
  while (at < page.size()) {
    std::size_t end = page.find('\n', at);
    // Text after the last newline still counts as a line; the next position is then past the end
    // and stops the loop.
    if (end == std::string::npos) end = page.size();
    const std::string line = page.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] != ' ') {
      in = line == name;
      continue;
    }
    if (in) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  // The added space ends the last word as any other, so it needs no handling after the loop. Empty
  // words are not stored, so runs of blanks count as one separator.
  for (char c : text + " ") {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  return words;
}

// Brings text that was indented or padded by the renderer to single spaces with none at either
// end, the form in which a wrapped synopsis can be compared with a usage line.
std::string joined_words(const std::string& text) {
  std::string out;
  for (const auto& w : words_of(text)) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The long options ("--scale") that a command's help lists, the help's
// own -h, --help and the readers' --raw and --start left out.
std::set<std::string> options_in_help(const std::string& help) {
  std::set<std::string> names;
  std::size_t at = help.find("\nOptions:\n");
  // A help without an Options heading gives the empty set; the caller decides for which commands
  // that is acceptable.
  if (at == std::string::npos) return names;
  std::size_t end;
  // The search from at + 1 passes the newline in front of the heading and finds the one behind it,
  // so the loop begins on the first line below. It runs to the end of the help, not to the next
  // blank line.
  for (at = help.find('\n', at + 1) + 1; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    if (end == std::string::npos) end = help.size();
    const std::string line = help.substr(at, end - at);
    // Lines that go on with the text of an option are indented further and do not have a dash in
    // the third column, so an option mentioned in them is not taken for an entry.
    if (line.rfind("  -", 0) != 0) continue;
    // The names stand before the two spaces that begin their help.
    for (std::string w : words_of(line.substr(0, line.find("  ", 2)))) {
      // The comma stands behind a name that is followed by another, as in "-h, --help", and would
      // make the lookup of the name fail.
      if (!w.empty() && w.back() == ',') w.pop_back();
      // Words without two dashes are short names or placeholders for a value, such as the N of
      // "--scale N", and are passed over.
      if (w.rfind("--", 0) == 0 && w != "--help" && w != "--raw" && w != "--start")
        names.insert(w);
    }
  }
  return names;
}

// The manual page tells each command as its help does: the synopsis line of
// every command is the usage that its --help begins with, and the OPTIONS
// entry of every option that a command's help lists names that command
// among those that take it, as a command named there takes the option.
TEST(PtntoolCommandLine, ManualPageAndHelpAgreeForEachCommand) {
  const std::string page = rendered_man_page();
  // Without mandoc there is nothing to compare with, so the test is skipped rather than passed.
  if (page.empty()) GTEST_SKIP() << "no mandoc to render the manual page";
  const outcome program = run({}, {"--help"});
  ASSERT_EQ(program.status, 0);
  // Gathered from the help itself, each name once however often its word occurs in the
  // descriptions. The list then drives the rest of the test: it picks which help texts are run and
  // which words of the manual page count as commands.
  std::vector<std::string> commands;
  {
    const std::size_t from = program.out.find("\nCommands:\n");
    ASSERT_NE(from, std::string::npos);
    const std::string listed = program.out.substr(from, program.out.find("\n\n", from + 1) - from);
    for (const auto& w : words_of(listed))
      for (const char* c : {"list", "show", "check", "sheet", "export", "import", "diff", "edit",
                            "match", "install", "text"})
        if (w == c && std::find(commands.begin(), commands.end(), w) == commands.end())
          commands.push_back(w);
  }
  // Every build has all of them.
  ASSERT_EQ(commands.size(), 11u) << program.out;

  // SYNOPSIS: one entry for each "ptntool NAME", its wrapped lines joined.
  std::map<std::string, std::string> synopsis;
  // Holds the command whose entry is being read. Until the first "ptntool" line it is empty, and
  // lines before that are dropped.
  std::string current;
  for (const auto& line : man_section(page, "SYNOPSIS")) {
    const std::string text = joined_words(line);
    if (text.rfind("ptntool ", 0) == 0) {
      // The second word exists: the line begins with "ptntool" and a space, and joined_words()
      // leaves no space at the end of a text.
      current = words_of(text)[1];
      synopsis[current] = text;
    } else if (!current.empty() && !text.empty()) {
      // A wrapped line is put back with a single space, so the entry can equal the usage line,
      // which the help prints unwrapped.
      synopsis[current] += " " + text;
    }
  }

  // OPTIONS: each entry's long names, and the commands of its "(...)"; an
  // entry "(not for X)" is every command but X.
  struct entry {
    // Pairs the long names of one OPTIONS entry with the commands said to take them. The set of
    // takers stays empty until a bracket that names a command has been read, and this emptiness is
    // what keeps the search going.
    std::set<std::string> names;
    std::set<std::string> takers;
  };
  std::vector<entry> entries;
  for (const auto& line : man_section(page, "OPTIONS")) {
    // Seven spaces and a dash are the indent at which the rendered page puts the heading of an
    // entry; its description lies deeper. A change of the page's macros or of the renderer's
    // indent would leave the list empty, which the assertion after the loop catches.
    if (line.rfind("       -", 0) == 0) {
      entry e;
      const std::string text = joined_words(line);
      const std::size_t open = text.find('(');
      // Only the part before the bracket holds names. With no bracket, open is npos and substr
      // takes the whole line.
      for (std::string w : words_of(text.substr(0, open))) {
        if (!w.empty() && w.back() == ',') w.pop_back();
        if (w.rfind("--", 0) == 0) e.names.insert(w);
      }
      entries.push_back(e);
      // A heading without a bracket has its commands on a later line of the entry. One with a
      // bracket goes on below, where the same line is read for its commands.
      if (open == std::string::npos) continue;
    }
    // Once an entry has its takers, later brackets in its description are ignored. A bracket that
    // names no command leaves the set empty, so the following lines are still tried.
    if (entries.empty() || !entries.back().takers.empty()) continue;
    const std::string text = joined_words(line);
    // When there is no opening bracket the second search starts from npos and finds nothing
    // either, so the check below covers both.
    const std::size_t open = text.find('('), close = text.find(')', open);
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string inside = text.substr(open + 1, close - open - 1);
    std::set<std::string> named;
    for (std::string w : words_of(inside)) {
      while (!w.empty() && (w.back() == ',' || w.back() == ')')) w.pop_back();
      // Words such as "not", "for" and "and" drop out here, because only names from the command
      // list are kept.
      if (std::find(commands.begin(), commands.end(), w) != commands.end()) named.insert(w);
    }
    // The named commands are turned into their complement: out of 11 commands, an entry "(not for
    // X)" leaves the 10 others.
    if (inside.rfind("not for ", 0) == 0) {
      std::set<std::string> all(commands.begin(), commands.end());
      for (const auto& n : named) all.erase(n);
      named = all;
    }
    entries.back().takers = named;
  }
  ASSERT_FALSE(entries.empty());

  // Filled from the help texts, then compared with the manual page in both directions: in this
  // loop each option of a help must be told by the page, and in the last loops each taker on the
  // page must have the option in its help.
  std::map<std::string, std::set<std::string>> takes;  // command: its options
  for (const auto& c : commands) {
    SCOPED_TRACE(c);
    const outcome help = run({}, {c, "--help"});
    ASSERT_EQ(help.status, 0);
    const std::string usage = help.out.substr(0, help.out.find('\n'));
    // The usage is the first line of the help, with "usage: " cut off. A command that has no
    // synopsis reads as an empty string here and fails the comparison without ending the test.
    EXPECT_EQ(synopsis[c], usage.substr(std::string("usage: ").size()));
    takes[c] = options_in_help(help.out);
    // options_in_help() leaves --raw out, since it belongs to the reading commands in common. It
    // is put back for a help that has an entry for it, so that the manual page's list of commands
    // for --raw is checked as well.
    if (help.out.find("\n  --raw ") != std::string::npos) takes[c].insert("--raw");
    // An empty set would let the comparison below pass without looking at anything. It is accepted
    // for list and check alone; for another command it means that its options were not recognised.
    EXPECT_FALSE(takes[c].empty() && c != "list" && c != "check") << help.out;
    for (const auto& o : takes[c]) {
      bool told = false;
      // One and the same entry has to hold both the option and the command; the option in one
      // entry and the command in another do not count.
      for (const auto& e : entries) told = told || (e.names.count(o) && e.takers.count(c));
      EXPECT_TRUE(told) << "the manual page names no entry of " << o << " for " << c;
    }
  }
  for (const auto& e : entries)
    for (const auto& c : e.takers)
      for (const auto& o : e.names)
        EXPECT_TRUE(takes[c].count(o)) << "the manual page says " << c << " takes " << o;
}

// =====================================================================
// list
// =====================================================================

const char cwin_name_c[] = "# font name: \\xB2\\xD3\\xA9\\xFA\\xC5\\xE9\n";

TEST(PtntoolList, ShippedGlyphsInEveryKind) {
  // The options go between the command and the file name. The lang field sets the console's
  // character set, on which the form of the font name depends: escaped bytes under LANG=C,
  // characters under C.UTF-8.
  struct row {
    const char* what;
    bytes file;
    std::vector<std::string> options;
    std::string lang;
    std::string expected;
  };
  // Record distances are 4 + 72 = 76 for size 24, 4 + 32 = 36 for CWIN 16 and 4 + 30 = 34 for CMEX
  // 16; raw files have no heads and begin at 0. A raw run goes from one area into the next: 8DFE
  // is followed by 8E40, so three glyphs count as one in area 3 and two in area 2. After A0FE
  // comes A140, a standard code, which has no code point in the list and counts as outside.
  const row rows[] = {
      {"CWIN 24", cwin24(), {}, "LANG=C",
       "# kind: CWIN\n# glyph size: 24\n# bitmap size: 72\n# records: 500\n" +
           std::string(cwin_name_c) + "# stored codes: Big5\n" + area1_lines(500, 256, 76) + areas(500, 0, 0, 0, "FA40", "FD5C")},
      {"CWIN 24, UTF-8 console", cwin24(), {}, "LANG=C.UTF-8",
       "# kind: CWIN\n# glyph size: 24\n# bitmap size: 72\n# records: 500\n"
       "# font name: 細明體\n# stored codes: Big5\n" +
           area1_lines(500, 256, 76) + areas(500, 0, 0, 0, "FA40", "FD5C")},
      {"CWIN 16", cwin16(), {}, "LANG=C",
       "# kind: CWIN\n# glyph size: 16\n# bitmap size: 32\n# records: 500\n" +
           std::string(cwin_name_c) + "# stored codes: Big5\n" + area1_lines(500, 256, 36) + areas(500, 0, 0, 0, "FA40", "FD5C")},
      {"CMEX 16", cmex16(), {}, "LANG=C",
       "# kind: CMEX\n# glyph size: 16\n# bitmap size: 30\n# records: 500\n"
       "# font name: ETC24M\n# stored codes: ETen, with the ETen marker\n" +
           area1_lines(500, 256, 34) + areas(500, 0, 0, 0, "FA40", "FD5C")},
      {"CMEX 24 without the marker", without_marker(cmex24()), {}, "LANG=C",
       "# kind: CMEX\n# glyph size: 24\n# bitmap size: 72\n# records: 500\n"
       "# font name: ETC24M\n# stored codes: Big5, without the ETen marker\n" +
           area1_lines(500, 256, 76) + areas(500, 0, 0, 0, "FA40", "FD5C")},
      {"raw 24", eten24(), {"--raw", "24", "--start", "FA40"}, "LANG=C",
       "# kind: raw ETen font file, 24x24 cells\n# glyph size: 24\n# bitmap size: 72\n"
       "# records: 500\n# font name: -\n# stored codes: none, numbered from FA40\n" +
           area1_lines(500, 0, 72) + areas(500, 0, 0, 0, "FA40", "FD5C")},
      {"raw 15 from U+E000", eten15(), {"--raw", "15", "--start", "U+E000"}, "LANG=C",
       "# kind: raw ETen font file, 15x15 cells\n# glyph size: 16\n# bitmap size: 30\n"
       "# records: 500\n# font name: -\n# stored codes: none, numbered from FA40\n" +
           area1_lines(500, 0, 30) + areas(500, 0, 0, 0, "FA40", "FD5C")},
      {"raw 24 across the end of area 3", glyphs24(0, 3), {"--raw", "24", "--start", "8dfe"},
       "LANG=C",
       "# kind: raw ETen font file, 24x24 cells\n# glyph size: 24\n# bitmap size: 72\n"
       "# records: 3\n# font name: -\n# stored codes: none, numbered from 8DFE\n"
       "8DFE\tU+F6B0\t0\n8E40\tU+E311\t72\n8E41\tU+E312\t144\n" +
           areas(0, 2, 1, 0, "8DFE", "8E41")},
      {"raw 24 past area 2, into standard codes", glyphs24(0, 3) , {"--raw", "24", "--start", "A0FE"},
       "LANG=C",
       "# kind: raw ETen font file, 24x24 cells\n# glyph size: 24\n# bitmap size: 72\n"
       "# records: 3\n# font name: -\n# stored codes: none, numbered from A0FE\n"
       "A0FE\tU+EEB7\t0\nA140\t-\t72\nA141\t-\t144\n" +
           areas(0, 1, 0, 2, "A0FE", "A141")},
      {"count field other than the records", with_counts(prefix(cwin24(), 2), 3), {}, "LANG=C",
       "# kind: CWIN\n# glyph size: 24\n# bitmap size: 72\n# records: 2 (count field: 3)\n" +
           std::string(cwin_name_c) + "# stored codes: Big5\n" + area1_lines(2, 256, 76) +
           areas(2, 0, 0, 0, "FA40", "FA41")},
      {"last record a byte short", [] { bytes f = prefix(cwin24(), 2); f.pop_back(); return f; }(),
       {}, "LANG=C",
       "# kind: CWIN\n# glyph size: 24\n# bitmap size: 72\n# records: 1 (count field: 2)\n" +
           std::string(cwin_name_c) + "# stored codes: Big5\n" + area1_lines(1, 256, 76) +
           areas(1, 0, 0, 0, "FA40", "FA40")},
      {"a code held twice counts once", second_code(prefix(cwin24(), 3), 0xFA42), {}, "LANG=C",
       "# kind: CWIN\n# glyph size: 24\n# bitmap size: 72\n# records: 3\n" +
           std::string(cwin_name_c) + "# stored codes: Big5\nFA40\tU+E000\t256\n" +
           "FA42\tU+E002\t332\nFA42\tU+E002\t408\n" + areas(2, 0, 0, 0, "FA40", "FA42")},
      {"a pattern file ignores --raw", prefix(cwin24(), 1), {"--raw", "15", "--start", "8140"},
       "LANG=C",
       "# kind: CWIN\n# glyph size: 24\n# bitmap size: 72\n# records: 1\n" +
           std::string(cwin_name_c) + "# stored codes: Big5\n" + area1_lines(1, 256, 76) +
           areas(1, 0, 0, 0, "FA40", "FA40")},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    // The options are placed ahead of the file name, as the usage line has them.
    std::vector<std::string> args = {"list"};
    args.insert(args.end(), w.options.begin(), w.options.end());
    args.push_back("f");
    const outcome r = run({{"f", w.file}}, args, w.lang);
    EXPECT_EQ(r.status, 0);
    // Also the files with a wrong count or a cut record are listed without a word on standard
    // error: list shows the count in brackets and leaves the judgement to check.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, w.expected);
  }
}

TEST(PtntoolList, FilesItCannotRead) {
  // The name is given apart from the files, so that a row can ask for one that does not exist or
  // for the directory itself.
  struct row {
    const char* what;
    std::map<std::string, bytes> files;
    std::string name;
    std::string err;
  };
  const row rows[] = {
      {"no such file", {}, "nope", "ptntool: nope: No such file or directory\n"},
      {"a directory", {}, ".", "ptntool: .: not a regular file\n"},
      {"no magic, no --raw", {{"f", eten24()}}, "f",
       "ptntool: f: no pattern magic; give --raw 24 or --raw 15 and --start CODE to read it as a "
       "raw ETen font file\n"},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    // Nothing may reach standard output before the refusal, so the caller does not take a part of
    // a list for the whole.
    const outcome r = run(w.files, {"list", w.name});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, w.err);
  }
}

// Every command that reads a file's glyphs walks its records as glyforge
// walks its input, or not at all: a head whose bitmap size field is not the
// one its kind stores at its glyph size would put every record after the
// first at the wrong offset, and its glyphs would be junk.
TEST(PtntoolList, EveryReaderRefusesAHeadGlyforgeRefuses) {
  // Starts from a sound file of 20 records and changes the glyph size at 16 and the bitmap size at
  // 20, so the refusal can come from these two fields alone.
  const auto head = [](std::uint32_t size, std::uint32_t bitmap) {
    bytes b = prefix(cwin24(), 20);
    put32(b, 16, size);
    put32(b, 20, bitmap);
    return b;
  };
  const std::string check = "; 'ptntool check' tells what is wrong\n";
  struct damage {
    const char* what;
    bytes file;
    std::string err;
  };
  // Size 24 takes 24 rows of 3 bytes, 72. The values 71 and 73 miss it by one on either side.
  // 0xFFFFFFFC with the 4-byte record head added is 2 to the power of 32, which is 0 in 32 bits: a
  // walk by that distance would not move on. The last row has a bitmap size that fits its glyph
  // size, 15 rows of 2 bytes, so there the glyph size alone is at fault.
  const damage damages[] = {
      {"bitmap size 73 at glyph size 24", head(24, 73),
       "ptntool: f: bitmap size 73, where glyph size 24 takes 72" + check},
      {"bitmap size 512 at glyph size 24", head(24, 512),
       "ptntool: f: bitmap size 512, where glyph size 24 takes 72" + check},
      {"bitmap size 71 at glyph size 24", head(24, 71),
       "ptntool: f: bitmap size 71, where glyph size 24 takes 72" + check},
      {"bitmap size 0xFFFFFFFC", head(24, 0xFFFFFFFC),
       "ptntool: f: bitmap size 4294967292, where glyph size 24 takes 72" + check},
      {"bitmap size 0", head(24, 0), "ptntool: f: bitmap size 0, where glyph size 24 takes 72" + check},
      {"glyph size 15", head(15, 30), "ptntool: f: glyph size 15 is outside 16 to 64" + check},
  };
  // The three export formats are run separately, so that each way of writing is seen to refuse the
  // head. As run() fails on new files, this also shows that no font is left behind.
  const std::vector<std::vector<std::string>> commands = {
      {"list", "f"},
      {"show", "f", "FA40"},
      {"export", "f", "-o", "f.ttf"},
      {"export", "f", "-o", "f.otb"},
      {"export", "f", "-o", "f.bdf"},
  };
  for (const damage& d : damages) {
    for (const auto& args : commands) {
      // The last argument tells the three exports apart in the label.
      SCOPED_TRACE(std::string(d.what) + ": " + args[0] + " " + args.back());
      const outcome r = run({{"f", d.file}}, args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, d.err);
    }
  }
}

// =====================================================================
// show
// =====================================================================

TEST(PtntoolShow, GlyphsWhateverThePolarity) {
  // Three records are the least that put the repeated code behind another one: FA40, FA41, FA40.
  // The glyphs of records 0 and 2 differ, so the drawing tells which record was found.
  bytes twice = prefix(cwin24(), 3);
  put16(twice, record_at(twice, 2) + 2, 0xFA40);  // the glyph of FA42 filed again under FA40
  struct row {
    const char* what;
    bytes file;
    std::vector<std::string> options;
    std::string code;
    std::string expected;
  };
  // The offset in the heading is that of the record, not of its bitmap: U+E00B is index 11, at 256
  // + 11 * 76 = 1092, and FB40 is index 157, at 12188. At size 64 a bitmap is 64 rows of 8 bytes,
  // so record 1 is at 256 + 516 = 772. Codes are accepted in small letters and as code points, and
  // printed in one form.
  const row rows[] = {
      {"CWIN 24", cwin24(), {}, "FA40", "FA40 U+E000 at 256\n" + picture(eten24(), 0, false)},
      {"CWIN 24, by code point", cwin24(), {}, "U+E00B",
       "FA4B U+E00B at 1092\n" + picture(eten24(), 11, false)},
      {"CWIN 24, second lead byte", cwin24(), {}, "FB40",
       "FB40 U+E09D at 12188\n" + picture(eten24(), 157, false)},
      {"CMEX 24 without the marker", without_marker(cmex24()), {}, "fa42",
       "FA42 U+E002 at 408\n" + picture(eten24(), 2, false)},
      {"CMEX 24 with the marker", cmex24(), {}, "FD5C",
       "FD5C U+E1F3 at 38180\n" + picture(eten24(), 499, false)},
      {"raw 24", eten24(), {"--raw", "24", "--start", "FA40"}, "FA41",
       "FA41 U+E001 at 72\n" + picture(eten24(), 1, false)},
      {"CMEX 16: 15 rows behind a blank one", cmex16(), {}, "FA41",
       "FA41 U+E001 at 290\n" + picture(eten15(), 1, true)},
      {"CWIN 16: the same glyph in 16 stored rows", cwin16(), {}, "FA41",
       "FA41 U+E001 at 292\n" + picture(eten15(), 1, true)},
      {"raw 15", eten15(), {"--raw", "15", "--start", "FA40"}, "U+E001",
       "FA41 U+E001 at 30\n" + picture(eten15(), 1, true)},
      {"CWIN 64, scaled from 24", test::glyforge_pattern({}, 64, glyphs24(0, 3)), {}, "FA41",
       "FA41 U+E001 at 772\n" + picture64(eten24(), 1)},
      {"a code held twice: the first record", twice, {}, "FA40",
       "FA40 U+E000 at 256\n" + picture(eten24(), 0, false)},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), w.options.begin(), w.options.end());
    args.push_back("f");
    args.push_back(w.code);
    const outcome r = run({{"f", w.file}}, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, w.expected);
  }
}

TEST(PtntoolShow, CodesNotHeldAreNamedAndTheRestShown) {
  // The missing codes stand between two that are held, so the run has to go on after them. 8140
  // belongs to a user-defined area and is named with its code point; A440 is a standard code and
  // gets a dash.
  const outcome r = run({{"f", prefix(cwin24(), 2)}}, {"show", "f", "FA40", "8140", "A440", "FA41"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "FA40 U+E000 at 256\n" + picture(eten24(), 0, false) + "FA41 U+E001 at 332\n" +
                       picture(eten24(), 1, false));
  EXPECT_EQ(r.err,
            "ptntool: f holds no glyph of 8140 (U+EEB8)\nptntool: f holds no glyph of A440 (-)\n");

  // A word that is no code at all is a usage error, unlike a code that is not held. The valid FA40
  // before it is not drawn, so all codes are read before the first glyph is shown.
  const outcome bad = run({{"f", prefix(cwin24(), 2)}}, {"show", "f", "FA40", "XYZ"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "ptntool: 'XYZ' is no code; write FA40 or U+E000\n" + usage_of("show"));

  // One above the largest glyph size. The bitmap size is left at 72, yet the message is about the
  // glyph size, which is therefore judged first.
  bytes size65 = prefix(cwin24(), 2);
  put16(size65, 16, 65);
  const outcome big = run({{"f", size65}}, {"show", "f", "FA40"});
  EXPECT_EQ(big.status, 2);
  EXPECT_EQ(big.err,
            "ptntool: f: glyph size 65 is outside 16 to 64; 'ptntool check' tells what is "
            "wrong\n");
}

// =====================================================================
// check
// =====================================================================

const std::string good = "glyforge extends it as output and takes it as input";
// Used where the records can still be walked, so the file serves as input although glyforge will
// not extend it.
const std::string bad_out = "glyforge refuses it as output and takes it as input";
// Used where the glyph size or the bitmap size in the head is wrong: record offsets cannot be
// worked out then, neither for writing nor for reading.
const std::string bad_both = "glyforge refuses it as output and as input";
// Ends the findings that make glyforge refuse the file as output. Findings without it say what
// glyforge does instead, such as ignoring a field.
const std::string refuses = "; glyforge refuses the file\n";

// One file and what check says of it. The status is given apart from the findings because it does
// not follow from their number: some findings are notes and leave it at 0.
struct check_row {
  const char* what;
  bytes file;
  std::string findings;  // the lines before the last, "f: " left off
  std::string last;      // behind "f: N findings; "
  int status;
  std::vector<std::string> options = {};
};

// Puts the file name in front of each line, so the tables can leave it out. A line is added when
// its newline is met, so findings have to end in one; text after the last newline would be lost.
std::string prefixed(const std::string& lines) {
  std::string s, line;
  for (char c : lines) {
    line += c;
    if (c == '\n') {
      s += "f: " + line;
      line.clear();
    }
  }
  return s;
}

// Runs check on a single file named f for each row and rebuilds the whole output from the row: the
// findings, their number and the verdict.
void check_rows(const std::vector<check_row>& rows) {
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), w.options.begin(), w.options.end());
    args.push_back("f");
    const outcome r = run({{"f", w.file}}, args);
    // The number in the last line is taken from the newlines in the findings, which ties the two
    // together: a finding missing from the output fails in both places.
    const auto n = std::count(w.findings.begin(), w.findings.end(), '\n');
    EXPECT_EQ(r.status, w.status);
    EXPECT_EQ(r.err, "");
    // The noun is singular for exactly one finding; zero takes the plural.
    EXPECT_EQ(r.out, prefixed(w.findings) + "f: " + std::to_string(n) +
                         (n == 1 ? " finding; " : " findings; ") + w.last + "\n");
  }
}

TEST(PtntoolCheck, ShippedGlyphsHaveNoFindings) {
  // The extra sizes are scaled from 24x24 glyphs, and 17 is not a multiple of 8, so its rows end
  // within a byte. Raw files get a shorter verdict, which speaks of input only.
  check_rows({
      {"CWIN 24", cwin24(), "", good, 0},
      {"CWIN 16", cwin16(), "", good, 0},
      {"CMEX 16", cmex16(), "", good, 0},
      {"CMEX 24", cmex24(), "", good, 0},
      {"CMEX 24 without the marker", without_marker(cmex24()), "", good, 0},
      {"CWIN 64", test::glyforge_pattern({}, 64, glyphs24(0, 3)), "", good, 0},
      {"CMEX 32", test::glyforge_pattern({"/c"}, 32, glyphs24(0, 3)), "", good, 0},
      {"CWIN 17", test::glyforge_pattern({}, 17, glyphs24(0, 3)), "", good, 0},
      {"raw 24", eten24(), "", "glyforge takes it as input", 0, {"--raw", "24", "--start", "FA40"}},
      {"raw 15", eten15(), "", "glyforge takes it as input", 0, {"--raw", "15", "--start", "8140"}},
  });
}

// The damaged outputs that glyforge refuses, each named for what it is.
TEST(PtntoolCheck, DamagedOutputsThatGlyforgeRefuses) {
  const bytes cwin = prefix(cwin24(), 2);
  const bytes cmex = prefix(cmex16(), 2);
  const bytes bare = without_marker(prefix(cmex24(), 2));
  // Sets both size fields together, so a row can choose whether they agree. With 65 and 585, or 15
  // and 30, the bitmap size fits the glyph size and the range of the glyph size is the one thing
  // wrong.
  const auto shape = [](bytes f, std::uint16_t size, std::uint32_t bitmap) {
    put16(f, 16, size);
    put32(f, 20, bitmap);
    return f;
  };
  bytes full = with_counts(cwin, 4000);
  // Growing the file fills the new part with zero bytes. It now ends at 256 + 4000 * 76 = 304256,
  // so the 4000 records that the count claims are there and the count is wrong only by being above
  // 3999.
  full.resize(record_at(full, 4000));
  // Records 2 to 3999 of that file are zero bytes.
  std::string zeros = "12: count field says 4000 records, more than 3999" + refuses;
  // Writes out the findings for the 3998 zero records in the order in which check prints them: by
  // record, and within one the head, the code, the repetition, the order. Together with the line
  // on the count they are 11995 findings.
  for (std::size_t i = 2; i < 4000; ++i) {
    const std::string at = std::to_string(record_at(full, i));
    zeros += at + ": record head begins 00 00, not 01 00; glyforge ignores it\n";
    zeros += at + ": stored code 0000 is not a Big5 code; no Big5 text reaches it\n";
    // Record 2, at 408, is the first to hold 0000, so repetitions begin with record 3, at 484, and
    // each names 408 as the place of the first.
    if (i > 2) zeros += at + ": code 0000 held twice, at 408 and " + at + "; glyforge finds only the first\n";
    // The order is broken once, where 0000 follows FA41. After that equal codes follow each other,
    // which is no step back.
    if (i == 2)
      zeros += at + ": records out of code order, 0000 after FA41; glyforge puts them into code "
                    "order when it extends the file\n";
  }
  bytes short_cwin = cwin, short_cmex = cmex;
  // Losing one byte spoils the last record alone: 75 of its 76 bytes are left in the CWIN file and
  // 33 of 34 in the CMEX one, and the count field then claims one record too many.
  short_cwin.pop_back();
  short_cmex.pop_back();
  // Wrong sizes give one finding, since check stops before records whose offsets it cannot know.
  // The row with 0x1018 has 24 in its low byte and would pass if that byte alone were read. Sizes
  // 30 and 32 are swapped between the kinds at glyph size 16. The file of 255 bytes counts no
  // record, so its short head is the one finding.
  check_rows({
      {"empty file", {}, "2: no pattern magic in a file of 0 bytes; glyforge refuses it as output "
                         "and reads it as raw glyphs (--raw checks it so)\n",
       bad_out, 1},
      {"255 bytes, counting no record", slice(with_counts(cwin, 0), 0, 255),
       "0: file of 255 bytes, shorter than its 256-byte head" + refuses, bad_out, 1},
      {"glyph size 0", shape(cwin, 0, 0),
       "16: glyph size 0 is outside 16 to 64, records not examined" + refuses, bad_both, 1},
      {"glyph size 15", shape(cwin, 15, 30),
       "16: glyph size 15 is outside 16 to 64, records not examined" + refuses, bad_both, 1},
      {"glyph size 65", shape(cwin, 65, 585),
       "16: glyph size 65 is outside 16 to 64, records not examined" + refuses, bad_both, 1},
      {"glyph size 0x1018, low byte 24", shape(cwin, 0x1018, 72),
       "16: glyph size 4120 is outside 16 to 64, records not examined" + refuses, bad_both, 1},
      {"bitmap size 71 at size 24", shape(cwin, 24, 71),
       "20: bitmap size 71, where glyph size 24 takes 72, records not examined" + refuses,
       bad_both, 1},
      {"bitmap size 73 at size 24", shape(cwin, 24, 73),
       "20: bitmap size 73, where glyph size 24 takes 72, records not examined" + refuses,
       bad_both, 1},
      {"bitmap size 0xFFFFFFFC", shape(cwin, 24, 0xFFFFFFFC),
       "20: bitmap size 4294967292, where glyph size 24 takes 72, records not examined" + refuses,
       bad_both, 1},
      {"CWIN of size 16 with bitmap size 30", shape(cwin, 16, 30),
       "20: bitmap size 30, where glyph size 16 takes 32, records not examined" + refuses,
       bad_both, 1},
      {"CMEX of size 16 with bitmap size 32", shape(cmex, 16, 32),
       "20: bitmap size 32, where glyph size 16 takes 30, records not examined" + refuses,
       bad_both, 1},
      {"count 4000, the records there", full, zeros, bad_out, 1},
      {"count 3, two records", with_counts(cwin, 3),
       "12: count field says 3 records, the file holds 2" + refuses, bad_out, 1},
      {"count 0xFFFFFFFF", with_counts(cwin, 0xFFFFFFFF),
       "12: count field says 4294967295 records, more than 3999, the file holds 2" + refuses,
       bad_out, 1},
      {"last record a byte short", short_cwin,
       "12: count field says 2 records, the file holds 1" + refuses +
           "332: record cut short, 75 of 76 bytes; glyforge never reads it\n",
       bad_out, 1},
      {"CMEX 16 record a byte short", short_cmex,
       "12: count field says 2 records, the file holds 1" + refuses +
           "290: record cut short, 33 of 34 bytes; glyforge never reads it\n",
       bad_out, 1},
      {"no marker, a standard code A140", second_code(bare, 0xA140),
       "332: code A140 lies outside the user-defined areas" + refuses, bad_out, 1},
      {"no marker, stored 6000", second_code(bare, 0x6000),
       "332: stored code 6000 is not a Big5 code" + refuses, bad_out, 1},
      {"no marker, an ETen code E001", second_code(bare, 0xE001),
       "332: stored code E001 is an ETen code, in a file without the ETen marker" + refuses,
       bad_out, 1},
  });
}

// Inputs cut inside their head and first records, as the fault tests cut
// them, and input bitmap sizes that disagree with the glyph size.
TEST(PtntoolCheck, TruncatedFilesAndInputLimits) {
  const bytes cwin = prefix(cwin24(), 2);
  const bytes cmex = prefix(cmex16(), 2);
  // Changes the bitmap size and leaves the glyph size, so the two disagree.
  const auto field = [](bytes f, std::uint32_t bitmap) {
    put32(f, 20, bitmap);
    return f;
  };
  // The magic takes bytes 2 to 9, so 5 bytes do not hold it and 10 bytes just do. In the file of
  // 10 bytes the glyph size is missing and is reported as 0; at 100 bytes the fields are there and
  // the records are not. The cut at 296 leaves 296 - 256 = 40 bytes of the first record, the one
  // at 300 leaves 300 - 290 = 10 of the second, and 149 raw bytes are two glyphs of 72 and 5 over.
  check_rows({
      {"cut to 5 bytes", slice(cwin, 0, 5),
       "2: no pattern magic in a file of 5 bytes; glyforge refuses it as output and reads it as "
       "raw glyphs (--raw checks it so)\n",
       bad_out, 1},
      {"cut to 10 bytes", slice(cwin, 0, 10),
       "0: file of 10 bytes, shorter than its 256-byte head" + refuses +
           "16: glyph size 0 is outside 16 to 64, records not examined" + refuses,
       bad_both, 1},
      {"cut to 100 bytes", slice(cwin, 0, 100),
       "0: file of 100 bytes, shorter than its 256-byte head" + refuses +
           "12: count field says 2 records, the file holds 0" + refuses,
       bad_out, 1},
      {"cut inside the first record", slice(cwin, 0, 296),
       "12: count field says 2 records, the file holds 0" + refuses +
           "256: record cut short, 40 of 76 bytes; glyforge never reads it\n",
       bad_out, 1},
      {"CMEX 16 cut inside the second record", slice(cmex, 0, 300),
       "12: count field says 2 records, the file holds 1" + refuses +
           "290: record cut short, 10 of 34 bytes; glyforge never reads it\n",
       bad_out, 1},
      {"raw 24 and 5 bytes more", slice(eten24(), 0, 149),
       "144: 5 bytes after the last whole glyph; glyforge never reads them\n",
       "glyforge takes it as input", 1, {"--raw", "24", "--start", "FA40"}},
      {"raw 15 cut inside its first glyph", slice(eten15(), 0, 29),
       "0: 29 bytes after the last whole glyph; glyforge never reads them\n",
       "glyforge takes it as input", 1, {"--raw", "15", "--start", "FA40"}},
      {"CMEX 16 bitmaps of 70 bytes", field(cmex, 70),
       "20: bitmap size 70, where glyph size 16 takes 30, records not examined" + refuses,
       bad_both, 1},
      {"CMEX 16 bitmaps of 71 bytes", field(cmex, 71),
       "20: bitmap size 71, where glyph size 16 takes 30, records not examined" + refuses,
       bad_both, 1},
  });
}

TEST(PtntoolCheck, RecordsOutOfReachAndNotes) {
  const bytes cwin = prefix(cwin24(), 2);
  const bytes cmex = prefix(cmex16(), 2);
  bytes swapped = cwin;
  // Record 0 takes bytes 256 to 331 and record 1 the 76 behind them. Both copies read from the
  // untouched original, so neither overwrites what the other needs.
  std::copy(cwin.begin() + 256, cwin.begin() + 332, swapped.begin() + 332);
  std::copy(cwin.begin() + 332, cwin.end(), swapped.begin() + 256);
  bytes mark = cwin;
  // Byte 332 is the first of the second record's head, so the 01 00 expected there becomes 00 00
  // and the code behind it stays valid.
  mark[332] = 0x00;
  bytes count2 = cwin;
  // The count is stored twice, at 12 and at 82. Only the second is changed, so the first still
  // agrees with the two records.
  put32(count2, 82, 5);
  // Findings that glyforge ignores or mends when it extends the file leave the status at 0: the
  // order, the record head, the second count. Those that put a glyph out of reach or lose one give
  // 1, though the verdict stays good. The row with 2140 has one of each kind and ends with 1. The
  // raw row has three glyphs from FEFE: the first takes the last code, and the two from offset 72
  // get none.
  check_rows({
      {"a code held twice", second_code(cwin, 0xFA40),
       "332: code FA40 held twice, at 256 and 332; glyforge finds only the first\n", good, 1},
      {"CWIN out of code order", swapped,
       "332: records out of code order, FA40 after FA41; glyforge puts them into code order when "
       "it extends the file\n",
       good, 0},
      {"a record head of 00 00", mark,
       "332: record head begins 00 00, not 01 00; glyforge ignores it\n", good, 0},
      {"second count field", count2,
       "82: second count field says 5, the first 2; glyforge ignores it and writes both when it "
       "extends the file\n",
       good, 0},
      {"count field below the records", with_counts(cwin, 1),
       "12: count field says 1 record, the file holds 2; glyforge does not index the records "
       "after them and overwrites them\n",
       good, 1},
      {"CWIN code that is not Big5", second_code(cwin, 0x2140),
       "332: stored code 2140 is not a Big5 code; no Big5 text reaches it\n"
       "332: records out of code order, 2140 after FA40; glyforge puts them into code order when "
       "it extends the file\n",
       good, 1},
      {"CMEX with the marker, no ETen code of the areas", second_code(cmex, 0x0123),
       "290: stored code 0123 is no ETen code of the user-defined areas; glyforge takes it for "
       "9F45\n",
       good, 1},
      {"raw glyphs past FEFE", glyphs24(0, 3),
       "72: 2 glyphs past FEFE are not numbered; glyforge stops there\n",
       "glyforge takes it as input", 1, {"--raw", "24", "--start", "FEFE"}},
      {"text without a magic", test::to_bytes("hello, world\n"),
       "2: no pattern magic, bytes 2 to 9 hold \"llo, wor\"; glyforge refuses it as output and "
       "reads it as raw glyphs (--raw checks it so)\n",
       bad_out, 1},
  });
}

TEST(PtntoolCheck, SeveralFilesAndOneUnreadable) {
  // The unreadable name stands between the other two, so b is checked only if the run goes on
  // after the error.
  const outcome r = run({{"a", cwin24()}, {"b", with_counts(prefix(cwin24(), 2), 3)}},
                        {"check", "a", "nope", "b"});
  // A file that cannot be read gives 2, which wins over the 1 for the findings in b.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "a: 0 findings; " + good + "\nb: 12: count field says 3 records, the file holds 2" +
                       refuses + "b: 1 finding; " + bad_out + "\n");
  EXPECT_EQ(r.err, "ptntool: nope: No such file or directory\n");

  // The same two files without the unreadable one give 1: one file with a finding is enough,
  // whatever stands before it.
  const outcome two = run({{"a", cwin24()}, {"b", with_counts(prefix(cwin24(), 2), 3)}},
                          {"check", "a", "b"});
  EXPECT_EQ(two.status, 1);
  // Status 0 needs every file to be free of such findings; the last lines still come one for each
  // file, in the order of the arguments.
  const outcome clean = run({{"a", cwin24()}, {"b", cmex16()}}, {"check", "a", "b"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "a: 0 findings; " + good + "\nb: 0 findings; " + good + "\n");
}

// =====================================================================
// Raw start codes and the end of the code table
// =====================================================================

// Raw glyphs are numbered the way glyforge numbers them: from a Big5
// two-byte code, and not past FEFE.
TEST(PtntoolRaw, NumberedFromABig5CodeUpToFefe) {
  struct row {
    const char* what;
    std::vector<std::string> args;  // the file is f
    int status;
    std::string out, err;
  };
  // list and show print this as a warning on standard error and go on. check gives the same fact
  // as a finding on standard output, with the offset of the first glyph left out.
  const std::string past = "ptntool: f: 1 glyph past FEFE is not numbered; glyforge stops there\n";
  // From FEFD three glyphs want FEFD, FEFE and one code more, so the third, at 2 * 72 = 144, is
  // not numbered; list still counts it among the records but prints two lines. From FEFB they end
  // at FEFD and there is no warning. The warning itself does not change the status of list; show
  // ends with 1 because FF40 is not held.
  const row rows[] = {
      {"list stops after FEFE", {"list", "--raw", "24", "--start", "FEFD", "f"}, 0,
       "# kind: raw ETen font file, 24x24 cells\n# glyph size: 24\n# bitmap size: 72\n"
       "# records: 3\n# font name: -\n# stored codes: none, numbered from FEFD\n"
       "FEFD\tU+E30F\t0\nFEFE\tU+E310\t72\n" + areas(2, 0, 0, 0, "FEFD", "FEFE"),
       past},
      {"check names the first glyph left out", {"check", "--raw", "24", "--start", "FEFD", "f"}, 1,
       "f: 144: 1 glyph past FEFE is not numbered; glyforge stops there\n"
       "f: 1 finding; glyforge takes it as input\n",
       ""},
      {"show finds no FF40", {"show", "--raw", "24", "--start", "FEFD", "f", "FF40"}, 1, "",
       past + "ptntool: f holds no glyph of FF40 (-)\n"},
      {"a run that ends at FEFE says nothing", {"list", "--raw", "24", "--start", "FEFB", "f"}, 0,
       "# kind: raw ETen font file, 24x24 cells\n# glyph size: 24\n# bitmap size: 72\n"
       "# records: 3\n# font name: -\n# stored codes: none, numbered from FEFB\n"
       "FEFB\tU+E30D\t0\nFEFC\tU+E30E\t72\nFEFD\tU+E30F\t144\n" +
           areas(3, 0, 0, 0, "FEFB", "FEFD"),
       ""},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    const outcome r = run({{"f", glyphs24(0, 3)}}, w.args);
    EXPECT_EQ(r.status, w.status);
    EXPECT_EQ(r.out, w.out);
    EXPECT_EQ(r.err, w.err);
  }

  // A start code that no Big5 text holds is a usage error of every command
  // that reads raw files.
  const std::string not_big5 =
      "--start takes a Big5 two-byte code (first byte 81 to FE, second byte 40 to 7E or A1 to "
      "FE), not '";
  // FA4O ends in a letter O and is no hexadecimal number, so it fails as a code. The other three
  // are well formed but no Big5 code: first byte 00, first byte FF, and second byte 7F, just past
  // 7E.
  const std::pair<std::string, std::string> starts[] = {
      {"FA4O", "--start takes a code such as FA40 or U+E000, not 'FA4O'"},
      {"0040", not_big5 + "0040'"},
      {"FF40", not_big5 + "FF40'"},
      {"FA7F", not_big5 + "FA7F'"},
  };
  // The commands are kept without their raw options, which the loop below puts in behind the name.
  const std::vector<std::vector<std::string>> commands = {
      {"list", "f"}, {"show", "f", "FA40"}, {"check", "f"},
      {"sheet", "f", "-o", "x.png"}, {"export", "f", "-o", "x.bdf"}};
  for (const auto& [code, message] : starts) {
    for (const auto& c : commands) {
      SCOPED_TRACE(c[0] + " --start " + code);
      std::vector<std::string> args = {c[0], "--raw", "24", "--start", code};
      // Skips the command name, already placed, and adds the file with whatever follows it.
      args.insert(args.end(), c.begin() + 1, c.end());
      const outcome r = run({{"f", glyphs24(0, 3)}}, args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      // The usage shown is that of the command which was run, so the four start codes are checked
      // against five different texts. For sheet and export, run() also sees to it that no output
      // file is made.
      EXPECT_EQ(r.err, "ptntool: " + message + "\n" + usage_of(c[0]));
    }
  }
}

}  // namespace
