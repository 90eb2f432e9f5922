// ptntool edit as a user starts it: the command line, the files it refuses
// to edit, the address it prints and opens, and its end by the page's quit
// or by Ctrl-C.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/new_pattern.h"
#include "support.h"

// Runs that end by themselves go through test::run_ptntool and are judged by exit status, error
// text and what is left in a temporary directory. Runs that stay up are held by an editor_run,
// which starts the program on two pipes. Its wait_for_url must succeed first, because it fills in
// the port and token that the HTTP requests need. A test then ends the session by post_quit or
// interrupt, and finish collects the exit status and the remaining text, so checks on late
// messages and on errors come after it.
extern char** environ;

namespace {

using test::bytes;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string env_of(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A ptntool edit that runs while the test talks to it: the program under
// test (on Windows ptntool.exe under Wine, with Wine's own settings), or
// this system's with linux_build.
class editor_run {
 public:
  // linux_build: this system's ptntool on Windows too; wrapper: a
  // program and its arguments that run ptntool (strace).
  editor_run(const std::vector<std::string>& args, std::vector<std::string> env = {"LANG=C"},
             bool linux_build = false, const std::vector<std::string>& wrapper = {}) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<std::string> argv_s = {PTNTOOL_BINARY, "edit"};
    if (test::on_windows() && !linux_build) {
      argv_s = {env_of("GLYFORGE_TEST_WRAPPER"), env_of("GLYFORGE_TEST_PTNTOOL"), "edit"};
      for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINESERVER", "WINELOADER", "HOME"})
        if (std::getenv(name)) env.push_back(std::string(name) + "=" + env_of(name));
    }
    argv_s.insert(argv_s.begin(), wrapper.begin(), wrapper.end());
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv_s[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~editor_run() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  editor_run(const editor_run&) = delete;
  editor_run& operator=(const editor_run&) = delete;

  // Reads the standard output until it gives the page's address; 10 s at
  // most (30 s under Wine, which starts slowly under load).
  bool wait_for_url() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(test::on_windows() ? 30 : 10);
    const std::string lead = "http://127.0.0.1:";
    while (std::chrono::steady_clock::now() < end) {
      const std::size_t at = output.find(lead);
      const std::size_t line_end = at == std::string::npos ? at : output.find('\n', at);
      if (line_end != std::string::npos) {
        url = output.substr(at, line_end - at);
        const std::size_t slash = url.find("/?token=", lead.size());
        if (slash == std::string::npos) return false;
        port = std::stoi(url.substr(lead.size(), slash - lead.size()));
        token = url.substr(slash + 8);
        return token.find_first_not_of("0123456789abcdef") == std::string::npos;
      }
      if (!read_some(out_, output, 100)) return false;
    }
    return false;
  }

  void interrupt() { ::kill(pid_, SIGINT); }
  void signal(int sig) { ::kill(pid_, sig); }

  // The exit status once the program ends (10 s at most, 30 s under Wine),
  // -1 otherwise.
  int finish() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(test::on_windows() ? 30 : 10);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        while (read_some(out_, output, 0)) {
        }
        while (read_some(err_, errors, 0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (!read_some(out_, output, 100)) ::usleep(20000);
    }
    return -1;
  }

  // Needs the port and token from wait_for_url. The result is false when no response came, so test
  // it before using the status where that is in doubt.
  httplib::Result post_quit() const {
    httplib::Client c("127.0.0.1", port);
    return c.Post("/api/quit", {{"X-Glyforge-Token", token}}, "{}", "application/json");
  }

  std::string output, errors, url, token;
  int port = 0;

 private:
  // One read of at most 4096 bytes, appended to into. False means end of file or an error. A
  // timeout gives true when timeout_ms is positive, so a waiting caller tries again, but false
  // when it is 0, which ends the draining loops in finish().
  static bool read_some(int fd, std::string& into, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return timeout_ms > 0;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

// Twenty glyphs of 24 rows of 3 bytes, 72 bytes each. Every call builds the same bytes, so tests
// compare a file with a fresh call to show that it was left alone.
bytes fixture() { return test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 72 * 20)); }

// ---- Refusals before the server starts ----

TEST(Edit, CommandLineRefusals) {
  struct row {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const row rows[] = {
      {{}, 2, "edit takes one file"},
      {{"a.ptn", "b.ptn"}, 2, "edit takes one file"},
      {{"--size", "24", "x.ptn"}, 2, "--size and --cmex go with --new"},
      {{"--cmex", "x.ptn"}, 2, "--size and --cmex go with --new"},
      {{"--new", "x.ptn"}, 2, "edit --new needs --size N"},
      {{"--new", "--size", "15", "x.ptn"}, 2, "--size takes a glyph size, 16 to 64, not 15"},
      {{"--new", "--size", "65", "--cmex", "x.ptn"}, 2, "--size takes a glyph size, 16 to 64, not 65"},
      {{"--port", "0", "x.ptn"}, 2, "--port takes a port, 1 to 65535, not '0'"},
      {{"--port", "65536", "x.ptn"}, 2, "--port takes a port"},
      {{"--port", "8a", "x.ptn"}, 2, "--port takes a port"},
      {{"--raw", "24", "--start", "FA40", "x.ptn"}, 2, "it takes no --raw"},
      {{"-o", "y.ptn", "x.ptn"}, 2, "unknown option '-o'"},
      {{"x.ptn"}, 2, "x.ptn: no such file; --new --size N makes one"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args.empty() ? std::string("(none)") : r.args[0]);
    test::temp_dir d;
    test::run_options o;
    o.cwd = d.path;
    o.args = {"edit"};
    o.args.insert(o.args.end(), r.args.begin(), r.args.end());
    const test::run_result res = test::run_ptntool(o);
    EXPECT_EQ(res.status, r.status);
    EXPECT_TRUE(has(res.errors, r.says)) << res.errors;
    EXPECT_TRUE(test::names_in(d.path).empty());
  }
}

TEST(Edit, FilesItWillNotEdit) {
  bytes twice = fixture();
  test::put16(twice, test::record_at(twice, 1) + 2, 0xFA40);
  bytes damaged = fixture();
  test::put32(damaged, 20, 71);  // a bitmap size that glyph size 24 does not have
  struct row {
    const char* name;
    bytes file;  // empty: a directory
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const row rows[] = {
      {"an existing file given --new", fixture(), {"--new", "--size", "24"}, 1, "my.ptn exists; --new makes a new file only"},
      {"a raw ETen file", test::slice(test::shipped_raw(24), 0, 720), {}, 1, "not a CWIN or CMEX pattern file"},
      {"a damaged head", damaged, {}, 1, "glyforge refuses this file as its output"},
      {"a code held twice", twice, {}, 1, "code FA40 is held by two records"},
      {"a directory", {}, {}, 2, "not a regular file"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    test::temp_dir d;
    if (r.file.empty()) {
      ASSERT_EQ(::mkdir(d.file("my.ptn").c_str(), 0755), 0);
    } else {
      test::write_file(d.file("my.ptn"), r.file);
    }
    test::run_options o;
    o.cwd = d.path;
    o.args = {"edit", "--no-open"};
    o.args.insert(o.args.end(), r.args.begin(), r.args.end());
    o.args.push_back("my.ptn");
    const test::run_result res = test::run_ptntool(o);
    EXPECT_EQ(res.status, r.status);
    EXPECT_TRUE(has(res.errors, r.says)) << res.errors;
    EXPECT_FALSE(has(res.output, "http://"));
    if (!r.file.empty()) {
      EXPECT_EQ(test::read_file(d.file("my.ptn")), r.file);
    }
    EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"my.ptn"});
  }
}

TEST(Edit, AFileInUseByAnotherRunIsRefused) {
  SKIP_ON_WINDOWS("the test holds a flock, which Windows' locks under Wine do not see");
  test::temp_dir d;
  test::write_file(d.file("my.ptn"), fixture());
  const int fd = ::open(d.file("my.ptn").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  test::run_options o;
  o.args = {"edit", "--no-open", d.file("my.ptn")};
  const test::run_result res = test::run_ptntool(o);
  ::close(fd);
  EXPECT_EQ(res.status, 1);
  EXPECT_TRUE(has(res.errors, "is in use by another run")) << res.errors;
}

// ---- A session ----

TEST(Edit, NewFileThenThePagesQuit) {
  test::temp_dir d;
  const std::string path = d.file("new.cmx");
  editor_run e({"--no-open", "--new", "--size", "24", "--cmex", path});
  ASSERT_TRUE(e.wait_for_url()) << e.output;
  EXPECT_TRUE(has(e.output, "made " + path + ", a new CMEX file of glyph size 24\n"));
  EXPECT_EQ(e.token.size(), 32u);
  std::vector<std::uint8_t> want;
  ASSERT_EQ(glyforge::fonts::make_pattern(glyforge::KIND_CMEX, 24, {}, nullptr, want),
            glyforge::fonts::pattern_status::ok);
  EXPECT_EQ(test::read_file(path), want);
  auto res = e.post_quit();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(e.finish(), 0);
  EXPECT_TRUE(has(e.output, "the page ended the editor")) << e.output;
  EXPECT_EQ(test::read_file(path), want);
}

TEST(Edit, CtrlCEndsItAndEachRunHasItsOwnToken) {
  SKIP_ON_WINDOWS("SIGINT to Wine is no console's Ctrl-C (e2e_windows_test sends those)");
  test::temp_dir d;
  test::write_file(d.file("my.ptn"), fixture());
  std::string first;
  for (int i = 0; i < 2; ++i) {
    editor_run e({"--no-open", d.file("my.ptn")});
    ASSERT_TRUE(e.wait_for_url()) << e.output << e.errors;
    EXPECT_NE(e.token, first);
    first = e.token;
    httplib::Client c("127.0.0.1", e.port);
    auto page = c.Get("/?token=" + e.token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    e.interrupt();
    EXPECT_EQ(e.finish(), 130);
    EXPECT_TRUE(has(e.output, "editor stopped by SIGINT")) << e.output;
  }
  EXPECT_EQ(test::read_file(d.file("my.ptn")), fixture());
  EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"my.ptn"});
}

// A connection to 127.0.0.1:port that has sent text; -1 when none.
int connected(int port, const std::string& text) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Each stop request ends the editor within a second, whatever its clients
// do: some send a request's head a line at a time, some send half a body,
// some send nothing at all.
TEST(Edit, StopRequestsEndItWithinASecondUnderSlowClients) {
  SKIP_ON_WINDOWS("signals to Wine are no console's Ctrl-C (e2e_windows_test sends those)");
  struct stop {
    int sig;
    const char* name;
  };
  for (const stop& st : {stop{SIGTERM, "SIGTERM"}, stop{SIGHUP, "SIGHUP"}, stop{SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(st.name);
    test::temp_dir d;
    test::write_file(d.file("my.ptn"), fixture());
    editor_run e({"--no-open", d.file("my.ptn")});
    ASSERT_TRUE(e.wait_for_url()) << e.output << e.errors;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(e.port) + "\r\n";
    std::vector<int> clients;
    for (int i = 0; i < 6; ++i) clients.push_back(connected(e.port, "GET /api/file HTTP/1.1\r\n" + host));
    for (int i = 0; i < 3; ++i)
      clients.push_back(connected(e.port, "POST /api/save HTTP/1.1\r\n" + host + "X-Glyforge-Token: " +
                                              e.token + "\r\nContent-Type: application/json\r\n"
                                              "Content-Length: 1000\r\n\r\n{\"version\":"));
    for (int i = 0; i < 3; ++i) clients.push_back(connected(e.port, ""));
    for (int fd : clients) EXPECT_GE(fd, 0);
    for (int line = 0; line < 4; ++line) {
      ::usleep(200000);
      for (std::size_t i = 0; i < 6; ++i)
        (void)::send(clients[i], "X-Slow: x\r\n", 11, MSG_NOSIGNAL);
    }
    const auto asked = std::chrono::steady_clock::now();
    e.signal(st.sig);
    EXPECT_EQ(e.finish(), 128 + st.sig);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_TRUE(has(e.output, std::string("editor stopped by ") + st.name)) << e.output;
    for (int fd : clients)
      if (fd >= 0) ::close(fd);
    EXPECT_EQ(test::read_file(d.file("my.ptn")), fixture());
  }
}

// A save whose file took the name, but whose directory could not be
// flushed after the rename (strace fails that second fsync of the save):
// the save is done, and says so with a warning; the page's copy is the
// file's, and the next save from it goes ahead.
TEST(Edit, ASaveWhoseDirectoryFlushFailsIsDoneWithAWarning) {
  SKIP_ON_WINDOWS("failures are injected with strace");
  const std::string strace = test::find_program("strace");
  ASSERT_NE(strace, "") << "strace not found: run tools/install-deps";
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  // The save's fsyncs on its worker thread: the new file's, then its
  // directory's (strace counts them for each thread).
  editor_run e({"--no-open", path}, {"LANG=C", "ASAN_OPTIONS=detect_leaks=0"}, true,
               {strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                "inject=fsync:error=EIO:when=2"});
  ASSERT_TRUE(e.wait_for_url()) << e.output << e.errors;
  httplib::Client c("127.0.0.1", e.port);
  c.set_read_timeout(20);
  const httplib::Headers h = {{"X-Glyforge-Token", e.token}};
  auto file = c.Get("/api/file", h);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->status, 200);
  const auto f = nlohmann::json::parse(file->body);
  nlohmann::json body = {{"version", f["version"]}, {"glyphs", f["glyphs"]}};
  body["glyphs"].erase(0);
  auto saved = c.Post("/api/save", h, body.dump(), "application/json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200) << saved->body;
  const auto answer = nlohmann::json::parse(saved->body, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << saved->body;
  EXPECT_EQ(answer["saved"], 19);
  EXPECT_EQ(answer["reason"], "unsynced");
  EXPECT_TRUE(has(answer.value("warning", ""), "could not be flushed to disk (Input/output error)"))
      << saved->body;
  const bytes after = test::read_file(path);
  EXPECT_EQ(test::read_pattern(after).glyphs.size(), 19u);
  EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"my.ptn"});
  // The page builds on what it saved.
  body["version"] = answer["version"];
  body["glyphs"].erase(0);
  auto next = c.Post("/api/save", h, body.dump(), "application/json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << next->body;
  EXPECT_EQ(test::read_pattern(test::read_file(path)).glyphs.size(), 18u);
  EXPECT_EQ(e.post_quit()->status, 200);
  EXPECT_EQ(e.finish(), 0);
}

// A port that nothing listens on, as the system hands one out.
int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port field stays 0, which makes bind pick an unused one; getsockname then tells which. A
  // failure gives -1, which the caller's check for a positive port catches.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    return -1;
  ::close(s);
  return ntohs(a.sin_port);
}

TEST(Edit, GivenPortAndAPortInUse) {
  test::temp_dir d;
  test::write_file(d.file("my.ptn"), fixture());
  const int port = free_port();
  ASSERT_GT(port, 0);
  editor_run e({"--no-open", "--port", std::to_string(port), d.file("my.ptn")});
  ASSERT_TRUE(e.wait_for_url()) << e.output << e.errors;
  EXPECT_EQ(e.port, port);
  test::run_options o;
  o.args = {"edit", "--no-open", "--port", std::to_string(port), d.file("my.ptn")};
  const test::run_result second = test::run_ptntool(o);
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(has(second.errors, "cannot listen on 127.0.0.1:" + std::to_string(port))) << second.errors;
  EXPECT_EQ(e.post_quit()->status, 200);
  EXPECT_EQ(e.finish(), 0);
}

// xdg-open gets, through no shell, the name of a file that sends the
// browser on to the address: the token stands on no command line, where
// any local user could read it (/proc/PID/cmdline), only in that file,
// which only this user can read and which goes when the session ends.
TEST(Edit, OpensThePageThroughAFileOnlyTheUserCanRead) {
  SKIP_ON_WINDOWS("Windows opens the address through its shell, not xdg-open");
  test::temp_dir d;
  test::write_file(d.file("my.ptn"), fixture());
  ASSERT_EQ(::mkdir(d.file("bin").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(d.file("run").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(d.file("tmp").c_str(), 0755), 0);
  // The opener as a browser would meet it: its arguments, the modes of
  // the file and its directory, and the file's text.
  test::write_file(d.file("bin/xdg-open"),
                   test::to_bytes("#!/bin/sh\nout=\"$(dirname \"$0\")\"\n"
                                  "printf '%s\\n' \"$#\" \"$@\" > \"$out/args\"\n"
                                  "stat -c '%a %u' \"$1\" \"$(dirname \"$1\")\" > \"$out/modes\"\n"
                                  "cat \"$1\" > \"$out/page\"\n"
                                  "touch \"$out/asked\"\n"));
  ASSERT_EQ(::chmod(d.file("bin/xdg-open").c_str(), 0755), 0);
  const std::string path = "PATH=" + d.file("bin") + ":/usr/bin:/bin";
  struct place {
    const char* what;
    std::vector<std::string> env;
    std::string under;
  };
  const place places[] = {
      {"the session's runtime directory", {"XDG_RUNTIME_DIR=" + d.file("run"), "TMPDIR=" + d.file("tmp")},
       d.file("run")},
      {"TMPDIR without one", {"TMPDIR=" + d.file("tmp")}, d.file("tmp")},
  };
  const std::string uid = std::to_string(::getuid());
  for (const place& p : places) {
    SCOPED_TRACE(p.what);
    ::unlink(d.file("bin/asked").c_str());
    std::vector<std::string> env = {"LANG=C", path};
    env.insert(env.end(), p.env.begin(), p.env.end());
    editor_run e({d.file("my.ptn")}, env);
    ASSERT_TRUE(e.wait_for_url()) << e.output << e.errors;
    for (int i = 0; i < 250 && !test::file_exists(d.file("bin/asked")); ++i) ::usleep(20000);
    const std::string args = test::to_string(test::read_file(d.file("bin/args")));
    EXPECT_EQ(args.find(e.token), std::string::npos) << args;
    const std::string prefix = "1\n" + p.under + "/ptntool-edit-";
    ASSERT_EQ(args.rfind(prefix, 0), 0u) << args;
    const std::string file = args.substr(2, args.size() - 3);
    EXPECT_EQ(file.substr(file.size() - 10), "/open.html");
    EXPECT_EQ(test::to_string(test::read_file(d.file("bin/modes"))), "600 " + uid + "\n700 " + uid + "\n");
    const std::string page = test::to_string(test::read_file(d.file("bin/page")));
    EXPECT_TRUE(has(page, "<meta http-equiv=\"refresh\" content=\"0;url=" + e.url + "\">")) << page;
    EXPECT_TRUE(has(page, "location.replace(\"" + e.url + "\")")) << page;
    EXPECT_TRUE(has(e.output, e.url + "\n"));  // printed for the user as before
    EXPECT_EQ(e.post_quit()->status, 200);
    EXPECT_EQ(e.finish(), 0);
    EXPECT_FALSE(test::file_exists(file));
    EXPECT_EQ(test::names_in(p.under), std::vector<std::string>{});
  }

  // Without xdg-open the address is only printed, and no file is left.
  editor_run none({d.file("my.ptn")}, {"LANG=C", "PATH=" + d.file("nothing"), "TMPDIR=" + d.file("tmp")});
  ASSERT_TRUE(none.wait_for_url()) << none.output;
  EXPECT_EQ(none.post_quit()->status, 200);
  EXPECT_EQ(none.finish(), 0);
  EXPECT_TRUE(has(none.errors, "cannot start xdg-open")) << none.errors;
  EXPECT_EQ(test::names_in(d.file("tmp")), std::vector<std::string>{});
}

// A save through the page's API, from outside the program, lands in the
// file: the glyph redrawn, the others as they were; on Windows the file
// that ptntool.exe saves is the one this system's ptntool saves, byte for
// byte.
TEST(Edit, ASaveThroughTheApiLandsInTheFile) {
  const auto save_in = [](const test::temp_dir& d, bool linux_build) {
    test::write_file(d.file("my.ptn"), fixture());
    editor_run e({"--no-open", d.file("my.ptn")}, {"LANG=C"}, linux_build);
    EXPECT_TRUE(e.wait_for_url()) << e.output << e.errors;
    httplib::Client c("127.0.0.1", e.port);
    c.set_read_timeout(30);
    const httplib::Headers token = {{"X-Glyforge-Token", e.token}};
    auto file = c.Get("/api/file", token);
    EXPECT_TRUE(file);
    if (!file) return;
    EXPECT_EQ(file->status, 200);
    // FA41 redrawn as one row of ink, row 5; the page sends every glyph.
    nlohmann::json body = nlohmann::json::parse(file->body);
    std::string ink;
    for (int y = 0; y < 24; ++y) ink += y == 5 ? "ffffff" : "000000";
    for (nlohmann::json& g : body["glyphs"])
      if (g["code"] == "FA41") g["ink"] = ink;
    const nlohmann::json save = {{"version", body["version"]}, {"glyphs", body["glyphs"]}};
    auto saved = c.Post("/api/save", token, save.dump(), "application/json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(e.post_quit()->status, 200);
    EXPECT_EQ(e.finish(), 0) << e.errors;
  };
  test::temp_dir d;
  save_in(d, false);
  const bytes after = test::read_file(d.file("my.ptn"));
  const test::file_glyphs g = test::read_pattern(after);
  ASSERT_EQ(g.glyphs.size(), 20u);
  EXPECT_EQ(g.glyphs[1].code, 0xFA41);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) EXPECT_EQ(g.glyphs[1].at(24, y, x), y == 5) << y << "," << x;
  const bytes before = fixture();
  for (std::size_t i : {0, 2, 19})
    EXPECT_EQ(test::slice(after, test::record_at(after, i), 76),
              test::slice(before, test::record_at(before, i), 76));
  if (test::on_windows()) {
    test::temp_dir here;
    save_in(here, true);
    EXPECT_EQ(test::read_file(here.file("my.ptn")), after);
  }
}

}  // namespace
