#include "messages/catalog.h"

// libintl.h, on Windows, puts its own setlocale in place of the C
// library's: it is called unqualified here.
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"
#include "platform/platform.h"

#if !defined(GLYFORGE_LOCALEDIR) || !defined(GLYFORGE_LOCALEDIR_FROM_BIN)
#error "GLYFORGE_LOCALEDIR and GLYFORGE_LOCALEDIR_FROM_BIN are set by the build"
#endif

namespace glyforge::catalog {

namespace {

// The one catalogue there is; zh_HK and zh_MO consoles read it too.
constexpr const char* language_name = "zh_TW";

bool speaks_chinese = false;  // set once, by begin
const char* codeset = nullptr;

bool is_c_locale(const char* name) {
  return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

bool has_catalogue(const std::string& dir) {
  const std::string mo = dir + "/" + language_name + "/LC_MESSAGES/" + domain + ".mo";
  platform::file_info info;
  return platform::info_of(mo.c_str(), info) && info.regular;
}

// A console that reads Chinese, as glyforge asks; on Windows also a UTF-8
// console (code page 65001) of a user whose Windows speaks Traditional
// Chinese, since such a console names no language.
bool chinese_console() {
  if (messages::check_ET() != 0) return true;
  return messages::console_codeset() == messages::codeset::other &&
         platform::console_code_page() == 65001 &&
         platform::traditional_chinese_ui();
}

}  // namespace

std::string catalogue_dir() {
  const std::string here = platform::program_dir();
  if (!here.empty()) {
    for (const char* below : {"locale", GLYFORGE_LOCALEDIR_FROM_BIN}) {
      const std::string dir = here + "/" + below;
      if (has_catalogue(dir)) return dir;
    }
  }
  if (has_catalogue(GLYFORGE_LOCALEDIR)) return GLYFORGE_LOCALEDIR;
  return {};
}

void begin() {
  speaks_chinese = false;
  codeset = nullptr;
  if (!chinese_console()) return;
  const bool utf8 = messages::console_codeset() == messages::codeset::utf8;
  const std::string dir = catalogue_dir();
  if (dir.empty()) return;

  // A locale the system lacks leaves the C locale, in which gettext
  // translates nothing: C.UTF-8, which glibc always has, stands in. The
  // language is named for gettext, since a zh_HK console reads the zh_TW
  // catalogue and a Big5 console may name no territory at all.
  if (is_c_locale(::setlocale(LC_MESSAGES, nullptr))) ::setlocale(LC_MESSAGES, "C.UTF-8");
  if (utf8 && is_c_locale(::setlocale(LC_CTYPE, nullptr))) ::setlocale(LC_CTYPE, "C.UTF-8");
  platform::set_environment("LANGUAGE", language_name);
  // libintl on Windows takes the locale from these variables, and a
  // console of code page 950 names none.
  const char* all = std::getenv("LC_ALL");
  if (!all || !*all) platform::set_environment("LC_MESSAGES", language_name);

  // A console that already takes UTF-8 (a Windows console through the
  // relay) gets UTF-8; else the locale's codeset decides.
  const char* shown = platform::console_codeset();
  const bool shown_utf8 = shown && (std::strcmp(shown, "UTF-8") == 0 || std::strcmp(shown, "utf8") == 0);
  codeset = shown_utf8 || utf8 ? "UTF-8" : "BIG5";
  if (!::bindtextdomain(domain, dir.c_str()) || !::bind_textdomain_codeset(domain, codeset)) {
    codeset = nullptr;
    return;
  }
  speaks_chinese = true;
}

bool chinese() { return speaks_chinese; }

const char* text_codeset() { return codeset ? codeset : platform::console_codeset(); }

const char* tr(const char* english) {
  if (!speaks_chinese || !english || !*english) return english;
  return ::dgettext(domain, english);
}

std::string tr(const std::string& english) { return tr(english.c_str()); }

const char* trn(const char* one, const char* many, unsigned long long n) {
  if (!speaks_chinese) return n == 1 ? one : many;
  return ::dngettext(domain, one, many, static_cast<unsigned long>(n));
}

}  // namespace glyforge::catalog
