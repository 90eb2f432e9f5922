#include "support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "codes/codes.h"

namespace test {

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/glyforge-test.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path = buf.data();
  // Readable and searchable by an unprivileged user, for the runs as nobody.
  chmod(path.c_str(), 0777);
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // Give back write permission that a test took away, so that removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0777);
  }
  chmod(path.c_str(), 0777);
  std::filesystem::remove_all(path, ec);
}

bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bytes to_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }
std::string to_string(const bytes& b) { return std::string(b.begin(), b.end()); }

bytes slice(const bytes& b, std::size_t from, std::size_t n) {
  if (from + n > b.size()) throw std::out_of_range("slice past the end");
  return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bytes test_data(const std::string& name) {
  return read_file(std::string(GLYFORGE_TEST_DATA) + "/" + name);
}

const bytes& shipped_raw(int size) {
  static const bytes eten15 = test_data("eten15_common.raw");
  static const bytes eten24 = test_data("eten24_common.raw");
  return size == 16 ? eten15 : eten24;
}

bool is_root() { return geteuid() == 0; }

namespace {

// An unprivileged user may not reach the build tree; it runs a copy of the
// glyforge binary from a directory of its own.
struct binary_copy {
  std::string dir, path;
  binary_copy() {
    char tmpl[] = "/tmp/glyforge-bin.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    chmod(tmpl, 0755);
    dir = tmpl;
    path = dir + "/glyforge";
    std::filesystem::copy_file(GLYFORGE_BINARY, path);
    chmod(path.c_str(), 0755);
  }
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
  unlink(path);
  return fd;
}

}  // namespace

run_result run_program(const std::string& program, const run_options& options) {
  // Standard input comes from a file, so that a run sees a plain non-terminal.
  int in_fd = scratch_file();
  if (!options.input.empty() &&
      write(in_fd, options.input.data(), options.input.size()) !=
          static_cast<ssize_t>(options.input.size()))
    throw std::runtime_error("stdin write failed");
  lseek(in_fd, 0, SEEK_SET);
  const int err_fd = options.separate_errors ? scratch_file() : -1;

  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) throw std::runtime_error("pipe failed");

  const bool drop = options.unprivileged && geteuid() == 0;
  std::vector<std::string> argv_s = {program};
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = options.env;
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_fd, 0);
    dup2(pipe_fd[1], 1);
    dup2(err_fd >= 0 ? err_fd : pipe_fd[1], 2);
    if (err_fd >= 0) close(err_fd);
    close(in_fd);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
    }
    if (drop) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in_fd);
  close(pipe_fd[1]);
  run_result result;
  char buf[4096];
  for (;;) {
    ssize_t n = read(pipe_fd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(pipe_fd[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  if (err_fd >= 0) {
    lseek(err_fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(err_fd, buf, sizeof buf)) > 0) result.errors.append(buf, static_cast<std::size_t>(n));
    close(err_fd);
  }
  return result;
}

run_result run_glyforge(const run_options& options) {
  const bool drop = options.unprivileged && geteuid() == 0;
  return run_program(drop ? unprivileged_binary() : std::string(GLYFORGE_BINARY), options);
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

std::vector<std::string> tool_env(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return {"LANG=C", std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "HOME=" + dir};
}

file_glyphs read_pattern(const bytes& file) {
  const std::string magic(file.begin() + 2, file.begin() + 10);
  if (magic != "CWIN_PTN" && magic != "CMEX_PTN") throw std::runtime_error("not a pattern file");
  file_glyphs out;
  out.cmex = magic == "CMEX_PTN";
  out.size = get16(file, 16);
  const int n = out.size;
  const std::uint32_t bitmap = get32(file, 20);
  const int rows = out.cmex && n == 16 ? 15 : n;  // a CMEX glyph of size 16 lacks row 0
  const int bpr = (n + 7) / 8;
  const bool eten = out.cmex && file.at(198) == 0x9A && file.at(199) == 0xAC;
  for (std::size_t at = 256; at + 4 + bitmap <= file.size(); at += 4 + bitmap) {
    file_glyph g;
    g.code = get16(file, at + 2);
    if (eten) g.code = glyforge::codes::eten2big(g.code);
    g.ink.assign(static_cast<std::size_t>(n * n), false);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < n; ++c) {
        const bool bit = file.at(at + 4 + static_cast<std::size_t>(r * bpr + c / 8)) & (0x80 >> (c % 8));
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
  options.separate_errors = true;
  options.unprivileged = false;  // the copy for unprivileged runs is glyforge's
  return run_program(PTNTOOL_BINARY, options);
}

bytes glyforge_pattern(const std::vector<std::string>& args, int size, const bytes& raw,
                       const std::string& start) {
  temp_dir d;
  write_file(d.file("in.raw"), raw);
  run_options o;
  o.args = args;
  o.cwd = d.path;
  o.input = "out.ptn\n" + std::to_string(size) + "\nin.raw\n" + start + "\n";
  const run_result r = run_glyforge(o);
  if (r.status != 0) throw std::runtime_error("glyforge failed: " + r.output);
  return read_file(d.file("out.ptn"));
}

std::uint16_t get16(const bytes& b, std::size_t off) {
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

}  // namespace test
