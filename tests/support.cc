/*
 * Supplies what the tests stand on: scratch directories, runs of the programs as child processes,
 * and pattern files built and decoded byte by byte. Runs of glyforge and ptntool pass through
 * run_tool, which on Windows puts a wrapper and Wine's settings in front, and end in run_program,
 * which forks, collects the output and reaps the child. Interactive runs go through terminal_run
 * on a pseudo-terminal instead, where the constructor starts the child, the waiting methods gather
 * its screen and finish reaps it. The pattern_file builder holds settings until build lays them
 * out, while read_pattern turns such bytes back into codes and ink. Directory snapshots and parsed
 * strace text let tests compare what a run did to the file system.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "codes/codes.h"
#include "pattern/format.h"

namespace test {

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/glyforge-test.XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path = buf.data();
  // Readable and searchable by an unprivileged user, for the runs as nobody.
  chmod(path.c_str(), 0777);
}

temp_dir::~temp_dir() {
  // The error_code overloads keep the destructor from throwing when something cannot be listed or
  // removed.
  std::error_code ec;
  // Give back write permission that a test took away, so that removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The mode is changed before the iterator steps into the directory, so one that had lost its
    // permissions can still be entered. Links are skipped because chmod would follow them and
    // change a directory outside this tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0777);
  }
  chmod(path.c_str(), 0777);
  std::filesystem::remove_all(path, ec);
}

bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators take the bytes as they are; formatted extraction would drop white
  // space.
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target does
  // not.
  return lstat(path.c_str(), &st) == 0;
}

bytes to_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }
std::string to_string(const bytes& b) { return std::string(b.begin(), b.end()); }

bytes slice(const bytes& b, std::size_t from, std::size_t n) {
  // A range that ends exactly at the end is allowed, as is an empty one there; one byte more
  // throws.
  if (from + n > b.size()) throw std::out_of_range("slice past the end");
  return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // The directory iterator gives no fixed order; sorting lets tests compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

bytes test_data(const std::string& name) {
  return read_file(std::string(GLYFORGE_TEST_DATA) + "/" + name);
}

namespace {

// An unset variable and an empty one both come back as an empty string, so callers need a single
// test.
std::string from_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

const std::string& windows_glyforge() {
  // Read once and kept, so the choice between native and Windows runs cannot change in the middle
  // of a test program.
  static const std::string p = from_env("GLYFORGE_TEST_GLYFORGE");
  return p;
}

const std::string& glyforge_binary() {
  static const std::string p = on_windows() ? windows_glyforge() : GLYFORGE_BINARY;
  return p;
}

const std::string& ptntool_binary() {
  static const std::string p = on_windows() ? from_env("GLYFORGE_TEST_PTNTOOL") : PTNTOOL_BINARY;
  return p;
}

}  // namespace

// The Windows mode is on exactly when GLYFORGE_TEST_GLYFORGE names a program.
bool on_windows() { return !windows_glyforge().empty(); }

// Tells whether the arguments can be used in this run: natively any bytes will do, on Windows a
// byte of 0x80 or more rules them out. The cast matters where char is signed: 0xA4 would be -92
// there and slip under the limit.
bool arguments_pass(const std::vector<std::string>& args) {
  if (!on_windows()) return true;
  for (const std::string& a : args)
    for (char c : a)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

const bytes& shipped_raw(int size) {
  // Both sets are loaded on the first call, whichever size is asked for, and the returned
  // references stay valid for later calls. Any size other than 16 gets the 24 set.
  static const bytes eten15 = test_data("eten15_common.raw");
  static const bytes eten24 = test_data("eten24_common.raw");
  return size == 16 ? eten15 : eten24;
}

bool is_root() { return geteuid() == 0; }

namespace {

// Returns the exit status of chattr, or -1 if it is not installed, so a caller comparing with 0
// treats both kinds of failure alike.
int chattr(const std::string& flag, const std::string& path) {
  const std::string chattr_path = find_program("chattr");
  if (chattr_path.empty()) return -1;
  run_options o;
  o.args = {flag, path};
  o.env = {"LANG=C"};
  return run_program(chattr_path, o).status;
}

}  // namespace

bool can_make_immutable() {
  // Found out by trying, since being root is not enough on every file system. The result is kept
  // for later calls. The flag is taken off again before d goes out of scope, as an immutable
  // directory could not be removed.
  static const bool can = [] {
    if (!is_root()) return false;
    temp_dir d;
    const std::string probe = d.file("probe");
    if (mkdir(probe.c_str(), 0755) != 0 || chattr("+i", probe) != 0) return false;
    chattr("-i", probe);
    return true;
  }();
  return can;
}

immutable_dir::immutable_dir(std::string p) : path(std::move(p)) {
  // If this throws, the destructor does not run, so the flag is cleared only where it was set.
  if (chattr("+i", path) != 0) throw std::runtime_error("chattr +i " + path);
}

immutable_dir::~immutable_dir() { chattr("-i", path); }

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/bin:/bin";
  // Walks the colon-separated list. For "/usr/bin:/bin", the first part is 0 to 8, the next starts
  // at 9 and ends at 13, and then at is 14, past the size, which ends the loop. The first
  // executable match wins.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string p = dirs.substr(at, end - at) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
    at = end + 1;
  }
  return "";
}

namespace {

// An unprivileged user may not reach the build tree; it runs a copy of the
// glyforge binary from a directory of its own.
struct binary_copy {
  std::string dir, path;
  binary_copy() {
    char tmpl[] = "/tmp/glyforge-bin.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    // mkdtemp makes the directory with mode 0700; without this another user could not reach the
    // binary inside.
    chmod(tmpl, 0755);
    dir = tmpl;
    path = dir + "/glyforge";
    std::filesystem::copy_file(GLYFORGE_BINARY, path);
    chmod(path.c_str(), 0755);
  }
  // The destructor removes the directory, so a second object with the same path would lose its
  // binary when the first one goes.
  binary_copy(const binary_copy&) = delete;
  binary_copy& operator=(const binary_copy&) = delete;
  ~binary_copy() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Made once, on first use, also when runs come from several threads.
const std::string& unprivileged_binary() {
  static const binary_copy copy;
  return copy.path;
}

// An unlinked temporary file, for standard input or standard error.
int scratch_file() {
  char path[] = "/tmp/glyforge-stdio.XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // The file lives on through its descriptor and vanishes when the last one is closed, so nothing
  // is left to clean up even if the run is killed.
  unlink(path);
  return fd;
}

}  // namespace

// Runs the program to its end and returns its status and output. Standard output and standard
// error share one pipe, and so keep their order, unless the options send them elsewhere. The
// environment is exactly options.env; nothing is inherited.
run_result run_program(const std::string& program, const run_options& options) {
  // Standard input comes from a file, so that a run sees a plain non-terminal.
  int in_fd = scratch_file();
  if (!options.input.empty() &&
      write(in_fd, options.input.data(), options.input.size()) !=
          static_cast<ssize_t>(options.input.size()))
    throw std::runtime_error("stdin write failed");
  // The child shares this descriptor's file offset, which the write left at the end; without the
  // rewind it would read nothing.
  lseek(in_fd, 0, SEEK_SET);
  // Separate errors go to a file rather than a second pipe: the parent then has a single pipe to
  // drain, and a child with much to say on standard error cannot block on a full one.
  const int err_fd = options.separate_errors ? scratch_file() : -1;

  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) throw std::runtime_error("pipe failed");
  int out_fd = -1;
  if (!options.stdout_path.empty()) {
    out_fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0) throw std::runtime_error("cannot open " + options.stdout_path);
  } else if (options.stdout_closed) {
    // A pipe whose read end is already closed: the run's first write to standard output raises
    // SIGPIPE, or fails with EPIPE if the program ignores the signal.
    int gone[2];
    if (pipe2(gone, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    close(gone[0]);
    out_fd = gone[1];
  }

  // Only root can change to another user; for anyone else the run is unprivileged already.
  const bool drop = options.unprivileged && geteuid() == 0;
  // With a wrapper, its first word becomes argv[0] and so the program that execve starts, with the
  // real program as an argument. execve does not search PATH, so that first word has to be a
  // usable path.
  std::vector<std::string> argv_s = options.wrapper;
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // execve wants pointers to writable strings, hence the copies. The vectors must not change once
  // their pointers are taken. All of this is built before the fork, so that the child need not
  // allocate memory, which is unsafe after a fork from a process with several threads.
  std::vector<std::string> env_s = options.env;
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The test's own SIGPIPE setting is not the run's.
    signal(SIGPIPE, SIG_DFL);
    // dup2 clears the close-on-exec flag on the new descriptor, so 0, 1 and 2 survive execve even
    // where the source was opened with O_CLOEXEC.
    dup2(in_fd, 0);
    dup2(out_fd >= 0 ? out_fd : pipe_fd[1], 1);
    dup2(err_fd >= 0 ? err_fd : pipe_fd[1], 2);
    if (err_fd >= 0) close(err_fd);
    close(in_fd);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    // Status 126 tells that the child could not be set up, 127 that execve failed; a program under
    // test could return either itself.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      // With the signal ignored, which execve preserves, a write past the limit fails with EFBIG
      // and the program has to handle it. By default the signal would kill the process.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
    }
    if (drop) {
      // The user goes last: after setuid the process no longer has the right to change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in_fd);
  // While the parent held its own write end, the read loop would never see the end of the output.
  close(pipe_fd[1]);
  if (out_fd >= 0) close(out_fd);
  run_result result;
  char buf[4096];
  // Read to the end of the output; but a process that outlives the run may
  // hold the pipe open (a Wine server, or a Wine service, that the run
  // started because none was running): once the run has ended, two quiet
  // seconds end the output too.
  int wstatus = 0;
  bool ended = false;
  for (;;) {
    // While the child runs, each 100 ms of silence leads to a look at whether it has ended,
    // without blocking. Once it has, the wait grows to 2000 ms and the next silence leaves the
    // loop. Output that arrives in between is still taken, and end of file leaves at once.
    pollfd p{pipe_fd[0], POLLIN, 0};
    const int ready = poll(&p, 1, ended ? 2000 : 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (ended) break;
      ended = waitpid(pid, &wstatus, WNOHANG) == pid;
      continue;
    }
    ssize_t n = read(pipe_fd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(pipe_fd[0]);
  // End of file can come before the child has exited, so wait for it here. If the loop has already
  // reaped it, ended is set and a second waitpid must not happen, as the pid is no longer ours.
  while (!ended && waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A death by signal is reported the way shells do: SIGKILL, number 9, gives 128 + 9 = 137.
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  if (err_fd >= 0) {
    // The child wrote through the same file offset, which now stands at the end of its messages.
    lseek(err_fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(err_fd, buf, sizeof buf)) > 0) result.errors.append(buf, static_cast<std::size_t>(n));
    close(err_fd);
  }
  return result;
}

void mark_wine_failure(const char* what) {
  // There is no current test outside a running one, for instance during global set-up; question
  // marks stand in then.
  const auto* t = testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "%s: %s.%s\n", what, t ? t->test_suite_name() : "?", t ? t->name() : "?");
}

namespace {

// glyforge or ptntool, on Windows the .exe under Wine. Nothing of a run as
// another user, a file size limit or a wrapper reaches a Windows program
// through Wine: a test that needs them skips its Windows run.
run_result run_tool(const std::string& binary, const run_options& options) {
  if (!on_windows()) return run_program(binary, options);
  // Throws rather than running without the option, which could let a test pass without having
  // tested anything.
  if (options.unprivileged || options.file_size_limit >= 0 || !options.wrapper.empty())
    throw std::logic_error("a run as another user, with a file size limit or a wrapper on Windows");
  run_options o = options;
  o.wrapper = {from_env("GLYFORGE_TEST_WRAPPER")};
  // Wine's own settings: its prefix, its quiet, where it keeps its files.
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINESERVER", "WINELOADER", "HOME"}) {
    // run_program hands over only the listed environment, so the settings that Wine needs are
    // copied one by one, those that are set.
    const char* v = std::getenv(name);
    if (v) o.env.push_back(std::string(name) + "=" + v);
  }
  run_result r = run_program(binary, o);
  // Wine itself now and then dies on its way out of a finished run: ld.so's
  // _dl_fini assertion, status 127. Such a run says nothing of the program;
  // the line below lets tools/wine-retry tell it from a failure.
  const std::string all = r.output + r.errors;
  if (r.status == 127 && all.find("_dl_fini") != std::string::npos &&
      all.find("Assertion") != std::string::npos)
    mark_wine_failure("wine-died-on-exit");
  // Under load Wine now and then fails to start a program at all (its
  // internal error 1359, or status 1 and not a byte written). Both programs
  // say something on every run that ends in a failure, so a run that ends
  // non-zero having written nothing at all is Wine's, not theirs.
  else if (r.status != 0 && all.empty())
    mark_wine_failure("wine-failed-to-run");
  return r;
}

}  // namespace

run_result run_glyforge(const run_options& options) {
  // The copy is needed only where the user really changes, which is the same condition that
  // run_program uses to drop.
  const bool drop = options.unprivileged && geteuid() == 0;
  return run_tool(drop ? unprivileged_binary() : glyforge_binary(), options);
}

std::vector<std::string> tool_env(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return {"LANG=C", std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "HOME=" + dir};
}

// Decodes a pattern file into Big5 codes and ink, whichever kind it is. The file must hold at
// least 10 bytes, because the magic is taken through unchecked iterators; later reads go through
// at() and throw when out of range.
file_glyphs read_pattern(const bytes& file) {
  const std::string magic(file.begin() + 2, file.begin() + 10);
  if (magic != "CWIN_PTN" && magic != "CMEX_PTN") throw std::runtime_error("not a pattern file");
  file_glyphs out;
  out.cmex = magic == "CMEX_PTN";
  out.size = get16(file, 16);
  const int n = out.size;
  const std::uint32_t bitmap = get32(file, 20);
  const int rows = out.cmex && n == 16 ? 15 : n;  // a CMEX glyph of size 16 lacks row 0
  // Rows are padded to whole bytes: 16 pixels take 2, 24 take 3, and 20 would take (20 + 7) / 8 =
  // 3.
  const int bpr = (n + 7) / 8;
  // These two bytes mark a CMEX file whose records hold ETen codes; they are turned into Big5
  // below, so that tests can compare glyphs across kinds.
  const bool eten = out.cmex && file.at(198) == 0x9A && file.at(199) == 0xAC;
  // Records run from offset 256 to the end of the file; the count fields are not consulted, and an
  // incomplete last record is left out. With a 32-byte bitmap the records start at 256, 292, 328
  // and so on.
  for (std::size_t at = 256; at + 4 + bitmap <= file.size(); at += 4 + bitmap) {
    file_glyph g;
    g.code = get16(file, at + 2);
    if (eten) g.code = glyforge::codes::eten2big(g.code);
    g.ink.assign(static_cast<std::size_t>(n * n), false);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < n; ++c) {
        // The leftmost pixel is the highest bit. Column 10 is in byte 10 / 8 = 1 of its row, under
        // the mask 0x80 >> 2 = 0x20.
        const bool bit = file.at(at + 4 + static_cast<std::size_t>(r * bpr + c / 8)) & (0x80 >> (c % 8));
        // Where 15 rows are stored for size 16, stored row 0 lands in row 0 + 16 - 15 = 1 and row
        // 0 stays blank. A set bit is ink in a CMEX file and background in a CWIN file, hence the
        // inversion.
        g.ink[static_cast<std::size_t>((r + n - rows) * n + c)] = out.cmex ? bit : !bit;
      }
    out.glyphs.push_back(std::move(g));
  }
  return out;
}

run_result run_fontforge(const std::string& dir, const std::string& script,
                         const std::vector<std::string>& args) {
  const std::string fontforge = find_program("fontforge");
  if (fontforge.empty())
    throw std::runtime_error("fontforge is not installed (fontforge-nox; tools/install-deps)");
  const std::string path = dir + "/script.py";
  write_file(path, to_bytes(script));
  run_options o;
  o.args = {"-lang=py", "-script", path};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.cwd = dir;
  o.env = tool_env(dir);
  return run_program(fontforge, o);
}

run_result run_ptntool(run_options options) {
  // Set whatever the caller asked for, so the messages of ptntool never mix with its output.
  options.separate_errors = true;
  options.unprivileged = false;  // the copy for unprivileged runs is glyforge's
  return run_tool(ptntool_binary(), options);
}

outcome ptntool(const temp_dir& d, const std::vector<std::string>& args) {
  run_options o;
  o.args = args;
  o.cwd = d.path;
  const run_result r = run_ptntool(o);
  return {r.status, r.output, r.errors};
}

bytes glyforge_pattern(const std::vector<std::string>& args, int size, const bytes& raw,
                       const std::string& start) {
  temp_dir d;
  write_file(d.file("in.raw"), raw);
  run_options o;
  o.args = args;
  o.cwd = d.path;
  // Answers to the program's prompts, one a line in the order it asks: output file, glyph size,
  // raw file and start. Changing the order of the prompts breaks every caller of this helper.
  o.input = "out.ptn\n" + std::to_string(size) + "\nin.raw\n" + start + "\n";
  const run_result r = run_glyforge(o);
  if (r.status != 0) throw std::runtime_error("glyforge failed: " + r.output);
  return read_file(d.file("out.ptn"));
}

terminal_run::terminal_run(const std::vector<std::string>& args, const std::string& cwd,
                           const std::vector<std::string>& env, const std::string& program,
                           unsigned short columns) {
  if (on_windows()) throw std::logic_error("a pseudo-terminal run on Windows");
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  // When the terminal cannot be set up, the constructor returns without starting a child.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const char* slave = ptsname(master_);
  if (!slave) return;
  if (columns != 0) {
    // Set before the fork, so the program sees the width from its first query on.
    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = columns;
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0) return;
  }
  std::vector<std::string> argv_s = {program.empty() ? std::string(GLYFORGE_BINARY) : program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = env;
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
  // before use.
  std::string slave_name = slave;
  pid_ = fork();
  if (pid_ == 0) {
    // A new session has no controlling terminal; on Linux the open that follows then makes the
    // slave that terminal. That is what lets control characters typed at the master, such as an
    // interrupt, reach the program as signals.
    setsid();
    int fd = open(slave_name.c_str(), O_RDWR);
    if (fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2) close(fd);
    close(master_);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

terminal_run::~terminal_run() {
  // A status_ below 0 means that finish has not reaped the child. Once it has, the pid may belong
  // to another process and must not be killed.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Searches everything shown since the start, so text that has already appeared matches at once. To
// wait for a repeated prompt, a test has to look for something new or clear screen first.
bool terminal_run::wait_for(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (screen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    read_some(50);
  }
  return true;
}

// Waits until the program has switched off line-by-line input. Keys typed before that would be
// handled by the terminal's line editing. Output is read meanwhile, so the program cannot stall on
// a full terminal buffer before it gets there.
bool terminal_run::wait_raw() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  termios t;
  while (std::chrono::steady_clock::now() < deadline) {
    if (tcgetattr(master_, &t) == 0 && !(t.c_lflag & ICANON)) return true;
    read_some(1);
  }
  return false;
}

void terminal_run::type(const std::string& s) {
  if (write(master_, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::abort();
}

int terminal_run::finish() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int w = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // The screen is read while waiting, since a child blocked on writing would never exit.
    read_some(20);
    if (waitpid(pid_, &w, WNOHANG) == pid_) {
      // What the child wrote just before it ended may still be in the terminal, so read on until
      // nothing more comes.
      while (read_some(20)) {
      }
      status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
      return status_;
    }
  }
  // On a timeout status_ stays as it was, which leaves the killing and reaping to the destructor.
  return -1;
}

bool terminal_run::read_some(int timeout_ms) {
  pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) != 1) return false;
  char buf[512];
  ssize_t n = read(master_, buf, sizeof buf);
  // On Linux, reading the master fails with EIO once the slave side is closed, so the end of the
  // program arrives here as an error rather than as end of file.
  if (n <= 0) return false;
  screen.append(buf, static_cast<std::size_t>(n));
  return true;
}

// A record is a 4-byte head and a bitmap whose length stands at offset 20 of the file: 36 bytes
// for a bitmap of 32.
std::size_t record_of(const bytes& f) { return 4 + get32(f, 20); }
std::size_t record_at(const bytes& f, std::size_t i) { return 256 + i * record_of(f); }

bytes with_counts(bytes f, std::uint32_t n) {
  // The number of records is stored twice, at 12 and at 82; both are set so that they agree.
  put32(f, 12, n);
  put32(f, 82, n);
  return f;
}

bytes prefix(const bytes& f, std::uint32_t n) {
  // Record n is the first one left out, so its offset is the new length; n = 0 leaves the 256-byte
  // head alone.
  return with_counts(slice(f, 0, record_at(f, n)), n);
}

std::uint16_t get16(const bytes& b, std::size_t off) {
  // Low byte first: the bytes 40 FA give 0xFA40. at() throws if either byte is past the end.
  return static_cast<std::uint16_t>(b.at(off) | (b.at(off + 1) << 8));
}
std::uint32_t get32(const bytes& b, std::size_t off) {
  return static_cast<std::uint32_t>(get16(b, off)) |
         (static_cast<std::uint32_t>(get16(b, off + 2)) << 16);
}
void put16(bytes& b, std::size_t off, std::uint16_t v) {
  b.at(off) = static_cast<std::uint8_t>(v);
  b.at(off + 1) = static_cast<std::uint8_t>(v >> 8);
}
void put32(bytes& b, std::size_t off, std::uint32_t v) {
  put16(b, off, static_cast<std::uint16_t>(v));
  put16(b, off + 2, static_cast<std::uint16_t>(v >> 16));
}

// ---- Big5 codes ----

std::uint16_t next_code(std::uint16_t code) {
  unsigned lead = code >> 8, trail = (code & 0xFFu) + 1;
  // Trail bytes run from 0x40 to 0x7E and from 0xA1 to 0xFE. So 0xA47E is followed by 0xA4A1, and
  // 0xA4FE by 0xA540.
  if (trail == 0x7F) trail = 0xA1;
  if (trail == 0xFF) {
    ++lead;
    trail = 0x40;
  }
  return static_cast<std::uint16_t>(lead * 256 + trail);
}

std::vector<std::uint16_t> codes_from(std::uint16_t first, std::size_t n) {
  std::vector<std::uint16_t> c;
  for (std::uint16_t code = first; c.size() < n; code = next_code(code)) c.push_back(code);
  return c;
}

// ---- Pattern files ----

std::uint32_t bitmap_len(glyforge::file_kind kind, std::uint16_t size) {
  // Other kinds than CWIN store 15 rows at size 16: 2 * 15 = 30 bytes against 32. At size 24 both
  // take 3 * 24 = 72.
  const unsigned rows = kind != glyforge::KIND_CWIN && size == 16 ? 15u : size;
  return (size + 7u) / 8u * rows;
}

pattern_file::pattern_file(glyforge::file_kind kind, std::uint16_t size) : kind_(kind), size_(size) {}

pattern_file& pattern_file::kind(glyforge::file_kind k) {
  kind_ = k;
  return *this;
}

pattern_file& pattern_file::size(std::uint16_t s) {
  size_ = s;
  return *this;
}

pattern_file& pattern_file::records(std::vector<record> r) {
  records_ = std::move(r);
  // records() and codes() replace each other's data, so the later call decides what the file
  // holds.
  codes_.clear();
  return *this;
}

pattern_file& pattern_file::codes(const std::vector<std::uint16_t>& stored, std::uint8_t fill) {
  records_.clear();
  // Only the codes are kept here; build makes the bitmaps, so the kind, size or bitmap length may
  // still be set after this call.
  codes_ = stored;
  fill_ = fill;
  return *this;
}

pattern_file& pattern_file::count(std::uint32_t n) {
  count_ = n;
  return *this;
}

pattern_file& pattern_file::bitmap_size(std::uint32_t n) {
  bitmap_ = n;
  return *this;
}

pattern_file& pattern_file::name(const std::string& field) {
  name_ = field;
  // A flag of its own, because an empty name is a valid setting and differs from leaving the
  // default.
  name_set_ = true;
  return *this;
}

pattern_file& pattern_file::marker(bool present) {
  // 1 forces the marker in and 0 keeps it out; a negative value, when this is not called, leaves
  // the choice to the kind.
  marker_ = present ? 1 : 0;
  return *this;
}

pattern_file& pattern_file::header_from(const bytes& file) {
  // Takes the first 128 bytes alone; build fills in the rest of the head itself and throws nothing
  // away but the count fields, which it writes anew.
  header_ = slice(file, 0, 128);
  return *this;
}

pattern_file& pattern_file::tail(bytes t) {
  tail_ = std::move(t);
  return *this;
}

pattern_file& pattern_file::length(std::size_t n) {
  length_ = static_cast<long>(n);
  return *this;
}

// The header field by field, as an independent statement of the layout.
bytes pattern_file::build() const {
  using glyforge::KIND_CMEX;
  const std::uint32_t bitmap =
      bitmap_ >= 0 ? static_cast<std::uint32_t>(bitmap_) : bitmap_len(kind_, size_);
  std::vector<record> records = records_;
  // The bitmaps take the length that the head will state, so an overridden bitmap_size gives
  // records that match it.
  for (std::uint16_t c : codes_) records.push_back({c, bytes(bitmap, fill_)});
  bytes f(256, 0);
  if (!header_.empty()) {
    std::copy(header_.begin(), header_.end(), f.begin());
  } else {
    f[1] = 0x01;
    const std::string magic = kind_ == KIND_CMEX ? "CMEX_PTN" : "CWIN_PTN";
    std::copy(magic.begin(), magic.end(), f.begin() + 2);
    put16(f, 10, 1);
    put16(f, 64, 46);
    put16(f, 66, 938);
    put16(f, 68, 136);
    const std::string name = name_set_ ? name_
                             : kind_ == KIND_CMEX ? std::string("ETC24M      ")
                                                  : std::string("\xB2\xD3\xA9\xFA\xC5\xE9");
    // The field is 12 bytes wide: a longer name is cut, and a shorter one is followed by the zeros
    // already there.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12), f.begin() + 70);
    const auto rows = static_cast<std::uint16_t>(kind_ == KIND_CMEX && size_ == 16 ? 15 : size_);
    for (std::size_t off : {16, 86, 90, 102}) put16(f, off, size_);
    for (std::size_t off : {18, 88, 92, 106}) put16(f, off, rows);
    put32(f, 20, bitmap);
  }
  // A count that was set may differ from the records that follow, which is how a test makes a head
  // that contradicts its file.
  const auto n = static_cast<std::uint32_t>(count_ >= 0 ? count_ : static_cast<long>(records.size()));
  put32(f, 12, n);
  put32(f, 82, n);
  const auto& right = glyforge::pattern::right_template;
  std::copy(right.begin(), right.end(), f.begin() + 128);
  // Has to come after the template, which covers the bytes from 128 on and would overwrite the
  // marker at 198.
  if (marker_ == 1 || (marker_ < 0 && kind_ == KIND_CMEX)) {
    const auto& e = glyforge::pattern::eten_str;
    std::copy(e.begin(), e.end(), f.begin() + 198);
  }
  for (const record& r : records) {
    f.insert(f.end(), {r.b0, r.b1, static_cast<std::uint8_t>(r.stored),
                       static_cast<std::uint8_t>(r.stored >> 8)});
    f.insert(f.end(), r.bitmap.begin(), r.bitmap.end());
  }
  f.insert(f.end(), tail_.begin(), tail_.end());
  // Last, so that it acts on the finished file, tail included: it cuts the file short or pads it
  // with zeros.
  if (length_ >= 0) f.resize(static_cast<std::size_t>(length_), 0);
  return f;
}

// ---- Directories ----

listing snapshot(const std::string& dir) {
  namespace fs = std::filesystem;
  // Maps each relative path to a text that tells its type, mode and content, so two snapshots
  // compare with ==. Modes are printed in decimal: a file of mode 0644 holding "abc" is listed as
  // "420 abc".
  listing l;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(dir).string();
    struct stat st;
    // lstat describes a link itself, so a link is listed by its target's name and a dangling one
    // does not fail.
    if (lstat(it->path().c_str(), &st) != 0) throw std::runtime_error("lstat " + rel);
    if (S_ISLNK(st.st_mode))
      l[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode))
      l[rel] = "dir " + std::to_string(st.st_mode & 07777);
    else if (!S_ISREG(st.st_mode))
      l[rel] = "special " + std::to_string(st.st_mode);
    else if (access(it->path().c_str(), R_OK) != 0)
      l[rel] = std::to_string(st.st_mode & 07777) + " unreadable, " + std::to_string(st.st_size);
    else
      l[rel] = std::to_string(st.st_mode & 07777) + " " + to_string(read_file(it->path()));
  }
  return l;
}

bytes contents(const listing& l, const std::string& name) {
  const std::string& entry = l.at(name);
  const std::size_t space = entry.find(' ');
  // Undoes the regular-file form of snapshot, where the content follows the first space. Links,
  // directories, special files and unreadable files have no content in the listing, so asking for
  // it throws; a name that is not listed throws from at().
  if (space == std::string::npos || entry.compare(space + 1, 11, "unreadable,") == 0 ||
      entry.rfind("dir ", 0) == 0 || entry.rfind("-> ", 0) == 0 || entry.rfind("special ", 0) == 0)
    throw std::runtime_error("no bytes listed for " + name);
  return to_bytes(entry.substr(space + 1));
}

listing without(listing l, const std::string& name) {
  l.erase(name);
  return l;
}

// ---- System call traces ----

namespace {

// The arguments of one strace line, split at the commas between them; a
// quoted string stays whole, quotes and escapes included.
std::vector<std::string> split_args(const std::string& s) {
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      cur += c;
      // The character after a backslash is taken along at once, so an escaped quote does not end
      // the string.
      if (c == '\\' && i + 1 < s.size()) cur += s[++i];
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    // A comma separates arguments only outside brackets and braces: 3, "a, b", {x=1, y=2} gives
    // three arguments, not five.
    if (c == ',' && depth == 0) {
      args.push_back(cur);
      cur.clear();
      if (i + 1 < s.size() && s[i + 1] == ' ') ++i;
      continue;
    }
    cur += c;
  }
  // Without arguments cur is empty, and a call such as getpid() gets an empty list.
  if (!cur.empty()) args.push_back(cur);
  return args;
}

}  // namespace

// name(arguments) = result, strace padding the space before "=" and
// telling an error behind the result.
std::vector<call> parse_trace(const std::string& text) {
  std::vector<call> calls;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t open = line.find('(');
    // The last " = " is the one before the result, as arguments may contain the same text.
    const std::size_t eq = line.rfind(" = ");
    if (open == std::string::npos || eq == std::string::npos || eq < open) continue;
    // Goes back over the padding to the parenthesis that closes the arguments; searching forward
    // could stop at one inside a string.
    std::size_t close = eq;
    while (close > open && line[close] != ')') --close;
    if (close == open) continue;
    call c;
    c.name = line.substr(0, open);
    c.args = split_args(line.substr(open + 1, close - open - 1));
    try {
      // stol reads the leading number and ignores the rest, so "-1 ENOENT (No such file or
      // directory)" gives -1. A result that does not start with a number, such as "?", throws, and
      // the line is skipped.
      c.result = std::stol(line.substr(eq + 3));
    } catch (const std::exception&) {
      continue;
    }
    calls.push_back(c);
  }
  return calls;
}


}  // namespace test
