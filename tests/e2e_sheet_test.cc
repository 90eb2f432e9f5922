// Whole runs of ptntool sheet on pattern files that glyforge makes of the
// shipped real glyphs. Every chart is read back with libpng's own reader
// and its cells compared pixel for pixel with the glyphs of the file, as
// the tests read them apart from the units under test.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "png_image.h"
#include "support.h"

namespace {

using test::bytes;
using test::decode;
using test::image;

// ---- Files ----

const bytes& eten24() { return test::shipped_raw(24); }
const bytes& eten15() { return test::shipped_raw(16); }

const bytes& cwin24() {
  static const bytes b = test::glyforge_pattern({}, 24, eten24());
  return b;
}
const bytes& cmex16() {
  static const bytes b = test::glyforge_pattern({"/c"}, 16, eten15());
  return b;
}

// 3999 raw 24x24 glyphs, the shipped 500 again and again, each round moved
// down by a row more, so that no two neighbours on a page are alike.
bytes raw3999() {
  bytes raw;
  for (std::size_t i = 0; i < 3999; ++i) {
    const std::size_t g = i % 500, shift = i / 500;
    for (std::size_t r = 0; r < 24; ++r) {
      const std::size_t from = (r + 24 - shift) % 24;
      for (std::size_t b = 0; b < 3; ++b) raw.push_back(eten24().at(g * 72 + from * 3 + b));
    }
  }
  return raw;
}

// The glyphs of a file by code, the first record of each.
std::map<std::uint16_t, test::file_glyph> by_code(const bytes& file, int& size) {
  const test::file_glyphs all = test::read_pattern(file);
  size = all.size;
  std::map<std::uint16_t, test::file_glyph> m;
  for (const auto& g : all.glyphs) m.emplace(g.code, g);
  return m;
}

// ---- Runs ----

struct outcome {
  int status;
  std::string out, err;
  std::map<std::string, bytes> made;  // files the run left beside the given ones
};

outcome run(const std::map<std::string, bytes>& files, const std::vector<std::string>& args) {
  test::temp_dir d;
  for (const auto& [name, content] : files) test::write_file(d.file(name), content);
  test::run_options o;
  o.args = args;
  o.cwd = d.path;
  const test::run_result r = test::run_ptntool(o);
  outcome out{r.status, r.output, r.errors, {}};
  for (const auto& name : test::names_in(d.path)) {
    if (files.count(name)) continue;
    out.made[name] = test::read_file(d.file(name));
  }
  return out;
}

// ---- Images ----



// The layout of a chart at scale s: a title line of 12 * s pixels, column
// labels below it down to 22 * s, row labels of four 5x7 characters (6 * s
// apart) in a margin of 29 * s; cells of (size + 2) * s pixels, their grid
// line first, the glyph one s in.
struct layout {
  std::uint32_t s, size;
  std::uint32_t pitch() const { return (size + 2) * s; }
  std::uint32_t left() const { return 29 * s; }
  std::uint32_t top() const { return 22 * s; }
  std::uint32_t width() const { return left() + 16 * pitch() + 1 + s; }
  std::uint32_t height(std::uint32_t rows) const { return top() + rows * pitch() + 1 + s; }
  std::uint32_t x(unsigned col, std::uint32_t c) const { return left() + col * pitch() + s + c * s; }
  std::uint32_t y(unsigned row, std::uint32_t r) const { return top() + row * pitch() + s + r * s; }
};

constexpr std::uint8_t white = 255, black = 0, grey = 224;

// Every image pixel of every glyph pixel of the cell is black for ink and
// white for blank.
testing::AssertionResult glyph_drawn(const image& img, const layout& l, unsigned row, unsigned col,
                                     const test::file_glyph& g) {
  for (std::uint32_t r = 0; r < l.size; ++r)
    for (std::uint32_t c = 0; c < l.size; ++c)
      for (std::uint32_t dy = 0; dy < l.s; ++dy)
        for (std::uint32_t dx = 0; dx < l.s; ++dx) {
          const std::uint8_t want = g.at(static_cast<int>(l.size), static_cast<int>(r),
                                         static_cast<int>(c)) ? black : white;
          const std::uint8_t got = img.at(l.x(col, c) + dx, l.y(row, r) + dy);
          if (got != want)
            return testing::AssertionFailure() << "pixel " << r << "," << c << " is " << int(got);
        }
  return testing::AssertionSuccess();
}

// Every glyph pixel of the cell is v.
testing::AssertionResult cell_is(const image& img, const layout& l, unsigned row, unsigned col,
                                 std::uint8_t v) {
  for (std::uint32_t r = 0; r < l.size * l.s; ++r)
    for (std::uint32_t c = 0; c < l.size * l.s; ++c)
      if (img.at(l.x(col, 0) + c, l.y(row, 0) + r) != v)
        return testing::AssertionFailure() << "pixel " << r << "," << c << " is not " << int(v);
  return testing::AssertionSuccess();
}

// Characters of the 5x7 label font, as a reader sees them.
const std::map<char, std::vector<std::string>> font = {
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'A', {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#"}},
};

testing::AssertionResult char_at(const image& img, char ch, std::uint32_t x, std::uint32_t y,
                                 std::uint32_t s) {
  const auto& rows = font.at(ch);
  for (std::uint32_t r = 0; r < 7; ++r)
    for (std::uint32_t c = 0; c < 5; ++c) {
      const std::uint8_t want = rows[r][c] == '#' ? black : white;
      for (std::uint32_t d = 0; d < s * s; ++d)
        if (img.at(x + c * s + d % s, y + r * s + d / s) != want)
          return testing::AssertionFailure() << ch << " pixel " << r << "," << c;
    }
  return testing::AssertionSuccess();
}

// Row label i (0 to 3) of a chart row, and column label of a column.
std::uint32_t row_label_x(const layout& l, unsigned i) { return 2 * l.s + i * 6 * l.s; }
std::uint32_t row_label_y(const layout& l, unsigned row) {
  return l.top() + row * l.pitch() + (l.pitch() - 7 * l.s) / 2;
}
std::uint32_t column_label_x(const layout& l, unsigned col) {
  return l.left() + col * l.pitch() + (l.pitch() - 5 * l.s) / 2;
}
std::uint32_t column_label_y(const layout& l) { return 13 * l.s; }

bool title_has_ink(const image& img, const layout& l) {
  for (std::uint32_t y = 2 * l.s; y < 9 * l.s; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x)
      if (img.at(x, y) == black) return true;
  return false;
}

bool big5(unsigned code) {
  const unsigned t = code & 0xFF;
  return (code >> 8) >= 0x81 && (code >> 8) <= 0xFE &&
         ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE));
}

// =====================================================================
// One chart of the whole file
// =====================================================================

TEST(PtntoolSheet, ChartOfTheShippedGlyphs) {
  struct row {
    const char* what;
    bytes file;
    std::vector<std::string> options;
    layout l;
  };
  const row rows[] = {
      {"CWIN 24, scale 2", cwin24(), {}, {2, 24}},
      {"CMEX 16, scale 1", cmex16(), {"--scale", "1"}, {1, 16}},
      {"CWIN 24, scale 3", cwin24(), {"--scale", "3"}, {3, 24}},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    std::vector<std::string> args = {"sheet", "f", "-o", "chart.png"};
    args.insert(args.end(), w.options.begin(), w.options.end());
    const outcome r = run({{"f", w.file}}, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.made.size(), 1u);
    const image img = decode(r.made.at("chart.png"));
    const layout& l = w.l;
    int size = 0;
    const auto glyphs = by_code(w.file, size);
    // 500 codes FA40 to FD5C: ten runs of sixteen a lead byte, then FD40
    // and FD50.
    std::vector<unsigned> runs;
    for (const auto& [code, g] : glyphs)
      if (runs.empty() || runs.back() != (code & 0xFFF0u)) runs.push_back(code & 0xFFF0u);
    ASSERT_EQ(runs.size(), 32u);
    EXPECT_EQ(img.width, l.width());
    ASSERT_EQ(img.height, l.height(32));
    for (unsigned i = 0; i < runs.size(); ++i)
      for (unsigned col = 0; col < 16; ++col) {
        const auto code = static_cast<std::uint16_t>(runs[i] + col);
        SCOPED_TRACE(code);
        if (glyphs.count(code))
          EXPECT_TRUE(glyph_drawn(img, l, i, col, glyphs.at(code)));
        else
          EXPECT_TRUE(cell_is(img, l, i, col, grey));  // FA7F, FAA0, FD5D...
      }
    // The first row is labelled FA40, the column of F is labelled F; a grid
    // line stands left of every cell.
    EXPECT_TRUE(char_at(img, 'F', row_label_x(l, 0), row_label_y(l, 0), l.s));
    EXPECT_TRUE(char_at(img, 'A', row_label_x(l, 1), row_label_y(l, 0), l.s));
    EXPECT_TRUE(char_at(img, 'F', column_label_x(l, 15), column_label_y(l), l.s));
    EXPECT_TRUE(char_at(img, 'A', column_label_x(l, 10), column_label_y(l), l.s));
    EXPECT_EQ(img.at(l.left() + 5 * l.pitch(), l.top() + 3 * l.pitch() + l.pitch() / 2), 160);
    EXPECT_TRUE(title_has_ink(img, l));
  }
}

TEST(PtntoolSheet, RangeOfCodes) {
  const outcome r =
      run({{"f", cwin24()}}, {"sheet", "f", "-o", "chart.png", "--from", "FA45", "--to", "U+E012"});
  ASSERT_EQ(r.status, 0) << r.err;
  const image img = decode(r.made.at("chart.png"));
  const layout l{2, 24};
  ASSERT_EQ(img.height, l.height(2));  // FA40 and FA50
  int size = 0;
  const auto glyphs = by_code(cwin24(), size);
  for (unsigned col = 0; col < 16; ++col) {
    SCOPED_TRACE(col);
    const unsigned a = 0xFA40 + col, b = 0xFA50 + col;  // U+E012 is FA52
    if (a >= 0xFA45)
      EXPECT_TRUE(glyph_drawn(img, l, 0, col, glyphs.at(static_cast<std::uint16_t>(a))));
    else
      EXPECT_TRUE(cell_is(img, l, 0, col, white));
    if (b <= 0xFA52)
      EXPECT_TRUE(glyph_drawn(img, l, 1, col, glyphs.at(static_cast<std::uint16_t>(b))));
    else
      EXPECT_TRUE(cell_is(img, l, 1, col, white));
  }

  const outcome backwards = run({{"f", cwin24()}}, {"sheet", "f", "-o", "c.png", "--from", "FA50",
                                                    "--to", "FA40"});
  EXPECT_EQ(backwards.status, 2);
  EXPECT_EQ(backwards.err.substr(0, backwards.err.find('\n')),
            "ptntool: --from FA50 lies past --to FA40");
  EXPECT_TRUE(backwards.made.empty());
}

// =====================================================================
// Pages
// =====================================================================

// A file of 3999 glyphs from 8140: lead bytes 81 to 9A, 157 codes each and
// 74 on the last. Each page holds the codes of its lead byte, ten rows of
// sixteen trail bytes, 7F, A0 and FF left blank.
TEST(PtntoolSheet, PagesOfAWholeFile) {
  const bytes file = test::glyforge_pattern({}, 24, raw3999(), "8140");
  int size = 0;
  const auto glyphs = by_code(file, size);
  ASSERT_EQ(glyphs.size(), 3999u);
  const outcome r = run({{"f.ptn", file}}, {"sheet", "f.ptn", "-o", "chart.png", "--pages",
                                            "--scale", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::set<std::string> expected;
  for (unsigned lead = 0x81; lead <= 0x9A; ++lead) {
    char name[32];
    std::snprintf(name, sizeof name, "chart-%02X.png", lead);
    expected.insert(name);
  }
  std::set<std::string> made;
  for (const auto& [name, content] : r.made) made.insert(name);
  ASSERT_EQ(made, expected);

  const layout l{1, 24};
  const unsigned row_starts[] = {0x40, 0x50, 0x60, 0x70, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
  std::size_t drawn = 0;
  for (unsigned lead = 0x81; lead <= 0x9A; ++lead) {
    char name[32];
    std::snprintf(name, sizeof name, "chart-%02X.png", lead);
    SCOPED_TRACE(name);
    const image img = decode(r.made.at(name));
    ASSERT_EQ(img.width, l.width());
    ASSERT_EQ(img.height, l.height(10));
    std::size_t on_page = 0;
    for (unsigned row = 0; row < 10; ++row)
      for (unsigned col = 0; col < 16; ++col) {
        const unsigned code = lead << 8 | (row_starts[row] + col);
        if (!big5(code)) {
          EXPECT_TRUE(cell_is(img, l, row, col, white)) << std::hex << code;
        } else if (glyphs.count(static_cast<std::uint16_t>(code))) {
          EXPECT_TRUE(glyph_drawn(img, l, row, col, glyphs.at(static_cast<std::uint16_t>(code))))
              << std::hex << code;
          ++on_page;
        } else {
          EXPECT_TRUE(cell_is(img, l, row, col, grey)) << std::hex << code;
        }
      }
    EXPECT_LE(on_page, 157u);
    EXPECT_EQ(on_page, lead < 0x9A ? 157u : 3999u - 25 * 157);
    drawn += on_page;
    if (lead <= 0x8F) {
      EXPECT_TRUE(char_at(img, '8', row_label_x(l, 0), row_label_y(l, 0), 1));
      EXPECT_TRUE(char_at(img, 'A', row_label_x(l, 2), row_label_y(l, 4), 1));  // 8xA0
    }
    EXPECT_TRUE(title_has_ink(img, l));
  }
  EXPECT_EQ(drawn, 3999u);
}

TEST(PtntoolSheet, PageNamesAndCodesOnNoPage) {
  const bytes odd = test::pattern_file(glyforge::KIND_CWIN, 16)
                        .codes({0xFA40, 0xFA7F, 0x1234, 0x8140})
                        .build();
  const outcome r = run({{"f", odd}}, {"sheet", "f", "-o", "chart", "--pages"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "ptntool: f: 2 glyphs at codes outside Big5 on no page; a chart without --pages "
            "shows them\n");
  std::set<std::string> made;
  for (const auto& [name, content] : r.made) made.insert(name);
  EXPECT_EQ(made, (std::set<std::string>{"chart-81", "chart-FA"}));

  const outcome whole = run({{"f", odd}}, {"sheet", "f", "-o", "chart.png"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(decode(whole.made.at("chart.png")).height, (layout{2, 16}).height(4));

  const outcome none = run({{"f", odd}}, {"sheet", "f", "-o", "c.png", "--pages", "--from",
                                          "FB40"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "ptntool: f: no glyph from FB40 to FFFF at a Big5 code; no chart written\n");
  EXPECT_TRUE(none.made.empty());
}

// A file whose codes fill more than 512 runs of sixteen is refused as one
// chart; a range or the pages draw it.
TEST(PtntoolSheet, MoreThan512RowsAskForARangeOrPages) {
  std::vector<std::uint16_t> spread;
  for (unsigned lead = 0x81; spread.size() < 520; ++lead)
    for (unsigned t : {0x40, 0x50, 0x60, 0x70, 0xA1, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0})
      spread.push_back(static_cast<std::uint16_t>(lead << 8 | t));
  const bytes file = test::pattern_file(glyforge::KIND_CWIN, 16).codes(spread).build();
  const outcome r = run({{"f", file}}, {"sheet", "f", "-o", "chart.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "ptntool: f: the chart would have 520 rows, more than 512; give --from and --to to "
            "chart a range of codes, or --pages for one chart a lead byte\n");
  EXPECT_TRUE(r.made.empty());

  const outcome range = run({{"f", file}}, {"sheet", "f", "-o", "chart.png", "--to", "A0FE"});
  EXPECT_EQ(range.status, 0) << range.err;
  EXPECT_EQ(decode(range.made.at("chart.png")).height, (layout{2, 16}).height(320));

  const outcome pages = run({{"f", file}}, {"sheet", "f", "-o", "chart.png", "--pages"});
  EXPECT_EQ(pages.status, 0) << pages.err;
  EXPECT_EQ(pages.made.size(), 52u);
}

// =====================================================================
// The chart of a diff
// =====================================================================

// The codes that differ side by side, up to eight a row, each labelled
// with the code and what changed: its glyph of A, then of B, grey where a
// file holds none.
TEST(PtntoolDiffSheet, BeforeAndAfterOfEveryCodeListed) {
  const bytes raw = test::slice(eten24(), 0, 10 * 72);
  const bytes before = test::glyforge_pattern({}, 24, raw);
  bytes after = before;
  after.resize(test::record_at(after, 8));      // FA48 and FA49 removed
  test::put32(after, 12, 8);
  test::put32(after, 24, 8);
  after.at(test::record_at(after, 2) + 4) ^= 0xFF;  // FA42 changed
  const outcome r = run({{"a", before}, {"b", after}}, {"diff", "a", "b", "--sheet", "d.png",
                                                      "--scale", "1"});
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(r.made.size(), 1u);
  const image img = decode(r.made.at("d.png"));
  int size = 0;
  const auto a = by_code(before, size), b = by_code(after, size);
  layout l{1, 24};
  // A group: labels such as "FA48 removed" in 77 pixels, two cells, the
  // closing line and margin, and two pixels to the next group.
  const std::uint32_t left = 77, step = left + 2 * l.pitch() + 2 + 2;
  const auto x = [&](unsigned k, unsigned col, std::uint32_t c) {
    return k * step + left + col * l.pitch() + 1 + c;
  };
  EXPECT_GE(img.width, 3 * step - 2);
  ASSERT_EQ(img.height, l.height(1));
  const std::uint16_t codes[] = {0xFA42, 0xFA48, 0xFA49};
  for (unsigned k = 0; k < 3; ++k) {
    SCOPED_TRACE(codes[k]);
    for (unsigned col = 0; col < 2; ++col) {
      const auto& side = col == 0 ? a : b;
      const bool held = side.count(codes[k]) != 0;
      for (std::uint32_t pr = 0; pr < 24; ++pr)
        for (std::uint32_t pc = 0; pc < 24; ++pc) {
          const std::uint8_t want =
              !held ? grey
              : side.at(codes[k]).at(24, static_cast<int>(pr), static_cast<int>(pc)) ? black
                                                                                      : white;
          ASSERT_EQ(img.at(x(k, col, pc), l.y(0, pr)), want) << col << " " << pr << "," << pc;
        }
    }
    EXPECT_TRUE(char_at(img, 'F', k * step + 2, row_label_y(l, 0), 1));
  }
  EXPECT_TRUE(char_at(img, 'A', 8, row_label_y(l, 0), 1));
  EXPECT_TRUE(title_has_ink(img, l));

  const outcome exists = run({{"a", before}, {"b", after}, {"d.png", {1}}},
                             {"diff", "a", "b", "--sheet", "d.png"});
  EXPECT_EQ(exists.status, 2);
  EXPECT_EQ(exists.out, "");
  EXPECT_EQ(exists.err, "ptntool: d.png exists; give --force to replace it\n");
  EXPECT_TRUE(exists.made.empty());
}

// =====================================================================
// Output files
// =====================================================================

TEST(PtntoolSheet, ExistingImagesNeedForce) {
  const bytes old = test::to_bytes("an old picture");
  const outcome kept = run({{"f", cwin24()}, {"chart.png", old}}, {"sheet", "f", "-o", "chart.png"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "ptntool: chart.png exists; give --force to replace it\n");
  EXPECT_TRUE(kept.made.empty());

  test::temp_dir d;
  test::write_file(d.file("f"), cwin24());
  test::write_file(d.file("chart.png"), old);
  test::run_options o;
  o.cwd = d.path;
  o.args = {"sheet", "f", "-o", "chart.png", "--force"};
  const test::run_result forced = test::run_ptntool(o);
  EXPECT_EQ(forced.status, 0) << forced.errors;
  EXPECT_EQ(decode(test::read_file(d.file("chart.png"))).width, (layout{2, 24}).width());
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"chart.png", "f"}));

  // One page that exists keeps every page from being written.
  const outcome page = run({{"f", cwin24()}, {"chart-FC.png", old}},
                           {"sheet", "f", "-o", "chart.png", "--pages"});
  EXPECT_EQ(page.status, 1);
  EXPECT_EQ(page.err, "ptntool: chart-FC.png exists; give --force to replace it\n");
  EXPECT_TRUE(page.made.empty());
}

TEST(PtntoolSheet, NeverWritesTheFileItReads) {
  const outcome same = run({{"f", cwin24()}}, {"sheet", "f", "-o", "f"});
  EXPECT_EQ(same.status, 2);
  EXPECT_EQ(same.err, "ptntool: f is the file read; ptntool never writes to it\n");

  const outcome nodir = run({{"f", cwin24()}}, {"sheet", "f", "-o", "no/chart.png"});
  EXPECT_EQ(nodir.status, 2);
  EXPECT_EQ(nodir.err, "ptntool: cannot write no/chart.png: No such file or directory\n");

  const outcome bad = run({{"f", eten24()}}, {"sheet", "f", "-o", "chart.png"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "ptntool: f: no pattern magic; give --raw 24 or --raw 15 and --start CODE to read it "
            "as a raw ETen font file\n");
  for (const outcome* o : {&same, &nodir, &bad}) EXPECT_TRUE(o->made.empty());
}

}  // namespace
