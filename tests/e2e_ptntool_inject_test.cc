// The outputs of ptntool's export, import and sheet are written whole or
// not at all. strace fails each system call that a command makes once it
// has started on its file, one at a time, and then sends SIGTERM at each;
// after each run no temporary file remains, the output is either absent or
// exactly what an undisturbed run makes, and a run that says its output is
// complete has left it so.
// When only standard output fails, the output stays and the status is 1.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

using test::bytes;

bool has(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

std::string complete(const std::string& out) {
  return "ptntool: " + out + " is complete; standard output could not be written\n";
}

const bytes& cwin24() {
  static const bytes f = test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 40 * 72));
  return f;
}

// A BDF font of the shipped glyphs, as export makes it.
const bytes& bdf24() {
  static const bytes font = [] {
    test::temp_dir d;
    test::write_file(d.file("in.ptn"), cwin24());
    test::run_options o;
    o.cwd = d.path;
    o.args = {"export", "in.ptn", "-o", "in.bdf"};
    const auto r = test::run_ptntool(o);
    if (r.status != 0) throw std::runtime_error("export failed: " + r.errors);
    return test::read_file(d.file("in.bdf"));
  }();
  return font;
}

// A command on its input, named in.*, making out.
struct command {
  const char* what;
  std::string input;
  const bytes& (*content)();
  std::vector<std::string> args;
  std::string out;
};

const std::vector<command>& commands() {
  static const std::vector<command> c = {
      {"export", "in.ptn", cwin24, {"export", "in.ptn", "-o", "out.bdf"}, "out.bdf"},
      {"import", "in.bdf", bdf24, {"import", "in.bdf", "-o", "out.ptn", "--size", "24"}, "out.ptn"},
      {"sheet", "in.ptn", cwin24, {"sheet", "in.ptn", "-o", "out.png"}, "out.png"},
  };
  return c;
}

std::string strace_path() {
  static const std::string path = test::find_program("strace");
  return path;
}

test::run_result run(const std::string& dir, const command& c,
                     const std::vector<std::string>& wrapper = {}) {
  test::run_options o;
  o.cwd = dir;
  o.args = c.args;
  // The leak checker of a sanitizer build cannot work under ptrace.
  o.env = {"LANG=C", "ASAN_OPTIONS=detect_leaks=0"};
  o.wrapper = wrapper;
  return test::run_ptntool(o);
}

// The system calls of an undisturbed run from the first that names its
// input, by name: how many of each came before that one, and how many in
// all.
struct calls {
  std::map<std::string, int> before, total;
};

calls calls_made(const command& c) {
  test::temp_dir d, logs;
  test::write_file(d.file(c.input), c.content());
  const std::string log = logs.file("trace.log");
  const auto r = run(d.path, c, {strace_path(), "-qq", "-o", log});
  EXPECT_EQ(r.status, 0) << r.errors;
  calls n;
  bool started = false;
  const std::string text = test::to_string(test::read_file(log));
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || paren == 0 || !std::isalpha(static_cast<unsigned char>(line[0])))
      continue;
    const std::string name = line.substr(0, paren);
    // The command line names the input too.
    if (!started && name != "execve" && has(line, "\"" + c.input + "\"")) started = true;
    ++n.total[name];
    if (!started) ++n.before[name];
  }
  return n;
}

// The error a failed call gives: memory calls run out of memory, every
// other call fails as a device would.
std::string error_of(const std::string& call) {
  return call == "mmap" || call == "munmap" || call == "mremap" ? "ENOMEM" : "EIO";
}

// Runs each command with the fault at each of its calls, from the first
// that names its input on; fault gives strace's inject= for a call and the
// how-manieth. Returns the runs made.
int sweep(bool signal, const std::function<std::string(const std::string&, int)>& fault) {
  int injected = 0;
  for (const command& c : commands()) {
    SCOPED_TRACE(c.what);
    bytes reference;
    {
      test::temp_dir d;
      test::write_file(d.file(c.input), c.content());
      const auto r = run(d.path, c);
      EXPECT_EQ(r.status, 0) << r.errors;
      reference = test::read_file(d.file(c.out));
    }
    const calls made = calls_made(c);
    for (const auto& [call, total] : made.total) {
      // Calls that cannot fail so: the end of the process, brk (which
      // answers a refusal with the old break, never an error), futex
      // (whose errors are a timeout or a changed word).
      if (call == "exit_group" || call == "exit" || call == "brk" || call == "futex") continue;
#ifdef __SANITIZE_ADDRESS__
      // The sanitizer's allocator takes its memory with mmap and ends the
      // process its own way when it gets none.
      if (!signal && (call == "mmap" || call == "munmap" || call == "mremap")) continue;
#endif
      const int first = made.before.count(call) ? made.before.at(call) + 1 : 1;
      for (int when = first; when <= total; ++when) {
        SCOPED_TRACE(call + " #" + std::to_string(when));
        test::temp_dir d;
        test::write_file(d.file(c.input), c.content());
        const auto r = run(d.path, c,
                           {strace_path(), "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                            "inject=" + call + ":" + fault(call, when)});
        ++injected;
        // A signal ends the run by its default action, at once or, during
        // the write of the output, once the temporary file is gone or in
        // place.
        if (signal) {
          EXPECT_TRUE(r.status == 0 || r.status == 128 + 15) << r.status << " " << r.errors;
        } else {
          EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << " " << r.errors;
        }
        // Nothing but the input and the output.
        for (const auto& name : test::names_in(d.path))
          EXPECT_TRUE(name == c.input || name == c.out) << "left " << name << "; " << r.errors;
        EXPECT_EQ(test::read_file(d.file(c.input)), c.content());
        const bool said_complete = has(r.errors, complete(c.out));
        const bool made_out = test::file_exists(d.file(c.out));
        if (made_out) {
          EXPECT_EQ(test::read_file(d.file(c.out)), reference) << r.errors;
        }
        if (r.status == 0 || said_complete) {
          EXPECT_TRUE(made_out) << r.status << " " << r.errors;
        } else if (!signal) {
          EXPECT_FALSE(made_out) << r.status << " " << r.errors;
        }
        if (said_complete) {
          EXPECT_EQ(r.status, 1);
        }
      }
    }
  }
  return injected;
}

TEST(PtntoolInjected, EveryCallOfExportImportAndSheetLeavesAWholeOutputOrNone) {
  SKIP_ON_WINDOWS("failures are injected with strace");
  ASSERT_NE(strace_path(), "") << "strace not found: run tools/install-deps";
  const int runs = sweep(false, [](const std::string& call, int when) {
    return "error=" + error_of(call) + ":when=" + std::to_string(when);
  });
  EXPECT_GT(runs, 60);
}

// SIGTERM as each call returns: the run ends, and leaves no temporary file
// and a whole output or none.
TEST(PtntoolInjected, ASignalAtEveryCallLeavesAWholeOutputOrNone) {
  SKIP_ON_WINDOWS("signals are injected with strace");
  ASSERT_NE(strace_path(), "") << "strace not found: run tools/install-deps";
  const int runs = sweep(true, [](const std::string&, int when) {
    return "signal=SIGTERM:when=" + std::to_string(when);
  });
  EXPECT_GT(runs, 60);
}

// Standard output that fails once the output is whole: the output stays,
// the run says so and ends with status 1; a second run finds it there.
TEST(PtntoolStandardOutput, FailingAfterACompleteOutputKeepsItWithStatus1) {
  SKIP_ON_WINDOWS("/dev/full");
  for (const command& c : commands()) {
    if (std::string(c.what) == "sheet") continue;  // it says nothing on standard output
    SCOPED_TRACE(c.what);
    test::temp_dir d;
    test::write_file(d.file(c.input), c.content());
    test::run_options o;
    o.cwd = d.path;
    o.args = c.args;
    o.stdout_path = "/dev/full";
    const auto r = test::run_ptntool(o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, complete(c.out));
    test::temp_dir clean;
    test::write_file(clean.file(c.input), c.content());
    o.cwd = clean.path;
    o.stdout_path = "";
    ASSERT_EQ(test::run_ptntool(o).status, 0);
    EXPECT_EQ(test::read_file(d.file(c.out)), test::read_file(clean.file(c.out)));
    EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{c.input, c.out}));

    // A reader gone from the pipe is the same failure, not a signal.
    test::temp_dir piped;
    test::write_file(piped.file(c.input), c.content());
    o.cwd = piped.path;
    o.stdout_closed = true;
    const auto p = test::run_ptntool(o);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.errors, complete(c.out));
    EXPECT_EQ(test::read_file(piped.file(c.out)), test::read_file(clean.file(c.out)));
  }
  // A command that makes no file fails as before: status 2.
  test::temp_dir d;
  test::write_file(d.file("in.ptn"), cwin24());
  test::run_options o;
  o.cwd = d.path;
  o.args = {"list", "in.ptn"};
  o.stdout_path = "/dev/full";
  const auto r = test::run_ptntool(o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "ptntool: cannot write the standard output: No space left on device\n");
}

}  // namespace
