#include "pattern/format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace pattern = glyforge::pattern;
using glyforge::file_kind;
using glyforge::KIND_CMEX;
using glyforge::KIND_CWIN;
using glyforge::KIND_RAW;

using header = pattern::header_buf;
using head = pattern::head_buf;

void put16(std::uint8_t* b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* b, std::size_t off, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_text(std::uint8_t* b, std::size_t off, const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) b[off + i] = static_cast<std::uint8_t>(s[i]);
}

const std::string ming = "\xB2\xD3\xA9\xFA\xC5\xE9";  // the template's typeface name, Big5

// The header of a new CWIN file before any field is filled in, written out
// field by field.
header expected_template() {
  header h{};
  h[1] = 0x01;
  put_text(h.data(), 2, "CWIN_PTN");
  put16(h.data(), 10, 1);
  put32(h.data(), 12, 1);
  put16(h.data(), 64, 46);
  put16(h.data(), 66, 938);
  put16(h.data(), 68, 136);
  put_text(h.data(), 70, ming);
  put32(h.data(), 82, 1);
  return h;
}

pattern::font_name_buf name_buf(const std::string& s) {
  pattern::font_name_buf b{};
  for (std::size_t i = 0; i < s.size() && i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(s[i]);
  return b;
}

std::string field(const header& h, std::size_t off, std::size_t n) {
  return std::string(h.begin() + static_cast<std::ptrdiff_t>(off),
                     h.begin() + static_cast<std::ptrdiff_t>(off + n));
}

// ---- Templates ----

TEST(Template, HeaderIsTheFixedLayout) { EXPECT_EQ(pattern::header_template, expected_template()); }

TEST(Template, TrailerIsZeroFromByte69AndEtenStrStartsWithTheMarker) {
  for (std::size_t i = 69; i < pattern::header_bytes; ++i)
    EXPECT_EQ(pattern::right_template[i], 0) << "trailer byte " << i;
  EXPECT_EQ(pattern::eten_str[0], 0x9A);
  EXPECT_EQ(pattern::eten_str[1], 0xAC);
}

// ---- Kind check ----

struct kind_case {
  const char* name;
  std::size_t at;  // where the text goes
  std::string text;
  file_kind kind;
};

TEST(CheckType, OnlyBytes2To9DecideExactly) {
  const std::vector<kind_case> cases = {
      {"cwin", 2, "CWIN_PTN", KIND_CWIN},
      {"cmex", 2, "CMEX_PTN", KIND_CMEX},
      {"cwin lower case", 2, "cwin_ptn", KIND_RAW},
      {"cmex lower case", 2, "cmex_ptn", KIND_RAW},
      {"last letter off", 2, "CWIN_PTM", KIND_RAW},
      {"first letter off", 2, "DMEX_PTN", KIND_RAW},
      {"cmex, last letter off", 2, "CMEX_PTM", KIND_RAW},
      {"magic at offset 0", 0, "CWIN_PTN", KIND_RAW},
      {"magic at offset 3", 3, "CMEX_PTN", KIND_RAW},
      {"cwin, byte 10 not NUL", 2, "CWIN_PTNX", KIND_CWIN},
      {"cmex, bytes 0 and 1 anything", 0,
       "\xFF\xFF"
       "CMEX_PTN",
       KIND_CMEX},
      {"all zero", 0, "", KIND_RAW},
      {"cwin prefix only", 2, "CWIN_PT", KIND_RAW},
  };
  for (const auto& c : cases) {
    head h{};
    put_text(h.data(), c.at, c.text);
    EXPECT_EQ(pattern::check_type(h), c.kind) << c.name;
  }
}

TEST(CheckType, OtherBytesPlayNoPart) {
  head h;
  h.fill(0xA5);
  put_text(h.data(), 2, "CMEX_PTN");
  EXPECT_EQ(pattern::check_type(h), KIND_CMEX);
  put_text(h.data(), 2, "CWIN_PTN");
  EXPECT_EQ(pattern::check_type(h), KIND_CWIN);
}

TEST(EtenMarker, Bytes198And199) {
  head h{};
  EXPECT_FALSE(pattern::has_eten_marker(h));
  h[198] = 0x9A;
  EXPECT_FALSE(pattern::has_eten_marker(h));
  h[199] = 0xAC;
  EXPECT_TRUE(pattern::has_eten_marker(h));
  h[198] = 0xAC;
  h[199] = 0x9A;
  EXPECT_FALSE(pattern::has_eten_marker(h));
}

// ---- Records ----

// A record is 01 00, the stored code little-endian, then the bitmap; read
// back, it gives what was put, whatever its first two bytes hold.
TEST(Records, HeadAndBitmapWrittenAndReadBack) {
  const std::vector<std::uint8_t> bitmap = {0x11, 0x22, 0x33};
  std::array<std::uint8_t, 7> r{};
  pattern::put_record(r, 0xFA41, bitmap);
  EXPECT_EQ(r, (std::array<std::uint8_t, 7>{0x01, 0x00, 0x41, 0xFA, 0x11, 0x22, 0x33}));
  pattern::put_stored_code(r, 0xE001);
  r[0] = 0x7F;
  const pattern::record_view v = pattern::get_record(r);
  EXPECT_EQ(v.mark, (std::array<std::uint8_t, 2>{0x7F, 0x00}));
  EXPECT_EQ(v.stored, 0xE001);
  EXPECT_EQ(std::vector<std::uint8_t>(v.bitmap.begin(), v.bitmap.end()), bitmap);
  EXPECT_EQ(pattern::code_of_stored(pattern::stored_code(0x8140, true), true), 0x8140);
  EXPECT_EQ(pattern::code_of_stored(0x8140, false), 0x8140);
}

// ---- Code order ----

// Stable by code_before; a span of codes that is no order still yields a
// permutation; and whether a rewrite is needed.
TEST(CodeOrder, StableByCodeAndAPermutationWhateverTheCodes) {
  struct row {
    std::vector<std::uint16_t> codes;
    std::vector<std::uint16_t> order;
    bool moved;
  } const rows[] = {
      {{}, {}, false},
      {{0xA140}, {0}, false},
      {{0xA140, 0xA141, 0xFEFE}, {0, 1, 2}, false},
      {{0xFEFE, 0xA140, 0xA140, 0x8140}, {3, 1, 2, 0}, true},
      {{0x0041, 0xFA40}, {1, 0}, true},  // 0xFA40 - 0x0041 wraps: FA40 sorts first
  };
  for (const auto& r : rows) {
    pattern::order_buf order{};
    EXPECT_EQ(pattern::code_order(r.codes, order), r.moved);
    EXPECT_EQ(std::vector<std::uint16_t>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(r.codes.size())), r.order);
  }
  std::vector<std::uint16_t> wide;
  for (unsigned k = 0; k < pattern::max_records; ++k) wide.push_back(static_cast<std::uint16_t>(k * 0x4F1Bu));
  pattern::order_buf order{};
  pattern::code_order(wide, order);
  std::vector<bool> seen(wide.size(), false);
  for (std::size_t k = 0; k < wide.size(); ++k) {
    ASSERT_LT(order[k], wide.size());
    ASSERT_FALSE(seen[order[k]]);
    seen[order[k]] = true;
  }
}

// ---- Bitmap size ----

TEST(BitmapSize, RowsOfWholeBytesButFifteenRowsForCmex16) {
  struct row {
    std::uint32_t size, cwin, cmex;
  };
  const std::vector<row> rows = {
      {16, 32, 30},   {17, 51, 51},   {23, 69, 69},   {24, 72, 72},
      {25, 100, 100}, {32, 128, 128}, {33, 165, 165}, {64, 512, 512},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(pattern::bitmap_size(KIND_CWIN, r.size), r.cwin) << "CWIN " << r.size;
    EXPECT_EQ(pattern::bitmap_size(KIND_CMEX, r.size), r.cmex) << "CMEX " << r.size;
  }
}

// ---- Working header of a new output file ----

struct new_case {
  file_kind otype;
  std::uint16_t size;
  std::string font_name;   // as the options give it
  std::string name_field;  // the 12 bytes expected at 70
  std::uint32_t ofsize;
};

TEST(NewHeader, FillsKindSizesAndNameOverTheTemplate) {
  const std::string zeros6(6, '\0');
  const std::vector<new_case> cases = {
      {KIND_CWIN, 16, ming, ming + zeros6, 32},
      {KIND_CWIN, 17, ming, ming + zeros6, 51},
      {KIND_CWIN, 24, ming, ming + zeros6, 72},
      {KIND_CWIN, 64, ming, ming + zeros6, 512},
      {KIND_CMEX, 16, "ETC24M      ", "ETC24M      ", 30},
      {KIND_CMEX, 24, "ETC24M      ", "ETC24M      ", 72},
      {KIND_CMEX, 32, "ETC24M      ", "ETC24M      ", 128},
      {KIND_CMEX, 64, "ETC24M      ", "ETC24M      ", 512},
      {KIND_CWIN, 24, "ABC", "ABC" + std::string(9, '\0'), 72},
      {KIND_CMEX, 24, "ABC", "ABC         ", 72},
      {KIND_CWIN, 24, "", std::string(12, '\0'), 72},
      {KIND_CMEX, 16, "", std::string(12, ' '), 30},
      {KIND_CWIN, 24, "ABCDEFGHIJKL", "ABCDEFGHIJKL", 72},
      {KIND_CMEX, 24, "ABCDEFGHIJKL", "ABCDEFGHIJKL", 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.otype == KIND_CMEX ? "CMEX size " : "CWIN size ") + std::to_string(c.size) +
                 " name \"" + c.font_name + "\"");
    header want = expected_template();
    if (c.otype == KIND_CMEX) put_text(want.data(), 2, "CMEX_PTN");
    put_text(want.data(), 70, c.name_field);
    const std::uint16_t rows = (c.otype == KIND_CMEX && c.size == 16) ? 15 : c.size;
    for (std::size_t off : {16, 86, 90, 102}) put16(want.data(), off, c.size);
    for (std::size_t off : {18, 88, 92, 106}) put16(want.data(), off, rows);
    put32(want.data(), 20, c.ofsize);

    const header h = pattern::new_header(c.otype, c.size, name_buf(c.font_name));
    EXPECT_EQ(pattern::bitmap_size(c.otype, c.size), c.ofsize);
    EXPECT_EQ(field(h, 70, 12), c.name_field);
    EXPECT_EQ(h, want);
  }
}

TEST(NewHeader, NameStopsAtTwelveBytesAndAtTheFirstNul) {
  // font_name is 16 bytes; only 12 reach the field, and a NUL inside the
  // name ends it there.
  pattern::font_name_buf name = name_buf("ABCDEFGHIJKLMNOP");
  header h = pattern::new_header(KIND_CWIN, 24, name);
  EXPECT_EQ(field(h, 70, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(h[82], 1);  // the count field behind it keeps the template's value

  name = name_buf("AB");
  name[3] = 'D';
  h = pattern::new_header(KIND_CMEX, 24, name);
  EXPECT_EQ(field(h, 70, 12), "AB          ");
}

TEST(NewHeader, DefaultNameOfEachKind) {
  EXPECT_EQ(field(pattern::new_header(KIND_CWIN, 24, pattern::default_font_name(KIND_CWIN)), 70, 12),
            ming + std::string(6, '\0'));
  EXPECT_EQ(field(pattern::new_header(KIND_CMEX, 24, pattern::default_font_name(KIND_CMEX)), 70, 12),
            "ETC24M      ");
}

// ---- Rules of each kind ----

TEST(KindRules, PolarityStoredRowsCodesAndTrailer) {
  EXPECT_TRUE(pattern::blank_is_set(KIND_CWIN));
  EXPECT_FALSE(pattern::blank_is_set(KIND_CMEX));
  EXPECT_FALSE(pattern::blank_is_set(KIND_RAW));

  struct {
    file_kind kind;
    std::uint32_t size;
    int first_row;
  } const rows[] = {
      {KIND_CMEX, 16, 1}, {KIND_RAW, 16, 1},  {KIND_CWIN, 16, 0}, {KIND_CMEX, 17, 0},
      {KIND_CMEX, 24, 0}, {KIND_RAW, 24, 0},  {KIND_CWIN, 24, 0}, {KIND_CMEX, 64, 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(pattern::first_stored_row(r.kind, r.size), r.first_row) << r.kind << " " << r.size;

  EXPECT_TRUE(pattern::holds_code(KIND_CWIN, 0xA440));
  EXPECT_TRUE(pattern::holds_code(KIND_CWIN, 0x0040));
  EXPECT_TRUE(pattern::holds_code(KIND_CMEX, 0xFA40));
  EXPECT_TRUE(pattern::holds_code(KIND_CMEX, 0x8DFE));
  EXPECT_FALSE(pattern::holds_code(KIND_CMEX, 0xA440));
  EXPECT_FALSE(pattern::holds_code(KIND_CMEX, 0xFA7F));

  EXPECT_EQ(pattern::stored_code(0xFA40, true), 0xE000);
  EXPECT_EQ(pattern::stored_code(0x8140, true), 0xEEB8);
  EXPECT_EQ(pattern::stored_code(0xFA40, false), 0xFA40);

  EXPECT_EQ(pattern::trailer(KIND_CWIN), pattern::right_template);
  header cmex = pattern::right_template;
  std::copy(pattern::eten_str.begin(), pattern::eten_str.end(), cmex.begin() + 70);
  EXPECT_EQ(pattern::trailer(KIND_CMEX), cmex);
}

// ---- Working header from an existing output file ----

head existing_head() {
  head h;
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(i * 7 + 3);
  put_text(h.data(), 2, "CMEX_PTN");
  put_text(h.data(), 70, "OLDNAMEOLDNA");
  return h;
}

TEST(ExistingHeader, TakesTheFirst128BytesAsTheyAre) {
  const head old = existing_head();
  const header h = pattern::existing_header(old, nullptr);
  for (std::size_t i = 0; i < h.size(); ++i) EXPECT_EQ(h[i], old[i]) << "byte " << i;
}

TEST(ExistingHeader, GivenNameIsFollowedByNulNeverByThePad) {
  struct row {
    std::string name;
    std::string field;
  };
  const std::vector<row> rows = {
      {"ABC", "ABC" + std::string(9, '\0')},
      {"", std::string(12, '\0')},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKL"},
  };
  const head old = existing_head();
  for (const auto& r : rows) {
    SCOPED_TRACE("name \"" + r.name + "\"");
    const auto name = name_buf(r.name);
    const header h = pattern::existing_header(old, &name);
    EXPECT_EQ(field(h, 70, 12), r.field);
    for (std::size_t i = 0; i < h.size(); ++i) {
      if (i >= 70 && i < 82) continue;
      EXPECT_EQ(h[i], old[i]) << "byte " << i;
    }
  }
}

// ---- Limits ----

// A head of a pattern file of the given kind with its three read fields.
head pattern_head(file_kind kind, std::uint16_t size, std::uint32_t bitmap, std::uint32_t count) {
  const test::bytes f = test::pattern_file(kind, size).bitmap_size(bitmap).count(count);
  head h{};
  std::copy_n(f.begin(), h.size(), h.begin());
  return h;
}

struct output_case {
  const char* name;
  file_kind kind;
  std::uint16_t size;
  std::uint32_t bitmap;
  std::uint32_t count;
  std::uint64_t length;
  bool ok;
};

TEST(JudgeHead, AsOutputSizeBitmapCountAndLength) {
  const std::vector<output_case> cases = {
      {"empty CWIN 24", KIND_CWIN, 24, 72, 0, 256, true},
      {"empty CMEX 16", KIND_CMEX, 16, 30, 0, 256, true},
      {"shorter than its head", KIND_CWIN, 24, 72, 0, 255, false},
      {"no bytes at all", KIND_CWIN, 24, 72, 0, 0, false},
      {"size 15", KIND_CWIN, 15, 30, 0, 256, false},
      {"size 16", KIND_CWIN, 16, 32, 0, 256, true},
      {"size 64", KIND_CWIN, 64, 512, 0, 256, true},
      {"size 65", KIND_CWIN, 65, 585, 0, 256, false},
      {"size 0", KIND_CWIN, 0, 0, 0, 256, false},
      {"CWIN 16 with 30-byte bitmaps", KIND_CWIN, 16, 30, 0, 256, false},
      {"CMEX 16 with 32-byte bitmaps", KIND_CMEX, 16, 32, 0, 256, false},
      {"CMEX 17 with 51-byte bitmaps", KIND_CMEX, 17, 51, 0, 256, true},
      {"bitmap too small for size 24", KIND_CWIN, 24, 71, 0, 256, false},
      {"bitmap too large for size 24", KIND_CWIN, 24, 73, 0, 256, false},
      {"one record, exactly there", KIND_CWIN, 24, 72, 1, 256 + 76, true},
      {"one record, a byte short", KIND_CWIN, 24, 72, 1, 256 + 75, false},
      {"records behind the counted ones", KIND_CWIN, 24, 72, 1, 256 + 3 * 76, true},
      {"3999 records, all there", KIND_CMEX, 16, 30, 3999, 256 + 3999ull * 34, true},
      {"4000 records", KIND_CMEX, 16, 30, 4000, 256 + 4000ull * 34, false},
      {"count at its top", KIND_CWIN, 64, 512, 0xFFFFFFFF, ~0ull, false},
      {"3999 records of 64x64, one short", KIND_CWIN, 64, 512, 3999, 256 + 3999ull * 516 - 1,
       false},
  };
  for (const auto& c : cases) {
    const head h = pattern_head(c.kind, c.size, c.bitmap, c.count);
    EXPECT_EQ(pattern::judge_head(h, c.length).output(), c.ok) << c.name;
  }
}

TEST(JudgeHead, AsInputAnyGlyphSizeWithTheBitmapSizeOfItsKind) {
  struct row {
    file_kind kind;
    std::uint16_t size;
    std::uint32_t bitmap;
    bool ok;
  };
  const std::vector<row> rows = {
      {KIND_CWIN, 16, 32, true},  {KIND_CMEX, 16, 30, true},   {KIND_CWIN, 17, 51, true},
      {KIND_CMEX, 24, 72, true},  {KIND_CWIN, 32, 128, true},  {KIND_CMEX, 33, 165, true},
      {KIND_CWIN, 64, 512, true}, {KIND_CMEX, 64, 512, true},
      // Sizes outside 16 to 64, even with the bitmap size that fits them.
      {KIND_CWIN, 0, 0, false},   {KIND_CMEX, 15, 30, false},  {KIND_CWIN, 15, 30, false},
      {KIND_CWIN, 65, 585, false}, {KIND_CMEX, 0x1018, 72, false},
      // Bitmap sizes that the glyph size does not give.
      {KIND_CWIN, 16, 30, false}, {KIND_CMEX, 16, 32, false},  {KIND_CWIN, 24, 71, false},
      {KIND_CWIN, 24, 73, false}, {KIND_CMEX, 32, 72, false},  {KIND_CWIN, 64, 513, false},
      {KIND_CMEX, 24, 0, false},  {KIND_CWIN, 24, 0xFFFFFFFF, false},
  };
  for (const auto& r : rows) {
    const head h = pattern_head(r.kind, r.size, r.bitmap, 0);
    EXPECT_EQ(pattern::judge_head(h, 256).input(), r.ok)
        << "kind " << r.kind << " size " << r.size << " bitmap " << r.bitmap;
  }
  // Without a pattern magic the file is raw glyphs, whatever its bytes.
  head raw = pattern_head(KIND_CWIN, 65, 0xFFFFFFFF, 0);
  raw[2] = 'X';
  EXPECT_TRUE(pattern::judge_head(raw, 256).input());
  EXPECT_FALSE(pattern::judge_head(raw, 256).output());
  EXPECT_TRUE(pattern::judge_head(head{}, 0).input());
}

}  // namespace
