// The Windows programs as a Windows user meets them, under Wine: at a real
// console (Wine's, on a tmux pane), with names typed there and given on the
// command line, and with the console's Ctrl-C and Ctrl-Break. Only the
// Windows runs apply; the Linux programs have their terminal tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "support.h"

namespace {

using glyforge::KIND_CWIN;
using glyforge::messages::msg;
using test::bytes;

#define WINDOWS_ONLY()                                                              \
  do {                                                                             \
    if (!test::on_windows()) GTEST_SKIP() << "only the Windows programs under Wine"; \
  } while (0)

std::string env_of(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The Windows name of a Unix path: Wine's drive Z: is the root.
std::string windows_path(const std::string& path) {
  std::string w = "Z:" + path;
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

const std::string& glyforge_exe() {
  static const std::string p = windows_path(env_of("GLYFORGE_TEST_GLYFORGE"));
  return p;
}

const std::string& ptntool_exe() {
  static const std::string p = windows_path(env_of("GLYFORGE_TEST_PTNTOOL"));
  return p;
}

// The Big5 font name 細明體 and its UTF-8.
const std::string big5_name = "\xB2\xD3\xA9\xFA\xC5\xE9";
const std::string utf8_name = "細明體";

bytes raw24(std::size_t n) { return test::slice(test::test_data("eten24_common.raw"), 0, n * 72); }

std::size_t count_of(const std::string& s, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// A Wine console on a pane of a tmux server of its own: cmd runs on it,
// after "chcp CODEPAGE" and the settings given, waiting for commands typed.
class wine_console {
 public:
  wine_console(const std::string& dir, const std::string& code_page,
               const std::vector<std::string>& settings)
      : tmux_(test::find_program("tmux")) {
    static std::atomic<int> count{0};
    socket_ = "glyforge-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
    if (tmux_.empty()) return;
    // The batch file sets the console up; cmd then stays for what is typed.
    std::string batch = "@echo off\r\nset LC_ALL=\r\nset LC_CTYPE=\r\nset LANG=\r\n";
    for (const std::string& s : settings) batch += s + "\r\n";
    batch += "chcp " + code_page + " >nul\r\necho ready\r\n";
    test::write_file(dir + "/setup.bat", test::to_bytes(batch));
    // Wine shows the console on the pane in UTF-8; the variables it passes
    // to the Windows side are cleared by the batch file. A Ctrl-C typed on
    // the pane must not end the shell.
    std::string pane = "trap : INT\n";
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINESERVER", "WINELOADER", "HOME"}) {
      const std::string v = env_of(name);
      if (!v.empty()) pane += "export " + std::string(name) + "='" + v + "'\n";
    }
    pane += "unset LANG LC_CTYPE\nexport LC_ALL=C.UTF-8\ncd '" + dir + "'\n'" +
            env_of("GLYFORGE_TEST_WRAPPER") + "' cmd /k setup.bat\nexec sleep 600\n";
    test::write_file(dir + "/pane.sh", test::to_bytes(pane));
    started_ = tmux({"new-session", "-d", "-s", "t", "-x", "200", "-y", "60", "sh " + dir + "/pane.sh"})
                   .status == 0;
  }
  ~wine_console() {
    if (!tmux_.empty()) tmux({"kill-server"});
  }
  wine_console(const wine_console&) = delete;
  wine_console& operator=(const wine_console&) = delete;

  bool started() const { return started_; }
  bool has_tmux() const { return !tmux_.empty(); }

  std::string screen() { return tmux({"capture-pane", "-p", "-J", "-t", "t", "-S", "-200"}).output; }

  // Waits until the screen holds text; 20 s at most.
  bool wait_for(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The status that "echo LABEL=%errorlevel%" showed (the typed line shows
  // "%" there); -1 when none shows within 20 s.
  int wait_status(const std::string& label) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string key = label + "=";
    while (std::chrono::steady_clock::now() < end) {
      const std::string s = screen();
      for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + 1)) {
        const std::size_t v = at + key.size();
        if (v < s.size() && s[v] >= '0' && s[v] <= '9') return std::atoi(s.c_str() + v);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  // Waits until text shows n times.
  bool wait_for_count(const std::string& text, std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (count_of(screen(), text) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Types keys, literally, without Enter.
  void type(const std::string& s) { tmux({"send-keys", "-t", "t", "-l", s}); }

  // Types a line, literally, and Enter.
  void line(const std::string& s) {
    if (!s.empty()) tmux({"send-keys", "-t", "t", "-l", s});
    tmux({"send-keys", "-t", "t", "Enter"});
  }

 private:
  test::run_result tmux(std::vector<std::string> args) {
    test::run_options o;
    o.args = {"-L", socket_};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "TERM=xterm"};
    return test::run_program(tmux_, o);
  }

  std::string tmux_;
  std::string socket_;
  bool started_ = false;
};

struct console_row {
  const char* what;
  std::string code_page;
  std::vector<std::string> settings;
};

// Big5 under code page 950 with no locale variable; UTF-8 under 65001 with
// a zh_TW UTF-8 locale named.
const console_row consoles[] = {
    {"code page 950", "950", {}},
    {"code page 65001", "65001", {"set LANG=zh_TW.UTF-8"}},
};

std::string utf8_text(msg m) {
  return std::string(glyforge::messages::text(m, glyforge::messages::lang_utf8));
}

// The lines of a text, without trailing blanks, empty ones left out.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    if (!l.empty()) lines.push_back(l);
    at = end + 1;
  }
  return lines;
}

#define START_CONSOLE(con)                                                    \
  do {                                                                       \
    if (!(con).has_tmux()) GTEST_SKIP() << "tmux not found: run tools/install-deps --windows"; \
    ASSERT_TRUE((con).started());                                            \
    ASSERT_TRUE((con).wait_for("ready")) << (con).screen();                   \
  } while (0)

// The Chinese texts of both programs show whole at the console: every line
// of the banner and the usage, and the font name that ptntool shows from a
// Big5 field, never a '?' (the two bytes of a character used to reach the
// console in separate writes).
TEST(WindowsConsole, ChineseShowsWhole) {
  WINDOWS_ONLY();
  for (const auto& c : consoles) {
    SCOPED_TRACE(c.what);
    test::temp_dir d;
    test::write_file(d.file("g.ptn"),
                     test::pattern_file(KIND_CWIN, 24).name(big5_name).codes({0xFA40, 0xFA41}));
    wine_console con(d.path, c.code_page, c.settings);
    START_CONSOLE(con);
    con.line(glyforge_exe() + " /h & echo glyforge=%errorlevel%");
    EXPECT_EQ(con.wait_status("glyforge"), 0) << con.screen();
    con.line(ptntool_exe() + " list g.ptn & echo ptntool=%errorlevel%");
    EXPECT_EQ(con.wait_status("ptntool"), 0) << con.screen();
    const std::string screen = con.screen();
    for (msg m : {msg::banner, msg::usage})
      for (const std::string& l : lines_of(utf8_text(m))) EXPECT_NE(screen.find(l), std::string::npos) << l << "\n" << screen;
    EXPECT_NE(screen.find("# font name: " + utf8_name + "\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('?'), std::string::npos) << screen;
  }
}

// Chinese names typed at the prompts and given on the command line reach
// the files whole under either code page; a name the console's code page
// cannot show is still used, and shown with '?'.
TEST(WindowsConsole, ChineseNamesAtThePromptsAndOnTheCommandLine) {
  WINDOWS_ONLY();
  for (const auto& c : consoles) {
    SCOPED_TRACE(c.what);
    test::temp_dir d;
    test::write_file(d.file("字.raw"), raw24(3));
    wine_console con(d.path, c.code_page, c.settings);
    START_CONSOLE(con);
    con.line(glyforge_exe() + " /f " + utf8_name + " & echo status=%errorlevel%");
    ASSERT_TRUE(con.wait_for(utf8_text(msg::output_name))) << con.screen();
    con.line("輸出.ptn");
    ASSERT_TRUE(con.wait_for(lines_of(utf8_text(msg::size_prompt)).back())) << con.screen();
    con.line("24");
    ASSERT_TRUE(con.wait_for(utf8_text(msg::input24_prompt))) << con.screen();
    con.line("字.raw");
    ASSERT_TRUE(con.wait_for(utf8_text(msg::start_code))) << con.screen();
    con.line("FA40");
    EXPECT_EQ(con.wait_status("status"), 0) << con.screen();

    ASSERT_TRUE(test::file_exists(d.file("輸出.ptn"))) << con.screen();
    const auto made = test::read_pattern(test::read_file(d.file("輸出.ptn")));
    EXPECT_EQ(made.glyphs.size(), 3u);
    const bytes f = test::read_file(d.file("輸出.ptn"));
    EXPECT_EQ(test::to_string(test::slice(f, 70, 6)), big5_name);

    // Extended: the question's key is one key, without Enter; an Enter
    // typed behind it belongs to it.
    con.line(glyforge_exe() + " & echo again=%errorlevel%");
    ASSERT_TRUE(con.wait_for(utf8_text(msg::output_name) + "\n")) << con.screen();
    con.line("輸出.ptn");
    const std::string question = lines_of(utf8_text(msg::exist_question)).back();
    ASSERT_TRUE(con.wait_for(question)) << con.screen();
    con.type("y");
    ASSERT_TRUE(con.wait_for(question + "y\n" + utf8_text(msg::input24_prompt))) << con.screen();
    const std::size_t starts = count_of(con.screen(), utf8_text(msg::start_code));
    con.line("");
    con.line("字.raw");
    ASSERT_TRUE(con.wait_for_count(utf8_text(msg::start_code), starts + 1)) << con.screen();
    con.line("8140");
    EXPECT_EQ(con.wait_status("again"), 0) << con.screen();
    EXPECT_EQ(test::read_pattern(test::read_file(d.file("輸出.ptn"))).glyphs.size(), 6u);

    // On the command line.
    con.line(ptntool_exe() + " check 輸出.ptn & echo check=%errorlevel%");
    EXPECT_EQ(con.wait_status("check"), 0) << con.screen();
    EXPECT_NE(con.screen().find("輸出.ptn: 0 findings"), std::string::npos) << con.screen();

    // Hangul, which Big5 lacks: still the name used, shown with '?' there.
    con.line(glyforge_exe() + " & echo korean=%errorlevel%");
    ASSERT_TRUE(con.wait_for(utf8_text(msg::output_name) + "\n")) << con.screen();
    con.line("없음/x.ptn");
    EXPECT_EQ(con.wait_status("korean"), 1) << con.screen();
    const std::string shown = c.code_page == "950" ? "?\?/x.ptn" : "없음/x.ptn";
    std::string refusal = utf8_text(msg::cannot_create);
    refusal.replace(refusal.find("%s"), 2, shown);
    EXPECT_NE(con.screen().find(lines_of(refusal).front()), std::string::npos) << con.screen();
  }
}

// UTF-8 arguments (Wine hands them over from a UTF-8 Unix locale): a /f
// name is stored in Big5, a file name reaches the file whole.
TEST(WindowsArguments, Utf8NamesArriveWhole) {
  WINDOWS_ONLY();
  test::temp_dir d;
  test::write_file(d.file("一.raw"), raw24(2));
  test::run_options o;
  o.cwd = d.path;
  o.env = {"LC_ALL=C.UTF-8"};
  o.args = {"/f", utf8_name};
  o.input = "輸出.ptn\n24\n一.raw\nFA40\n";
  const auto r = test::run_glyforge(o);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Output fontname: " + utf8_name + "\n"), std::string::npos) << r.output;
  ASSERT_TRUE(test::file_exists(d.file("輸出.ptn"))) << r.output;
  const bytes f = test::read_file(d.file("輸出.ptn"));
  EXPECT_EQ(test::to_string(test::slice(f, 70, 6)), big5_name);
  EXPECT_EQ(test::read_pattern(f).glyphs.size(), 2u);

  test::run_options p;
  p.cwd = d.path;
  p.env = {"LC_ALL=C.UTF-8"};
  p.args = {"list", "輸出.ptn"};
  const auto l = test::run_ptntool(p);
  EXPECT_EQ(l.status, 0) << l.errors;
  EXPECT_NE(l.output.find("# font name: " + utf8_name + "\n"), std::string::npos) << l.output;
  p.args = {"check", "無此檔.ptn"};
  const auto missing = test::run_ptntool(p);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errors, "ptntool: 無此檔.ptn: No such file or directory\n");
}

// /? asks for the usage, as /h does, and nothing else happens.
TEST(WindowsArguments, SlashQuestionMarkShowsTheUsageAsSlashH) {
  WINDOWS_ONLY();
  test::temp_dir d;
  std::string shown[2];
  const char* asks[2] = {"/?", "/h"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(asks[i]);
    test::run_options o;
    o.cwd = d.path;
    o.args = {asks[i]};
    const auto r = test::run_glyforge(o);
    EXPECT_EQ(r.status, 0);
    shown[i] = r.output;
    EXPECT_NE(r.output.find(std::string(glyforge::messages::text(msg::usage, 0))), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(std::string(glyforge::messages::text(msg::output_name, 0))),
              std::string::npos);
    EXPECT_TRUE(test::names_in(d.path).empty());
  }
  EXPECT_EQ(shown[0], shown[1]);
}

// Ctrl-C of the console at a prompt ends the run at once with 130, as
// SIGINT does on Linux, and the prompt stays the last text; nothing is
// written. (Ctrl-Break takes the same way in the program, but Wine does
// not deliver it from GenerateConsoleCtrlEvent.)
TEST(WindowsConsole, CtrlCAtAPromptEndsWith130) {
  WINDOWS_ONLY();
  const std::string helper =
      folder_of(env_of("GLYFORGE_TEST_GLYFORGE")) + "/glyforge_ctrl_event.exe";
  if (access(helper.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << helper;
  struct row {
    const char* what;
    std::string event;
    std::string answers;  // given before the prompt the run waits at ('|' between lines)
    msg prompt;
  };
  const row rows[] = {
      {"Ctrl-C at the name", "c", "", msg::output_name},
      {"Ctrl-C at the size", "c", "new.ptn|", msg::size_prompt},
      {"Ctrl-C at the question", "c", "old.ptn|", msg::exist_question},
      {"Ctrl-C at the input name", "c", "new.ptn|24|", msg::input24_prompt},
  };
  const bytes old = test::pattern_file(KIND_CWIN, 24).codes({0xFA40});
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir d;
    test::write_file(d.file("old.ptn"), old);
    const test::listing before = test::snapshot(d.path);
    const std::string prompt(glyforge::messages::text(r.prompt, 0));
    test::run_options o;
    o.cwd = d.path;
    o.args = {r.event, prompt.substr(prompt.rfind('\n') + 1), r.answers, glyforge_exe()};
    o.wrapper = {env_of("GLYFORGE_TEST_WRAPPER")};
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINESERVER", "WINELOADER", "HOME"})
      if (!env_of(name).empty()) o.env.push_back(std::string(name) + "=" + env_of(name));
    // The prompt never came and the program wrote nothing in 10 s: Wine did
    // not get it started on its console, which happens often on a loaded
    // machine with no terminal. Such a start says nothing of the program and
    // is made again, a few times at the most.
    test::run_result res;
    for (int start = 0; start < 8; ++start) {
      res = test::run_program(helper, o);
      if (!(res.status == 3 && res.output == "status=259\n")) break;
      EXPECT_EQ(test::snapshot(d.path), before) << "a start that never came wrote something";
    }
    if (res.status == 3 && res.output == "status=259\n") test::mark_wine_failure("wine-failed-to-run");
    EXPECT_EQ(res.status, 0) << res.output;
    EXPECT_TRUE(res.output.size() >= prompt.size() + 11 &&
                res.output.substr(res.output.size() - prompt.size() - 11) == prompt + "status=130\n")
        << res.output;
    EXPECT_EQ(test::snapshot(d.path), before);
  }
}


// ---- The same bytes as this system's programs ----

// What a run leaves in its directory: each file's name and bytes.
std::map<std::string, bytes> files_in(const test::temp_dir& d) {
  std::map<std::string, bytes> files;
  for (const std::string& name : test::names_in(d.path)) files[name] = test::read_file(d.file(name));
  return files;
}

// ptntool.exe on Windows and this system's ptntool draw with the same
// FreeType, write PNG images with the same libpng and zlib and match with
// the same code: each run leaves the same standard output, the same
// messages and the same files, byte for byte.
TEST(WindowsSameAsLinux, EveryCommandLeavesTheSameBytes) {
  WINDOWS_ONLY();
  const std::string hei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  const std::string ming = "/usr/share/fonts/truetype/arphic/uming.ttc";
  if (!test::file_exists(hei) || !test::file_exists(ming))
    GTEST_SKIP() << "fonts-wqy-zenhei and fonts-arphic-uming (tools/install-deps)";
  const bytes a = test::glyforge_pattern({}, 24, raw24(40));
  bytes b = a;
  test::put16(b, test::record_at(b, 3) + 4, 0xFFFF);  // a row of FA43 inked
  const bytes cmex = test::glyforge_pattern({"/c"}, 16, test::slice(test::shipped_raw(16), 0, 30 * 25));
  struct row {
    const char* what;
    std::vector<std::string> args;
    int status = 0;
  };
  const row rows[] = {
      {"import of outlines", {"import", "--size", "24", "--char", "U+4E00-U+4E3F=FA40", "-o", "out.ptn", hei}},
      {"import of a collection's face, CMEX 32",
       {"import", "--size", "32", "--cmex", "--face", "2", "--char", "U+6C38=FA40", "--char",
        "U+9F8D-U+9F9F=FA41", "-o", "out.ptn", ming}},
      {"import of 200 characters, scaled to fit",
       {"import", "--size", "16", "--fit", "--char", "U+5000-U+50C7=FA40", "-o", "out.ptn", ming}},
      {"sheet", {"sheet", "-o", "s.png", "a.ptn"}},
      {"sheet of pages, CMEX 16, scale 3", {"sheet", "--scale", "3", "--pages", "-o", "s.png", "cmex.ptn"}},
      {"diff --sheet", {"diff", "a.ptn", "b.ptn", "--sheet", "d.png"}, 1},
      {"match", {"match", "--face", "2", "a.ptn", ming}},
      {"match --map-out --sheet", {"match", "--top", "3", "--map-out", "m.map", "--sheet", "m.png", "a.ptn", hei}},
      {"export TrueType", {"export", "--format", "ttf", "-o", "a.ttf", "a.ptn"}},
      {"export OpenType bitmaps", {"export", "--format", "otb", "-o", "c.otb", "cmex.ptn"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir w, l;
    for (const test::temp_dir* d : {&w, &l}) {
      test::write_file(d->file("a.ptn"), a);
      test::write_file(d->file("b.ptn"), b);
      test::write_file(d->file("cmex.ptn"), cmex);
    }
    const test::outcome windows = test::ptntool(w, r.args);
    test::run_options o;
    o.args = r.args;
    o.cwd = l.path;
    o.separate_errors = true;
    const test::run_result here = test::run_program(PTNTOOL_BINARY, o);
    EXPECT_EQ(here.status, r.status) << here.errors;
    EXPECT_EQ(windows.status, here.status);
    EXPECT_EQ(windows.out, here.output);
    EXPECT_EQ(windows.err, here.errors);
    const std::map<std::string, bytes> made = files_in(l);
    EXPECT_TRUE(made.size() > 3 || !here.output.empty());  // the run wrote its output
    EXPECT_EQ(test::names_in(w.path), test::names_in(l.path));
    for (const auto& [name, data] : made) EXPECT_EQ(test::read_file(w.file(name)), data) << name;
  }
}

// ---- The EUDC font ----

// A run of a Windows program of Wine's own (reg) under Wine.
test::run_result wine_run(const std::vector<std::string>& args) {
  test::run_options o;
  o.args = args;
  o.separate_errors = true;
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINESERVER", "WINELOADER", "HOME"})
    if (!env_of(name).empty()) o.env.push_back(std::string(name) + "=" + env_of(name));
  return test::run_program(env_of("GLYFORGE_TEST_WRAPPER"), o);
}

// The values of HKEY_CURRENT_USER\EUDC\950 as reg query prints them: each
// name and its data.
std::map<std::string, std::string> eudc_links() {
  const test::run_result r = wine_run({"reg", "query", "HKCU\\EUDC\\950"});
  std::map<std::string, std::string> links;
  std::size_t at = 0;
  for (std::size_t end; (end = r.output.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = r.output.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t type = line.find("    REG_SZ    ");
    if (line.rfind("    ", 0) != 0 || type == std::string::npos) continue;
    links[line.substr(4, type - 4)] = line.substr(type + 14);
  }
  return links;
}

// The Unix path of a path on Wine's drive C:.
std::string unix_path(const std::string& windows) {
  std::string p = env_of("WINEPREFIX") + "/drive_c" + windows.substr(2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// export -o X.TTE writes the TrueType font, byte for byte this system's
// export -o X.ttf; install copies it into the user's fonts folder and links
// it in the registry as the EUDC font of code page 950, for every typeface
// and for one; another font is refused while it is linked; --remove takes
// the links away and the font.
TEST(WindowsEudc, ExportInstallAndRemove) {
  WINDOWS_ONLY();
  test::temp_dir d;
  test::write_file(d.file("a.ptn"), test::glyforge_pattern({}, 24, raw24(40)));
  test::write_file(d.file("b.ptn"), test::glyforge_pattern({}, 24, raw24(20), "FB40"));
  // A link that an earlier run left behind would refuse the install.
  wine_run({"reg", "delete", "HKCU\\EUDC\\950", "/f"});
  ASSERT_TRUE(eudc_links().empty());

  ASSERT_EQ(test::ptntool(d, {"export", "a.ptn", "-o", "X.TTE"}).status, 0);
  ASSERT_EQ(test::ptntool(d, {"export", "b.ptn", "-o", "Y.TTE"}).status, 0);
  test::run_options o;
  o.args = {"export", "a.ptn", "-o", "here.ttf"};
  o.cwd = d.path;
  ASSERT_EQ(test::run_program(PTNTOOL_BINARY, o).status, 0);
  const bytes font = test::read_file(d.file("X.TTE"));
  EXPECT_EQ(font, test::read_file(d.file("here.ttf")));

  const test::outcome in = test::ptntool(d, {"install", "X.TTE"});
  ASSERT_EQ(in.status, 0) << in.err;
  const std::string lead = "installed X.TTE as ";
  ASSERT_EQ(in.out.rfind(lead, 0), 0u) << in.out;
  const std::string path = in.out.substr(lead.size(), in.out.find(", the EUDC") - lead.size());
  EXPECT_EQ(in.out, lead + path + ", the EUDC font of code page 950; programs started from now on "
                                  "show its characters\n");
  EXPECT_TRUE(path.ends_with("\\AppData\\Local\\Microsoft\\Windows\\Fonts\\X.TTE")) << path;
  EXPECT_EQ(in.err, "ptntool: Wine does not show EUDC fonts: the link is made for Windows\n");
  EXPECT_EQ(test::read_file(unix_path(path)), font);
  EXPECT_EQ(eudc_links(), (std::map<std::string, std::string>{{"SystemDefaultEUDCFont", path}}));

  // The same font for one typeface, and again: nothing more changes.
  EXPECT_EQ(test::ptntool(d, {"install", "--for", "PMingLiU", "X.TTE"}).status, 0);
  EXPECT_EQ(test::ptntool(d, {"install", "X.TTE"}).status, 0);
  const std::map<std::string, std::string> both = {{"PMingLiU", path}, {"SystemDefaultEUDCFont", path}};
  EXPECT_EQ(eudc_links(), both);

  // Another font is kept out while X.TTE is linked; a pattern file is no font.
  const test::outcome other = test::ptntool(d, {"install", "Y.TTE"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err, "ptntool: " + path + " is the EUDC font of code page 950 already; give "
                       "--force to link Y.TTE in its place\n");
  EXPECT_EQ(test::ptntool(d, {"install", "a.ptn"}).status, 1);
  EXPECT_EQ(eudc_links(), both);
  const std::string folder = unix_path(path.substr(0, path.size() - 6));
  EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"X.TTE"});

  // --remove --for takes that link alone; --remove the rest and the font.
  const test::outcome one = test::ptntool(d, {"install", "--remove", "--for", "PMingLiU", "X.TTE"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(eudc_links(), (std::map<std::string, std::string>{{"SystemDefaultEUDCFont", path}}));
  EXPECT_TRUE(test::file_exists(unix_path(path)));
  const test::outcome out = test::ptntool(d, {"install", "--remove", "X.TTE"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "removed " + path + "; it is no longer the EUDC font of code page 950\n");
  EXPECT_TRUE(eudc_links().empty());
  EXPECT_TRUE(test::names_in(folder).empty());
  EXPECT_EQ(test::ptntool(d, {"install", "--remove", "X.TTE"}).status, 1);
}

}  // namespace
