// Whole runs with one failing system call injected by strace: every write,
// flush, rename and lock of the output, at every position it takes in a
// run, once and from there on. After each, the run has said it failed; the
// output is the one it was, or one that a later clean run accepts and
// extends to exactly what an undisturbed run makes; and no temporary file
// remains. A CMEX file without the marker keeps one kind of code
// throughout: all Big5 codes and no marker, or all ETen codes and the
// marker.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "support.h"

namespace {

using glyforge::KIND_CMEX;
using glyforge::KIND_CWIN;
using test::bytes;

bool has(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

bytes raw24(std::size_t n) {
  bytes all = test::test_data("eten24_common.raw");
  bytes out;
  while (out.size() < n * 72) out.insert(out.end(), all.begin(), all.end());
  out.resize(n * 72);
  return out;
}

std::uint32_t count_of(const bytes& f) { return test::get32(f, 12); }
std::size_t record_of(const bytes& f) { return 4 + test::get32(f, 20); }

std::vector<std::uint16_t> stored_codes(const bytes& f) {
  std::vector<std::uint16_t> c;
  for (std::uint32_t i = 0; i < count_of(f); ++i) c.push_back(test::get16(f, 256 + i * record_of(f) + 2));
  return c;
}

bool marked(const bytes& f) { return f.size() >= 200 && f[198] == 0x9A && f[199] == 0xAC; }

testing::AssertionResult consistent(const bytes& f) {
  if (f.size() < 256) return testing::AssertionFailure() << "shorter than its head";
  if (test::get32(f, 12) != test::get32(f, 82)) return testing::AssertionFailure() << "two counts";
  if (256 + count_of(f) * record_of(f) > f.size())
    return testing::AssertionFailure() << count_of(f) << " records do not fit " << f.size();
  return testing::AssertionSuccess();
}

// ---- Runs under strace ----

// The calls that are failed, and the error each fails with.
const std::map<std::string, std::string> faults = {
    {"pwrite64", "ENOSPC"}, {"fsync", "EIO"},      {"fdatasync", "EIO"}, {"flock", "ENOLCK"},
    // rename(3) is one of these, as the machine has it.
    {"rename", "EIO"},      {"renameat", "EIO"},   {"renameat2", "EIO"},
};

std::string strace_path() {
  static const std::string path = test::find_program("strace");
  return path;
}

test::run_result run(const std::string& dir, const std::string& answers,
                     const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper = {}) {
  test::run_options o;
  o.cwd = dir;
  o.input = answers;
  o.args = args;
  // The leak checker of a sanitizer build cannot work under ptrace.
  o.env = {"LANG=C", "ASAN_OPTIONS=detect_leaks=0"};
  o.wrapper = wrapper;
  return test::run_glyforge(o);
}

// How often an undisturbed run makes each of the calls.
std::map<std::string, int> calls_made(const std::string& dir, const std::string& answers,
                                      const std::vector<std::string>& args) {
  test::temp_dir logs;
  const std::string log = logs.file("trace.log");
  std::string set;
  for (const auto& f : faults) set += (set.empty() ? "" : ",") + f.first;
  const auto r = run(dir, answers, args, {strace_path(), "-qq", "-o", log, "-e", "trace=" + set});
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<std::string, int> n;
  const std::string text = test::to_string(test::read_file(log));
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    for (const auto& f : faults)
      if (line.rfind(f.first + "(", 0) == 0) ++n[f.first];
    at = end + 1;
  }
  return n;
}

// ---- The run kinds ----

struct run_kind {
  const char* what;
  std::vector<std::string> args;
  std::function<void(const test::temp_dir&)> prepare;
  std::string input;  // its name
  int size;           // the answer for a new output
  std::string start;  // the start code for raw input, or ""
  bool markerless = false;

  std::string answers(bool exists) const {
    std::string a = "out.ptn\n" + (exists ? std::string("y") : std::to_string(size)) + "\n" + input + "\n";
    if (!start.empty()) a += start + "\n";
    return a;
  }
};

std::vector<std::uint16_t> reversed(std::vector<std::uint16_t> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

std::vector<std::uint16_t> eten(const std::vector<std::uint16_t>& big5) {
  std::vector<std::uint16_t> e;
  for (auto c : big5) e.push_back(glyforge::codes::big2eten(c));
  return e;
}

// Old records that the run writes over and old records it leaves, then
// codes it appends: 1000 glyphs make two write blocks.
const std::vector<std::uint16_t> cmex_old = test::codes_from(0x8E40, 30);

const std::vector<run_kind>& kinds() {
  static const std::vector<run_kind> k = {
      {"raw -> new CWIN", {},
       [](const test::temp_dir& d) { test::write_file(d.file("in.raw"), raw24(1000)); },
       "in.raw", 24, "A140"},
      {"CWIN unsorted -> new CWIN with rewrite", {},
       [](const test::temp_dir& d) {
         test::write_file(d.file("in.ptn"),
                          test::pattern_file(KIND_CWIN, 24).codes(reversed(test::codes_from(0xA140, 1000)), 0x3C));
       },
       "in.ptn", 24, ""},
      {"raw -> existing CMEX", {},
       [](const test::temp_dir& d) {
         test::write_file(d.file("out.ptn"), test::pattern_file(KIND_CMEX, 24).codes(eten(cmex_old), 0x11));
         test::write_file(d.file("in.raw"), raw24(1000));
       },
       "in.raw", 24, "8E50"},
      {"raw -> existing CMEX without the marker", {},
       [](const test::temp_dir& d) {
         test::write_file(d.file("out.ptn"),
                          test::pattern_file(KIND_CMEX, 24).marker(false).codes(cmex_old, 0x11));
         test::write_file(d.file("in.raw"), raw24(1000));
       },
       "in.raw", 24, "8E50", true},
  };
  return k;
}

// What an undisturbed run of the kind makes.
bytes reference(const run_kind& k) {
  test::temp_dir d;
  k.prepare(d);
  const bool exists = test::file_exists(d.file("out.ptn"));
  const auto r = run(d.path, k.answers(exists), k.args);
  EXPECT_EQ(r.status, 0) << r.output;
  return test::read_file(d.file("out.ptn"));
}

// A marker-less CMEX output holds one kind of code: every record's Big5
// code and no marker, or every record's ETen code and the marker.
testing::AssertionResult one_kind_of_code(const bytes& f, const bytes& ref) {
  const auto codes = stored_codes(f);
  const auto eten_ref = stored_codes(ref);  // the codes of the finished file, in file order
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::uint16_t big5 = glyforge::codes::eten2big(eten_ref.at(i));
    const std::uint16_t want = marked(f) ? eten_ref[i] : big5;
    if (codes[i] != want)
      return testing::AssertionFailure() << "record " << i << " stores " << std::hex << codes[i]
                                         << ", marker " << marked(f);
  }
  return testing::AssertionSuccess();
}

TEST(Injected, EveryWriteFlushRenameAndLockOfEveryRunKind) {
  SKIP_ON_WINDOWS("failures are injected with strace");
  ASSERT_NE(strace_path(), "") << "strace not found: run tools/install-deps";
  int injected = 0;
  for (const run_kind& k : kinds()) {
    SCOPED_TRACE(k.what);
    const bytes ref = reference(k);
    std::map<std::string, int> made;
    {
      test::temp_dir d;
      k.prepare(d);
      made = calls_made(d.path, k.answers(test::file_exists(d.file("out.ptn"))), k.args);
    }
    EXPECT_GE(made["pwrite64"], 3);
    EXPECT_GE(made["flock"], 1);
    for (const auto& [name, error] : faults) {
      for (int at = 1; at <= made[name]; ++at) {
        for (bool onwards : {false, true}) {
          if (onwards && at == made[name]) continue;  // the same as once
          const std::string when = std::to_string(at) + (onwards ? "+" : "");
          SCOPED_TRACE(name + " fails at call " + when);
          ++injected;
          test::temp_dir d;
          k.prepare(d);
          const bool existed = test::file_exists(d.file("out.ptn"));
          const test::listing before = test::snapshot(d.path);
          const auto r = run(d.path, k.answers(existed), k.args,
                             {strace_path(), "-qq", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                              "inject=" + name + ":error=" + error + ":when=" + when});
          EXPECT_EQ(r.status, 1) << r.output;
          EXPECT_FALSE(has(r.output, "Convert OK!")) << r.output;

          const test::listing after = test::snapshot(d.path);
          EXPECT_EQ(test::without(after, "out.ptn"), test::without(before, "out.ptn"))
              << "a temporary file or another file changed";
          const bool exists = test::file_exists(d.file("out.ptn"));
          if (existed) {
            EXPECT_TRUE(exists);
          }
          if (exists) {
            const bytes f = test::read_file(d.file("out.ptn"));
            EXPECT_TRUE(consistent(f));
            if (k.markerless) {
              EXPECT_TRUE(one_kind_of_code(f, ref));
            }
          }

          const auto later = run(d.path, k.answers(exists), k.args);
          EXPECT_EQ(later.status, 0) << later.output;
          EXPECT_EQ(test::read_file(d.file("out.ptn")), ref) << "the later run's file";
          EXPECT_EQ(test::without(test::snapshot(d.path), "out.ptn"), test::without(before, "out.ptn"));
        }
      }
    }
  }
  RecordProperty("injected runs", injected);
}

// Every record write of a new file fails: the run says so, and leaves no
// file, not even its head.
TEST(Injected, NewFileWhoseEveryRecordWriteFailsIsRemoved) {
  SKIP_ON_WINDOWS("failures are injected with strace");
  ASSERT_NE(strace_path(), "") << "strace not found: run tools/install-deps";
  test::temp_dir d;
  test::write_file(d.file("in.raw"), raw24(20));
  const auto r = run(d.path, "out.ptn\n24\nin.raw\nA140\n", {},
                     {strace_path(), "-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                      "inject=pwrite64:error=EIO:when=2+"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, "Can't write output file out.ptn.\n")) << r.output;
  EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"in.raw"});
}

// A marker-less CMEX file whose last write in place fails (the header that
// counts the new records): it keeps its Big5 codes and no marker, counts
// only records on disk, and the next run brings it to ETen codes.
TEST(Injected, MarkerlessCmexHeaderWriteFails) {
  SKIP_ON_WINDOWS("failures are injected with strace");
  ASSERT_NE(strace_path(), "") << "strace not found: run tools/install-deps";
  const auto old = test::codes_from(0x8E40, 300);
  const bytes before = test::pattern_file(KIND_CMEX, 24).marker(false).codes(old, 0x11);
  test::temp_dir d;
  test::write_file(d.file("out.ptn"), before);
  test::write_file(d.file("in.raw"), raw24(2));
  // The two records, then the header.
  const auto r = run(d.path, "out.ptn\ny\nin.raw\nFA40\n", {},
                     {strace_path(), "-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                      "inject=pwrite64:error=EIO:when=2"});
  EXPECT_EQ(r.status, 1) << r.output;
  const bytes f = test::read_file(d.file("out.ptn"));
  EXPECT_FALSE(marked(f));
  EXPECT_EQ(test::slice(f, 0, 256), test::slice(before, 0, 256));
  EXPECT_EQ(stored_codes(f), old);
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"in.raw", "out.ptn"}));

  const auto later = run(d.path, "out.ptn\ny\nin.raw\nFA40\n", {});
  EXPECT_EQ(later.status, 0) << later.output;
  const bytes g = test::read_file(d.file("out.ptn"));
  EXPECT_TRUE(marked(g));
  auto want = eten(old);
  want.push_back(0xE000);
  want.push_back(0xE001);
  EXPECT_EQ(stored_codes(g), want);
}

}  // namespace
