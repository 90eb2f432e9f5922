/*
 * Checks how the records of a pattern file become an index of codes and file offsets, and how an
 * index is judged against the user-defined Big5 areas. The read_index tests build a file in
 * memory, write it to a temporary directory, and pass the opened file together with the head cut
 * from the same bytes, so the two agree even where a field is wrong on purpose. The area test
 * fills its index by hand.
 */
#include "pattern/index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

using namespace glyforge;
using namespace glyforge::pattern;

namespace {

// One record of a pattern file: its stored code and a bitmap of one byte
// value, so that every record is told apart by its bytes.
struct rec {
  std::uint16_t stored;
  std::uint8_t fill;
};

// A record is its head and then its bitmap: 4 + 72 = 76 bytes at CWIN 24, 4 + 512 = 516 at CWIN
// 64.
std::uint32_t record_len(file_kind kind, std::uint16_t size) {
  return record_head_bytes + bitmap_size(kind, size);
}

// A pattern file as this utility writes it, with the count fields saying
// count (all records when count is -1) and the ETen marker on demand.
test::bytes make_pattern(file_kind kind, std::uint16_t size, const std::vector<rec>& recs,
                         bool marker, long count = -1) {
  std::vector<test::record> r;
  for (const rec& x : recs) r.push_back({x.stored, test::bytes(bitmap_size(kind, size), x.fill)});
  auto f = test::pattern_file(kind, size).marker(marker).records(r);
  // A count of 0 is written too; a negative one leaves the fields as the builder set them.
  if (count >= 0) f.count(static_cast<std::uint32_t>(count));
  return f;
}

head_buf head_of(const test::bytes& f) {
  head_buf h{};
  // Bounded by the shorter of the two, so a file shorter than a head leaves zeros at the end of h.
  std::copy_n(f.begin(), std::min(f.size(), h.size()), h.begin());
  return h;
}

fd_file open_file(const std::string& path, int flags) {
  return fd_file(::open(path.c_str(), flags | O_CLOEXEC));
}

using test::slice;


// ---- read_index ----

struct walk_case {
  const char* name;
  file_kind kind;
  std::uint16_t size;
  bool marker;
  std::vector<std::uint16_t> stored;
  // The codes of stored in the same order, with the top bit set and, for CMEX with the marker,
  // ETen codes turned into Big5: 0x6000 becomes 0xE000 and then 0xFA40.
  std::vector<std::uint16_t> indexed;
};

TEST(ReadIndex, IndexesCodesInFileOrder) {
  const walk_case cases[] = {
      {"cwin codes as stored", KIND_CWIN, 24, false, {0xFA40, 0xA440, 0x8140}, {0xFA40, 0xA440, 0x8140}},
      {"codes below 0x8000 take the top bit", KIND_CWIN, 24, false, {0x7A40, 0x0040, 0x6000, 0x8000},
       {0xFA40, 0x8040, 0xE000, 0x8000}},
      {"cwin ignores marker bytes", KIND_CWIN, 16, true, {0xE000, 0xE001}, {0xE000, 0xE001}},
      {"cmex with marker: eten codes", KIND_CMEX, 16, true, {0xE000, 0xE311, 0xEEB8, 0x6000},
       {0xFA40, 0x8E40, 0x8140, 0xFA40}},
      {"cmex without marker: big5 codes", KIND_CMEX, 24, false, {0xFA40, 0x7A41}, {0xFA40, 0xFA41}},
      {"two records of one code", KIND_CWIN, 24, false, {0xFA40, 0x7A40, 0xFA40}, {0xFA40, 0xFA40, 0xFA40}},
      {"no records", KIND_CWIN, 24, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<rec> recs;
    for (auto s : c.stored) recs.push_back({s, 0x55});
    test::temp_dir dir;
    auto bytes = make_pattern(c.kind, c.size, recs, c.marker);
    test::write_file(dir.file("p"), bytes);
    fd_file f = open_file(dir.file("p"), O_RDONLY);
    glyph_index ix;
    ASSERT_TRUE(read_index(f, head_of(bytes), c.kind, ix));
    ASSERT_EQ(ix.number, c.indexed.size());
    const std::uint32_t len = record_len(c.kind, c.size);
    for (std::size_t k = 0; k < c.indexed.size(); ++k) {
      EXPECT_EQ(ix.code_num[k], c.indexed[k]) << "record " << k;
      // Record k starts after the 256-byte head and k whole records: the third of a CWIN 24 file
      // is at 256 + 2 * 76 = 408.
      EXPECT_EQ(ix.code_off[k], 256 + k * len) << "record " << k;
    }
    // There is one offset more than there are codes: the end of the last record, or 256 when there
    // is none.
    EXPECT_EQ(ix.code_off[ix.number], bytes.size());
  }
}

// More records than one read of the walk covers, of the largest size.
TEST(ReadIndex, WalksAcrossReadChunks) {
  std::vector<rec> recs;
  const auto codes = test::codes_from(0x8140, 300);
  for (int k = 0; k < 300; ++k) recs.push_back({codes[static_cast<std::size_t>(k)], static_cast<std::uint8_t>(k)});
  auto bytes = make_pattern(KIND_CWIN, 64, recs, false);
  test::temp_dir dir;
  test::write_file(dir.file("p"), bytes);
  fd_file f = open_file(dir.file("p"), O_RDONLY);
  glyph_index ix;
  ASSERT_TRUE(read_index(f, head_of(bytes), KIND_CWIN, ix));
  ASSERT_EQ(ix.number, 300u);
  for (std::uint32_t k = 0; k < 300; ++k) {
    ASSERT_EQ(ix.code_num[k], recs[k].stored) << k;
    ASSERT_EQ(ix.code_off[k], 256 + k * 516) << k;
  }
  EXPECT_EQ(ix.code_off[300], 256u + 300 * 516);
}

// Only the counted records are indexed; the surplus is where appends go.
TEST(ReadIndex, StopsAtTheCount) {
  auto bytes = make_pattern(KIND_CWIN, 24, {{0xFA40, 1}, {0xFA41, 2}, {0xFA42, 3}}, false, 1);
  test::temp_dir dir;
  test::write_file(dir.file("p"), bytes);
  fd_file f = open_file(dir.file("p"), O_RDONLY);
  glyph_index ix;
  ASSERT_TRUE(read_index(f, head_of(bytes), KIND_CWIN, ix));
  EXPECT_EQ(ix.number, 1u);
  EXPECT_EQ(ix.code_num[0], 0xFA40);
  // The end of the one counted record, 256 + 76, although the file goes on for two more.
  EXPECT_EQ(ix.code_off[1], 332u);
}

TEST(ReadIndex, RefusesHeadsItCannotWalk) {
  struct bad {
    const char* name;
    long count;
    std::uint32_t bitmap;  // 0: as the size gives
  };
  // Two records end at 256 + 2 * 76 = 408, while a count of 3 needs 484 bytes. 513 is one byte
  // more than a 64x64 bitmap takes.
  const bad cases[] = {
      {"count beyond the file", 3, 0},
      {"count beyond the index", 4000, 0},
      {"bitmap beyond 512 bytes", 2, 513},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = make_pattern(KIND_CWIN, 24, {{0xFA40, 1}, {0xFA41, 2}}, false, c.count);
    if (c.bitmap) put32(std::span<std::uint8_t>(bytes), bitmap_field, c.bitmap);
    test::temp_dir dir;
    test::write_file(dir.file("p"), bytes);
    fd_file f = open_file(dir.file("p"), O_RDONLY);
    glyph_index ix;
    EXPECT_FALSE(read_index(f, head_of(bytes), KIND_CWIN, ix));
  }
}

TEST(CodesInAreas, EveryIndexedCodeMustBeUserDefined) {
  struct area_case {
    std::vector<std::uint16_t> codes;
    bool in;
  };
  // One code outside the areas fails the whole list, and an empty list passes. 0xFA7F has a lead
  // byte of the areas, but its trail byte falls in the gap between 0x7E and 0xA1.
  const area_case cases[] = {
      {{}, true},
      {{0xFA40, 0xFEFE, 0x8E40, 0xA0FE, 0x8140, 0x8DFE}, true},
      {{0xFA40, 0xA140}, false},
      {{0xA440}, false},
      {{0xFA7F}, false},
      {{0x8140, 0xFF40}, false},
  };
  for (const auto& c : cases) {
    glyph_index ix;
    std::copy(c.codes.begin(), c.codes.end(), ix.code_num.begin());
    // The copy sets no length, so number must be set as well.
    ix.number = static_cast<std::uint32_t>(c.codes.size());
    EXPECT_EQ(codes_in_areas(ix), c.in) << (c.codes.empty() ? 0 : c.codes.back());
  }
}

}  // namespace
