// Whole runs of glyforge watched through the system calls they make
// (strace): what is flushed to disk, in which order, before "Convert OK!"
// is shown, and how the records reach the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "support.h"

namespace {

using glyforge::KIND_CWIN;

// ---- A trace of system calls ----

using test::call;
using test::parse_trace;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A run of glyforge under strace, and the calls it made.
struct traced {
  test::run_result result;
  std::vector<call> calls;

  // Position of the first call at or after `from` for which pred holds,
  // or -1.
  template <typename Pred>
  long find(Pred pred, long from = 0) const {
    for (std::size_t i = static_cast<std::size_t>(std::max(from, 0L)); i < calls.size(); ++i)
      if (pred(calls[i])) return static_cast<long>(i);
    return -1;
  }
  long opened(const std::string& path, long from = 0) const {
    return find([&](const call& c) { return c.name == "openat" && c.args.size() >= 2 && c.args[1] == quoted(path) && c.result >= 0; }, from);
  }
  long fd_of(long open_at) const { return open_at < 0 ? -1 : calls[static_cast<std::size_t>(open_at)].result; }
  long fsynced(long fd, long from = 0) const {
    return find([&](const call& c) { return c.name == "fsync" && c.args.at(0) == std::to_string(fd) && c.result == 0; }, from);
  }
  long said_ok() const {
    return find([](const call& c) { return c.name == "write" && c.args.size() >= 2 && c.args[1] == quoted("Convert OK!\\n"); });
  }
  long renamed() const {
    return find([](const call& c) { return c.name == "rename" && c.result == 0; });
  }
  std::vector<const call*> on(const std::string& name, long fd) const {
    std::vector<const call*> v;
    for (const call& c : calls)
      if (c.name == name && !c.args.empty() && c.args[0] == std::to_string(fd)) v.push_back(&c);
    return v;
  }
};

traced run_traced(const test::temp_dir& dir, const std::string& answers,
                  const std::vector<std::string>& ptntool_args = {},
                  const std::string& inject = "") {
  const std::string strace = test::find_program("strace");
  // tools/install-deps installs strace; without it this test cannot see
  // what it is about.
  EXPECT_NE(strace, "") << "strace not found: run tools/install-deps";
  traced t;
  if (strace.empty()) return t;
  const std::string log = dir.file("trace.log");
  test::run_options o;
  o.cwd = dir.path;
  o.input = answers;
  // The leak checker of a sanitizer build cannot work under ptrace.
  o.env = {"LANG=C", "ASAN_OPTIONS=detect_leaks=0"};
  o.wrapper = {strace, "-qq", "-o", log, "-s", "64", "-e",
               "trace=openat,fsync,fdatasync,rename,renameat,renameat2,pwrite64,pread64,write,unlink"};
  if (!inject.empty()) {
    o.wrapper.push_back("-e");
    o.wrapper.push_back(inject);
  }
  if (ptntool_args.empty()) {
    t.result = test::run_glyforge(o);
  } else {
    o.args = ptntool_args;
    t.result = test::run_ptntool(o);
  }
  t.calls = parse_trace(test::to_string(test::read_file(log)));
  std::filesystem::remove(log);
  return t;
}

std::string lines(std::initializer_list<std::string> answers) {
  std::string s;
  for (const auto& a : answers) s += a + "\n";
  return s;
}

test::bytes raw24(std::size_t n) { return test::slice(test::test_data("eten24_common.raw"), 0, n * 72); }

// A CWIN file of size 24 whose records carry these codes.
test::bytes cwin24(const std::vector<std::uint16_t>& codes) {
  return test::pattern_file(KIND_CWIN, 24).codes(codes, 0x77);
}

std::string real_dir(const test::temp_dir& dir) { return std::filesystem::canonical(dir.path).string(); }

// ---- Flushes ----

// A new file: its data, then its directory, are on disk before the run
// says it converted.
TEST(Durability, NewFileAndItsDirectoryFlushedBeforeSuccess) {
  SKIP_ON_WINDOWS("strace");
  test::temp_dir dir;
  test::write_file(dir.file("in.raw"), raw24(20));
  const traced t = run_traced(dir, lines({"out.ptn", "24", "in.raw", "A140"}));
  ASSERT_EQ(t.result.status, 0) << t.result.output;
  const long out = t.fd_of(t.opened("out.ptn"));
  ASSERT_GE(out, 0);
  const long last_write = t.find([&](const call& c) { return c.name == "pwrite64" && c.args[0] == std::to_string(out) && c.args.at(3) == "0"; }, t.opened("out.ptn") + 2);
  ASSERT_GE(last_write, 0) << "the header is written last, at offset 0";
  const long data = t.fsynced(out, last_write);
  ASSERT_GE(data, 0);
  const long dir_open = t.opened(".", data);
  ASSERT_GE(dir_open, 0) << "the directory is opened after the file is flushed";
  const long dir_sync = t.fsynced(t.fd_of(dir_open), dir_open);
  ASSERT_GE(dir_sync, 0);
  EXPECT_GT(t.said_ok(), dir_sync);
  EXPECT_EQ(t.renamed(), -1);
}

// A rewrite: the sorted file is renamed over the output, then flushed with
// its directory, before success. A file that held a font before the run is
// flushed before the rename too; a new one has nothing to keep.
TEST(Durability, RewriteAndItsDirectoryFlushedBeforeSuccess) {
  SKIP_ON_WINDOWS("strace");
  struct row {
    const char* name;
    bool existing;
  } const rows[] = {{"new output", false}, {"existing output", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test::temp_dir dir;
    std::string answers;
    if (r.existing) {
      test::write_file(dir.file("out.ptn"), cwin24(test::codes_from(0xA141, 10)));
      test::write_file(dir.file("in.raw"), raw24(1));
      answers = lines({"out.ptn", "y", "in.raw", "A140"});
    } else {
      auto codes = test::codes_from(0xA140, 30);
      std::reverse(codes.begin(), codes.end());
      test::write_file(dir.file("in.ptn"), cwin24(codes));
      answers = lines({"out.ptn", "24", "in.ptn"});
    }
    const traced t = run_traced(dir, answers);
    ASSERT_EQ(t.result.status, 0) << t.result.output;
    const long rename = t.renamed();
    ASSERT_GE(rename, 0);
    const call& rn = t.calls[static_cast<std::size_t>(rename)];
    const std::string tmp = rn.args.at(0).substr(1, rn.args[0].size() - 2);
    EXPECT_EQ(rn.args.at(1), quoted(real_dir(dir) + "/out.ptn"));
    const long tmp_fd = t.fd_of(t.opened(tmp));
    ASSERT_GE(tmp_fd, 0);
    const long before = t.fsynced(tmp_fd);
    EXPECT_EQ(before >= 0 && before < rename, r.existing) << "flush of the new bytes before the rename";
    if (!r.existing) {
      EXPECT_GT(t.fsynced(tmp_fd, rename), rename);
    }
    const long dir_open = t.opened(real_dir(dir), rename);
    ASSERT_GE(dir_open, 0);
    const long dir_sync = t.fsynced(t.fd_of(dir_open), dir_open);
    ASSERT_GE(dir_sync, 0);
    EXPECT_GT(t.said_ok(), dir_sync);
  }
}

// An existing file changed in place is flushed before success.
TEST(Durability, InPlaceChangesFlushedBeforeSuccess) {
  SKIP_ON_WINDOWS("strace");
  test::temp_dir dir;
  test::write_file(dir.file("out.ptn"), cwin24(test::codes_from(0xA140, 10)));
  test::write_file(dir.file("in.raw"), raw24(2));
  const traced t = run_traced(dir, lines({"out.ptn", "y", "in.raw", "A142"}));
  ASSERT_EQ(t.result.status, 0) << t.result.output;
  const long out = t.fd_of(t.opened("out.ptn"));
  ASSERT_GE(out, 0);
  const long data = t.fsynced(out);
  ASSERT_GE(data, 0);
  EXPECT_GT(t.said_ok(), data);
  EXPECT_EQ(t.renamed(), -1);
}

// A ptntool output goes through the durable writer: written into a
// temporary file beside it, flushed, renamed into place without replacing
// anything, then its directory flushed, before ptntool ends. A signal that
// comes before the rename leaves no file and ends the run by that signal.
TEST(Durability, PtntoolOutputFlushedAndRenamedIntoPlace) {
  SKIP_ON_WINDOWS("strace");
  struct row {
    const char* command;
    const char* out;
  } const rows[] = {{"export", "out.bdf"}, {"sheet", "out.png"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    test::temp_dir dir;
    test::write_file(dir.file("in.ptn"), cwin24(test::codes_from(0xFA40, 5)));
    const std::vector<std::string> args = {r.command, "in.ptn", "-o", r.out};
    const traced t = run_traced(dir, "", args);
    ASSERT_EQ(t.result.status, 0) << t.result.output;
    const long rename = t.find([](const call& c) { return c.name == "renameat2" && c.result == 0; });
    ASSERT_GE(rename, 0);
    const call& rn = t.calls[static_cast<std::size_t>(rename)];
    EXPECT_EQ(rn.args.at(3), quoted(r.out));
    EXPECT_NE(rn.args.at(4).find("RENAME_NOREPLACE"), std::string::npos);
    const std::string tmp = rn.args.at(1).substr(1, rn.args[1].size() - 2);
    EXPECT_EQ(tmp.rfind("glyforge.tmp", 0), 0u) << tmp;
    const long tmp_fd = t.fd_of(t.opened(tmp));
    ASSERT_GE(tmp_fd, 0);
    const long data = t.fsynced(tmp_fd);
    ASSERT_GE(data, 0);
    EXPECT_LT(data, rename);
    const long dir_open = t.opened(".", rename);
    ASSERT_GE(dir_open, 0);
    EXPECT_GE(t.fsynced(t.fd_of(dir_open), dir_open), 0);
    EXPECT_EQ(test::names_in(dir.path), (std::vector<std::string>{"in.ptn", r.out}));

    std::filesystem::remove(dir.file(r.out));
    const traced stopped = run_traced(dir, "", args, "inject=fsync:signal=SIGINT:when=1");
    EXPECT_EQ(stopped.result.status, 128 + SIGINT) << stopped.result.output;
    EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"in.ptn"});
  }
}

// ---- Writes and reads in blocks ----

// Adjacent records go to the file in one write of at most 64 KiB: besides
// the head at creation and the header at the end, one write a block.
TEST(Blocks, RecordsAreWrittenInBlocksOfAtMost64KiB) {
  SKIP_ON_WINDOWS("strace");
  struct row {
    int size;
    std::size_t glyphs;
    std::size_t record;
  } const rows[] = {{24, 500, 76}, {64, 500, 516}, {16, 500, 36}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), r.size == 16 ? test::slice(test::test_data("eten15_common.raw"), 0, r.glyphs * 30) : raw24(r.glyphs));
    const traced t = run_traced(dir, lines({"out.ptn", std::to_string(r.size), "in.raw", "A140"}));
    ASSERT_EQ(t.result.status, 0) << t.result.output;
    const auto writes = t.on("pwrite64", t.fd_of(t.opened("out.ptn")));
    const std::size_t per_block = 65536 / r.record;
    const std::size_t blocks = (r.glyphs + per_block - 1) / per_block;
    EXPECT_EQ(writes.size(), 2 + blocks);
    for (const call* c : writes) EXPECT_LE(std::stoul(c->args.at(2)), 65536u);
    EXPECT_EQ(test::read_file(dir.file("out.ptn")).size(), 256 + r.glyphs * r.record);
  }
}

// The rewrite reads the unsorted file in large blocks, not a record at a
// time, and writes the sorted one in blocks of at most 64 KiB.
TEST(Blocks, RewriteReadsAndWritesInBlocks) {
  SKIP_ON_WINDOWS("strace");
  test::temp_dir dir;
  auto codes = test::codes_from(0xA140, 500);
  std::reverse(codes.begin(), codes.end());
  test::write_file(dir.file("in.ptn"), cwin24(codes));
  const traced t = run_traced(dir, lines({"out.ptn", "64", "in.ptn"}));
  ASSERT_EQ(t.result.status, 0) << t.result.output;
  const long rename = t.renamed();
  ASSERT_GE(rename, 0);
  const call& rn = t.calls[static_cast<std::size_t>(rename)];
  const auto reads = t.on("pread64", t.fd_of(t.opened("out.ptn")));
  EXPECT_LE(reads.size(), 3u);
  const auto writes = t.on("pwrite64", t.fd_of(t.opened(rn.args.at(0).substr(1, rn.args[0].size() - 2))));
  EXPECT_EQ(writes.size(), (256 + 500 * 516 + 65535) / 65536);
  for (const call* c : writes) EXPECT_LE(std::stoul(c->args.at(2)), 65536u);
}

// An update in place from an input in the reverse of file order: the
// records of each block go out in file order, one write for the block's
// run of neighbouring records (254 of 516 bytes to a block), then the
// header.
TEST(Blocks, UpdateFromADescendingInputWritesInFileOrder) {
  SKIP_ON_WINDOWS("strace");
  test::temp_dir dir;
  const auto codes = test::codes_from(0x8E40, 600);
  std::vector<std::uint16_t> eten;
  for (auto c : codes) eten.push_back(glyforge::codes::big2eten(c));
  test::write_file(dir.file("out.ptn"), test::pattern_file(glyforge::KIND_CMEX, 64).marker(true).codes(eten, 0x11));
  test::write_file(dir.file("in.ptn"), cwin24(std::vector<std::uint16_t>(codes.rbegin(), codes.rend())));
  const traced t = run_traced(dir, lines({"out.ptn", "y", "in.ptn"}));
  ASSERT_EQ(t.result.status, 0) << t.result.output;
  const auto writes = t.on("pwrite64", t.fd_of(t.opened("out.ptn")));
  ASSERT_EQ(writes.size(), 4u);
  // The last block first: the input's first 254 glyphs are the file's last.
  const std::size_t first[] = {256 + 346 * 516, 256 + 92 * 516, 256};
  const std::size_t count[] = {254, 254, 92};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::stoul(writes[i]->args.at(3)), first[i]) << i;
    EXPECT_EQ(std::stoul(writes[i]->args.at(2)), count[i] * 516) << i;
  }
  EXPECT_EQ(std::stoul(writes[3]->args.at(3)), 0u);
  const test::bytes f = test::read_file(dir.file("out.ptn"));
  ASSERT_EQ(f.size(), 256 + 600 * 516u);
  for (std::size_t k = 0; k < 600; ++k) EXPECT_EQ(test::get16(f, 256 + k * 516 + 2), eten[k]) << k;
}

// The records of a new file go out in pieces that end at multiples of
// 64 KiB, between the head written at its creation and the header at the
// end: 700 records of 516 bytes are more than a 128 KiB block holds, so a
// flush keeps the records past the last such end waiting.
TEST(Blocks, NewRecordsGoOutInPiecesEndingAtMultiplesOf64KiB) {
  SKIP_ON_WINDOWS("strace");
  test::temp_dir dir;
  test::bytes raw = raw24(500);
  const test::bytes more = raw24(200);
  raw.insert(raw.end(), more.begin(), more.end());
  test::write_file(dir.file("in.raw"), raw);
  const traced t = run_traced(dir, lines({"out.ptn", "64", "in.raw", "A140"}));
  ASSERT_EQ(t.result.status, 0) << t.result.output;
  const auto writes = t.on("pwrite64", t.fd_of(t.opened("out.ptn")));
  const std::size_t size = 256 + 700 * 516;
  ASSERT_EQ(writes.size(), 2 + (size + 65535) / 65536);
  std::size_t at = 256;
  for (std::size_t i = 1; i + 1 < writes.size(); ++i) {
    const std::size_t piece_end = std::min(size, (at / 65536 + 1) * 65536);
    EXPECT_EQ(std::stoul(writes[i]->args.at(3)), at) << i;
    EXPECT_EQ(std::stoul(writes[i]->args.at(2)), piece_end - at) << i;
    at = piece_end;
  }
  EXPECT_EQ(test::read_file(dir.file("out.ptn")).size(), size);
}

// The sorted file goes out in whole 64 KiB pieces at multiples of 64 KiB,
// the last piece shorter: the page cache takes such pieces in large pages.
TEST(Blocks, RewritePiecesLieOnMultiplesOf64KiB) {
  SKIP_ON_WINDOWS("strace");
  test::temp_dir dir;
  auto codes = test::codes_from(0xA140, 700);
  std::reverse(codes.begin(), codes.end());
  test::write_file(dir.file("in.ptn"), cwin24(codes));
  const traced t = run_traced(dir, lines({"out.ptn", "64", "in.ptn"}));
  ASSERT_EQ(t.result.status, 0) << t.result.output;
  const long rename = t.renamed();
  ASSERT_GE(rename, 0);
  const call& rn = t.calls[static_cast<std::size_t>(rename)];
  const auto writes = t.on("pwrite64", t.fd_of(t.opened(rn.args.at(0).substr(1, rn.args[0].size() - 2))));
  const std::size_t size = 256 + 700 * 516;
  ASSERT_EQ(writes.size(), (size + 65535) / 65536);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(std::stoul(writes[i]->args.at(3)), i * 65536) << i;
    EXPECT_EQ(std::stoul(writes[i]->args.at(2)), i + 1 < writes.size() ? 65536 : size - i * 65536) << i;
  }
}

}  // namespace
