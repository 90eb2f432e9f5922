// Whole runs of glyforge ended from outside while they work on the output
// file: SIGINT, SIGTERM or SIGHUP during the conversion or the rewrite into
// code order, and a standard output that closes under a run. The file left
// behind is whole and counted, no temporary file remains, and the status
// says what ended the run.
//
// strace delivers a signal, or fails a write, at one chosen system call of
// the run: the n-th call of its kind, found in a trace of the same run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using glyforge::KIND_CWIN;
using test::bytes;
using test::call;
using test::get16;
using test::get32;

// ---- Texts ----

const std::string convert_ok = "Convert OK!\n";
const std::string sorting = "Wait....Sorting fonts.\n";

std::string counts(int read, int added) {
  return "Fonts read: " + std::to_string(read) + ", added: " + std::to_string(added) +
         ", replaced: 0, dropped: 0.\n";
}

std::string interrupted(const std::string& sig) {
  return "Conversion stopped by " + sig + ". The output file keeps what was converted.\n";
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// ---- Files ----

constexpr std::size_t record_bytes = 4 + 72;
constexpr int old_records = 1500;
constexpr int new_glyphs = 2000;

// An existing CWIN file of size 24 in code order; the run appends codes
// below all of its own, so that the file needs a rewrite, larger than one
// write block of it.
bytes old_file() { return test::pattern_file(KIND_CWIN, 24).codes(test::codes_from(0xC940, old_records), 0x77); }

// Raw glyphs from A140 on: the fixture four times, read in several blocks.
bytes raw_input() {
  const bytes one = test::test_data("eten24_common.raw");
  bytes b;
  for (int i = 0; i < new_glyphs / 500; ++i) b.insert(b.end(), one.begin(), one.end());
  return b;
}

const std::string answers = "out.ptn\ny\nin.raw\nA140\n";

std::vector<std::uint16_t> codes_of(const bytes& f) {
  std::vector<std::uint16_t> c;
  for (std::uint32_t i = 0; i < get32(f, 12) && 256 + (i + 1) * record_bytes <= f.size(); ++i)
    c.push_back(get16(f, 256 + i * record_bytes + 2));
  return c;
}

bool in_code_order(const bytes& f) {
  const auto c = codes_of(f);
  return std::is_sorted(c.begin(), c.end());
}

// The file a stopped run leaves: both counts agree and count every record
// it holds, the old records first and whole, then n appended glyphs.
testing::AssertionResult whole(const bytes& f, std::uint32_t n, bool sorted) {
  const std::uint32_t want = old_records + n;
  if (f.size() < 256) return testing::AssertionFailure() << "shorter than its head";
  if (get32(f, 12) != want || get32(f, 82) != want)
    return testing::AssertionFailure() << "counts " << get32(f, 12) << " and " << get32(f, 82)
                                       << ", not " << want;
  if (f.size() != 256 + want * record_bytes)
    return testing::AssertionFailure() << f.size() << " bytes for " << want << " records";
  auto codes = codes_of(f);
  if (in_code_order(f) != sorted) return testing::AssertionFailure() << "code order " << !sorted;
  std::sort(codes.begin(), codes.end());
  auto expect = test::codes_from(0xA140, n);
  const auto old = test::codes_from(0xC940, old_records);
  expect.insert(expect.end(), old.begin(), old.end());
  if (codes != expect) return testing::AssertionFailure() << "not the records converted";
  return testing::AssertionSuccess();
}

// A later run takes the file, puts it in code order and says it converted.
void later_run_extends(const test::temp_dir& dir, std::uint32_t before) {
  test::write_file(dir.file("one.raw"), test::slice(test::test_data("eten24_common.raw"), 0, 72));
  const auto r = test::run_glyforge({{}, "out.ptn\ny\none.raw\nFA40\n", dir.path});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(ends_with(r.output, convert_ok)) << r.output;
  const bytes f = test::read_file(dir.file("out.ptn"));
  EXPECT_EQ(get32(f, 12), before + 1);
  EXPECT_TRUE(in_code_order(f));
}

// ---- Runs under strace ----

std::string strace_path() {
  const std::string s = test::find_program("strace");
  // tools/install-deps installs strace; these tests cannot reach their
  // moment without it.
  EXPECT_NE(s, "") << "strace not found: run tools/install-deps";
  return s;
}

struct traced {
  test::run_result result;
  std::vector<call> calls;
};

// A run of glyforge in dir under strace with the given trace and injection
// expressions; the trace goes to a directory of its own.
traced run_traced(const test::temp_dir& dir, const std::vector<std::string>& expressions) {
  traced t;
  const std::string strace = strace_path();
  if (strace.empty()) return t;
  test::temp_dir logs;
  test::run_options o;
  o.cwd = dir.path;
  o.input = answers;
  // The leak checker of a sanitizer build cannot work under ptrace.
  o.env = {"LANG=C", "ASAN_OPTIONS=detect_leaks=0"};
  o.wrapper = {strace, "-qq", "-o", logs.file("trace"), "-s", "64"};
  for (const auto& e : expressions) {
    o.wrapper.push_back("-e");
    o.wrapper.push_back(e);
  }
  t.result = test::run_glyforge(o);
  t.calls = test::parse_trace(test::to_string(test::read_file(logs.file("trace"))));
  return t;
}

// Where a run is stopped: the n-th call (from 1) of a kind, as a trace of
// the same run finds it.
using finder = std::function<long(const std::vector<call>&)>;

// The file descriptor that the first successful open of a name whose
// last part starts with prefix gave.
long opened(const std::vector<call>& calls, const std::string& prefix) {
  for (const call& c : calls)
    if (c.name == "openat" && c.args.size() >= 2 && c.result >= 0 &&
        (c.args[1].find("/" + prefix) != std::string::npos || c.args[1].rfind("\"" + prefix, 0) == 0))
      return c.result;
  return -1;
}

// Which call of its kind (from 1) the k-th call (from 1) of name on fd is.
long nth_on(const std::vector<call>& calls, const std::string& name, long fd, int k) {
  long of_kind = 0;
  int on_fd = 0;
  for (const call& c : calls) {
    if (c.name != name) continue;
    ++of_kind;
    if (!c.args.empty() && c.args[0] == std::to_string(fd) && ++on_fd == k) return of_kind;
  }
  return -1;
}

long first_of(const std::vector<call>& calls, const std::string& name) {
  for (const call& c : calls)
    if (c.name == name) return 1;
  return -1;
}

const std::string traced_calls = "trace=openat,pread64,pwrite64,fchmod,rename,write";

// ---- Signals ----

struct stop_point {
  const char* name;
  std::string syscall;
  finder find;
  int read;     // glyphs converted before the stop
  bool sorted;  // the rewrite had replaced the file when the signal came
};

TEST(Signals, RunStoppedWithTheFileWholeAndCounted) {
  SKIP_ON_WINDOWS("strace");
  const std::vector<stop_point> points = {
      // The input's first read is its head, in setup; the second and third
      // are blocks of glyphs. The signal comes with the third: the glyph it
      // brings is the last one converted.
      {"during the conversion", "pread64",
       [](const std::vector<call>& c) { return nth_on(c, "pread64", opened(c, "in.raw"), 3); },
       65536 / 72 + 1, false},
      {"while the sorted copy is written", "pwrite64",
       [](const std::vector<call>& c) { return nth_on(c, "pwrite64", opened(c, "glyforge.tmp"), 2); },
       new_glyphs, false},
      {"before the sorted copy replaces the file", "fchmod",
       [](const std::vector<call>& c) { return first_of(c, "fchmod"); }, new_glyphs, false},
      {"as the sorted copy replaces the file", "rename",
       [](const std::vector<call>& c) { return first_of(c, "rename"); }, new_glyphs, true},
  };
  const std::vector<std::pair<int, std::string>> signals = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& p : points) {
    for (const auto& [sig, name] : signals) {
      SCOPED_TRACE(std::string(p.name) + ", " + name);
      test::temp_dir dir;
      test::write_file(dir.file("out.ptn"), old_file());
      test::write_file(dir.file("in.raw"), raw_input());
      const traced dry = run_traced(dir, {traced_calls});
      ASSERT_EQ(dry.result.status, 0) << dry.result.output;
      const long when = p.find(dry.calls);
      ASSERT_GT(when, 0) << "the run makes no such call";

      test::write_file(dir.file("out.ptn"), old_file());
      const traced t = run_traced(
          dir, {traced_calls, "inject=" + p.syscall + ":signal=" + name + ":when=" + std::to_string(when)});
      EXPECT_EQ(t.result.status, 128 + sig) << t.result.output;
      const std::string before = p.read < new_glyphs ? "" : sorting;
      EXPECT_TRUE(ends_with(t.result.output, "Start code:" + before + counts(p.read, p.read) +
                                                 interrupted(name)))
          << t.result.output;
      EXPECT_FALSE(has(t.result.output, convert_ok));
      EXPECT_EQ(test::names_in(dir.path), (std::vector<std::string>{"in.raw", "out.ptn"}));
      EXPECT_TRUE(whole(test::read_file(dir.file("out.ptn")), static_cast<std::uint32_t>(p.read), p.sorted));
      later_run_extends(dir, old_records + static_cast<std::uint32_t>(p.read));
    }
  }
}

// The glyforge process that strace started, by the children of strace's
// main thread; -1 until there is one.
pid_t child_of(pid_t parent) {
  std::ifstream f("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  long pid = -1;
  if (f >> pid) return static_cast<pid_t>(pid);
  return -1;
}

// A signal sent by this test, as a user's kill would: strace holds the run
// at the step before the rename for two seconds, and the test sends SIGTERM
// as soon as the sorted copy exists beside the output.
TEST(Signals, KillDuringTheRewrite) {
  SKIP_ON_WINDOWS("strace");
  const std::string strace = strace_path();
  if (strace.empty()) return;
  test::temp_dir dir, logs;
  test::write_file(dir.file("out.ptn"), old_file());
  test::write_file(dir.file("in.raw"), raw_input());
  test::write_file(logs.file("answers"), test::to_bytes(answers));

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string answers_path = logs.file("answers");
    if (freopen(answers_path.c_str(), "r", stdin) == nullptr || chdir(dir.path.c_str()) != 0) _exit(126);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    char* const env[] = {const_cast<char*>("LANG=C"), const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"), nullptr};
    execle(strace.c_str(), strace.c_str(), "-qq", "-o", "/dev/null", "-e", "trace=fchmod", "-e",
           "inject=fchmod:delay_enter=2000000", GLYFORGE_BINARY, static_cast<char*>(nullptr), env);
    _exit(127);
  }
  close(out[1]);

  // The copy is there once a name besides the two files is.
  bool copying = false;
  for (int i = 0; i < 10000 && !copying; ++i) {
    copying = test::names_in(dir.path).size() > 2;
    if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(copying) << "no temporary file appeared";
  pid_t run = -1;
  for (int i = 0; i < 1000 && run < 0; ++i) run = child_of(pid);
  ASSERT_GT(run, 0);
  ASSERT_EQ(kill(run, SIGTERM), 0);

  std::string shown;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) shown.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << shown;
  EXPECT_TRUE(ends_with(shown, sorting + counts(new_glyphs, new_glyphs) + interrupted("SIGTERM"))) << shown;
  EXPECT_EQ(test::names_in(dir.path), (std::vector<std::string>{"in.raw", "out.ptn"}));
  EXPECT_TRUE(whole(test::read_file(dir.file("out.ptn")), new_glyphs, false));
  later_run_extends(dir, old_records + new_glyphs);
}

// ---- A standard output that closes ----

// With its standard output gone, from the text before the rewrite or the
// one after it on, the run does the file work to its end and fails: it used
// to be killed by SIGPIPE with the file left unsorted.
TEST(Signals, ClosedStandardOutputLetsTheFileWorkFinish) {
  SKIP_ON_WINDOWS("strace");
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"closed before the rewrite", sorting},
      {"closed after the rewrite", counts(new_glyphs, new_glyphs)},
  };
  for (const auto& [name, text] : rows) {
    SCOPED_TRACE(name);
    test::temp_dir dir;
    test::write_file(dir.file("out.ptn"), old_file());
    test::write_file(dir.file("in.raw"), raw_input());
    const traced dry = run_traced(dir, {traced_calls});
    ASSERT_EQ(dry.result.status, 0) << dry.result.output;
    long when = 0, k = 0;
    for (const call& c : dry.calls) {
      if (c.name != "write") continue;
      ++k;
      if (c.args.size() >= 2 && c.args[1].find(text.substr(0, text.size() - 1)) != std::string::npos) {
        when = k;
        break;
      }
    }
    ASSERT_GT(when, 0);

    test::write_file(dir.file("out.ptn"), old_file());
    const traced t = run_traced(dir, {traced_calls, "inject=write:error=EPIPE:signal=SIGPIPE:when=" +
                                                        std::to_string(when) + "+"});
    EXPECT_EQ(t.result.status, 1) << t.result.output;
    EXPECT_FALSE(has(t.result.output, convert_ok));
    EXPECT_EQ(test::names_in(dir.path), (std::vector<std::string>{"in.raw", "out.ptn"}));
    EXPECT_TRUE(whole(test::read_file(dir.file("out.ptn")), new_glyphs, true));
  }
}

}  // namespace
