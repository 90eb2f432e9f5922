#include "pattern/writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support.h"

using namespace glyforge;
using namespace glyforge::pattern;

namespace {

using test::slice;

// Records of the given stored codes, record k's bitmap of the byte `fill`.
test::bytes file_of(file_kind kind, std::uint16_t size, const std::vector<std::uint16_t>& stored,
                    bool marker, std::uint8_t fill = 0x11) {
  return test::pattern_file(kind, size).marker(marker).codes(stored, fill);
}

fd_file open_file(const std::string& path, int flags) {
  return fd_file(::open(path.c_str(), flags | O_CLOEXEC));
}

test::bytes head_bytes_of(const header_buf& h, const header_buf& r) {
  test::bytes b(h.begin(), h.end());
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

// An output named out.ptn in a fresh directory.
struct out_file {
  test::temp_dir dir;
  std::string path = dir.file("out.ptn");
  output out;
  record_writer w;
  rewrite needed = rewrite::none;  // what finish said
  std::array<std::uint8_t, glyforge::pattern::rewrite_piece> piece;  // the rewrite's

  out_file() { out.t_file = path.c_str(); }
  // A new file of the kind and size, created.
  out_file(file_kind kind, std::uint16_t size) : out_file() {
    new_output(out, kind, size, font_name_buf{});
    EXPECT_EQ(create_output(out, w), outcome::ok);
  }
  // The existing file of these bytes, opened, its records started.
  explicit out_file(const test::bytes& bytes) : out_file() {
    test::write_file(path, bytes);
    EXPECT_EQ(open_output(out, path.c_str(), false, nullptr), outcome::ok);
    EXPECT_TRUE(out.exists);
    EXPECT_EQ(create_output(out, w), outcome::ok);
  }
  outcome finish(bool run_failed = false) { return finish_output(out, w, run_failed, needed); }
};

// ---- open_output and create_output ----

TEST(CreateOutput, MakesANewFileHoldingItsHead) {
  out_file o(KIND_CMEX, 16);
  EXPECT_TRUE(o.out.target.is_open());
  EXPECT_FALSE(o.out.exists);
  EXPECT_EQ(o.out.index.number, 0u);
  EXPECT_EQ(o.out.index.code_off[0], 256u);
  EXPECT_EQ(o.out.ofsize, 30u);
  EXPECT_FALSE(o.out.big5_heads);
  // Until the run finishes, the head on disk counts no record.
  header_buf counted_none = o.out.header;
  put32(counted_none, 12, 0);
  put32(counted_none, 82, 0);
  EXPECT_EQ(test::read_file(o.path), head_bytes_of(counted_none, right_template));
}

// A file that appeared since setup is another run's, unless it is a link
// that leads nowhere.
TEST(CreateOutput, NeverCreatesOverAFile) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "dangling link" : "file");
    out_file o;
    new_output(o.out, KIND_CWIN, 24, font_name_buf{});
    const test::bytes before = test::to_bytes("appeared since setup");
    if (link)
      ASSERT_EQ(::symlink("nowhere", o.path.c_str()), 0);
    else
      test::write_file(o.path, before);
    const test::listing was = test::snapshot(o.dir.path);
    EXPECT_EQ(create_output(o.out, o.w), link ? outcome::cannot_create : outcome::in_use);
    EXPECT_EQ(o.out.error, EEXIST);
    EXPECT_FALSE(o.out.target.is_open());
    EXPECT_EQ(test::snapshot(o.dir.path), was);
  }
}

// Nothing is written while the output is opened and checked; a name that
// cannot be used is told with the system's reason.
TEST(OpenOutput, NamesThatCannotBeUsed) {
  test::temp_dir dir;
  ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  test::write_file(dir.file("file"), {});
  struct row {
    const char* name;
    outcome want;
    int error;
    bool exists;
  } const rows[] = {
      {"new.ptn", outcome::ok, 0, false},
      {"d/new.ptn", outcome::ok, 0, false},
      {"d", outcome::cannot_update, EISDIR, false},
      {"fifo", outcome::not_regular, 0, false},
      {"file/new.ptn", outcome::cannot_update, ENOTDIR, false},
      {"missing/new.ptn", outcome::cannot_create, ENOENT, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    output out;
    const std::string path = dir.file(r.name);
    const test::listing before = test::snapshot(dir.path);
    EXPECT_EQ(open_output(out, path.c_str(), false, nullptr), r.want);
    if (r.error) {
      EXPECT_EQ(out.error, r.error);
    }
    EXPECT_EQ(out.exists, r.exists);
    EXPECT_FALSE(out.target.is_open());
    EXPECT_EQ(test::snapshot(dir.path), before);
  }
}

TEST(OpenOutput, IndexesAnExistingFileAndTakesItsSizes) {
  struct existing_case {
    const char* name;
    file_kind kind;
    std::uint16_t size;
    bool marker;
    bool big5_heads;
    std::vector<std::uint16_t> stored, indexed;
  };
  const existing_case cases[] = {
      {"cwin", KIND_CWIN, 32, true, false, {0xFA41, 0x7A40}, {0xFA41, 0xFA40}},
      {"cmex with marker", KIND_CMEX, 16, true, false, {0xE001, 0xE000}, {0xFA41, 0xFA40}},
      {"cmex without marker", KIND_CMEX, 24, false, true, {0xFA41, 0x8140}, {0xFA41, 0x8140}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = file_of(c.kind, c.size, c.stored, c.marker);
    out_file o(bytes);
    EXPECT_TRUE(o.out.target.is_open());
    EXPECT_EQ(o.out.otype, c.kind);
    EXPECT_EQ(o.out.size, c.size);
    EXPECT_EQ(o.out.ofsize, bitmap_size(c.kind, c.size));
    EXPECT_EQ(o.out.big5_heads, c.big5_heads);
    EXPECT_EQ(o.out.header, existing_header(std::span<const std::uint8_t, 256>(bytes.data(), 256), nullptr));
    ASSERT_EQ(o.out.index.number, c.indexed.size());
    for (std::size_t k = 0; k < c.indexed.size(); ++k)
      EXPECT_EQ(o.out.index.code_num[k], c.indexed[k]);
    EXPECT_EQ(o.out.index.code_off[c.indexed.size()], bytes.size());
    EXPECT_EQ(test::read_file(o.path), bytes);  // nothing written yet
  }
}

TEST(OpenOutput, RefusesAnExistingFileItCannotUse) {
  struct damaged_case {
    const char* name;
    test::bytes file;
    bool cmex_only;
    outcome want;
  };
  const damaged_case cases[] = {
      {"cwin with /c", file_of(KIND_CWIN, 24, {0xFA40}, false), true, outcome::not_cmex},
      {"raw with /c", test::bytes(300, 0x33), true, outcome::not_cmex},
      {"raw", test::bytes(300, 0x33), false, outcome::not_pattern},
      {"records missing", test::pattern_file().codes({0xFA40, 0xFA41}).length(256 + 151), false,
       outcome::damaged},
      {"head cut short", test::pattern_file().length(255), false, outcome::damaged},
      {"count beyond the index", test::pattern_file().codes({0xFA40}).count(4000), false,
       outcome::damaged},
      {"markerless cmex with a foreign code", file_of(KIND_CMEX, 24, {0xFA40, 0xA440}, false),
       false, outcome::foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_file o;
    test::write_file(o.path, c.file);
    EXPECT_EQ(open_output(o.out, o.path.c_str(), c.cmex_only, nullptr), c.want);
    EXPECT_FALSE(o.out.target.is_open());
    EXPECT_FALSE(o.out.exists);
    EXPECT_EQ(test::read_file(o.path), c.file);
  }
}

// ---- place_glyph ----

// A glyph of 512 bytes counted on from seed; a record stores bytes from
// the first stored row on.
using glyph_buf = std::array<std::uint8_t, 512>;

glyph_buf glyph_of(std::uint8_t seed) {
  glyph_buf t;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(seed + i);
  return t;
}

std::span<const std::uint8_t> stored_part(const output& out, const glyph_buf& t) {
  const std::size_t from = out.otype == KIND_CMEX && out.size == 16 ? 2 : 0;
  return std::span<const std::uint8_t>(t).subspan(from, out.ofsize);
}

outcome place(out_file& o, std::uint16_t code, std::uint8_t seed) {
  const glyph_buf t = glyph_of(seed);
  return place_glyph(o.out, o.w, code, stored_part(o.out, t));
}

test::bytes record_bytes(std::uint16_t stored, const glyph_buf& t, std::size_t from,
                         std::size_t n) {
  test::bytes r = {0x01, 0x00, static_cast<std::uint8_t>(stored),
                   static_cast<std::uint8_t>(stored >> 8)};
  r.insert(r.end(), t.begin() + static_cast<std::ptrdiff_t>(from),
           t.begin() + static_cast<std::ptrdiff_t>(from + n));
  return r;
}

TEST(PlaceGlyph, AppendsNewCodesAndOverwritesIndexedOnes) {
  out_file o(KIND_CWIN, 24);
  ASSERT_EQ(place(o, 0xFA40, 1), outcome::ok);
  ASSERT_EQ(place(o, 0xFA41, 2), outcome::ok);
  ASSERT_EQ(place(o, 0xFA40, 3), outcome::ok);

  const auto& ix = o.out.index;
  ASSERT_EQ(ix.number, 2u);
  EXPECT_EQ(ix.code_num[0], 0xFA40);
  EXPECT_EQ(ix.code_num[1], 0xFA41);
  EXPECT_EQ(ix.code_off[0], 256u);
  EXPECT_EQ(ix.code_off[1], 332u);
  EXPECT_EQ(ix.code_off[2], 408u);
  ASSERT_EQ(o.finish(), outcome::ok);
  EXPECT_EQ(o.needed, rewrite::none);
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 408u);
  EXPECT_EQ(slice(f, 256, 76), record_bytes(0xFA40, glyph_of(3), 0, 72));
  EXPECT_EQ(slice(f, 332, 76), record_bytes(0xFA41, glyph_of(2), 0, 72));
}

// CMEX records store the ETen code and, at size 16, rows 1 to 15; codes
// outside the user-defined areas are dropped.
TEST(PlaceGlyph, CmexRecordsHoldEtenCodes) {
  out_file o(KIND_CMEX, 16);
  ASSERT_EQ(place(o, 0xFA40, 1), outcome::ok);
  ASSERT_EQ(place(o, 0xA440, 7), outcome::ok);
  ASSERT_EQ(place(o, 0x8140, 2), outcome::ok);
  ASSERT_EQ(place(o, 0xFA40, 3), outcome::ok);

  const auto& ix = o.out.index;
  ASSERT_EQ(ix.number, 2u);
  EXPECT_EQ(ix.code_num[0], 0xFA40);
  EXPECT_EQ(ix.code_num[1], 0x8140);
  EXPECT_EQ(ix.code_off[1], 290u);
  EXPECT_EQ(ix.code_off[2], 324u);
  ASSERT_EQ(o.finish(), outcome::ok);
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 324u);
  EXPECT_EQ(slice(f, 256, 34), record_bytes(0xE000, glyph_of(3), 2, 30));
  EXPECT_EQ(slice(f, 290, 34), record_bytes(0xEEB8, glyph_of(2), 2, 30));
}

// An existing file: the record of an indexed code is found by its Big5
// code, whatever its head stores.
TEST(PlaceGlyph, WritesOverTheFirstRecordOfItsCode) {
  const auto before = file_of(KIND_CMEX, 24, {0xE001, 0x6000, 0xE000}, true);
  out_file o(before);
  ASSERT_EQ(place(o, 0xFA40, 9), outcome::ok);
  ASSERT_EQ(o.finish(), outcome::ok);
  EXPECT_EQ(o.out.index.number, 3u);
  auto expect = before;
  const auto r = record_bytes(0xE000, glyph_of(9), 0, 72);
  std::copy(r.begin(), r.end(), expect.begin() + 332);
  EXPECT_EQ(test::read_file(o.path), expect);
}

TEST(PlaceGlyph, FullIndexTakesNoNewCodeButStillOverwrites) {
  std::vector<test::record> recs;
  for (std::uint32_t k = 0; k < max_records; ++k)
    recs.push_back({static_cast<std::uint16_t>(0x8000 + k), test::bytes(32, static_cast<std::uint8_t>(k))});
  const test::bytes before = test::pattern_file(KIND_CWIN, 16).records(recs);
  out_file o(before);

  EXPECT_EQ(place(o, 0xFA40, 1), outcome::full);
  EXPECT_EQ(o.out.index.number, max_records);
  ASSERT_EQ(place(o, 0x8000 + 3998, 2), outcome::ok);
  EXPECT_EQ(place(o, 0x7FFF, 3), outcome::full);
  EXPECT_EQ(o.out.index.number, max_records);
  ASSERT_EQ(o.finish(), outcome::ok);

  auto expect = before;
  const auto r = record_bytes(0x8000 + 3998, glyph_of(2), 0, 32);
  std::copy(r.begin(), r.end(), expect.begin() + 256 + 3998 * 36);
  EXPECT_EQ(test::read_file(o.path), expect);
  EXPECT_EQ(test::get32(expect, 12), max_records);
}

// Many appends, then new glyphs for records from the first to the last:
// each lands in its own record, whether it still waits to be written or
// is on disk already.
TEST(PlaceGlyph, AppendsAndOverwritesAcrossAWholeFile) {
  out_file o(KIND_CWIN, 24);
  const std::uint32_t n = 2000;
  std::vector<std::uint8_t> seed(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    seed[k] = static_cast<std::uint8_t>(k * 3);
    ASSERT_EQ(place(o, static_cast<std::uint16_t>(0x8000 + k), seed[k]), outcome::ok) << k;
  }
  for (std::uint32_t k : {0u, 5u, 900u, 1500u, 1998u, 1999u, 1000u, 1001u}) {
    seed[k] = static_cast<std::uint8_t>(seed[k] + 1);
    ASSERT_EQ(place(o, static_cast<std::uint16_t>(0x8000 + k), seed[k]), outcome::ok) << k;
  }
  EXPECT_EQ(o.out.index.number, n);
  ASSERT_EQ(o.finish(), outcome::ok);

  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 256u + n * 76);
  EXPECT_EQ(test::get32(f, 12), n);
  for (std::uint32_t k = 0; k < n; ++k)
    ASSERT_EQ(slice(f, 256 + k * 76, 76), record_bytes(static_cast<std::uint16_t>(0x8000 + k), glyph_of(seed[k]), 0, 72)) << k;
}

// Positions from..to of the index, ascending or, when from > to, descending.
std::vector<std::uint32_t> positions(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> p;
  for (std::uint32_t k = from;; k = from < to ? k + 1 : k - 1) {
    p.push_back(k);
    if (k == to) break;
  }
  return p;
}

std::vector<std::uint32_t> shuffled(std::vector<std::uint32_t> p) {
  std::mt19937 random(32);
  std::shuffle(p.begin(), p.end(), random);
  return p;
}

std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records that wait in a block go to the file in offset order, one write
// for each run of neighbouring records, whatever the order they came in:
// over an existing file of 508 records of 516 bytes, 254 to a block. A
// position from 508 on is a new code, appended where it first comes, at
// 262384 on; appends go out in pieces that end at multiples of 64 KiB, and
// a flush of a full block keeps those past the last such end waiting. Each
// glyph lands in its own record, the last one placed for a code.
TEST(PlaceGlyph, RecordsOfABlockAreWrittenInOffsetOrder) {
  constexpr std::uint32_t n = 508;
  constexpr std::size_t record = 516;
  struct order_case {
    const char* name;
    std::vector<std::uint32_t> placed;  // index positions, in the order placed
    std::uint32_t writes;
  };
  const order_case cases[] = {
      {"ascending, a block", positions(0, 253), 1},
      {"descending, a block", positions(253, 0), 1},
      {"random, a block", shuffled(positions(0, 253)), 1},
      {"descending, two blocks", positions(507, 0), 2},
      {"random, three runs", shuffled(positions(10, 19) + positions(49, 40) + positions(200, 200)), 3},
      {"descending into appends", positions(507, 498) + positions(508, 512), 1},
      {"appends after a gap", positions(504, 494) + positions(508, 510), 2},
      {"placed again before written", {5, 4, 3, 4, 5, 2}, 1},
      // 262384 + 133 * 516 passes 327680.
      {"appends across the end of a piece", positions(508, 640), 2},
      {"random into appends across the end of a piece", shuffled(positions(400, 507)) + positions(508, 640), 2},
      // The first flush writes up to 393216, within position 761, and keeps
      // that record waiting; the second writes the rest of it and the others.
      {"appends of more than a block", positions(508, 808), 3},
      // Its first part on disk is of the glyph placed first: it goes out
      // whole, in the two pieces either side of 393216.
      {"an append cut by a piece's end placed again", positions(508, 762) + std::vector<std::uint32_t>{761}, 4},
  };
  std::vector<std::uint16_t> codes;
  for (std::uint32_t k = 0; k < n; ++k) codes.push_back(static_cast<std::uint16_t>(0x8000 + k));
  const test::bytes before = file_of(KIND_CWIN, 64, codes, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_file o(before);
    test::bytes expect = before;
    std::vector<std::size_t> at(max_records, 0);
    for (std::uint32_t k = 0; k < n; ++k) at[k] = 256 + k * record;
    std::uint32_t appended = 0;
    for (std::size_t step = 0; step < c.placed.size(); ++step) {
      const std::uint32_t k = c.placed[step];
      const auto seed = static_cast<std::uint8_t>(step * 7 + 1);
      const auto code = static_cast<std::uint16_t>(0x8000 + k);
      ASSERT_EQ(place(o, code, seed), outcome::ok) << step;
      if (at[k] == 0) {
        at[k] = 256 + (n + appended++) * record;
        expect.resize(at[k] + record);
      }
      const auto r = record_bytes(code, glyph_of(seed), 0, record - 4);
      std::copy(r.begin(), r.end(), expect.begin() + static_cast<std::ptrdiff_t>(at[k]));
    }
    ASSERT_EQ(o.finish(), outcome::ok);
    EXPECT_EQ(o.w.writes, c.writes);
    EXPECT_EQ(o.w.added, appended);
    EXPECT_EQ(o.w.replaced, c.placed.size() - appended);
    EXPECT_EQ(o.needed, rewrite::none);
    test::put32(expect, 12, n + appended);
    test::put32(expect, 82, n + appended);
    EXPECT_EQ(test::read_file(o.path), expect);
  }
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
// late in a file, in the first write block or a later one; the count
// written back is that of the whole records on disk, and the bytes of the
// cut record stay behind them. The failure is told by the call that
// writes the block: finish_output for records that all still wait.
TEST(PlaceGlyph, CutAppendsAreNotCounted) {
  struct cut_case {
    const char* name;
    std::uint32_t glyphs;
    std::uint32_t whole;  // records that fit below the limit
    bool placed_all;      // every place_glyph said ok
    outcome finished;     // what finish_output says
  };
  const cut_case cases[] = {
      {"cut in the last block", 5, 2, true, outcome::write_error},
      // A full block of 1724 records goes out in two pieces, up to 65536
      // and 131072, and its last records wait for the next flush: record
      // 1721, at 131052, has its first 20 bytes on disk, and the second
      // flush writes the rest from 131072 on.
      {"cut in the first piece", 3500, 600, false, outcome::ok},
      {"cut in the second piece", 3500, 862, false, outcome::ok},
      {"cut past the record that the first flush cut", 3500, 1722, false, outcome::ok},
      {"cut in the record that the first flush cut", 3500, 1721, false, outcome::ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_file o(KIND_CWIN, 24);
    bool placed_all = true;
    outcome finished = outcome::ok;
    {
      file_limit limit(256 + c.whole * 76 + 10);
      for (std::uint32_t k = 0; k < c.glyphs && placed_all; ++k)
        placed_all = place(o, static_cast<std::uint16_t>(0x8000 + k),
                           static_cast<std::uint8_t>(k)) == outcome::ok;
      finished = o.finish();
    }
    EXPECT_EQ(placed_all, c.placed_all);
    EXPECT_EQ(finished, c.finished);
    EXPECT_TRUE(o.w.failed);
    EXPECT_EQ(o.needed, rewrite::none);
    EXPECT_EQ(o.out.index.number, c.whole);
    EXPECT_EQ(o.out.index.code_off[c.whole], 256 + c.whole * 76);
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

// A write that fails is told, and what it did not write is not indexed.
TEST(PlaceGlyph, FailedWritesAreToldAndNotIndexed) {
  {
    out_file o(KIND_CWIN, 24);
    o.out.target = open_file(o.path, O_RDONLY);
    ASSERT_EQ(place(o, 0xFA40, 1), outcome::ok);  // it waits in the block
    ASSERT_EQ(place(o, 0xFA41, 2), outcome::ok);
    EXPECT_EQ(o.finish(), outcome::write_error);
    EXPECT_EQ(o.out.error, EBADF);
    EXPECT_EQ(o.out.index.number, 0u);
    EXPECT_EQ(o.out.index.code_off[0], 256u);
    EXPECT_EQ(o.out.index.first[0xFA40], 0u);
    EXPECT_FALSE(o.out.target.is_open());
  }
  {
    out_file o(file_of(KIND_CWIN, 24, {0xFA40, 0xFA41, 0xFA42}, false));
    const auto before = test::read_file(o.path);
    o.out.target = open_file(o.path, O_RDONLY);
    ASSERT_EQ(place(o, 0xFA42, 2), outcome::ok);
    ASSERT_EQ(place(o, 0xFA40, 3), outcome::ok);
    ASSERT_EQ(place(o, 0xFA43, 4), outcome::ok);
    // Two runs, 0xFA40 first: its write fails, and no other is tried.
    EXPECT_EQ(o.finish(), outcome::write_error);
    EXPECT_EQ(o.w.writes, 1u);
    EXPECT_EQ(o.out.index.number, 3u);
    EXPECT_EQ(o.out.index.first[0xFA43], 0u);
    EXPECT_EQ(test::read_file(o.path), before);
  }
}

// A run that holds overwrites and then appends, cut part way through the
// appends: the overwrites are on disk, and only the appends that reached
// the file whole are counted.
TEST(PlaceGlyph, CutRunOfOverwritesAndAppends) {
  std::vector<std::uint16_t> codes;
  for (std::uint16_t k = 0; k < 10; ++k) codes.push_back(static_cast<std::uint16_t>(0x8000 + k));
  const auto before = file_of(KIND_CWIN, 24, codes, false);
  out_file o(before);
  outcome finished = outcome::ok;
  {
    file_limit limit(256 + 12 * 76 + 10);
    for (std::uint16_t k = 10; k-- > 0;)
      ASSERT_EQ(place(o, static_cast<std::uint16_t>(0x8000 + k), static_cast<std::uint8_t>(k)), outcome::ok);
    for (std::uint16_t k = 10; k < 15; ++k)
      ASSERT_EQ(place(o, static_cast<std::uint16_t>(0x8000 + k), static_cast<std::uint8_t>(k)), outcome::ok);
    finished = o.finish();
  }
  EXPECT_EQ(finished, outcome::write_error);
  EXPECT_EQ(o.w.added, 2u);
  EXPECT_EQ(o.w.replaced, 10u);
  EXPECT_EQ(o.out.index.number, 12u);
  EXPECT_EQ(o.out.index.first[0x800C], 0u);
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 256u + 12 * 76 + 10);
  EXPECT_EQ(test::get32(f, 12), 12u);
  EXPECT_EQ(test::get32(f, 82), 12u);
  for (std::uint16_t k = 0; k < 12; ++k)
    EXPECT_EQ(slice(f, 256 + k * 76u, 76),
              record_bytes(static_cast<std::uint16_t>(0x8000 + k), glyph_of(static_cast<std::uint8_t>(k)), 0, 72))
        << k;
}

// ---- finish_output ----

TEST(FinishOutput, WritesCountsHeaderAndTrailerAndCloses) {
  struct row {
    file_kind kind;
    bool exists;
  } const rows[] = {{KIND_CWIN, true}, {KIND_CWIN, false}, {KIND_CMEX, true}, {KIND_CMEX, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << (r.exists ? " existing" : " new"));
    const auto before = file_of(r.kind, 24, {0xFA40, 0xFA41}, r.kind == KIND_CMEX);
    out_file o = r.exists ? out_file(before) : out_file(r.kind, 24);
    ASSERT_EQ(place(o, 0xFA42, 3), outcome::ok);
    EXPECT_EQ(o.finish(), outcome::ok);
    EXPECT_FALSE(o.out.target.is_open());

    const std::uint32_t n = r.exists ? 3 : 1;
    EXPECT_EQ(get32(o.out.header, 12), n);
    EXPECT_EQ(get32(o.out.header, 82), n);
    const auto f = test::read_file(o.path);
    ASSERT_EQ(f.size(), 256u + n * 76);
    EXPECT_EQ(slice(f, 0, 256), head_bytes_of(o.out.header, trailer(r.kind)));
    if (r.exists) {
      EXPECT_EQ(slice(f, 256, 152), slice(before, 256, 152));
    }
  }
}

TEST(FinishOutput, NewFileWithoutRecordsCountsZero) {
  out_file o(KIND_CMEX, 24);
  EXPECT_EQ(o.finish(), outcome::ok);
  const auto f = test::read_file(o.path);
  ASSERT_EQ(f.size(), 256u);
  EXPECT_EQ(test::get32(f, 12), 0u);
  EXPECT_EQ(test::get32(f, 82), 0u);
}

// A CMEX file without the marker leaves the run with ETen codes in every
// record, those it did not write included.
TEST(FinishOutput, MarkerlessCmexRecordsTakeEtenCodes) {
  const auto before = file_of(KIND_CMEX, 24, {0xFA41, 0x8140, 0x7A42}, false);
  out_file o(before);
  ASSERT_EQ(place(o, 0xFA40, 4), outcome::ok);
  ASSERT_EQ(o.finish(), outcome::ok);
  // Until the rewrite replaces it, the file holds Big5 codes and no marker.
  EXPECT_EQ(o.needed, rewrite::eten_codes);
  const auto finished = test::read_file(o.path);
  EXPECT_EQ(slice(finished, 128, 128), slice(before, 128, 128));
  EXPECT_EQ(test::get16(finished, 256 + 3 * 76 + 2), 0xFA40);
  ASSERT_EQ(sort_output(o.out, o.w, o.piece, o.needed, nullptr), outcome::ok);
  EXPECT_FALSE(o.out.target.is_open());
  EXPECT_EQ(test::names_in(o.dir.path), std::vector<std::string>{"out.ptn"});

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

// A failed write is reported and the file closed; an existing file keeps
// its bytes, a new one without a record is removed.
TEST(FinishOutput, ReportsAFailedWriteAndStillCloses) {
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "existing" : "new");
    const auto old = file_of(KIND_CWIN, 24, {0xFA40}, false);
    out_file o = exists ? out_file(old) : out_file(KIND_CWIN, 24);
    const auto before = test::read_file(o.path);
    o.out.target = open_file(o.path, O_RDONLY);
    EXPECT_EQ(o.finish(), outcome::write_error);
    EXPECT_FALSE(o.out.target.is_open());
    EXPECT_EQ(test::file_exists(o.path), exists);
    if (exists) {
      EXPECT_EQ(test::read_file(o.path), before);
    }
  }
}

// A new file that a failed run leaves without a record is removed; one
// that a run finishes keeps its head, even without a record.
TEST(FinishOutput, NewFileWithoutRecordsOfAFailedRunIsRemoved) {
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed ? "failed run" : "run that succeeds");
    out_file o(KIND_CWIN, 24);
    EXPECT_EQ(o.finish(failed), outcome::ok);
    EXPECT_FALSE(o.out.target.is_open());
    EXPECT_EQ(test::file_exists(o.path), !failed);
  }
}

// ---- sort_output ----

// A CWIN file out of code order is left open by finish_output and
// rewritten by sort_output; CMEX never is.
TEST(SortOutput, RewritesAnUnsortedCwinFileOnly) {
  for (file_kind kind : {KIND_CWIN, KIND_CMEX}) {
    SCOPED_TRACE(kind);
    out_file o(kind, 24);
    ASSERT_EQ(place(o, 0xFA41, 1), outcome::ok);
    ASSERT_EQ(place(o, 0xFA40, 2), outcome::ok);
    ASSERT_EQ(o.finish(), outcome::ok);
    EXPECT_EQ(o.needed == rewrite::code_order, kind == KIND_CWIN);
    EXPECT_EQ(o.out.target.is_open(), kind == KIND_CWIN);
    EXPECT_EQ(sort_output(o.out, o.w, o.piece, o.needed, nullptr), outcome::ok);
    EXPECT_FALSE(o.out.target.is_open());
    const auto f = test::read_file(o.path);
    const auto e = [&](std::uint16_t c) { return kind == KIND_CMEX ? stored_code(c, true) : c; };
    ASSERT_EQ(f.size(), 256u + 2 * 76);
    EXPECT_EQ(slice(f, 256, 76), record_bytes(e(kind == KIND_CWIN ? 0xFA40 : 0xFA41), glyph_of(kind == KIND_CWIN ? 2 : 1), 0, 72));
    EXPECT_EQ(slice(f, 332, 76), record_bytes(e(kind == KIND_CWIN ? 0xFA41 : 0xFA40), glyph_of(kind == KIND_CWIN ? 1 : 2), 0, 72));
    EXPECT_EQ(test::names_in(o.dir.path), std::vector<std::string>{"out.ptn"});
  }
}

}  // namespace
