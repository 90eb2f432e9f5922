// Whole runs of glyforge: answers on standard input, then the bytes of the
// files the run leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pattern/format.h"
#include "support.h"

using namespace glyforge;

namespace {

using test::codes_from;

// ---- Bitmaps ----

std::uint32_t bitmap_len(file_kind kind, int size) {
  return test::bitmap_len(kind, static_cast<std::uint16_t>(size));
}

// A glyph as ink pixels, row after row, size × size.
struct pixels {
  int size;
  std::vector<bool> ink;
};

// A stored bitmap of a kind: CWIN stores blank as a set bit; a 15-row
// bitmap (CMEX of size 16, raw 15×15) is rows 1 to 15, row 0 blank.
pixels read_bitmap(file_kind kind, int size, const test::bytes& b) {
  pixels p{size, std::vector<bool>(static_cast<std::size_t>(size * size), false)};
  const int rows = kind != KIND_CWIN && size == 16 ? 15 : size;
  const int bpr = (size + 7) / 8;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < size; ++c) {
      bool bit = b.at(static_cast<std::size_t>(r * bpr + c / 8)) & (0x80 >> (c % 8));
      p.ink[static_cast<std::size_t>((r + size - rows) * size + c)] = kind == KIND_CWIN ? !bit : bit;
    }
  return p;
}

// The bitmap a record of the given kind and size holds for the glyph scaled
// by nearest neighbour: output row k takes input row ceil((k+1)·in/out) − 1.
// Padding bits read 0 in CWIN and 1 in CMEX.
test::bytes stored_bitmap(file_kind kind, int out, const pixels& p) {
  const int in = p.size, bpr = (out + 7) / 8;
  test::bytes b(static_cast<std::size_t>(bpr * out), kind == KIND_CWIN ? 0x00 : 0xFF);
  auto from = [&](int k) { return ((k + 1) * in + out - 1) / out - 1; };
  for (int r = 0; r < out; ++r)
    for (int c = 0; c < out; ++c) {
      bool ink = p.ink[static_cast<std::size_t>(from(r) * in + from(c))];
      auto& byte = b[static_cast<std::size_t>(r * bpr + c / 8)];
      const auto mask = static_cast<std::uint8_t>(0x80 >> (c % 8));
      if (ink == (kind == KIND_CWIN)) byte = static_cast<std::uint8_t>(byte & ~mask);
      else byte = static_cast<std::uint8_t>(byte | mask);
    }
  if (kind == KIND_CMEX && out == 16) b.erase(b.begin(), b.begin() + 2);
  return b;
}

// The glyph scaled to size n by the same rule, as pixels.
pixels resized(const pixels& p, int n) {
  const int in = p.size;
  auto from = [&](int k) { return ((k + 1) * in + n - 1) / n - 1; };
  pixels q{n, std::vector<bool>(static_cast<std::size_t>(n * n), false)};
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      q.ink[static_cast<std::size_t>(r * n + c)] =
          p.ink[static_cast<std::size_t>(from(r) * in + from(c))];
  return q;
}

test::bytes fill(std::size_t n, std::uint8_t v) { return test::bytes(n, v); }

// n bytes that carry the number k in their first two.
test::bytes tagged(std::size_t n, std::size_t k) {
  test::bytes b(n, 0x5A);
  b[0] = static_cast<std::uint8_t>(k);
  b[1] = static_cast<std::uint8_t>(k >> 8);
  return b;
}

// Glyph i of a raw ETen fixture: 72 bytes (24×24) or 30 (15×15).
test::bytes raw_glyph(const test::bytes& raw, int font_size, std::size_t i) {
  const std::size_t n = font_size == 16 ? 30 : 72;
  auto at = raw.begin() + static_cast<std::ptrdiff_t>(i * n);
  return test::bytes(at, at + static_cast<std::ptrdiff_t>(n));
}

// ---- Pattern files ----

using test::record;

// 24-pixel records of one byte value: CWIN to CWIN and raw to CMEX keep
// every bitmap byte as it is.
record rec(std::uint16_t stored, std::uint8_t v) { return {stored, fill(72, v)}; }

// ---- Runs ----

struct run {
  std::vector<std::string> args;
  std::vector<std::string> answers;
  std::string cwd;
  long long file_size_limit = -1;
  bool unprivileged = false;
};

test::run_result glyforge(const run& r) {
  test::run_options o;
  o.args = r.args;
  for (const auto& a : r.answers) o.input += a + "\n";
  o.cwd = r.cwd;
  o.file_size_limit = r.file_size_limit;
  o.unprivileged = r.unprivileged;
  return test::run_glyforge(o);
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

const std::string convert_ok = "Convert OK!\n";
const std::string sorting = "Wait....Sorting fonts.\n";
const std::string empty_warning = "Warning: the input file is empty; nothing was converted.\n";
const std::string codes_end = "Codes end at FEFE. Conversion stopped.\n";
const std::string full = "Output file is full (3999 fonts). Conversion stopped.\n";

// The line of what a run did with the glyphs.
std::string counts(int read, int added, int replaced, int dropped) {
  return "Fonts read: " + std::to_string(read) + ", added: " + std::to_string(added) +
         ", replaced: " + std::to_string(replaced) + ", dropped: " + std::to_string(dropped) + ".\n";
}
std::string left_over(int n) { return std::to_string(n) + " fonts of the input file were not converted.\n"; }
std::string leftover_bytes(int n) {
  return "Warning: the last " + std::to_string(n) +
         " bytes of the input file are not a whole font and are left out.\n";
}

using test::names_in;

using names = std::vector<std::string>;

// Offset of the first byte in which two files differ, -1 when they are
// equal: large files compared whole say where they part.
long first_difference(const test::bytes& a, const test::bytes& b) {
  auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (m.first == a.end() && m.second == b.end()) return -1;
  return static_cast<long>(m.first - a.begin());
}

// ---- Conversions of every input kind ----

struct pairing {
  const char* name;
  file_kind in_kind;
  int in_size;  // 16 for a raw 15×15 file; a pattern input of another size
                // than 16 or 24 holds the 24×24 glyphs scaled to it
  bool in_marker;
  file_kind out_kind;
  int out_size;
  std::uint16_t first;       // Big5 code of the first glyph
  std::uint16_t eten_first;  // its ETen code, where a CMEX file stores it
};

TEST(Convert, EveryPairingByteForByte) {
  const pairing cases[] = {
      {"raw 24 to cwin 24", KIND_RAW, 24, false, KIND_CWIN, 24, 0xA440, 0},
      {"raw 24 to cwin 48", KIND_RAW, 24, false, KIND_CWIN, 48, 0xA440, 0},
      {"raw 24 to cmex 24", KIND_RAW, 24, false, KIND_CMEX, 24, 0xFA40, 0xE000},
      {"raw 24 to cmex 20", KIND_RAW, 24, false, KIND_CMEX, 20, 0x8E40, 0xE311},
      {"raw 15 to cmex 16", KIND_RAW, 16, false, KIND_CMEX, 16, 0xFA40, 0xE000},
      {"raw 15 to cwin 16", KIND_RAW, 16, false, KIND_CWIN, 16, 0xA440, 0},
      {"cwin 24 to cmex 24", KIND_CWIN, 24, false, KIND_CMEX, 24, 0x8140, 0xEEB8},
      {"cwin 24 with marker bytes to cwin 64", KIND_CWIN, 24, true, KIND_CWIN, 64, 0xA440, 0},
      {"cmex 24 to cwin 24", KIND_CMEX, 24, true, KIND_CWIN, 24, 0xFA40, 0xE000},
      {"cmex 24 without marker to cwin 33", KIND_CMEX, 24, false, KIND_CWIN, 33, 0xA440, 0},
      {"cwin 16 to cmex 16", KIND_CWIN, 16, false, KIND_CMEX, 16, 0xFA40, 0xE000},
      {"cmex 16 to cwin 16", KIND_CMEX, 16, true, KIND_CWIN, 16, 0xFA40, 0xE000},
      // Pattern inputs of a glyph size other than the output's size class.
      {"cwin 16 to cwin 24", KIND_CWIN, 16, false, KIND_CWIN, 24, 0xA440, 0},
      {"cmex 16 to cmex 40", KIND_CMEX, 16, true, KIND_CMEX, 40, 0xFA40, 0xE000},
      {"cmex 24 to cwin 16", KIND_CMEX, 24, true, KIND_CWIN, 16, 0x8E40, 0xE311},
      {"cwin 24 to cmex 16", KIND_CWIN, 24, false, KIND_CMEX, 16, 0xFA40, 0xE000},
      {"cwin 64 to cmex 24", KIND_CWIN, 64, false, KIND_CMEX, 24, 0xFA40, 0xE000},
      {"cmex 32 to cwin 24", KIND_CMEX, 32, true, KIND_CWIN, 24, 0xFA40, 0xE000},
      {"cwin 17 to cwin 63", KIND_CWIN, 17, false, KIND_CWIN, 63, 0xA440, 0},
      {"cmex 40 without marker to cmex 16", KIND_CMEX, 40, false, KIND_CMEX, 16, 0x8140, 0xEEB8},
      {"cwin 64 to cwin 64", KIND_CWIN, 64, false, KIND_CWIN, 64, 0xA440, 0},
  };
  const test::bytes raw24 = test::test_data("eten24_common.raw");
  const test::bytes raw15 = test::test_data("eten15_common.raw");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int font_size = c.in_size == 16 ? 16 : 24;  // of the raw glyphs
    const test::bytes& raw = font_size == 16 ? raw15 : raw24;
    const std::size_t n = raw.size() / (font_size == 16 ? 30 : 72);
    ASSERT_EQ(n, 500u);
    const auto big5 = codes_from(c.first, n);

    test::temp_dir dir;
    std::vector<std::string> answers = {"out.ptn", std::to_string(c.out_size), "in.fnt"};
    std::vector<record> in_recs, out_recs;
    for (std::size_t k = 0; k < n; ++k) {
      const pixels glyph =
          resized(read_bitmap(KIND_RAW, font_size, raw_glyph(raw, font_size, k)), c.in_size);
      const bool eten_in = c.in_kind == KIND_CMEX && c.in_marker;
      in_recs.push_back({static_cast<std::uint16_t>(eten_in ? c.eten_first + k : big5[k]),
                         stored_bitmap(c.in_kind, c.in_size, glyph)});
      const bool eten_out = c.out_kind == KIND_CMEX;
      out_recs.push_back({static_cast<std::uint16_t>(eten_out ? c.eten_first + k : big5[k]),
                          stored_bitmap(c.out_kind, c.out_size, glyph)});
    }
    if (c.in_kind == KIND_RAW) {
      test::write_file(dir.file("in.fnt"), raw);
      char start[8];
      std::snprintf(start, sizeof start, "%04X", c.first);
      answers.push_back(start);
    } else {
      test::write_file(dir.file("in.fnt"),
                       test::pattern_file(c.in_kind, static_cast<std::uint16_t>(c.in_size))
                           .records(in_recs)
                           .marker(c.in_marker)
                           .build());
    }

    std::vector<std::string> args;
    if (c.out_kind == KIND_CMEX) args.push_back("/c");
    const auto r = glyforge({args, answers, dir.path});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, convert_ok)) << r.output;
    EXPECT_FALSE(has(r.output, sorting));
    const auto expect = test::pattern_file(c.out_kind, c.out_size).records(out_recs).build();
    const auto got = test::read_file(dir.file("out.ptn"));
    EXPECT_EQ(got.size(), expect.size());
    EXPECT_EQ(first_difference(got, expect), -1);
    EXPECT_EQ(names_in(dir.path), (names{"in.fnt", "out.ptn"}));
  }
}

// ---- Pattern inputs of other glyph sizes, made by glyforge ----

// The records of a pattern file, in file order.
std::vector<record> records_of(const test::bytes& f) {
  const std::uint32_t bitmap = test::get32(f, 20), count = test::get32(f, 12);
  std::vector<record> recs;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 256 + i * (4 + std::size_t{bitmap});
    recs.push_back({test::get16(f, at + 2), test::slice(f, at + 4, bitmap)});
  }
  return recs;
}

// The records of a file of in_kind and in_size, scaled to the output: its
// pixels, by the rule, into the output's bitmap; codes as the output
// stores them.
std::vector<record> scaled_records(const std::vector<record>& in, file_kind in_kind, int in_size,
                                   file_kind out_kind, int out_size) {
  std::vector<record> out;
  for (const record& r : in)
    out.push_back(
        {r.stored, stored_bitmap(out_kind, out_size, read_bitmap(in_kind, in_size, r.bitmap))});
  return out;
}

TEST(Convert, SixtyFourPixelFileIntoNewTwentyFourPixelFiles) {
  const test::bytes raw24 = test::test_data("eten24_common.raw");
  const test::bytes big = test::glyforge_pattern({}, 64, raw24, "FA40");
  ASSERT_EQ(test::get16(big, 16), 64u);
  ASSERT_EQ(test::get32(big, 20), 512u);
  const std::vector<record> in = records_of(big);
  ASSERT_EQ(in.size(), 500u);
  for (file_kind out_kind : {KIND_CWIN, KIND_CMEX}) {
    SCOPED_TRACE(out_kind == KIND_CWIN ? "CWIN 24" : "CMEX 24");
    std::vector<record> want = scaled_records(in, KIND_CWIN, 64, out_kind, 24);
    if (out_kind == KIND_CMEX)
      for (std::size_t k = 0; k < want.size(); ++k)
        want[k].stored = static_cast<std::uint16_t>(0xE000 + k);
    test::temp_dir dir;
    test::write_file(dir.file("big.ptn"), big);
    std::vector<std::string> args;
    if (out_kind == KIND_CMEX) args.push_back("/c");
    const auto r = glyforge({args, {"out.ptn", "24", "big.ptn"}, dir.path});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, "Input 24*24 file name to convert:" + counts(500, 500, 0, 0) +
                                        convert_ok))
        << r.output;
    const auto expect = test::pattern_file(out_kind, 24).records(want).build();
    const auto got = test::read_file(dir.file("out.ptn"));
    EXPECT_EQ(got.size(), expect.size());
    EXPECT_EQ(first_difference(got, expect), -1);
    EXPECT_EQ(test::read_file(dir.file("big.ptn")), big);
  }
}

TEST(Convert, CmexThirtyTwoMergedIntoAnExistingCwinTwentyFour) {
  const test::bytes raw24 = test::test_data("eten24_common.raw");
  // The existing file holds glyphs 0 to 9 at FA40 to FA49; the CMEX file of
  // size 32 holds glyphs 100 to 109 at FA45 to FA4E: five replace, five
  // are appended, in code order.
  const test::bytes before = test::glyforge_pattern({}, 24, test::slice(raw24, 0, 72 * 10), "FA40");
  const test::bytes cmex32 =
      test::glyforge_pattern({"/c"}, 32, test::slice(raw24, 72 * 100, 72 * 10), "FA45");
  ASSERT_EQ(test::get16(cmex32, 16), 32u);
  ASSERT_EQ(test::get32(cmex32, 20), 128u);
  const std::vector<record> old = records_of(before);
  std::vector<record> merged = scaled_records(records_of(cmex32), KIND_CMEX, 32, KIND_CWIN, 24);
  ASSERT_EQ(merged.size(), 10u);
  for (std::size_t k = 0; k < merged.size(); ++k)
    merged[k].stored = static_cast<std::uint16_t>(0xFA45 + k);
  std::vector<record> want(old.begin(), old.begin() + 5);
  want.insert(want.end(), merged.begin(), merged.end());

  test::temp_dir dir;
  test::write_file(dir.file("old.ptn"), before);
  test::write_file(dir.file("in.ptn"), cmex32);
  const auto r = glyforge({{}, {"old.ptn", "y", "in.ptn"}, dir.path});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(ends_with(r.output, convert_ok)) << r.output;
  EXPECT_FALSE(has(r.output, sorting));
  const auto got = test::read_file(dir.file("old.ptn"));
  const auto expect = test::pattern_file(KIND_CWIN).header_from(before).records(want).build();
  EXPECT_EQ(got.size(), expect.size());
  EXPECT_EQ(first_difference(got, expect), -1);
  EXPECT_EQ(names_in(dir.path), (names{"in.ptn", "old.ptn"}));
}

// ---- Codes of raw input ----

TEST(Convert, RawInputCountsCodesGlyphByGlyph) {
  struct counting {
    const char* name;
    file_kind out;
    std::uint16_t start;
    std::size_t glyphs;
    std::vector<std::uint16_t> stored;  // in file order
    std::vector<std::size_t> glyph;     // which input glyph each record holds
  };
  const counting cases[] = {
      {"trail 0x7E to 0xA1", KIND_CWIN, 0xFA7E, 3, {0xFA7E, 0xFAA1, 0xFAA2}, {0, 1, 2}},
      {"trail 0xFE to the next lead", KIND_CWIN, 0xFAFE, 2, {0xFAFE, 0xFB40}, {0, 1}},
      {"standard codes", KIND_CWIN, 0xA440, 2, {0xA440, 0xA441}, {0, 1}},
      {"dropped codes are used up", KIND_CMEX, 0xF9FD, 4, {0xE000, 0xE001}, {2, 3}},
      {"area 2 ends at 0xA0FE", KIND_CMEX, 0xA0FE, 2, {0xEEB7}, {0}},
      {"ends on the last code", KIND_CMEX, 0xFEFD, 2, {0xE30F, 0xE310}, {0, 1}},
      {"no user-defined code at all", KIND_CMEX, 0xA140, 5, {}, {}},
      // Start codes that are no Big5 code (0x7F or 0xFF trail bytes, lead
      // byte 0xFF) used to be counted on from; they are refused in setup now,
      // and a run stops at the last code (Convert.RawRunStopsAtTheLastCode).
  };
  const test::bytes raw = test::test_data("eten24_common.raw");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), test::bytes(raw.begin(), raw.begin() + 72 * static_cast<std::ptrdiff_t>(c.glyphs)));
    char start[8];
    std::snprintf(start, sizeof start, "%X", c.start);
    std::vector<std::string> args;
    if (c.out == KIND_CMEX) args.push_back("/c");
    const auto r = glyforge({args, {"out.ptn", "24", "in.raw", start}, dir.path});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, convert_ok)) << r.output;

    std::vector<record> recs;
    for (std::size_t i = 0; i < c.stored.size(); ++i)
      recs.push_back({c.stored[i], stored_bitmap(c.out, 24, read_bitmap(KIND_RAW, 24, raw_glyph(raw, 24, c.glyph[i])))});
    EXPECT_EQ(test::read_file(dir.file("out.ptn")),
              test::pattern_file(c.out, 24).records(recs).build());
    EXPECT_EQ(names_in(dir.path), (names{"in.raw", "out.ptn"}));
  }
}

// A raw run numbers its glyphs up to FEFE, the last Big5 code, and no
// further: it used to go on to FF40 and wrap round to 0040. It stops like a
// full output, the file finished with what fit.
TEST(Convert, RawRunStopsAtTheLastCode) {
  struct stopping {
    const char* name;
    file_kind out;
    std::uint16_t start;
    std::size_t glyphs;
    std::size_t tail;                   // bytes behind the whole glyphs
    std::vector<std::uint16_t> stored;  // of the glyphs 0, 1, ... that fit
    std::string end;                    // the output behind "Start code:"
    int status;
  };
  const stopping cases[] = {
      {"CWIN, two left over", KIND_CWIN, 0xFEFD, 4, 0, {0xFEFD, 0xFEFE},
       counts(2, 2, 0, 0) + codes_end + left_over(2), 1},
      {"CMEX, two left over", KIND_CMEX, 0xFEFD, 4, 0, {0xE30F, 0xE310},
       counts(2, 2, 0, 0) + codes_end + left_over(2), 1},
      {"one left over, and bytes behind it", KIND_CWIN, 0xFEFE, 2, 10, {0xFEFE},
       leftover_bytes(10) + counts(1, 1, 0, 0) + codes_end + left_over(1), 1},
      {"the input ends on the last code", KIND_CWIN, 0xFEFE, 1, 0, {0xFEFE},
       counts(1, 1, 0, 0) + convert_ok, 0},
      {"a part glyph is no glyph left over", KIND_CWIN, 0xFEFE, 1, 71, {0xFEFE},
       leftover_bytes(71) + counts(1, 1, 0, 0) + convert_ok, 0},
  };
  const test::bytes raw = test::test_data("eten24_common.raw");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), test::slice(raw, 0, 72 * c.glyphs + c.tail));
    char start[8];
    std::snprintf(start, sizeof start, "%X", c.start);
    std::vector<std::string> args;
    if (c.out == KIND_CMEX) args.push_back("/c");
    const auto r = glyforge({args, {"out.ptn", "24", "in.raw", start}, dir.path});
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(ends_with(r.output, "Start code:" + c.end)) << r.output;
    std::vector<record> recs;
    for (std::size_t i = 0; i < c.stored.size(); ++i)
      recs.push_back({c.stored[i], stored_bitmap(c.out, 24, read_bitmap(KIND_RAW, 24, raw_glyph(raw, 24, i)))});
    EXPECT_EQ(test::read_file(dir.file("out.ptn")), test::pattern_file(c.out, 24).records(recs).build());
    EXPECT_EQ(names_in(dir.path), (names{"in.raw", "out.ptn"}));
  }
}

// The line before the last word counts what the run did: glyphs read, new
// records, records written over, and codes the output's kind cannot hold.
TEST(Convert, RunSaysWhatItDidWithTheGlyphs) {
  struct counted {
    const char* name;
    std::vector<std::string> args;
    test::bytes before;  // an existing output; empty for a new one
    std::uint16_t start;
    std::size_t glyphs;
    std::string end;  // the output behind "Start code:"
  };
  const auto cwin = test::pattern_file(KIND_CWIN, 24).codes({0xFA41, 0xFA43}).build();
  const auto cmex = test::pattern_file(KIND_CMEX, 24).codes({0xE001}).build();
  const counted cases[] = {
      {"new CWIN", {}, {}, 0xA440, 500, counts(500, 500, 0, 0) + convert_ok},
      {"new CMEX drops the standard codes", {"/c"}, {}, 0xF9FD, 5, counts(5, 3, 0, 2) + convert_ok},
      {"existing CWIN, two written over", {}, cwin, 0xFA40, 5,
       sorting + counts(5, 3, 2, 0) + convert_ok},
      {"existing CMEX, one written over, one dropped", {}, cmex, 0xF9FE, 3,
       counts(3, 1, 1, 1) + convert_ok},
  };
  const test::bytes raw = test::test_data("eten24_common.raw");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), test::slice(raw, 0, 72 * c.glyphs));
    char start[8];
    std::snprintf(start, sizeof start, "%X", c.start);
    std::vector<std::string> answers = {"out.ptn", c.before.empty() ? "24" : "y", "in.raw", start};
    if (!c.before.empty()) test::write_file(dir.file("out.ptn"), c.before);
    const auto r = glyforge({c.args, answers, dir.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.output, "Start code:" + c.end)) << r.output;
  }
}

// Nothing converted: the head alone, both counts 0.
TEST(Convert, EmptyInputLeavesTheHeadOnly) {
  for (file_kind kind : {KIND_CWIN, KIND_CMEX}) {
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), {});
    std::vector<std::string> args;
    if (kind == KIND_CMEX) args.push_back("/c");
    const auto r = glyforge({args, {"out.ptn", "16", "in.raw", "FA40"}, dir.path});
    EXPECT_EQ(r.status, 0) << r.output;
    // Nothing converted, and the run says so before it ends.
    EXPECT_TRUE(ends_with(r.output, "Start code:" + empty_warning + counts(0, 0, 0, 0) + convert_ok))
        << r.output;
    EXPECT_EQ(test::read_file(dir.file("out.ptn")), test::pattern_file(kind, 16).count(0).build()) << kind;
  }
}

// The later glyph of a code twice in the input lands in the record of the
// first; the input's head bytes 0 and 1 never reach the output.
TEST(Convert, InputCodeTwiceKeepsTheLaterGlyph) {
  test::temp_dir dir;
  std::vector<record> in = {rec(0xFA40, 0x10), rec(0xFA41, 0x11), rec(0xFA40, 0x12)};
  for (auto& r : in) r.b0 = 0x7F, r.b1 = 0x33;
  test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 24).records(in).build());
  const auto r = glyforge({{}, {"out.ptn", "24", "in.ptn"}, dir.path});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(ends_with(r.output, convert_ok));
  EXPECT_EQ(test::read_file(dir.file("out.ptn")),
            test::pattern_file(KIND_CWIN, 24).records({rec(0xFA40, 0x12), rec(0xFA41, 0x11)}).build());
}

// ---- Existing output files ----

struct existing_case {
  const char* name;
  test::bytes before;
  test::bytes input;
  std::string start;  // raw input only
  test::bytes after;
  bool sorts;
};

// An existing CWIN file of size 24 whose header differs from the template
// and whose trailer block holds junk that the run replaces.
test::bytes old_cwin(const std::vector<record>& recs, long count = -1, const test::bytes& tail = {}) {
  auto file = test::pattern_file(KIND_CWIN, 24).name("OLDFONT").records(recs).tail(tail);
  if (count >= 0) file.count(static_cast<std::uint32_t>(count));
  test::bytes f = file;
  f[40] = 0x33;
  std::fill(f.begin() + 128, f.begin() + 256, 0x44);
  return f;
}

test::bytes old_cmex(const std::vector<record>& recs, bool marker) {
  test::bytes f = test::pattern_file(KIND_CMEX, 24).records(recs);
  std::fill(f.begin() + 128, f.begin() + 256, 0x44);
  if (marker) f[198] = 0x9A, f[199] = 0xAC;
  return f;
}

std::vector<existing_case> existing_cases() {
  const auto cwin_in = [](const std::vector<record>& recs) { return test::pattern_file(KIND_CWIN, 24).records(recs).build(); };
  const auto raw_in = [](std::initializer_list<std::uint8_t> vs) {
    test::bytes b;
    for (auto v : vs) b.insert(b.end(), 72, v);
    return b;
  };
  std::vector<existing_case> cases;
  {
    auto before = old_cwin({rec(0xFA40, 0xA0), rec(0xFA41, 0xA1)});
    cases.push_back({"overwrite in place and append", before,
                     cwin_in({rec(0xFA41, 0xB1), rec(0xFA42, 0xB2)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xFA40, 0xA0), rec(0xFA41, 0xB1), rec(0xFA42, 0xB2)}).count(3).build(),
                     false});
  }
  {
    auto before = old_cwin({rec(0xFA41, 0xA1), rec(0xFA43, 0xA3)});
    cases.push_back({"append below the last code", before, cwin_in({rec(0xFA42, 0xB2)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xFA41, 0xA1), rec(0xFA42, 0xB2), rec(0xFA43, 0xA3)}).count(3).build(),
                     true});
  }
  {
    // 0x7A40 and 0x7A41 are indexed as 0xFA40 and 0xFA41; the record kept
    // keeps its stored code when it moves.
    auto before = old_cwin({rec(0x7A41, 0xA1), rec(0x7A40, 0xA0)});
    cases.push_back({"codes below 0x8000", before, cwin_in({rec(0xFA40, 0xB0)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xFA40, 0xB0), rec(0x7A41, 0xA1)}).count(2).build(),
                     true});
  }
  {
    auto before = old_cwin({rec(0xFA42, 0xA2), rec(0xFA40, 0xA0), rec(0x7A40, 0xAA)});
    cases.push_back({"records of one code all stay, in file order", before, cwin_in({rec(0xFA41, 0xB1)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xFA40, 0xA0), rec(0x7A40, 0xAA), rec(0xFA41, 0xB1), rec(0xFA42, 0xA2)}).count(4).build(),
                     true});
  }
  {
    auto before = old_cwin({rec(0xE000, 0xA0)});
    before[198] = 0x9A, before[199] = 0xAC;
    cases.push_back({"cwin with marker bytes keeps codes as stored", before, cwin_in({rec(0xE000, 0xB0)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xE000, 0xB0)}).count(1).build(), false});
  }
  {
    auto before = old_cwin({rec(0xFA40, 0xA0)}, 0);
    cases.push_back({"count 0", before, cwin_in({rec(0xFA41, 0xB1)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xFA41, 0xB1)}).count(1).build(), false});
  }
  {
    const test::bytes two = test::pattern_file().records({rec(0xFA50, 0xC0), rec(0xFA51, 0xC1)});
    const test::bytes surplus(two.begin() + 256, two.end());
    auto before = old_cwin({rec(0xFA40, 0xA0)}, -1, surplus);
    cases.push_back({"bytes after the last record stay without a rewrite", before,
                     cwin_in({rec(0xFA41, 0xB1)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xFA40, 0xA0), rec(0xFA41, 0xB1), rec(0xFA51, 0xC1)}).count(2).build(),
                     false});
  }
  {
    auto before = old_cwin({rec(0xFA41, 0xA1), rec(0xFA43, 0xA3)}, -1, fill(100, 0xEE));
    cases.push_back({"bytes after the last record go with a rewrite", before,
                     cwin_in({rec(0xFA42, 0xB2)}), "",
                     test::pattern_file(KIND_CWIN).header_from(before).records({rec(0xFA41, 0xA1), rec(0xFA42, 0xB2), rec(0xFA43, 0xA3)}).count(3).build(),
                     true});
  }
  {
    // Stored 0x6000 is 0xE000 with the top bit, ETen for 0xFA40. CMEX
    // output is never reordered.
    auto before = old_cmex({rec(0xE001, 0xA1), rec(0x6000, 0xA0)}, true);
    cases.push_back({"cmex with marker indexed by eten codes", before, raw_in({0xB0, 0xB1, 0xB2}), "FA40",
                     test::pattern_file(KIND_CMEX).header_from(before).records({rec(0xE001, 0xB1), rec(0xE000, 0xB0), rec(0xE002, 0xB2)}).count(3).build(),
                     false});
  }
  {
    auto before = old_cmex({rec(0xFA41, 0xA1), rec(0x8140, 0xA2), rec(0xFA40, 0xA0)}, false);
    cases.push_back({"cmex without marker takes eten codes and the marker", before, raw_in({0xB0}), "FA40",
                     test::pattern_file(KIND_CMEX).header_from(before).records({rec(0xE001, 0xA1), rec(0xEEB8, 0xA2), rec(0xE000, 0xB0)}).count(3).build(),
                     false});
  }
  return cases;
}

TEST(Convert, ExistingOutputFiles) {
  for (const auto& c : existing_cases()) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("out.ptn"), c.before);
    test::write_file(dir.file("in.fnt"), c.input);
    ::chmod(dir.file("out.ptn").c_str(), 0604);
    std::vector<std::string> answers = {"out.ptn", "y", "in.fnt"};
    if (!c.start.empty()) answers.push_back(c.start);
    const auto r = glyforge({{}, answers, dir.path});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, convert_ok)) << r.output;
    EXPECT_EQ(has(r.output, sorting), c.sorts);
    EXPECT_EQ(test::read_file(dir.file("out.ptn")), c.after);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("out.ptn").c_str(), &st), 0);
    if (!test::on_windows()) {  // Windows files have no mode bits
      EXPECT_EQ(st.st_mode & 07777, 0604u);
    }
    EXPECT_EQ(names_in(dir.path), (names{"in.fnt", "out.ptn"}));
  }
}

// A 16-pixel CMEX file keeps its 34-byte records when a run appends.
TEST(Convert, ExistingCmex16AppendsShortRecords) {
  test::temp_dir dir;
  const auto before = test::pattern_file(KIND_CMEX, 16).records({{0xE001, fill(30, 0xA1)}}).build();
  test::write_file(dir.file("out.ptn"), before);
  test::write_file(dir.file("in.raw"), fill(30, 0xB0));
  const auto r = glyforge({{"/c"}, {"out.ptn", "y", "in.raw", "FA40"}, dir.path});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(test::read_file(dir.file("out.ptn")),
            test::pattern_file(KIND_CMEX).header_from(before).records({{0xE001, fill(30, 0xA1)}, {0xE000, fill(30, 0xB0)}}).count(2).build());
}

TEST(Convert, MarkerlessCmexWithAForeignCodeIsRefused) {
  test::temp_dir dir;
  const auto before = old_cmex({rec(0xFA40, 0xA0), rec(0xA440, 0xA1)}, false);
  test::write_file(dir.file("out.ptn"), before);
  test::write_file(dir.file("in.raw"), fill(72, 0xB0));
  const auto r = glyforge({{}, {"out.ptn", "y", "in.raw", "FA41"}, dir.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.output, "Output file holds codes outside the user-defined areas. Can't continue.\n"))
      << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));
  EXPECT_EQ(test::read_file(dir.file("out.ptn")), before);
  EXPECT_EQ(names_in(dir.path), (names{"in.raw", "out.ptn"}));
}

// ---- Code order ----

// Real glyphs under shuffled codes: CWIN output comes out in code order,
// each glyph with its own code; CMEX output keeps the order of arrival.
TEST(Convert, ShuffledInputComesOutInCodeOrderForCwinOnly) {
  const test::bytes raw = test::test_data("eten24_common.raw");
  const std::size_t n = 500;
  const auto big5 = codes_from(0xFA40, n);
  std::vector<record> in;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = (k * 7 + 3) % n;  // 7 is prime to 500
    in.push_back({big5[j], stored_bitmap(KIND_CWIN, 24, read_bitmap(KIND_RAW, 24, raw_glyph(raw, 24, j)))});
  }
  for (file_kind out : {KIND_CWIN, KIND_CMEX}) {
    SCOPED_TRACE(out);
    test::temp_dir dir;
    test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 24).records(in).build());
    std::vector<std::string> args;
    if (out == KIND_CMEX) args.push_back("/c");
    const auto r = glyforge({args, {"out.ptn", "24", "in.ptn"}, dir.path});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, convert_ok));
    EXPECT_EQ(has(r.output, sorting), out == KIND_CWIN);

    std::vector<record> expect;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t j = out == KIND_CWIN ? k : (k * 7 + 3) % n;
      expect.push_back({out == KIND_CWIN ? big5[j] : static_cast<std::uint16_t>(0xE000 + j),
                        stored_bitmap(out, 24, read_bitmap(KIND_RAW, 24, raw_glyph(raw, 24, j)))});
    }
    const auto got = test::read_file(dir.file("out.ptn"));
    EXPECT_EQ(got.size(), 256u + n * 76);
    EXPECT_EQ(first_difference(got, test::pattern_file(out, 24).records(expect).build()), -1);
    EXPECT_EQ(names_in(dir.path), (names{"in.ptn", "out.ptn"}));
  }
}

// Files named like the temporary file, in the output's directory and in the
// current one, are never used, followed or removed.
TEST(Convert, RewriteLeavesFilesOfTheTemporaryNameAlone) {
  test::temp_dir dir, elsewhere;
  std::filesystem::create_directory(dir.file("sub"));
  const test::bytes mine = test::to_bytes("a file of the user's");
  const test::bytes victim = test::to_bytes("never written through a link");
  test::write_file(dir.file("glyforge.tmp"), mine);
  test::write_file(dir.file("sub/glyforge.tmp"), mine);
  test::write_file(elsewhere.file("victim"), victim);
  std::filesystem::create_symlink(elsewhere.file("victim"), dir.file("sub/glyforge.tmp.lnk"));
  std::filesystem::create_symlink(elsewhere.file("victim"), dir.file("glyforge.tmpAAAAAA"));
  test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 24).records({rec(0xFA41, 0xB1), rec(0xFA40, 0xB0)}).build());

  const auto r = glyforge({{}, {"sub/out.ptn", "24", "in.ptn"}, dir.path});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, sorting));
  EXPECT_EQ(test::read_file(dir.file("sub/out.ptn")),
            test::pattern_file(KIND_CWIN, 24).records({rec(0xFA40, 0xB0), rec(0xFA41, 0xB1)}).build());
  EXPECT_EQ(test::read_file(dir.file("glyforge.tmp")), mine);
  EXPECT_EQ(test::read_file(dir.file("sub/glyforge.tmp")), mine);
  EXPECT_EQ(test::read_file(elsewhere.file("victim")), victim);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("sub/glyforge.tmp.lnk")));
  EXPECT_EQ(names_in(dir.path), (names{"glyforge.tmp", "glyforge.tmpAAAAAA", "in.ptn", "sub"}));
  EXPECT_EQ(names_in(dir.file("sub")), (names{"glyforge.tmp", "glyforge.tmp.lnk", "out.ptn"}));
  EXPECT_EQ(names_in(elsewhere.path), (names{"victim"}));
}

// An output that itself bears the temporary file's name is rewritten too.
TEST(Convert, OutputNamedLikeTheTemporaryFile) {
  test::temp_dir dir;
  test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 24).records({rec(0xFA41, 0xB1), rec(0xFA40, 0xB0)}).build());
  const auto r = glyforge({{}, {"glyforge.tmp", "24", "in.ptn"}, dir.path});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(test::read_file(dir.file("glyforge.tmp")),
            test::pattern_file(KIND_CWIN, 24).records({rec(0xFA40, 0xB0), rec(0xFA41, 0xB1)}).build());
  EXPECT_EQ(names_in(dir.path), (names{"glyforge.tmp", "in.ptn"}));
}

// In a directory where no file can be made, a run in code order still
// succeeds, as it needs no temporary file; one that needs a rewrite fails
// and leaves the output complete and unsorted.
TEST(Convert, RewriteOnlyWhenNeededAndFailureLeavesTheOutput) {
  SKIP_ON_WINDOWS("a run as another user");
  struct ro_case {
    const char* name;
    std::uint16_t old_code, new_code;
    bool sorts;
  };
  const ro_case cases[] = {
      {"in order", 0xFA40, 0xFA41, false},
      {"out of order", 0xFA41, 0xFA40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    std::filesystem::create_directory(dir.file("ro"));
    const auto before = old_cwin({rec(c.old_code, 0xA0)});
    test::write_file(dir.file("ro/out.ptn"), before);
    test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 24).records({rec(c.new_code, 0xB0)}).build());
    ::chmod(dir.file("ro/out.ptn").c_str(), 0666);
    ::chmod(dir.file("in.ptn").c_str(), 0644);
    ::chmod(dir.file("ro").c_str(), 0555);

    run opts{{}, {"out.ptn", "y", "../in.ptn"}, dir.file("ro")};
    opts.unprivileged = true;
    const auto r = glyforge(opts);
    const auto unsorted = test::pattern_file(KIND_CWIN).header_from(before).records({rec(c.old_code, 0xA0), rec(c.new_code, 0xB0)}).count(2).build();
    EXPECT_EQ(test::read_file(dir.file("ro/out.ptn")), unsorted);
    EXPECT_EQ(names_in(dir.file("ro")), (names{"out.ptn"}));
    if (c.sorts) {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(has(r.output, "Can't sort output file out.ptn. It is left complete but unsorted.\n")) << r.output;
      EXPECT_FALSE(has(r.output, convert_ok));
    } else {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_TRUE(ends_with(r.output, convert_ok)) << r.output;
      EXPECT_FALSE(has(r.output, sorting));
    }
  }
}

// The temporary file is made beside the output, not in the current
// directory, which here takes no new file.
TEST(Convert, TemporaryFileGoesBesideTheOutput) {
  SKIP_ON_WINDOWS("a run as another user");
  test::temp_dir dir;
  std::filesystem::create_directory(dir.file("ro"));
  std::filesystem::create_directory(dir.file("w"));
  test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 24).records({rec(0xFA41, 0xB1), rec(0xFA40, 0xB0)}).build());
  ::chmod(dir.file("in.ptn").c_str(), 0644);
  ::chmod(dir.file("w").c_str(), 0777);
  ::chmod(dir.file("ro").c_str(), 0555);

  run opts{{}, {"../w/out.ptn", "24", "../in.ptn"}, dir.file("ro")};
  opts.unprivileged = true;
  const auto r = glyforge(opts);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, sorting));
  EXPECT_TRUE(ends_with(r.output, convert_ok)) << r.output;
  EXPECT_EQ(test::read_file(dir.file("w/out.ptn")),
            test::pattern_file(KIND_CWIN, 24).records({rec(0xFA40, 0xB0), rec(0xFA41, 0xB1)}).build());
  EXPECT_EQ(names_in(dir.file("w")), (names{"out.ptn"}));
  EXPECT_TRUE(names_in(dir.file("ro")).empty());
}

// ---- Capacity ----

// 3999 records fill the index: a glyph of an indexed code still replaces
// its record, the first that needs a new one stops the run; the output is
// finished and put in code order all the same.
TEST(Convert, FullIndexStopsTheRunWithTheOutputFinished) {
  const auto codes = codes_from(0x8140, pattern::max_records);
  std::vector<record> in;
  for (std::size_t k = 0; k < codes.size(); ++k)
    in.push_back({codes[codes.size() - 1 - k], tagged(32, k)});
  in.push_back({codes.back(), fill(32, 0xEE)});  // the first record's code again
  in.push_back({0xFA40, fill(32, 0xDD)});
  in.push_back({0xFA41, fill(32, 0xDC)});
  test::temp_dir dir;
  test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 16).records(in).build());

  const auto r = glyforge({{}, {"out.ptn", "16", "in.ptn"}, dir.path});
  EXPECT_EQ(r.status, 1);
  // What was done, then why the run stopped and what it left out.
  EXPECT_TRUE(ends_with(r.output, sorting + counts(4000, 3999, 1, 0) + full + left_over(2))) << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));

  std::vector<record> expect;
  for (std::size_t k = 0; k < codes.size(); ++k)
    expect.push_back({codes[k], tagged(32, codes.size() - 1 - k)});
  expect.back().bitmap = fill(32, 0xEE);
  const auto got = test::read_file(dir.file("out.ptn"));
  EXPECT_EQ(got.size(), 256u + 3999 * 36);
  EXPECT_EQ(first_difference(got, test::pattern_file(KIND_CWIN, 16).records(expect).build()), -1);
  EXPECT_EQ(names_in(dir.path), (names{"in.ptn", "out.ptn"}));
}

TEST(Convert, FullExistingFileTakesNoNewCode) {
  const auto codes = codes_from(0x8140, pattern::max_records);
  std::vector<record> recs;
  for (std::size_t k = 0; k < codes.size(); ++k) recs.push_back({codes[k], tagged(32, k)});
  const auto before = test::pattern_file(KIND_CWIN, 16).records(recs).build();
  test::temp_dir dir;
  test::write_file(dir.file("out.ptn"), before);
  test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 16).records({{0x8141, fill(32, 0xEE)}, {0x8100, fill(32, 0xDD)}}).build());

  const auto r = glyforge({{}, {"out.ptn", "y", "in.ptn"}, dir.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.output, counts(1, 0, 1, 0) + full + left_over(1))) << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));
  recs[1].bitmap = fill(32, 0xEE);
  EXPECT_EQ(first_difference(test::read_file(dir.file("out.ptn")), test::pattern_file(KIND_CWIN).header_from(before).records(recs).count(3999).build()), -1);
}

// ---- Failures of the output file ----

TEST(Convert, OutputThatCannotBeCreated) {
  test::temp_dir dir;
  test::write_file(dir.file("in.raw"), fill(72, 0));
  const auto r = glyforge({{}, {"no/out.ptn", "24", "in.raw", "FA40"}, dir.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.output, "Can't create output file no/out.ptn.\n")) << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));
  EXPECT_EQ(names_in(dir.path), (names{"in.raw"}));
}

TEST(Convert, OutputThatCannotBeOpenedForUpdate) {
  SKIP_ON_WINDOWS("a run as another user");
  test::temp_dir dir;
  const auto before = old_cwin({rec(0xFA40, 0xA0)});
  test::write_file(dir.file("out.ptn"), before);
  test::write_file(dir.file("in.raw"), fill(72, 0));
  ::chmod(dir.file("out.ptn").c_str(), 0444);
  ::chmod(dir.file("in.raw").c_str(), 0644);
  run opts{{}, {"out.ptn", "y", "in.raw", "FA41"}, dir.path};
  opts.unprivileged = true;
  const auto r = glyforge(opts);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.output, "Can't open output file out.ptn for update.\n")) << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));
  EXPECT_EQ(test::read_file(dir.file("out.ptn")), before);
}

// A file size limit makes a write fail part way, when the output is
// finished or, with records large enough to be written out during the
// run, long before: the head written back counts the records that reached
// the file whole.
TEST(Convert, FailedWriteCountsOnlyWholeRecords) {
  SKIP_ON_WINDOWS("RLIMIT_FSIZE");
  struct limit_case {
    const char* name;
    bool existing;
    int size;
    std::uint32_t count;  // whole records below the limit
    std::uint32_t extra;  // bytes of the next record that fit
  };
  const limit_case cases[] = {
      {"new file, fourth record cut", false, 24, 3, 10},
      {"new file, cut during the run", false, 48, 100, 10},
      {"existing file, overwrite fits, append does not", true, 24, 1, 0},
  };
  const test::bytes raw = test::test_data("eten24_common.raw");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), raw);
    const auto before = old_cwin({rec(0xFA40, 0xA0)});
    std::vector<std::string> answers = {"out.ptn", std::to_string(c.size), "in.raw", "FA40"};
    if (c.existing) {
      test::write_file(dir.file("out.ptn"), before);
      answers[1] = "y";
    }
    const long long limit = 256 + c.count * (4 + bitmap_len(KIND_CWIN, c.size)) + c.extra;
    run opts{{}, answers, dir.path};
    opts.file_size_limit = limit;
    const auto r = glyforge(opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.output, "Can't write output file out.ptn.\n")) << r.output;
    EXPECT_FALSE(has(r.output, convert_ok));

    const auto got = test::read_file(dir.file("out.ptn"));
    std::vector<record> recs;
    const auto codes = codes_from(0xFA40, c.count);
    for (std::uint32_t k = 0; k < c.count; ++k)
      recs.push_back({codes[k], stored_bitmap(KIND_CWIN, c.size, read_bitmap(KIND_RAW, 24, raw_glyph(raw, 24, k)))});
    auto file = test::pattern_file(KIND_CWIN, static_cast<std::uint16_t>(c.size)).records(recs);
    if (c.existing) file.header_from(before);
    const test::bytes whole = file;
    EXPECT_EQ(static_cast<long long>(got.size()), limit);
    ASSERT_GE(got.size(), whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), got.begin()));
    EXPECT_EQ(names_in(dir.path), (names{"in.raw", "out.ptn"}));
  }
}

// Not even the head fits: the new file is not left behind.
TEST(Convert, NewFileWhoseHeadCannotBeWritten) {
  SKIP_ON_WINDOWS("RLIMIT_FSIZE");
  test::temp_dir dir;
  test::write_file(dir.file("in.raw"), fill(72, 0));
  run opts{{}, {"out.ptn", "24", "in.raw", "FA40"}, dir.path};
  opts.file_size_limit = 100;
  const auto r = glyforge(opts);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.output, "Can't write output file out.ptn.\n")) << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));
  EXPECT_EQ(names_in(dir.path), (names{"in.raw"}));
}

}  // namespace

namespace {

// A CMEX file of size 16 stores rows 1 to 15 of a glyph: the ink of a
// glyph's top row is left out, as the format has it, and the summary says
// how many glyphs lost ink so and names up to 20 of them. A glyph dropped,
// or one that keeps its top row, is not among them.
TEST(Convert, Cmex16SaysWhichGlyphsLostTheirTopRow) {
  // CWIN 16 bitmaps (blank is a set bit) with ink in the given rows.
  const auto ink_rows = [](std::initializer_list<int> rows) {
    test::bytes b = fill(32, 0xFF);
    for (int r : rows) b[static_cast<std::size_t>(2 * r)] = 0x7F;
    return b;
  };
  std::vector<record> many;
  for (std::uint16_t code : codes_from(0xFA40, 25)) many.push_back({code, ink_rows({0})});
  const std::string warning =
      "Warning: %s fonts had ink in the top row, which a CMEX file of size 16 does not store; "
      "that row is left out: ";
  const auto lost = [&](int n, const std::string& codes) {
    return std::string(warning).replace(warning.find("%s"), 2, std::to_string(n)) + codes + "\n";
  };
  std::string twenty;
  for (std::uint16_t code : codes_from(0xFA40, 20)) {
    char hex[6];
    std::snprintf(hex, sizeof hex, "%04X", code);
    twenty += (twenty.empty() ? "" : " ") + std::string(hex);
  }
  struct loss_case {
    const char* name;
    std::vector<std::string> args;
    test::bytes before;  // an existing output; empty for a new one
    test::bytes input;
    std::string end;
  };
  const loss_case cases[] = {
      {"two of three lose ink",
       {"/c"},
       {},
       test::pattern_file(KIND_CWIN, 16)
           .records({{0xFA40, ink_rows({0})}, {0xFA41, ink_rows({5})}, {0xFA42, ink_rows({0, 15})}}),
       counts(3, 3, 0, 0) + lost(2, "FA40 FA42") + convert_ok},
      {"twenty named of twenty-five", {"/c"}, {}, test::pattern_file(KIND_CWIN, 16).records(many),
       counts(25, 25, 0, 0) + lost(25, twenty + " ...") + convert_ok},
      {"a CWIN file keeps the row", {}, {}, test::pattern_file(KIND_CWIN, 16).records(many),
       counts(25, 25, 0, 0) + convert_ok},
      {"a dropped code loses nothing",
       {},
       test::pattern_file(KIND_CMEX, 16).records({}),
       test::pattern_file(KIND_CWIN, 16).records({{0xA440, ink_rows({0})}, {0xFA41, ink_rows({0})}}),
       counts(2, 1, 0, 1) + lost(1, "FA41") + convert_ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.ptn"), c.input);
    std::vector<std::string> answers = {"out.ptn", c.before.empty() ? "16" : "y", "in.ptn"};
    if (!c.before.empty()) test::write_file(dir.file("out.ptn"), c.before);
    const auto r = glyforge({c.args, answers, dir.path});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, c.end)) << r.output;
  }
  // The stored rows are the glyph's lower fifteen, whatever the summary says.
  test::temp_dir dir;
  test::write_file(dir.file("in.ptn"), test::pattern_file(KIND_CWIN, 16)
                                           .records({{0xFA40, ink_rows({0, 1})}}));
  ASSERT_EQ(glyforge({{"/c"}, {"out.ptn", "16", "in.ptn"}, dir.path}).status, 0);
  test::bytes row1 = fill(30, 0x00);
  row1[0] = 0x80;
  const auto out = test::read_file(dir.file("out.ptn"));
  ASSERT_GE(out.size(), 30u);
  EXPECT_EQ(test::bytes(out.end() - 30, out.end()), row1);
}

}  // namespace

namespace {

// A pattern input is read to its end, whatever its count says; one that
// ends before the records its head counts is said to, with both numbers.
TEST(Convert, PatternInputShorterThanItsCountIsSaidSo) {
  struct short_case {
    const char* name;
    std::uint32_t count;  // the head's, of an input of 9 records
    std::string env;
    std::string warning;  // right before the counts line
  };
  const short_case cases[] = {
      {"9 of 1021", 1021, "LANG=C",
       "Warning: the input file holds 9 records, but its head counts 1021: it ends before the rest.\n"},
      {"9 of 1021, in Chinese", 1021, "LANG=zh_TW.UTF-8",
       "警告：輸入字型檔只有 9 筆記錄，但檔頭記載 1021 筆：檔案在其餘記錄之前結束。\n"},
      {"all there", 9, "LANG=C", ""},
      {"more than counted", 3, "LANG=C", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.ptn"),
                     test::pattern_file(KIND_CWIN, 24).codes(codes_from(0xFA40, 9)).count(c.count));
    test::run_options o;
    o.input = "out.ptn\n24\nin.ptn\n";
    o.cwd = dir.path;
    o.env = {c.env};
    const auto r = test::run_glyforge(o);
    EXPECT_EQ(r.status, 0) << r.output;
    const bool zh = c.env != "LANG=C";
    const std::string tally = zh ? "讀入 9 字，新增 9 字，取代 0 字，捨棄 0 字。\n" : counts(9, 9, 0, 0);
    EXPECT_NE(r.output.find(c.warning + tally), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(zh ? "警告" : "Warning"), c.warning.empty() ? std::string::npos : r.output.find(c.warning));
    EXPECT_EQ(test::read_pattern(test::read_file(dir.file("out.ptn"))).glyphs.size(), 9u);
  }
}

}  // namespace
