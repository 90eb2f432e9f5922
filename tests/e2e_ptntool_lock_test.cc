// ptntool reads a pattern file beside glyforge: every command that reads
// one takes a shared lock, waits for a writer's exclusive lock to go (10 s,
// or PTNTOOL_LOCK_WAIT_MS), then refuses "in use"; a read therefore never
// sees a file that glyforge is writing.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using test::bytes;
using clock_type = std::chrono::steady_clock;

bool has(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

// A descriptor of the test's own on the file at path, holding a lock.
struct held_lock {
  int fd;
  held_lock(const std::string& path, int how) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::flock(fd, how | LOCK_NB), 0);
  }
  ~held_lock() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;
};

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

test::run_result ptntool(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {"LANG=C"}) {
  test::run_options o;
  o.cwd = dir;
  o.args = args;
  o.env = env;
  return test::run_ptntool(o);
}

// The reading commands, each on the file f; the sheet and the export name
// their output, which a refused run does not make.
struct reading {
  const char* what;
  std::vector<std::string> args;
  const char* made;  // the output of a run that succeeds, or ""
};

const std::vector<reading>& readings() {
  static const std::vector<reading> r = {
      {"list", {"list", "f"}, ""},
      {"show", {"show", "f", "FA40"}, ""},
      {"check", {"check", "f"}, ""},
      {"export", {"export", "f", "-o", "f.bdf"}, "f.bdf"},
      {"sheet", {"sheet", "f", "-o", "f.png"}, "f.png"},
  };
  return r;
}

const bytes& cwin24() {
  static const bytes f = test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 20 * 72));
  return f;
}

// ---- A lock held by the test ----

// A writer that finishes within the wait: each command waits for it, then
// reads the file as it is and succeeds.
TEST(PtntoolLock, ReadersWaitForAWriterToFinish) {
  SKIP_ON_WINDOWS("the test holds a flock, which Windows' locks under Wine do not see");
  for (const reading& c : readings()) {
    SCOPED_TRACE(c.what);
    test::temp_dir d;
    test::write_file(d.file("f"), cwin24());
    held_lock writer(d.file("f"), LOCK_EX);
    const auto started = clock_type::now();
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      writer.release();
    });
    const auto r = ptntool(d.path, c.args);
    release.join();
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_GE(seconds_since(started), 0.65);
    if (*c.made) {
      EXPECT_TRUE(test::file_exists(d.file(c.made)));
    }
  }
}

// A writer that holds the file past the wait: refused as in use, status
// 2, nothing made, the file as it was.
TEST(PtntoolLock, ReadersRefuseAFileHeldPastTheirWait) {
  SKIP_ON_WINDOWS("the test holds a flock, which Windows' locks under Wine do not see");
  for (const reading& c : readings()) {
    SCOPED_TRACE(c.what);
    test::temp_dir d;
    test::write_file(d.file("f"), cwin24());
    held_lock writer(d.file("f"), LOCK_EX);
    const auto started = clock_type::now();
    const auto r = ptntool(d.path, c.args, {"LANG=C", "PTNTOOL_LOCK_WAIT_MS=300"});
    const double waited = seconds_since(started);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors,
              "ptntool: f is in use: another program is writing it; try again when it has "
              "finished\n");
    EXPECT_GE(waited, 0.28);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"f"});
    EXPECT_EQ(test::read_file(d.file("f")), cwin24());
  }
}

// Readers share the file: another reader's lock keeps none waiting, and
// a glyforge run on a file being read is refused at once, as in use.
TEST(PtntoolLock, ReadersShareTheFileAndKeepGlyforgeOut) {
  SKIP_ON_WINDOWS("the test holds a flock, which Windows' locks under Wine do not see");
  test::temp_dir d;
  test::write_file(d.file("f"), cwin24());
  test::write_file(d.file("in.raw"), test::slice(test::shipped_raw(24), 0, 72));
  held_lock reader(d.file("f"), LOCK_SH);
  const auto started = clock_type::now();
  const auto r = ptntool(d.path, {"list", "f"}, {"LANG=C", "PTNTOOL_LOCK_WAIT_MS=5000"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_LT(seconds_since(started), 2.0);

  test::run_options o;
  o.cwd = d.path;
  o.input = "f\ny\nin.raw\nFA40\n";
  const auto g = test::run_glyforge(o);
  EXPECT_EQ(g.status, 1);
  EXPECT_TRUE(has(g.output, "is in use by another run")) << g.output;
  EXPECT_EQ(test::read_file(d.file("f")), cwin24());
}

// ---- A glyforge run ----

// A glyforge run holds its output from its open to its end, here while it
// waits some seconds for the answer to its question: a read started then
// waits for the run to end and reads the file. On Windows the same, with
// the Windows programs' own locks. A run that starts while a read of the
// test holds the file is refused at once (glyforge does not wait); then the
// test starts another.
TEST(PtntoolLock, ReadersWaitForAGlyforgeRun) {
  test::temp_dir d;
  test::write_file(d.file("f.ptn"), cwin24());
  test::run_options o;
  o.cwd = d.path;
  // Wine takes its time to start a program: there the run waits longer.
  const int hold = test::on_windows() ? 8 : 3;
  o.args = {"-c", "(printf 'f.ptn\\n'; sleep " + std::to_string(hold) + "; printf 'n\\n') | \"$@\"",
            "sh"};
  std::string glyforge = GLYFORGE_BINARY;
  if (test::on_windows()) {
    o.args.push_back(std::getenv("GLYFORGE_TEST_WRAPPER"));
    glyforge = std::getenv("GLYFORGE_TEST_GLYFORGE");
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINESERVER", "WINELOADER", "HOME"})
      if (const char* v = std::getenv(name)) o.env.push_back(std::string(name) + "=" + v);
  }
  o.args.push_back(glyforge);

  for (int attempt = 0; attempt < 5; ++attempt) {
    test::run_result run;
    std::thread g([&] { run = test::run_program("/bin/sh", o); });
    // Give the run its start; then, once a read that does not wait finds
    // the file in use, the run holds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(hold * 1000 / 4));
    bool held = false;
    for (int i = 0; i < 40 && !held; ++i) {
      const auto r = ptntool(d.path, {"list", "f.ptn"}, {"LANG=C", "PTNTOOL_LOCK_WAIT_MS=0"});
      held = r.status == 2 && has(r.errors, "in use");
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto started = clock_type::now();
    const auto r = held ? ptntool(d.path, {"list", "f.ptn"}) : test::run_result{};
    const double waited = seconds_since(started);
    g.join();
    if (has(run.output, "is in use by another run")) continue;
    ASSERT_TRUE(held) << "the run never held the file: " << run.output;
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(has(r.output, "# records: 20")) << r.output;
    EXPECT_GT(waited, 0.2);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(test::read_file(d.file("f.ptn")), cwin24());
    return;
  }
  FAIL() << "every run found the file in use";
}

// ---- Reads during runs ----

// glyforge rewrites a file in place again and again, each run over every
// record, alternating between two sets of glyphs, while export and sheet
// read it. Every read gives the export or the sheet of one whole state of
// the file, never a mix. Glyph size 64 makes the 500 records 258 KB, which
// glyforge writes in several blocks and ptntool reads in several.
TEST(PtntoolLock, ReadsDuringRunsInPlaceSeeWholeFiles) {
  SKIP_ON_WINDOWS("hundreds of runs take minutes under Wine");
  const bytes raw = test::shipped_raw(24);
  const bytes a = test::slice(raw, 0, 500 * 72);
  bytes b(a.rbegin(), a.rend());  // other glyphs, byte for byte reversed
  test::temp_dir d;
  test::write_file(d.file("a.raw"), a);
  test::write_file(d.file("b.raw"), b);

  // The export and the sheet of each whole state.
  std::set<bytes> bdfs, pngs;
  for (const char* in : {"b.raw", "a.raw"}) {
    test::run_options o;
    o.cwd = d.path;
    o.input = test::file_exists(d.file("f.ptn")) ? std::string("f.ptn\ny\n") + in + "\nFA40\n"
                                                 : std::string("f.ptn\n64\n") + in + "\nFA40\n";
    ASSERT_EQ(test::run_glyforge(o).status, 0);
    ASSERT_EQ(ptntool(d.path, {"export", "f.ptn", "-o", "s.bdf"}).status, 0);
    ASSERT_EQ(ptntool(d.path, {"sheet", "f.ptn", "-o", "s.png"}).status, 0);
    bdfs.insert(test::read_file(d.file("s.bdf")));
    pngs.insert(test::read_file(d.file("s.png")));
    ::unlink(d.file("s.bdf").c_str());
    ::unlink(d.file("s.png").c_str());
  }
  ASSERT_EQ(bdfs.size(), 2u);
  ASSERT_EQ(pngs.size(), 2u);

  constexpr int runs = 300;
  std::atomic<bool> done{false};
  int converted = 0, refused = 0;
  std::thread writer([&] {
    for (int i = 0; i < runs; ++i) {
      test::run_options o;
      o.cwd = d.path;
      o.input = std::string("f.ptn\ny\n") + (i % 2 ? "a.raw" : "b.raw") + "\nFA40\n";
      const auto r = test::run_glyforge(o);
      if (r.status == 0)
        ++converted;
      else if (r.status == 1 && has(r.output, "is in use by another run"))
        ++refused;
      else
        ADD_FAILURE() << "run " << i << ": " << r.status << " " << r.output;
    }
    done = true;
  });
  int reads = 0, mixed = 0;
  while (!done || reads < 2) {
    const bool sheet = reads % 2;
    const std::string out = sheet ? "r.png" : "r.bdf";
    const auto r = ptntool(d.path, {sheet ? "sheet" : "export", "f.ptn", "-o", out});
    ASSERT_EQ(r.status, 0) << r.errors;
    if (!(sheet ? pngs : bdfs).count(test::read_file(d.file(out)))) ++mixed;
    ::unlink(d.file(out).c_str());
    ++reads;
  }
  writer.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  EXPECT_EQ(converted + refused, runs);
  EXPECT_GT(converted, 0);
  // The file is whole after the last run too.
  EXPECT_EQ(ptntool(d.path, {"check", "f.ptn"}).status, 0);
}

}  // namespace
