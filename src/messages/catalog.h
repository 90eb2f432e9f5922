// ptntool's texts in the run's language, from gettext catalogues.
//
// glyforge's texts are its fixed message pairs (messages.h); ptntool has
// many more, and a translator adds a language to them with a .po file in
// po/, never touching the code. The English text is the key: a text shown
// where it is written goes through tr() (trn() for one that counts), one
// declared in a table goes through marked() there and through tr() where
// it is shown. xgettext finds them by these names (po/CMakeLists.txt).
//
// The language is the one glyforge speaks: Chinese on a zh_TW, zh_HK or
// zh_MO console in UTF-8 and on any Big5 console, the texts converted into
// the console's codeset; English elsewhere, whatever gettext's own
// variables say, so that a script run under C.UTF-8 reads what it expects.
#ifndef GLYFORGE_MESSAGES_CATALOG_H
#define GLYFORGE_MESSAGES_CATALOG_H

#include <string>

namespace glyforge::catalog {

// The gettext domain: the catalogues are LOCALE/LC_MESSAGES/ptntool.mo.
inline constexpr const char* domain = "ptntool";

// Chooses the language from the environment and opens the catalogue of a
// Chinese run. setlocale(LC_ALL, "") must have run; a locale the system
// does not have is no hindrance. A Chinese run without its catalogue (not
// installed, not beside the program) stays English.
void begin();

// True when the run speaks Chinese.
bool chinese();

// The codeset the run's texts go out in: UTF-8 or BIG5 in a Chinese run,
// the locale's otherwise. File contents shown to a person (a font name)
// are converted into it.
const char* text_codeset();

// english in the run's language; english itself in an English run, for
// "" and for a text the catalogue lacks. The result lives as long as the
// process. A format keeps its conversions, so printf checks it as
// english.
[[gnu::format_arg(1)]] const char* tr(const char* english);
std::string tr(const std::string& english);

// The form of a text that counts n things: one (n is 1) or many in
// English; the language's own forms in a translation.
[[gnu::format_arg(1)]] [[gnu::format_arg(2)]] const char* trn(const char* one, const char* many,
                                                              unsigned long long n);

// A translated format filled in: format(tr("%s takes a file name"), name).
// (Checked as C99's printf, %zu among them, which vsnprintf is on Windows too;
// clang, which builds the fuzz targets, knows that kind only as printf.)
#if defined(__clang__)
#define GLYFORGE_C99_PRINTF printf
#else
#define GLYFORGE_C99_PRINTF gnu_printf
#endif
[[gnu::format(GLYFORGE_C99_PRINTF, 1, 2)]] std::string format(const char* fmt, ...);

// A text of a table, marked for the catalogue; tr() translates it where it
// is shown.
constexpr const char* marked(const char* english) { return english; }

// Where the catalogues are looked for: locale beside the program (the
// build tree, an unpacked Windows zip), the install's locale directory as
// seen from the program's (../share/locale, under whatever prefix), else
// the install's own. Empty when none holds ptntool's.
std::string catalogue_dir();

}  // namespace glyforge::catalog

#endif
