/*
 * Drives the pattern reader end to end: a test writes a raw or pattern file into a temporary
 * directory, opens it and drains it into a read_all for comparison. open_input comes first and
 * settles the kind of file; start_raw or start_pattern then sets how glyphs are numbered or
 * decoded, and only then is next_glyph called until it stops yielding. raw_leftover and
 * glyphs_past_last are asked after the drain, when the reader has met the end.
 */
#include "pattern/reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support.h"

using namespace glyforge;
using namespace glyforge::pattern;

namespace {

// A pattern file with the given stored codes, record i's bitmap filled
// with the byte i + 1, and the ETen marker on demand.
test::bytes pattern_file(file_kind kind, std::uint16_t size, const std::vector<std::uint16_t>& stored,
                         bool marker) {
  std::vector<test::record> r;
  for (std::size_t i = 0; i < stored.size(); ++i)
    r.push_back({stored[i], test::bytes(bitmap_size(kind, size), static_cast<std::uint8_t>(i + 1))});
  return test::pattern_file(kind, size).marker(marker).records(r);
}

// Parallel vectors with one entry for each glyph yielded, and in last the status that ended the
// run, so that a test can tell a proper end from an error.
struct read_all {
  std::vector<std::uint16_t> codes;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint8_t> first_bytes;
  next_status last = next_status::glyph;
};

read_all drain(reader& in) {
  read_all r;
  input_glyph g;
  // The status is stored before it is compared, so last keeps whatever stopped the loop.
  while ((r.last = next_glyph(in, g)) == next_status::glyph) {
    r.codes.push_back(g.code);
    r.offsets.push_back(g.offset);
    EXPECT_EQ(g.bitmap.size(), in.ifsize);
    r.first_bytes.push_back(g.bitmap[0]);
  }
  return r;
}

TEST(Reader, RawGlyphsTakeConsecutiveBig5Codes) {
  test::temp_dir dir;
  const test::bytes raw = test::test_data("eten24_common.raw");
  const std::string path = dir.file("in.raw");
  test::write_file(path, raw);
  reader in;
  ASSERT_EQ(open_input(in, path.c_str()), open_status::ok);
  EXPECT_EQ(in.itype, KIND_RAW);
  start_raw(in, 24, 0xFA40);
  read_all r = drain(in);
  EXPECT_EQ(r.last, next_status::end);
  // A 24-dot glyph takes 24 rows of 3 bytes, 72 in all; a remainder too short for a glyph is
  // checked through raw_leftover below.
  ASSERT_EQ(r.codes.size(), raw.size() / 72);
  std::uint16_t code = 0xFA40;
  for (std::size_t i = 0; i < r.codes.size(); ++i, code = test::next_code(code)) {
    EXPECT_EQ(r.codes[i], code);
    EXPECT_EQ(r.offsets[i], i * 72);
    EXPECT_EQ(r.first_bytes[i], raw[i * 72]);
  }
  EXPECT_EQ(raw_leftover(in), raw.size() % 72);
}

TEST(Reader, CutGlyphIsNotYielded) {
  test::temp_dir dir;
  const std::string path = dir.file("in.raw");
  // Size 15 takes 15 rows of 2 bytes, 30 a glyph, so these 97 bytes hold three glyphs and 7 bytes
  // over, though in.size reads 16.
  test::write_file(path, test::bytes(30 * 3 + 7, 0x55));
  reader in;
  ASSERT_EQ(open_input(in, path.c_str()), open_status::ok);
  start_raw(in, 15, 0x8140);
  read_all r = drain(in);
  EXPECT_EQ(r.codes, (std::vector<std::uint16_t>{0x8140, 0x8141, 0x8142}));
  EXPECT_EQ(in.size, 16);
  EXPECT_EQ(raw_leftover(in), 7u);
}

// A raw run stops before the glyph that would be numbered past FEFE,
// without taking it, and says how many are left; one that ends at FEFE
// leaves none.
TEST(Reader, RawRunStopsPastFefe) {
  test::temp_dir dir;
  const std::string path = dir.file("in.raw");
  struct row {
    std::size_t glyphs;
    std::vector<std::uint16_t> codes;
    std::uint64_t past;
  } const rows[] = {
      {4, {0xFEFD, 0xFEFE}, 2},
      {2, {0xFEFD, 0xFEFE}, 0},
      {1, {0xFEFD}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.glyphs);
    // The 5 bytes over make no glyph and must not be counted as one: with 4 glyphs from FEFD, two
    // are numbered and exactly two are past the end.
    test::write_file(path, test::bytes(72 * r.glyphs + 5, 0x55));
    reader in;
    ASSERT_EQ(open_input(in, path.c_str()), open_status::ok);
    start_raw(in, 24, 0xFEFD);
    read_all all = drain(in);
    EXPECT_EQ(all.last, next_status::end);
    EXPECT_EQ(all.codes, r.codes);
    EXPECT_EQ(glyphs_past_last(in), r.past);
    input_glyph g;
    // Asking again after the end must neither yield a glyph nor change the count.
    EXPECT_EQ(next_glyph(in, g), next_status::end);
    EXPECT_EQ(glyphs_past_last(in), r.past);
  }
}

TEST(Reader, PatternCodesAreDecodedByKindAndMarker) {
  test::temp_dir dir;
  struct kase {
    file_kind kind;
    bool marker;
    std::uint16_t stored;
    std::uint16_t code;
  } cases[] = {
      {KIND_CWIN, false, 0xA440, 0xA440},
      {KIND_CMEX, false, 0xFA40, 0xFA40},  // no marker: Big5 codes
      {KIND_CMEX, true, 0xE000, 0xFA40},   // marker: ETen codes
      {KIND_CMEX, true, 0xE311, 0x8E40},
  };
  for (const kase& k : cases) {
    const std::string path = dir.file("p");
    // The same code is stored twice because the reader must yield both records, without merging
    // duplicates.
    test::write_file(path, pattern_file(k.kind, 24, {k.stored, k.stored}, k.marker));
    reader in;
    ASSERT_EQ(open_input(in, path.c_str()), open_status::ok);
    EXPECT_EQ(in.itype, k.kind);
    start_pattern(in);
    read_all r = drain(in);
    EXPECT_EQ(r.codes, (std::vector<std::uint16_t>{k.code, k.code})) << std::hex << k.stored;
    // Records begin behind 256 bytes of header, and each takes 76 bytes here: 72 of bitmap and 4
    // more.
    EXPECT_EQ(r.offsets, (std::vector<std::uint64_t>{256, 256 + 76}));
    EXPECT_EQ(r.first_bytes, (std::vector<std::uint8_t>{1, 2}));
  }
}

TEST(Reader, ReadsAcrossBlocks) {
  // 3999 records of 516 bytes span 32 blocks; none may be lost or torn.
  test::temp_dir dir;
  std::vector<std::uint16_t> stored;
  for (std::uint16_t c = 0x8140; stored.size() < 3999; c = test::next_code(c)) stored.push_back(c);
  const std::string path = dir.file("p");
  test::write_file(path, pattern_file(KIND_CWIN, 64, stored, false));
  reader in;
  ASSERT_EQ(open_input(in, path.c_str()), open_status::ok);
  start_pattern(in);
  read_all r = drain(in);
  EXPECT_EQ(r.codes, stored);
  // The fill byte wraps, 0 for record 255 and 1 again for record 256, so the expected value goes
  // through the same cast.
  for (std::size_t i = 0; i < r.first_bytes.size(); ++i)
    ASSERT_EQ(r.first_bytes[i], static_cast<std::uint8_t>(i + 1)) << i;
}

TEST(Reader, RefusesWhatIsNotARegularFile) {
  test::temp_dir dir;
  reader in;
  EXPECT_EQ(open_input(in, dir.file("none").c_str()), open_status::not_found);
  EXPECT_EQ(open_input(in, dir.path.c_str()), open_status::not_regular);
  const std::string fifo = dir.file("fifo");
  // With no writer, a plain blocking open of a FIFO for reading would wait forever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(open_input(in, fifo.c_str()), open_status::not_regular);  // and does not hang
  EXPECT_EQ(open_input(in, "/dev/zero"), open_status::not_regular);
}

}  // namespace
