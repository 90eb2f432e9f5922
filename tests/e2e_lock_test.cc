// Two runs on one output file: one of them has it for the whole run, from
// setup's open to the end of its rewrite; the other is refused at once with
// status 1 and writes nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using glyforge::KIND_CMEX;
using glyforge::KIND_CWIN;
using test::bytes;

std::string in_use(const std::string& f) {
  return "Output file " + f + " is in use by another run. Try again when it has finished.\n";
}

bool has(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

bytes raw24(std::size_t first, std::size_t n) {
  return test::slice(test::test_data("eten24_common.raw"), first * 72, n * 72);
}

// A descriptor of its own on the file at path, holding an exclusive lock.
struct held_lock {
  int fd;
  explicit held_lock(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  ~held_lock() {
    if (fd >= 0) ::close(fd);
  }
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;
};

test::run_result run(const std::string& cwd, const std::string& answers,
                     const std::vector<std::string>& args = {}) {
  test::run_options o;
  o.cwd = cwd;
  o.input = answers;
  o.args = args;
  return test::run_glyforge(o);
}

// ---- A lock held elsewhere ----

// An existing file locked by another process: refused before the question,
// status 1, every file as it was. In Chinese the same refusal.
TEST(Lock, ExistingFileHeldElsewhereIsRefusedAtOnce) {
  SKIP_ON_WINDOWS("the test holds a flock, which Windows' locks under Wine do not see; "
                  "TwoRunsOnOneFileLoseNoGlyph tests the lock between two runs");
  struct row {
    const char* what;
    glyforge::file_kind kind;
    std::vector<std::string> env;
    std::string text;
  };
  const row rows[] = {
      {"CWIN", KIND_CWIN, {"LANG=C"}, in_use("out.ptn")},
      {"CMEX", KIND_CMEX, {"LANG=C"}, in_use("out.ptn")},
      {"Chinese", KIND_CWIN, {"LANG=zh_TW.Big5"},
       "\xBF\xE9\xA5\x58\xC0\xC9 out.ptn \xA5\xBF\xA5\xD1\xA5\x74"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir d;
    test::write_file(d.file("out.ptn"), test::pattern_file(r.kind, 24).codes({0xFA40, 0xFA41}));
    test::write_file(d.file("in.raw"), raw24(0, 3));
    const test::listing before = test::snapshot(d.path);
    held_lock lock(d.file("out.ptn"));
    test::run_options o;
    o.cwd = d.path;
    o.input = "out.ptn\ny\nin.raw\nFA40\n";
    o.env = r.env;
    const auto res = test::run_glyforge(o);
    EXPECT_EQ(res.status, 1) << res.output;
    EXPECT_TRUE(has(res.output, r.text)) << res.output;
    EXPECT_FALSE(has(res.output, "Continue(Y/N)?:")) << res.output;
    EXPECT_EQ(test::snapshot(d.path), before);
  }
}

// A new file that another run makes while this one is being answered: the
// later creation loses and is refused the same way, leaving the other
// run's file alone, whether that run still holds it or has finished.
TEST(Lock, NewFileMadeMeanwhileIsAnotherRuns) {
  SKIP_ON_WINDOWS("the run is held at its prompt on a pseudo-terminal");
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "other run holds it" : "other run has finished");
    test::temp_dir d;
    test::write_file(d.file("in.raw"), raw24(0, 3));
    test::terminal_run term({}, d.path);
    if (!term.started()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_TRUE(term.wait_for("OUTPUT file name:"));
    term.type("new.ptn\r");
    ASSERT_TRUE(term.wait_for("font size (16-64):")) << term.screen;
    const bytes other = test::pattern_file(KIND_CWIN, 24).codes({0xA140});
    test::write_file(d.file("new.ptn"), other);
    std::unique_ptr<held_lock> lock;
    if (held) lock = std::make_unique<held_lock>(d.file("new.ptn"));
    const test::listing before = test::snapshot(d.path);
    term.type("24\r");
    ASSERT_TRUE(term.wait_for("file name to convert:")) << term.screen;
    term.type("in.raw\r");
    ASSERT_TRUE(term.wait_for("Start code:")) << term.screen;
    term.type("FA40\r");
    EXPECT_EQ(term.finish(), 1);
    std::string want = in_use("new.ptn");
    want.replace(want.size() - 1, 1, "\r\n");
    EXPECT_TRUE(has(term.screen, want)) << term.screen;
    EXPECT_FALSE(has(term.screen, "Convert OK!"));
    EXPECT_EQ(test::snapshot(d.path), before);
  }
}

// ---- Two real runs ----

std::vector<std::uint16_t> codes_of(const bytes& f) {
  std::vector<std::uint16_t> c;
  const std::uint32_t n = test::get32(f, 12);
  const std::size_t record = 4 + test::get32(f, 20);
  for (std::uint32_t i = 0; i < n; ++i) c.push_back(test::get16(f, 256 + i * record + 2));
  return c;
}

// Two runs started together, each adding 500 glyphs of codes of its own to
// one CWIN file that both must rewrite into code order. Every run either
// converts or is refused as "in use"; the file ends holding the old records
// and those of every run that converted, in code order, and no more.
TEST(Lock, TwoRunsOnOneFileLoseNoGlyph) {
  const std::vector<std::uint16_t> old = {0xF9D6, 0xF9D7, 0xF9D8};
  const char* starts[2] = {"A140", "C940"};
  int refused = 0;
  for (int rep = 0; rep < 12; ++rep) {
    SCOPED_TRACE(rep);
    test::temp_dir d;
    test::write_file(d.file("out.ptn"), test::pattern_file(KIND_CWIN, 24).codes(old));
    test::write_file(d.file("a.raw"), raw24(0, 500));
    test::write_file(d.file("b.raw"), raw24(0, 500));
    test::run_result res[2];
    std::thread a([&] { res[0] = run(d.path, std::string("out.ptn\ny\na.raw\n") + starts[0] + "\n"); });
    std::thread b([&] { res[1] = run(d.path, std::string("out.ptn\ny\nb.raw\n") + starts[1] + "\n"); });
    a.join();
    b.join();

    std::set<std::uint16_t> want(old.begin(), old.end());
    for (int k = 0; k < 2; ++k) {
      if (res[k].status == 0) {
        EXPECT_TRUE(has(res[k].output, "Convert OK!\n")) << res[k].output;
        const auto codes = test::codes_from(static_cast<std::uint16_t>(std::stoul(starts[k], nullptr, 16)), 500);
        want.insert(codes.begin(), codes.end());
      } else {
        ++refused;
        EXPECT_EQ(res[k].status, 1) << res[k].output;
        EXPECT_TRUE(has(res[k].output, in_use("out.ptn"))) << res[k].output;
        EXPECT_FALSE(has(res[k].output, "Convert OK!"));
      }
    }
    EXPECT_FALSE(res[0].status == 1 && res[1].status == 1) << "one of them has the file";
    const bytes f = test::read_file(d.file("out.ptn"));
    const auto codes = codes_of(f);
    EXPECT_EQ(codes.size(), want.size());
    EXPECT_EQ(f.size(), 256 + codes.size() * 76);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::set<std::uint16_t>(codes.begin(), codes.end()), want);
    EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"a.raw", "b.raw", "out.ptn"}));
  }
  // Not asserted, since two runs may also follow each other: how often
  // they met.
  RecordProperty("refused", refused);
}

}  // namespace
