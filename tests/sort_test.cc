#include "pattern/sort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "support.h"

using namespace glyforge;
using namespace glyforge::pattern;

namespace {

glyph_index index_of(const std::vector<std::uint16_t>& codes) {
  glyph_index ix;
  std::copy(codes.begin(), codes.end(), ix.code_num.begin());
  ix.number = static_cast<std::uint32_t>(codes.size());
  return ix;
}

std::vector<std::uint16_t> first(const order_buf& order, std::size_t n) {
  return {order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n)};
}

// ---- code_order ----

TEST(CodeOrder, PositionsInCodeOrderRecordsOfOneCodeInFileOrder) {
  struct order_case {
    const char* name;
    std::vector<std::uint16_t> codes;
    bool rewrite;
    std::vector<std::uint16_t> order;
  };
  const order_case cases[] = {
      {"no record", {}, false, {}},
      {"one record", {0xFA40}, false, {0}},
      {"ascending", {0x8140, 0xA440, 0xFA40, 0xFEFE}, false, {0, 1, 2, 3}},
      {"one out of place", {0xFA42, 0xFA40, 0xFA41}, true, {1, 2, 0}},
      {"descending", {0xFEFE, 0xA440, 0x8140}, true, {2, 1, 0}},
      {"codes twice", {0xFA41, 0xFA40, 0xFA41, 0xFA40}, true, {1, 3, 0, 2}},
      {"equal codes stay", {0xFA40, 0xFA40, 0xFA41}, false, {0, 1, 2}},
      {"past 0xFFFF counts on", {0xFFFD, 0xFFFE, 0x0040}, false, {0, 1, 2}},
      {"0x0040 after 0xFFFE", {0x0040, 0xFFFE}, true, {1, 0}},
      {"below 0x8000", {0x0041, 0x7FFF, 0x0040}, true, {2, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    order_buf order;
    EXPECT_EQ(code_order(index_of(c.codes), order), c.rewrite);
    EXPECT_EQ(first(order, c.codes.size()), c.order);
  }
}

TEST(CodeOrder, FullIndexComesOutAscending) {
  std::vector<std::uint16_t> codes;
  // A permutation of 0x8000 + 0 .. 3998 (1999 is prime to 3999).
  for (std::uint32_t k = 0; k < max_records; ++k)
    codes.push_back(static_cast<std::uint16_t>(0x8000 + (k * 1999) % max_records));
  order_buf order;
  ASSERT_TRUE(code_order(index_of(codes), order));
  for (std::uint32_t k = 0; k < max_records; ++k)
    ASSERT_EQ(codes[order[k]], 0x8000 + k) << k;
}

// Codes spread over more than 0x7FFF have no order; every record must
// still be placed exactly once.
TEST(CodeOrder, CodesWithoutAnOrderStillGiveAPermutation) {
  std::vector<std::uint16_t> codes;
  for (std::uint32_t k = 0; k < 1000; ++k) codes.push_back(static_cast<std::uint16_t>(k * 40503u));
  order_buf order;
  code_order(index_of(codes), order);
  std::set<std::uint16_t> seen(order.begin(), order.begin() + 1000);
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_LT(*seen.rbegin(), 1000);
}

// ---- sort_output ----

// A CWIN file of glyph size 16 (36-byte records) whose record k holds the
// given code and a bitmap of byte k + 1; tail bytes follow the records.
// Its head is made of bytes of no meaning beside the count fields, so that
// a head written from any template rather than copied shows.
test::bytes cwin_file(const std::vector<std::uint16_t>& codes, std::size_t tail = 0) {
  std::vector<test::record> recs;
  for (std::size_t k = 0; k < codes.size(); ++k)
    // Heads keep bytes 0 and 1 as found: no rule rewrites them.
    recs.push_back({codes[k], test::bytes(32, static_cast<std::uint8_t>(k + 1)),
                    static_cast<std::uint8_t>(k), 0x5A});
  test::bytes f = test::pattern_file(KIND_CWIN, 16).records(recs).tail(test::bytes(tail, 0xEE));
  for (std::size_t i = 0; i < head_bytes; ++i)
    if (i < count_field || i >= count_field + 4) f[i] = static_cast<std::uint8_t>(i * 7);
  return f;
}

test::bytes record_of(const test::bytes& f, std::size_t k) {
  auto at = f.begin() + static_cast<std::ptrdiff_t>(256 + k * 36);
  return test::bytes(at, at + 36);
}

// Indexed codes, which may differ from stored ones (top bit set).
glyph_index indexed(const std::vector<std::uint16_t>& codes) {
  glyph_index ix = index_of(codes);
  for (std::uint32_t k = 0; k <= ix.number; ++k) ix.code_off[k] = 256 + k * 36;
  return ix;
}

using test::names_in;

// The rewrite of the file at path, read through a descriptor of its own,
// with the head the file holds.
bool rewrite(const char* path, const glyph_index& ix, std::uint32_t ofsize, const order_buf& order,
             bool keep = true, bool eten = false) {
  const fd_file source(::open(path, O_RDONLY | O_CLOEXEC));
  if (!source.is_open()) return false;
  glyforge::pattern::head_buf head{};
  std::size_t got = 0;
  if (!glyforge::pattern::read_at(source, head.data(), head.size(), 0, got)) return false;
  std::array<std::uint8_t, glyforge::pattern::rewrite_window> window;
  std::array<std::uint8_t, glyforge::pattern::rewrite_piece> piece;
  const glyforge::pattern::rewrite_job job{head, ix, ofsize, order, window, piece, eten, keep};
  return rewrite_in_order(source, path, job) == rewrite_result::done;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SortOutput, RewritesRecordsInCodeOrder) {
  test::temp_dir dir;
  const std::string out = dir.file("out.ptn");
  // Stored 0x7A41 is indexed as 0xFA41 and keeps its stored code.
  const std::vector<std::uint16_t> stored = {0xFA42, 0xFA40, 0x7A41, 0xFA40, 0x8140};
  const std::vector<std::uint16_t> codes = {0xFA42, 0xFA40, 0xFA41, 0xFA40, 0x8140};
  const auto before = cwin_file(stored, 100);
  test::write_file(out, before);
  ::chmod(out.c_str(), 0604);
  const glyph_index ix = indexed(codes);
  order_buf order;
  ASSERT_TRUE(code_order(ix, order));

  ASSERT_TRUE(rewrite(out.c_str(), ix, 32, order));
  const auto f = test::read_file(out);
  ASSERT_EQ(f.size(), 256u + 5 * 36);  // the tail is not carried over
  EXPECT_EQ(test::bytes(f.begin(), f.begin() + 256), test::bytes(before.begin(), before.begin() + 256));
  const std::size_t from[] = {4, 1, 3, 2, 0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(record_of(f, i), record_of(before, from[i])) << i;
  EXPECT_EQ(mode_of(out), 0604u);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.ptn"});
}

// The temporary file is made beside the output, never through a name that
// exists, so files of its name stay as they are.
TEST(SortOutput, LeavesFilesOfTheTemporaryNameAlone) {
  test::temp_dir dir, elsewhere;
  std::filesystem::create_directory(dir.file("sub"));
  const std::string out = dir.file("sub/out.ptn");
  const test::bytes other = test::to_bytes("someone else's");
  const test::bytes victim = test::to_bytes("not to be written through a link");
  test::write_file(dir.file("sub/glyforge.tmp"), other);
  test::write_file(elsewhere.file("victim"), victim);
  std::filesystem::create_symlink(elsewhere.file("victim"), dir.file("sub/glyforge.tmpXXXXXX"));
  std::filesystem::create_symlink(elsewhere.file("victim"), dir.file("sub/glyforge.tmp.link"));
  const auto before = cwin_file({0xFA41, 0xFA40});
  test::write_file(out, before);
  const glyph_index ix = indexed({0xFA41, 0xFA40});
  order_buf order;
  ASSERT_TRUE(code_order(ix, order));

  ASSERT_TRUE(rewrite(out.c_str(), ix, 32, order));
  const auto f = test::read_file(out);
  EXPECT_EQ(record_of(f, 0), record_of(before, 1));
  EXPECT_EQ(record_of(f, 1), record_of(before, 0));
  EXPECT_EQ(test::read_file(dir.file("sub/glyforge.tmp")), other);
  EXPECT_EQ(test::read_file(elsewhere.file("victim")), victim);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("sub/glyforge.tmpXXXXXX")));
  EXPECT_EQ(names_in(dir.file("sub")),
            (std::vector<std::string>{"glyforge.tmp", "glyforge.tmp.link", "glyforge.tmpXXXXXX",
                                      "out.ptn"}));
  EXPECT_EQ(names_in(elsewhere.path), std::vector<std::string>{"victim"});
}

// A name without a directory: the temporary file goes into the current one.
TEST(SortOutput, PlainNameWorksInTheCurrentDirectory) {
  test::temp_dir dir;
  const auto before = cwin_file({0xFA41, 0xFA40});
  test::write_file(dir.file("out.ptn"), before);
  const glyph_index ix = indexed({0xFA41, 0xFA40});
  order_buf order;
  ASSERT_TRUE(code_order(ix, order));

  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  const bool ok = rewrite("out.ptn", ix, 32, order);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(ok);
  const auto f = test::read_file(dir.file("out.ptn"));
  EXPECT_EQ(record_of(f, 0), record_of(before, 1));
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.ptn"});
}

// A record that cannot be read whole: the output stays as it was and no
// temporary file remains.
TEST(SortOutput, FailureLeavesTheOutputAndNoTemporaryFile) {
  test::temp_dir dir;
  const std::string out = dir.file("out.ptn");
  auto before = cwin_file({0xFA41, 0xFA40});
  before.pop_back();
  test::write_file(out, before);
  const glyph_index ix = indexed({0xFA41, 0xFA40});
  order_buf order;
  ASSERT_TRUE(code_order(ix, order));

  EXPECT_FALSE(rewrite(out.c_str(), ix, 32, order));
  EXPECT_EQ(test::read_file(out), before);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.ptn"});

  EXPECT_FALSE(rewrite(dir.file("missing").c_str(), ix, 32, order));
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.ptn"});
}

// A stop that is set gives the rewrite up before it replaces the file:
// the output stays as it was and no temporary file remains.
TEST(SortOutput, StopGivesUpAndLeavesTheOutput) {
  test::temp_dir dir;
  const std::string out = dir.file("out.ptn");
  const auto before = cwin_file({0xFA41, 0xFA40});
  test::write_file(out, before);
  const glyph_index ix = indexed({0xFA41, 0xFA40});
  order_buf order;
  ASSERT_TRUE(code_order(ix, order));
  const fd_file source(::open(out.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(source.is_open());

  glyforge::pattern::head_buf head{};
  std::copy_n(before.begin(), head.size(), head.begin());
  volatile std::sig_atomic_t stop = SIGINT;
  std::array<std::uint8_t, glyforge::pattern::rewrite_window> window;
  std::array<std::uint8_t, glyforge::pattern::rewrite_piece> piece;
  const glyforge::pattern::rewrite_job job{head, ix, 32, order, window, piece, false, true, &stop};
  EXPECT_EQ(rewrite_in_order(source, out.c_str(), job), rewrite_result::failed);
  EXPECT_EQ(test::read_file(out), before);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.ptn"});

  stop = 0;
  EXPECT_EQ(rewrite_in_order(source, out.c_str(), job), rewrite_result::done);
  EXPECT_EQ(record_of(test::read_file(out), 0), record_of(before, 1));
}

// Permissions do not bind root: there the rewrite runs in a child process
// that has dropped to an unprivileged user.
bool sort_as_user(const char* out, const glyph_index& ix, std::uint32_t ofsize,
                  const order_buf& order) {
  if (!test::is_root()) return rewrite(out, ix, ofsize, order);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(rewrite(out, ix, ofsize, order) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SortOutput, UnwritableDirectoryFailsAndLeavesTheOutput) {
  test::temp_dir dir;
  std::filesystem::create_directory(dir.file("ro"));
  const std::string out = dir.file("ro/out.ptn");
  const auto before = cwin_file({0xFA41, 0xFA40});
  test::write_file(out, before);
  ::chmod(dir.file("ro").c_str(), 0555);
  ::chmod(out.c_str(), 0644);
  const glyph_index ix = indexed({0xFA41, 0xFA40});
  order_buf order;
  ASSERT_TRUE(code_order(ix, order));
  EXPECT_FALSE(sort_as_user(out.c_str(), ix, 32, order));
  EXPECT_EQ(test::read_file(out), before);
  EXPECT_EQ(names_in(dir.file("ro")), std::vector<std::string>{"out.ptn"});
}

// 3999 records of 516 bytes, in orders that the read window serves in
// different ways: a run backwards, two interleaved runs, no run at all.
TEST(SortOutput, LargestRecordsAndAFullIndex) {
  // keep: the output held a font before the run, flushed before the rename.
  struct order_case {
    const char* name;
    std::uint16_t (*code)(std::uint32_t k);
    bool keep;
  } const cases[] = {
      {"descending", [](std::uint32_t k) { return static_cast<std::uint16_t>(0xC000 - k); }, false},
      {"odd then even",
       [](std::uint32_t k) {
         return static_cast<std::uint16_t>(0x8000 + (k < 2000 ? 2 * k + 1 : 2 * (k - 2000)));
       },
       true},
      {"scattered",
       [](std::uint32_t k) { return static_cast<std::uint16_t>(0x8000 + (k * 1999) % max_records); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    const std::string out = dir.file("out.ptn");
    test::bytes f(head_bytes, 0x42);
    glyph_index ix;
    ix.number = max_records;
    for (std::uint32_t k = 0; k < max_records; ++k) {
      const auto code = c.code(k);
      ix.code_num[k] = code;
      ix.code_off[k] = static_cast<std::uint32_t>(f.size());
      f.insert(f.end(), {0x01, 0x00, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)});
      for (int b = 0; b < 512; ++b) f.push_back(static_cast<std::uint8_t>(k + b));
    }
    ix.code_off[max_records] = static_cast<std::uint32_t>(f.size());
    test::write_file(out, f);
    order_buf order;
    ASSERT_TRUE(code_order(ix, order));
    ASSERT_TRUE(rewrite(out.c_str(), ix, 512, order, c.keep));

    const auto g = test::read_file(out);
    ASSERT_EQ(g.size(), f.size());
    EXPECT_TRUE(std::equal(g.begin(), g.begin() + 256, f.begin()));
    std::uint16_t last = 0;
    for (std::uint32_t i = 0; i < max_records; ++i) {
      const std::size_t k = order[i];
      ASSERT_TRUE(std::equal(g.begin() + 256 + i * 516, g.begin() + 256 + (i + 1) * 516,
                             f.begin() + static_cast<std::ptrdiff_t>(ix.code_off[k])))
          << i;
      const std::uint16_t code = test::get16(g, 256 + i * 516 + 2);
      ASSERT_GT(code, last) << i;
      last = code;
    }
  }
}

// The rewrite to ETen codes keeps the file order and gives each head the
// ETen code of its indexed code, also for the records that the end of a
// 64 KiB piece cuts in two (516 bytes do not divide it); all else stays.
TEST(SortOutput, EtenHeadsAcrossPieces) {
  test::temp_dir dir;
  const std::string out = dir.file("out.ptn");
  const auto codes = test::codes_from(0x8140, max_records);  // areas 3 and 2
  test::bytes f(head_bytes, 0x24);
  glyph_index ix;
  ix.number = max_records;
  order_buf order;
  for (std::uint32_t k = 0; k < max_records; ++k) {
    ix.code_num[k] = codes[k];
    ix.code_off[k] = static_cast<std::uint32_t>(f.size());
    order[k] = static_cast<std::uint16_t>(k);
    f.insert(f.end(), {0x01, 0x00, static_cast<std::uint8_t>(codes[k]), static_cast<std::uint8_t>(codes[k] >> 8)});
    for (int b = 0; b < 512; ++b) f.push_back(static_cast<std::uint8_t>(k * 3 + b));
  }
  ix.code_off[max_records] = static_cast<std::uint32_t>(f.size());
  test::write_file(out, f);
  ASSERT_TRUE(rewrite(out.c_str(), ix, 512, order, true, true));

  const auto g = test::read_file(out);
  ASSERT_EQ(g.size(), f.size());
  test::bytes want = f;
  for (std::uint32_t k = 0; k < max_records; ++k) test::put16(want, 256 + k * 516 + 2, codes::big2eten(codes[k]));
  for (std::uint32_t k = 0; k < max_records; ++k)
    ASSERT_EQ(test::slice(g, 256 + k * 516, 516), test::slice(want, 256 + k * 516, 516)) << k;
  EXPECT_EQ(test::slice(g, 0, 256), test::slice(f, 0, 256));
}

}  // namespace
