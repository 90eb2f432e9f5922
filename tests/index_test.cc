#include "pattern/index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codes/codes.h"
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

std::uint32_t record_len(file_kind kind, std::uint16_t size) {
  return record_head_bytes + bitmap_size(kind, size);
}

// A pattern file as this utility writes it, with the count fields saying
// count (all records when count is -1) and the ETen marker at 198 on demand.
test::bytes make_pattern(file_kind kind, std::uint16_t size, const std::vector<rec>& recs,
                         bool marker, long count = -1) {
  header_buf h = header_template;
  std::uint32_t ofsize = 0;
  new_header(h, ofsize, kind, size, font_name_buf{}, 0);
  const auto n = static_cast<std::uint32_t>(count < 0 ? static_cast<long>(recs.size()) : count);
  put32(h, count_field, n);
  put32(h, count2_field, n);
  test::bytes f(h.begin(), h.end());
  f.resize(head_bytes, 0);
  if (marker) {
    f[marker_offset] = 0x9A;
    f[marker_offset + 1] = 0xAC;
  }
  for (const rec& r : recs) {
    f.insert(f.end(), {0x01, 0x00, static_cast<std::uint8_t>(r.stored),
                       static_cast<std::uint8_t>(r.stored >> 8)});
    f.insert(f.end(), ofsize, r.fill);
  }
  return f;
}

head_buf head_of(const test::bytes& f) {
  head_buf h{};
  std::copy_n(f.begin(), std::min(f.size(), h.size()), h.begin());
  return h;
}

fd_file open_file(const std::string& path, int flags) {
  return fd_file(::open(path.c_str(), flags | O_CLOEXEC));
}

using test::slice;

test::bytes head_bytes_of(const header_buf& h, const header_buf& r) {
  test::bytes b(h.begin(), h.end());
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

// ---- read_index ----

struct walk_case {
  const char* name;
  file_kind kind;
  std::uint16_t size;
  bool marker;
  std::vector<std::uint16_t> stored;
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
      EXPECT_EQ(ix.code_off[k], 256 + k * len) << "record " << k;
    }
    EXPECT_EQ(ix.code_off[ix.number], bytes.size());
  }
}

// More records than one read of the walk covers, of the largest size.
TEST(ReadIndex, WalksAcrossReadChunks) {
  std::vector<rec> recs;
  std::uint16_t code = 0x8140;
  for (int k = 0; k < 300; ++k, code = codes::big5_inc_code(code))
    recs.push_back({code, static_cast<std::uint8_t>(k)});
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
  EXPECT_EQ(ix.code_off[1], 332u);
}

TEST(ReadIndex, RefusesHeadsItCannotWalk) {
  struct bad {
    const char* name;
    long count;
    std::uint32_t bitmap;  // 0: as the size gives
  };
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
    ix.number = static_cast<std::uint32_t>(c.codes.size());
    EXPECT_EQ(codes_in_areas(ix), c.in) << (c.codes.empty() ? 0 : c.codes.back());
  }
}

// ---- open_output ----

struct out_file {
  test::temp_dir dir;
  std::string path = dir.file("out.ptn");
  output out;
  header_buf header = header_template;
  header_buf right = right_template;

  out_file(file_kind kind, std::uint16_t size) {
    out.t_file = path.c_str();
    out.otype = kind;
    out.size = size;
    new_header(header, out.ofsize, kind, size, font_name_buf{}, 0);
  }
};

TEST(OpenOutput, CreatesANewFileHoldingItsHead) {
  out_file o(KIND_CMEX, 16);
  o.right[5] = 0x77;
  ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
  EXPECT_TRUE(o.out.target.is_open());
  EXPECT_EQ(o.out.index.number, 0u);
  EXPECT_EQ(o.out.index.code_off[0], 256u);
  EXPECT_EQ(o.out.etencode, 0);
  EXPECT_FALSE(o.out.big5_heads);
  EXPECT_EQ(test::read_file(o.path), head_bytes_of(o.header, o.right));
}

TEST(OpenOutput, NeverCreatesOverAFile) {
  out_file o(KIND_CWIN, 24);
  const test::bytes before = test::to_bytes("appeared since setup");
  test::write_file(o.path, before);
  EXPECT_EQ(open_output(o.out, false, o.header, o.right), open_result::cannot_create);
  EXPECT_FALSE(o.out.target.is_open());
  EXPECT_EQ(test::read_file(o.path), before);

  out_file gone(KIND_CWIN, 24);
  std::string missing = gone.dir.file("no/such/dir");
  gone.out.t_file = missing.c_str();
  EXPECT_EQ(open_output(gone.out, false, gone.header, gone.right), open_result::cannot_create);
}

TEST(OpenOutput, ExistingFileThatVanishedCannotBeUpdated) {
  out_file o(KIND_CWIN, 24);
  EXPECT_EQ(open_output(o.out, true, o.header, o.right), open_result::cannot_update);
  EXPECT_FALSE(test::file_exists(o.path));
}

TEST(OpenOutput, IndexesAnExistingFileAndTakesItsSizes) {
  struct existing_case {
    const char* name;
    file_kind kind;
    std::uint16_t size;
    bool marker;
    std::uint16_t etencode;
    bool big5_heads;
    std::vector<std::uint16_t> stored, indexed;
  };
  const existing_case cases[] = {
      {"cwin", KIND_CWIN, 32, true, 0, false, {0xFA41, 0x7A40}, {0xFA41, 0xFA40}},
      {"cmex with marker", KIND_CMEX, 16, true, 1, false, {0xE001, 0xE000}, {0xFA41, 0xFA40}},
      {"cmex without marker", KIND_CMEX, 24, false, 0, true, {0xFA41, 0x8140}, {0xFA41, 0x8140}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_file o(c.kind, 20);  // setup's sizes are taken again from the file
    std::vector<rec> recs;
    for (auto s : c.stored) recs.push_back({s, 0x11});
    const auto bytes = make_pattern(c.kind, c.size, recs, c.marker);
    test::write_file(o.path, bytes);
    ASSERT_EQ(open_output(o.out, true, o.header, o.right), open_result::ok);
    EXPECT_TRUE(o.out.target.is_open());
    EXPECT_EQ(o.out.size, c.size);
    EXPECT_EQ(o.out.ofsize, bitmap_size(c.kind, c.size));
    EXPECT_EQ(o.out.etencode, c.etencode);
    EXPECT_EQ(o.out.big5_heads, c.big5_heads);
    ASSERT_EQ(o.out.index.number, c.indexed.size());
    for (std::size_t k = 0; k < c.indexed.size(); ++k)
      EXPECT_EQ(o.out.index.code_num[k], c.indexed[k]);
    EXPECT_EQ(o.out.index.code_off[c.indexed.size()], bytes.size());
    EXPECT_EQ(test::read_file(o.path), bytes);  // nothing written yet
  }
}

// The file is checked again as it is when the run opens it.
TEST(OpenOutput, RefusesAnExistingFileThatNoLongerPasses) {
  struct damaged_case {
    const char* name;
    file_kind file, otype;
    std::vector<std::uint16_t> stored;
    long count;
    std::size_t cut;  // bytes removed from the end
  };
  const damaged_case cases[] = {
      {"kind changed", KIND_CWIN, KIND_CMEX, {0xFA40}, -1, 0},
      {"records missing", KIND_CWIN, KIND_CWIN, {0xFA40, 0xFA41}, -1, 1},
      {"head cut short", KIND_CWIN, KIND_CWIN, {}, -1, 1},
      {"count beyond the index", KIND_CWIN, KIND_CWIN, {0xFA40}, 4000, 0},
      {"markerless cmex with a foreign code", KIND_CMEX, KIND_CMEX, {0xFA40, 0xA440}, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_file o(c.otype, 24);
    std::vector<rec> recs;
    for (auto s : c.stored) recs.push_back({s, 0x22});
    auto bytes = make_pattern(c.file, 24, recs, false, c.count);
    bytes.resize(bytes.size() - c.cut);
    test::write_file(o.path, bytes);
    EXPECT_EQ(open_output(o.out, true, o.header, o.right), open_result::damaged);
    EXPECT_FALSE(o.out.target.is_open());
    EXPECT_EQ(test::read_file(o.path), bytes);
  }
}

// ---- place_glyph ----

glyph::t_font_buf glyph_of(std::uint8_t seed) {
  glyph::t_font_buf t;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(seed + i);
  return t;
}

place_result place(output& out, std::uint16_t code, std::uint8_t seed) {
  std::array<std::uint8_t, 4> f_header = {0x01, 0x00, static_cast<std::uint8_t>(code),
                                          static_cast<std::uint8_t>(code >> 8)};
  return place_glyph(out, code, f_header, glyph_of(seed));
}

test::bytes record_bytes(std::uint16_t stored, const glyph::t_font_buf& t, std::size_t from,
                         std::size_t n) {
  test::bytes r = {0x01, 0x00, static_cast<std::uint8_t>(stored),
                   static_cast<std::uint8_t>(stored >> 8)};
  r.insert(r.end(), t.begin() + static_cast<std::ptrdiff_t>(from),
           t.begin() + static_cast<std::ptrdiff_t>(from + n));
  return r;
}

TEST(PlaceGlyph, AppendsNewCodesAndOverwritesIndexedOnes) {
  out_file o(KIND_CWIN, 24);
  ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
  ASSERT_EQ(place(o.out, 0xFA40, 1), place_result::ok);
  ASSERT_EQ(place(o.out, 0xFA41, 2), place_result::ok);
  ASSERT_EQ(place(o.out, 0xFA40, 3), place_result::ok);

  const auto& ix = o.out.index;
  ASSERT_EQ(ix.number, 2u);
  EXPECT_EQ(ix.code_num[0], 0xFA40);
  EXPECT_EQ(ix.code_num[1], 0xFA41);
  EXPECT_EQ(ix.code_off[0], 256u);
  EXPECT_EQ(ix.code_off[1], 332u);
  EXPECT_EQ(ix.code_off[2], 408u);
  ASSERT_TRUE(finish_output(o.out, o.header, o.right));
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 408u);
  EXPECT_EQ(slice(f, 256, 76), record_bytes(0xFA40, glyph_of(3), 0, 72));
  EXPECT_EQ(slice(f, 332, 76), record_bytes(0xFA41, glyph_of(2), 0, 72));
}

// CMEX records store the ETen code and, at size 16, rows 1 to 15.
TEST(PlaceGlyph, CmexRecordsHoldEtenCodes) {
  out_file o(KIND_CMEX, 16);
  ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
  ASSERT_EQ(place(o.out, 0xFA40, 1), place_result::ok);
  ASSERT_EQ(place(o.out, 0x8140, 2), place_result::ok);
  ASSERT_EQ(place(o.out, 0xFA40, 3), place_result::ok);

  const auto& ix = o.out.index;
  ASSERT_EQ(ix.number, 2u);
  EXPECT_EQ(ix.code_num[0], 0xFA40);
  EXPECT_EQ(ix.code_num[1], 0x8140);
  EXPECT_EQ(ix.code_off[1], 290u);
  EXPECT_EQ(ix.code_off[2], 324u);
  ASSERT_TRUE(finish_output(o.out, o.header, o.right));
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 324u);
  EXPECT_EQ(slice(f, 256, 34), record_bytes(0xE000, glyph_of(3), 2, 30));
  EXPECT_EQ(slice(f, 290, 34), record_bytes(0xEEB8, glyph_of(2), 2, 30));
}

// An existing file: the record of an indexed code is found by its Big5
// code, whatever its head stores.
TEST(PlaceGlyph, WritesOverTheFirstRecordOfItsCode) {
  out_file o(KIND_CMEX, 24);
  const auto before = make_pattern(KIND_CMEX, 24, {{0xE001, 1}, {0x6000, 2}, {0xE000, 3}}, true);
  test::write_file(o.path, before);
  ASSERT_EQ(open_output(o.out, true, o.header, o.right), open_result::ok);
  ASSERT_EQ(place(o.out, 0xFA40, 9), place_result::ok);
  EXPECT_EQ(o.out.index.number, 3u);
  auto expect = before;
  const auto r = record_bytes(0xE000, glyph_of(9), 0, 72);
  std::copy(r.begin(), r.end(), expect.begin() + 332);
  EXPECT_EQ(test::read_file(o.path), expect);
}

TEST(PlaceGlyph, FullIndexTakesNoNewCodeButStillOverwrites) {
  out_file o(KIND_CWIN, 16);
  std::vector<rec> recs;
  for (std::uint32_t k = 0; k < max_records; ++k)
    recs.push_back({static_cast<std::uint16_t>(0x8000 + k), static_cast<std::uint8_t>(k)});
  const auto before = make_pattern(KIND_CWIN, 16, recs, false);
  test::write_file(o.path, before);
  ASSERT_EQ(open_output(o.out, true, o.header, o.right), open_result::ok);

  EXPECT_EQ(place(o.out, 0xFA40, 1), place_result::full);
  EXPECT_EQ(o.out.index.number, max_records);
  ASSERT_EQ(place(o.out, 0x8000 + 3998, 2), place_result::ok);
  EXPECT_EQ(place(o.out, 0x7FFF, 3), place_result::full);
  EXPECT_EQ(o.out.index.number, max_records);
  ASSERT_TRUE(finish_output(o.out, o.header, o.right));

  auto expect = before;
  const auto r = record_bytes(0x8000 + 3998, glyph_of(2), 0, 32);
  std::copy(r.begin(), r.end(), expect.begin() + 256 + 3998 * 36);
  std::copy(o.header.begin(), o.header.end(), expect.begin());
  std::copy(o.right.begin(), o.right.end(), expect.begin() + 128);
  EXPECT_EQ(test::read_file(o.path), expect);
  EXPECT_EQ(test::get32(expect, 12), max_records);
}

// Many appends, then new glyphs for records from the first to the last:
// each lands in its own record.
TEST(PlaceGlyph, AppendsAndOverwritesAcrossAWholeFile) {
  out_file o(KIND_CWIN, 24);
  ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
  const std::uint32_t n = 2000;
  std::vector<std::uint8_t> seed(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    seed[k] = static_cast<std::uint8_t>(k * 3);
    ASSERT_EQ(place(o.out, static_cast<std::uint16_t>(0x8000 + k), seed[k]), place_result::ok) << k;
  }
  for (std::uint32_t k : {0u, 5u, 900u, 1500u, 1999u}) {
    seed[k] = static_cast<std::uint8_t>(seed[k] + 1);
    ASSERT_EQ(place(o.out, static_cast<std::uint16_t>(0x8000 + k), seed[k]), place_result::ok) << k;
  }
  EXPECT_EQ(o.out.index.number, n);
  ASSERT_TRUE(finish_output(o.out, o.header, o.right));

  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 256u + n * 76);
  EXPECT_EQ(test::get32(f, 12), n);
  for (std::uint32_t k = 0; k < n; ++k)
    ASSERT_EQ(slice(f, 256 + k * 76, 76), record_bytes(static_cast<std::uint16_t>(0x8000 + k), glyph_of(seed[k]), 0, 72)) << k;
}

// A file size limit for this process; SIGXFSZ is ignored meanwhile, so a
// write past the limit fails with EFBIG.
struct file_limit {
  rlimit saved{};
  void (*handler)(int) = nullptr;
  explicit file_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    handler = signal(SIGXFSZ, SIG_IGN);
    rlimit rl = saved;
    rl.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &rl);
  }
  ~file_limit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
  }
};

// An append that does not reach the file whole is not indexed, early or
// late in a file; the count written back is that of the whole records on
// disk, and the bytes of the cut record stay behind them.
TEST(PlaceGlyph, CutAppendsAreNotCounted) {
  struct cut_case {
    const char* name;
    std::uint32_t glyphs;
    std::uint32_t whole;  // records that fit below the limit
    bool finished;        // what finish_output says
  };
  const cut_case cases[] = {
      {"cut early", 5, 2, true},
      {"cut late", 1500, 600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_file o(KIND_CWIN, 24);
    ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
    bool finished = false;
    {
      file_limit limit(256 + c.whole * 76 + 10);
      for (std::uint32_t k = 0; k < c.glyphs; ++k)
        if (place(o.out, static_cast<std::uint16_t>(0x8000 + k), static_cast<std::uint8_t>(k)) !=
            place_result::ok)
          break;
      finished = finish_output(o.out, o.header, o.right);
    }
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(o.out.index.number, c.whole);
    const auto f = test::read_file(o.path);
    ASSERT_EQ(f.size(), 256u + c.whole * 76 + 10);
    EXPECT_EQ(test::get32(f, 12), c.whole);
    EXPECT_EQ(test::get32(f, 82), c.whole);
    for (std::uint32_t k = 0; k < c.whole; ++k)
      ASSERT_EQ(slice(f, 256 + k * 76, 76),
                record_bytes(static_cast<std::uint16_t>(0x8000 + k), glyph_of(static_cast<std::uint8_t>(k)), 0, 72))
          << k;
  }
}

TEST(PlaceGlyph, FailedAppendIsNotIndexed) {
  out_file o(KIND_CWIN, 24);
  ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
  ASSERT_EQ(place(o.out, 0xFA40, 1), place_result::ok);
  o.out.target = open_file(o.path, O_RDONLY);
  EXPECT_EQ(place(o.out, 0xFA41, 2), place_result::write_error);
  EXPECT_EQ(o.out.index.number, 1u);
  EXPECT_EQ(o.out.index.code_off[1], 332u);
}

// An overwrite of a record on disk is written at once and its failure told.
TEST(PlaceGlyph, FailedOverwriteIsTold) {
  out_file o(KIND_CWIN, 24);
  test::write_file(o.path, make_pattern(KIND_CWIN, 24, {{0xFA40, 1}}, false));
  ASSERT_EQ(open_output(o.out, true, o.header, o.right), open_result::ok);
  o.out.target = open_file(o.path, O_RDONLY);
  EXPECT_EQ(place(o.out, 0xFA40, 2), place_result::write_error);
  EXPECT_EQ(o.out.index.number, 1u);
}

// ---- finish_output ----

TEST(FinishOutput, WritesCountsHeaderAndTrailerAndCloses) {
  out_file o(KIND_CWIN, 24);
  const auto before = make_pattern(KIND_CWIN, 24, {{0xFA40, 1}, {0xFA41, 2}}, false);
  test::write_file(o.path, before);
  ASSERT_EQ(open_output(o.out, true, o.header, o.right), open_result::ok);
  ASSERT_EQ(place(o.out, 0xFA42, 3), place_result::ok);
  o.right[70] = 0x9A;
  EXPECT_TRUE(finish_output(o.out, o.header, o.right));
  EXPECT_FALSE(o.out.target.is_open());

  EXPECT_EQ(get32(o.header, 12), 3u);
  EXPECT_EQ(get32(o.header, 82), 3u);
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 256u + 3 * 76);
  EXPECT_EQ(slice(f, 0, 256), head_bytes_of(o.header, o.right));
  EXPECT_EQ(slice(f, 256, 152), slice(before, 256, 152));
}

TEST(FinishOutput, NewFileWithoutRecordsCountsZero) {
  out_file o(KIND_CMEX, 24);
  ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
  EXPECT_TRUE(finish_output(o.out, o.header, o.right));
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 256u);
  EXPECT_EQ(test::get32(f, 12), 0u);
  EXPECT_EQ(test::get32(f, 82), 0u);
}

// A CMEX file without the marker leaves the run with ETen codes in every
// record, those it did not write included.
TEST(FinishOutput, MarkerlessCmexRecordsTakeEtenCodes) {
  out_file o(KIND_CMEX, 24);
  const auto before = make_pattern(KIND_CMEX, 24, {{0xFA41, 1}, {0x8140, 2}, {0x7A42, 3}}, false);
  test::write_file(o.path, before);
  ASSERT_EQ(open_output(o.out, true, o.header, o.right), open_result::ok);
  ASSERT_EQ(place(o.out, 0xFA40, 4), place_result::ok);
  std::copy(eten_str.begin(), eten_str.end(), o.right.begin() + eten_str_at);
  ASSERT_TRUE(finish_output(o.out, o.header, o.right));

  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 256u + 4 * 76);
  EXPECT_EQ(f[198], 0x9A);
  EXPECT_EQ(f[199], 0xAC);
  const std::uint16_t eten[] = {0xE001, 0xEEB8, 0xE002, 0xE000};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(f[256 + k * 76], 0x01);
    EXPECT_EQ(f[256 + k * 76 + 1], 0x00);
    EXPECT_EQ(test::get16(f, 256 + k * 76 + 2), eten[k]);
  }
  EXPECT_EQ(slice(f, 260, 72), slice(before, 260, 72));
  EXPECT_EQ(slice(f, 260 + 2 * 76, 72), slice(before, 260 + 2 * 76, 72));
}

TEST(FinishOutput, ReportsAFailedWriteAndStillCloses) {
  out_file o(KIND_CWIN, 24);
  ASSERT_EQ(open_output(o.out, false, o.header, o.right), open_result::ok);
  const auto before = test::read_file(o.path);
  o.out.target = open_file(o.path, O_RDONLY);
  EXPECT_FALSE(finish_output(o.out, o.header, o.right));
  EXPECT_FALSE(o.out.target.is_open());
  EXPECT_EQ(test::read_file(o.path), before);
}

}  // namespace
