#include "messages/console.h"

#ifdef GLYFORGE_LINE_EDITING
#include <dirent.h>
#include <dlfcn.h>
#include <histedit.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace glyforge::console {

namespace {

std::FILE* in_stream = nullptr;  // nullptr: standard input

// A key was read on a terminal and the line end that may follow it is
// still to come: the next name read passes over it.
bool line_end_owed = false;

bool is_line_end(int c) { return c == '\n' || c == '\r'; }

std::FILE* input() { return in_stream ? in_stream : stdin; }

// c is the byte just read; everything up to and including the line end goes.
void drop_line(std::FILE* f, int c) {
  while (c != '\n' && c != EOF) c = std::getc(f);
}

// White space as the C locale has it, whatever the process locale says.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int digit(int c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// The first byte of an answer, past white space and line ends (an owed
// line end among them); EOF at the end of input.
int skip_space(std::FILE* f) {
  line_end_owed = false;  // white space, passed over anyway
  int c;
  do
    c = std::getc(f);
  while (is_space(c));
  return c;
}

// ---- Line editing at the name prompts ----

#ifdef GLYFORGE_LINE_EDITING

// libedit is loaded only when a name prompt has a terminal at both ends:
// a run from a script, and every run before its first prompt, does without
// it and without the libraries it draws in.
struct libedit {
  bool ok = false;
  decltype(&::el_init) init = nullptr;
  decltype(&::el_end) end = nullptr;
  decltype(&::el_set) set = nullptr;
  decltype(&::el_wset) wset = nullptr;
  decltype(&::el_get) get = nullptr;
  decltype(&::el_gets) gets = nullptr;
  decltype(&::el_line) line = nullptr;
  decltype(&::el_push) push = nullptr;
  decltype(&::el_insertstr) insertstr = nullptr;
};

#ifndef GLYFORGE_LIBEDIT_SONAME
#error "GLYFORGE_LIBEDIT_SONAME is set by the build"
#endif

template <typename F>
bool find(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(lib, name));
  return f != nullptr;
}

const libedit& edit_lib() {
  static const libedit loaded = [] {
    libedit e;
    void* lib = ::dlopen(GLYFORGE_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return e;
    e.ok = find(lib, "el_init", e.init) && find(lib, "el_end", e.end) && find(lib, "el_set", e.set) &&
           find(lib, "el_wset", e.wset) && find(lib, "el_get", e.get) && find(lib, "el_gets", e.gets) &&
           find(lib, "el_line", e.line) && find(lib, "el_push", e.push) &&
           find(lib, "el_insertstr", e.insertstr);
    return e;
  }();
  return loaded;
}

// The editor shows what the locale's codeset says a character is; without
// a locale installed a UTF-8 console still gets UTF-8.
void editing_locale() {
  static const bool done = [] {
    if (!std::setlocale(LC_CTYPE, "") && messages::utf8) std::setlocale(LC_CTYPE, "C.UTF-8");
    return true;
  }();
  (void)done;
}

// True when the editor can show every character of s as itself.
bool editor_shows(const char* s) {
  std::array<wchar_t, 256> w;
  std::size_t n = std::mbstowcs(w.data(), s, w.size());
  if (n == static_cast<std::size_t>(-1) || n == w.size()) return false;
  for (std::size_t i = 0; i < n; i++)
    if (!std::iswprint(static_cast<wint_t>(w[i]))) return false;
  return true;
}

std::array<char, 256> prompt_text{};  // the prompt the editor shows

char* show_prompt(EditLine*) { return prompt_text.data(); }

struct editor {
  EditLine* el;
  editor(std::FILE* in, std::FILE* out) : el(edit_lib().init("glyforge", in, out, stderr)) {}
  ~editor() {
    if (el) edit_lib().end(el);
  }
  editor(const editor&) = delete;
  editor& operator=(const editor&) = delete;
};

// Enter while the line end owed to the key is due: an Enter on the still
// empty line is that line end and is dropped; then Enter is Enter again.
unsigned char owed_line_end(EditLine* el, int) {
  const LineInfo* li = edit_lib().line(el);
  const bool owed = line_end_owed && li->lastchar == li->buffer;
  line_end_owed = false;
  edit_lib().wset(el, EL_BIND, L"^M", L"ed-newline", nullptr);
  edit_lib().wset(el, EL_BIND, L"^J", L"ed-newline", nullptr);
  if (!owed) edit_lib().push(el, "\n");
  return CC_NORM;
}

// Tab: the name before the cursor is one file name, taken literally (no
// shell quoting), completed as far as the names in its directory agree; a
// directory gets its '/'. Several names that agree no further are listed.
unsigned char complete_name(EditLine* el, int) {
  const LineInfo* li = edit_lib().line(el);
  const std::string typed(li->buffer, li->cursor);
  const std::size_t slash = typed.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : typed.substr(0, slash);
  const std::string prefix = slash == std::string::npos ? typed : typed.substr(slash + 1);

  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      if (name[0] == '.' && prefix.empty()) continue;
      if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
    }
    closedir(d);
  }
  if (names.empty()) return CC_REFRESH_BEEP;

  std::size_t agreed = names[0].size();
  for (const std::string& n : names)
    agreed = static_cast<std::size_t>(
        std::mismatch(names[0].begin(), names[0].begin() + static_cast<std::ptrdiff_t>(agreed),
                      n.begin(), n.end())
            .first -
        names[0].begin());
  std::string add = names[0].substr(prefix.size(), agreed - prefix.size());
  struct stat st;
  if (names.size() == 1 && stat((dir + "/" + names[0]).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    add += '/';
  if (!add.empty()) return edit_lib().insertstr(el, add.c_str()) == 0 ? CC_REFRESH : CC_ERROR;
  if (names.size() == 1) return CC_REFRESH;

  std::sort(names.begin(), names.end());
  std::FILE* out = nullptr;
  if (edit_lib().get(el, EL_GETFP, 1, &out) != 0 || !out) return CC_REFRESH_BEEP;
  std::fputs("\r\n", out);
  for (const std::string& n : names) {
    std::fputs(n.c_str(), out);
    std::fputs("  ", out);
  }
  std::fputs("\r\n", out);
  return CC_REDISPLAY;
}

// Stores a line the way read_name does: without its line end and one '\r'.
status store_line(std::string_view line, name_buf& buf) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > name_max) return status::too_long;
  std::copy(line.begin(), line.end(), buf.begin());
  buf[line.size()] = '\0';
  return status::ok;
}

// The prompt for the editor, which shows it and can then redraw the line;
// false when the locale does not let it show the text as it is (a Big5
// console on a machine without a Big5 locale): that prompt is read as
// before, without editing.
bool editor_prompt(messages::msg prompt) {
  editing_locale();
  std::string_view text = messages::text(prompt, messages::language());
  prompt_text.fill('\0');
  if (text.empty() || text.size() >= prompt_text.size()) return false;
  std::copy(text.begin(), text.end(), prompt_text.begin());
  return editor_shows(prompt_text.data());
}

status edit_name(name_buf& buf, std::FILE* in, std::FILE* out) {
  editor ed(in, out);
  if (!ed.el) return status::end;
  edit_lib().set(ed.el, EL_EDITOR, "emacs");
  edit_lib().set(ed.el, EL_SIGNAL, 1);
  edit_lib().set(ed.el, EL_PROMPT, show_prompt);
  // The wide calls keep the names as given; the narrow ones copy them and
  // never free the copies.
  edit_lib().wset(ed.el, EL_ADDFN, L"glyforge-complete", L"Complete a file name", complete_name);
  edit_lib().wset(ed.el, EL_BIND, L"^I", L"glyforge-complete", nullptr);
  if (line_end_owed) {
    edit_lib().wset(ed.el, EL_ADDFN, L"glyforge-owed", L"Line end of the key before", owed_line_end);
    edit_lib().wset(ed.el, EL_BIND, L"^M", L"glyforge-owed", nullptr);
    edit_lib().wset(ed.el, EL_BIND, L"^J", L"glyforge-owed", nullptr);
  }
  int count = 0;
  const char* line = edit_lib().gets(ed.el, &count);
  line_end_owed = false;
  if (!line || count <= 0) return status::end;
  return store_line(std::string_view(line, static_cast<std::size_t>(count)), buf);
}

#endif  // GLYFORGE_LINE_EDITING

// A line typed at a Windows console, read as the system's wide characters.
status console_name(name_buf& buf, std::FILE* f, bool& read) {
  std::string line;
  read = true;
  for (;;) {
    switch (platform::read_console_line(f, line)) {
      case platform::key_status::not_terminal:
        read = false;
        return status::end;
      case platform::key_status::end:
        line_end_owed = false;
        return status::end;
      case platform::key_status::ok:
        break;
    }
    // The Enter behind the question's key.
    const bool owed = line_end_owed;
    line_end_owed = false;
    if (!(owed && line.empty())) break;
  }
  if (line.size() > name_max) return status::too_long;
  std::copy(line.begin(), line.end(), buf.begin());
  buf[line.size()] = '\0';
  return status::ok;
}

}  // namespace

void set_input(std::FILE* in) { in_stream = in; }

status read_name(name_buf& buf) {
  std::FILE* f = input();
  bool read = false;
  const status typed = console_name(buf, f, read);
  if (read) return typed;
  std::size_t n = 0;
  bool any = false;
  bool over = false;
  bool cr = false;  // a '\r' not stored yet: it is dropped if the line ends behind it
  int c;
  auto store = [&](int b) {
    if (n < name_max)
      buf[n++] = static_cast<char>(b);
    else
      over = true;
  };
  if (line_end_owed) {
    line_end_owed = false;
    c = std::getc(f);
    if (c != '\n' && c != EOF) std::ungetc(c, f);
  }
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (cr) store('\r');
    cr = c == '\r';
    if (!cr) store(c);
  }
  if (!any) return status::end;
  buf[n] = '\0';
  if (over) return status::too_long;
  platform::name_from_bytes(buf.data(), buf.size());
  return status::ok;
}

status read_name(name_buf& buf, messages::msg prompt) {
#ifdef GLYFORGE_LINE_EDITING
  std::FILE* in = input();
  std::FILE* out = messages::output();
  if (platform::is_terminal(in) && platform::is_terminal(out) && editor_prompt(prompt) && edit_lib().ok)
    return edit_name(buf, in, out);
#endif
  messages::say(prompt);
  return read_name(buf);
}

// The number read as scanf's %d would take it, but never wrapped: an
// answer of 65552 must not pass for 16.
status read_decimal(std::int64_t& value) {
  std::FILE* f = input();
  int c = skip_space(f);
  if (c == EOF) return status::end;

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::getc(f);
    if (c == EOF) return status::end;
  }

  constexpr std::uint64_t max = std::uint64_t{1} << 63;  // magnitude of INT64_MIN
  const std::uint64_t limit = negative ? max : max - 1;
  std::uint64_t magnitude = 0;
  bool any = false;
  for (int d; (d = digit(c)) >= 0; c = std::getc(f)) {
    any = true;
    auto ud = static_cast<std::uint64_t>(d);
    magnitude = magnitude > (limit - ud) / 10 ? limit : magnitude * 10 + ud;
  }
  drop_line(f, c);
  if (!any) return status::no_number;

  if (!negative)
    value = static_cast<std::int64_t>(magnitude);
  else if (magnitude == max)
    value = INT64_MIN;
  else
    value = -static_cast<std::int64_t>(magnitude);
  return status::ok;
}

status read_word(word_buf& word) {
  std::FILE* f = input();
  int c = skip_space(f);
  if (c == EOF) return status::end;
  std::size_t n = 0;
  bool over = false;
  for (; c != EOF && !is_space(c); c = std::getc(f)) {
    if (n < word_max)
      word[n++] = static_cast<char>(c);
    else
      over = true;
  }
  word[n] = '\0';
  drop_line(f, c);
  return over ? status::too_long : status::ok;
}

status read_key(unsigned char& key) {
  std::FILE* f = input();
  switch (platform::read_terminal_key(f, key)) {
    case platform::key_status::ok:
      line_end_owed = !is_line_end(key);
      return status::ok;
    case platform::key_status::end:
      return status::end;
    case platform::key_status::not_terminal:
      break;
  }
  line_end_owed = false;

  int c = std::getc(f);
  if (c == EOF) return status::end;
  key = static_cast<unsigned char>(c);
  drop_line(f, c);
  return status::ok;
}

}  // namespace glyforge::console
