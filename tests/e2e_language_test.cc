// ptntool's language: whole runs under the locales of a Chinese console
// and of others. Their texts are read back through iconv(3), an
// independent check of the codeset; the lines that scripts read are held
// byte for byte against those of an English run.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace {

using test::bytes;

enum class speaks { english, utf8, big5 };

// Bytes from one codeset into another; false when they are not all
// characters of from or to lacks one of them.
bool convert(const std::string& in, const char* to, const char* from, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* ip = const_cast<char*>(in.data());
  std::size_t il = in.size();
  bool ok = true;
  while (il > 0 && ok) {
    char buf[4096];
    char* op = buf;
    std::size_t ol = sizeof buf;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) && errno != E2BIG) ok = false;
    out.append(buf, static_cast<std::size_t>(op - buf));
  }
  iconv_close(cd);
  return ok;
}

bool ascii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// What a person reads of the bytes a run wrote, in UTF-8: Big5 bytes
// converted, UTF-8 checked; "" with a failure when they are not of the
// codeset the locale names.
std::string read_as(speaks how, const std::string& bytes) {
  std::string text;
  switch (how) {
    case speaks::english:
      EXPECT_TRUE(ascii(bytes)) << bytes;
      return bytes;
    case speaks::utf8:
      EXPECT_TRUE(convert(bytes, "UTF-32LE", "UTF-8", text)) << "not UTF-8: " << bytes;
      return bytes;
    case speaks::big5:
      if (!convert(bytes, "UTF-8", "BIG5", text)) {
        ADD_FAILURE() << "not Big5";
        return "";
      }
      // Big5 text is no UTF-8 text: a UTF-8 catalogue sent as it is would
      // fail the conversion above or leave its bytes unconverted here.
      EXPECT_NE(text, bytes);
      return text;
  }
  return "";
}

struct locale_case {
  const char* name;
  std::vector<std::string> env;
  speaks how;
};

const std::vector<locale_case>& locales() {
  static const std::vector<locale_case> cases = {
      {"zh_TW in UTF-8", {"LANG=zh_TW.UTF-8"}, speaks::utf8},
      {"zh_TW in Big5", {"LANG=zh_TW.Big5"}, speaks::big5},
      {"zh_HK in UTF-8", {"LANG=zh_HK.UTF-8"}, speaks::utf8},
      {"zh_MO through LC_ALL", {"LANG=C", "LC_ALL=zh_MO.UTF-8"}, speaks::utf8},
      {"a Big5 codeset named cp950", {"LC_CTYPE=zh_TW.cp950"}, speaks::big5},
      {"C.UTF-8", {"LANG=C.UTF-8"}, speaks::english},
      {"en_US in UTF-8", {"LANG=en_US.UTF-8"}, speaks::english},
      {"zh_CN is no Traditional Chinese console", {"LANG=zh_CN.UTF-8"}, speaks::english},
      {"gettext's LANGUAGE alone changes nothing", {"LANG=C.UTF-8", "LANGUAGE=zh_TW"},
       speaks::english},
      {"LC_ALL=C over a Chinese LANG", {"LANG=zh_TW.UTF-8", "LC_ALL=C"}, speaks::english},
  };
  return cases;
}

// Twenty glyphs under an ASCII font name, which every codeset shows alike.
const bytes& cwin24() {
  static const bytes b =
      test::glyforge_pattern({"/f", "PTN"}, 24, test::slice(test::shipped_raw(24), 0, 20 * 72));
  return b;
}

// The first line where two texts differ, for a readable failure.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t line = a.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line == std::string::npos ? 0 : line + 1;
  return "\n  " + a.substr(from, a.find('\n', at) - from) + "\nagainst\n  " +
         b.substr(from, b.find('\n', at) - from);
}

// The same file with the glyph of its second record inverted.
bytes changed(bytes b) {
  const std::size_t record = 4 + 72;
  for (std::size_t i = 0; i < 72; ++i) b.at(256 + record + 4 + i) ^= 0xFF;
  return b;
}

struct outcome {
  int status;
  std::string out, err;
};

outcome run(const test::temp_dir& d, const std::vector<std::string>& env,
            const std::vector<std::string>& args) {
  test::run_options o;
  o.args = args;
  o.cwd = d.path;
  o.env = env;
  const test::run_result r = test::run_ptntool(o);
  return {r.status, r.output, r.errors};
}

// ---- The texts for people ----

// One run of each kind of text, with a phrase of it in each language.
struct text_case {
  const char* what;
  std::vector<std::string> args;
  int status;
  bool on_err;  // the text is on standard error
  std::string english, chinese;
};

TEST(Language, EachKindOfTextInTheLocalesLanguageAndCodeset) {
  SKIP_ON_WINDOWS("the Windows console is tested under Wine");
  test::temp_dir d;
  test::write_file(d.file("a.ptn"), cwin24());
  test::write_file(d.file("taken.bdf"), test::to_bytes("x"));
  const std::vector<text_case> texts = {
      {"the help", {"--help"}, 0, false, "\nCommands:\n  list    the summary of a file",
       "\n指令：\n  list    檔案的摘要"},
      {"a command's help", {"export", "--help"}, 0, false, "  --force               replace OUT when it exists\n",
       "  --force               OUT 已存在時取代它\n"},
      {"a usage error", {"list"}, 2, true, "ptntool: list takes one file\nusage: ptntool list",
       "ptntool: list 需要一個檔案\n用法：ptntool list"},
      {"an option's value refused", {"sheet", "--scale", "9", "-o", "x.png", "a.ptn"}, 2, true,
       "--scale takes 1 to 8, not '9'", "--scale 需為 1 到 8，而非「9」"},
      {"a refusal", {"export", "-o", "taken.bdf", "a.ptn"}, 1, true,
       "ptntool: taken.bdf exists; give --force to replace it\n",
       "ptntool: taken.bdf 已經存在；加上 --force 以取代它\n"},
      {"a summary", {"check", "a.ptn"}, 0, false,
       "a.ptn: 0 findings; glyforge extends it as output and takes it as input\n",
       "a.ptn：0 項問題；glyforge 可擴充它為輸出檔，也接受它為輸入檔\n"},
  };
  for (const locale_case& l : locales()) {
    for (const text_case& t : texts) {
      SCOPED_TRACE(std::string(l.name) + ": " + t.what);
      const outcome o = run(d, l.env, t.args);
      EXPECT_EQ(o.status, t.status);
      const std::string shown = read_as(l.how, t.on_err ? o.err : o.out);
      const std::string& want = l.how == speaks::english ? t.english : t.chinese;
      EXPECT_NE(shown.find(want), std::string::npos) << shown;
      // A run never mixes the languages.
      if (l.how != speaks::english) {
        EXPECT_EQ(shown.find(t.english), std::string::npos) << shown;
      }
    }
  }
}

// The translated help keeps its columns: the usage's continuation lines
// stand under the first command, and the options' help under column 25,
// as wide as the translated lead in UTF-8 and in Big5.
TEST(Language, TheHelpKeepsItsColumns) {
  SKIP_ON_WINDOWS("the Windows console is tested under Wine");
  test::temp_dir d;
  for (const char* lang : {"LANG=zh_TW.UTF-8", "LANG=zh_TW.Big5"}) {
    SCOPED_TRACE(lang);
    const bool big5 = std::string(lang).find("Big5") != std::string::npos;
    const outcome o = run(d, {lang}, {"--help"});
    ASSERT_EQ(o.status, 0);
    std::string text = o.out;
    if (big5) {
      ASSERT_TRUE(convert(o.out, "UTF-8", "BIG5", text));
    }
    // 用法： is three characters of two columns, as wide as "usage:".
    EXPECT_NE(text.find("用法： ptntool list [--raw 24|15 --start CODE] FILE\n"
                        "       ptntool show "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  --start CODE          原始字型檔第一個字形的字碼\n"), std::string::npos)
        << text;
  }
}

// ---- The lines scripts read ----

TEST(Language, TheLinesScriptsReadAreTheSameInEveryLanguage) {
  SKIP_ON_WINDOWS("the Windows console is tested under Wine");
  test::temp_dir d;
  test::write_file(d.file("a.ptn"), cwin24());
  test::write_file(d.file("b.ptn"), changed(cwin24()));
  test::write_file(d.file("big5.txt"), test::to_bytes("\xA4\xA4\xA4\xE5 FA40=\xFA\x40\r\n"));  // 中文
  struct script_case {
    const char* what;
    std::vector<std::string> args;
    int status;
  };
  std::vector<script_case> runs = {
      {"list", {"list", "a.ptn"}, 0},
      {"list of a raw file", {"list", "--raw", "24", "--start", "A140", "a.ptn"}, 0},
      {"show through a pipe", {"show", "a.ptn", "FA40-FA42"}, 0},
      {"diff", {"diff", "a.ptn", "b.ptn"}, 1},
      // The text that text converts is data; its summary on standard error
      // is for people.
      {"text", {"text", "big5.txt"}, 0},
  };
  const std::string ming = "/usr/share/fonts/truetype/arphic/uming.ttc";
  if (test::file_exists(ming))
    runs.push_back({"match", {"match", "--ranges", "U+4E00-U+4E3F", "a.ptn", ming}, 0});
  for (const script_case& r : runs) {
    SCOPED_TRACE(r.what);
    const outcome english = run(d, {"LANG=C.UTF-8"}, r.args);
    EXPECT_EQ(english.status, r.status) << english.err;
    EXPECT_FALSE(english.out.empty());
    for (const locale_case& l : locales()) {
      SCOPED_TRACE(l.name);
      const outcome o = run(d, l.env, r.args);
      EXPECT_EQ(o.status, english.status);
      EXPECT_TRUE(o.out == english.out) << first_difference(o.out, english.out);
    }
  }
}

// ---- The install ----

#ifdef GLYFORGE_CMAKE
// cmake --install puts the catalogue where the installed ptntool finds it,
// under any prefix, and the translated manual pages under zh_TW/man1.
TEST(Language, AnInstalledPtntoolFindsItsCatalogue) {
  SKIP_ON_WINDOWS("the Windows zip is checked by its own test");
  test::temp_dir d;
  const std::string prefix = d.file("prefix");
  test::run_options how;
  how.args = {"--install", GLYFORGE_BUILD_DIR, "--prefix", prefix};
  how.env = {"PATH=/usr/bin:/bin"};
  const test::run_result install = test::run_program(GLYFORGE_CMAKE, how);
  ASSERT_EQ(install.status, 0) << install.output;
  const std::string installed = prefix + "/bin/ptntool";
  ASSERT_TRUE(test::file_exists(installed));
  ASSERT_TRUE(test::file_exists(prefix + "/share/locale/zh_TW/LC_MESSAGES/ptntool.mo"));
  // The translated manual page, where man finds it for a zh_TW user.
  const std::string page = test::to_string(test::read_file(prefix + "/share/man/zh_TW/man1/glyforge.1"));
  EXPECT_NE(page.find(".SH 名稱\nglyforge \\- 建立或擴充 Big5 造字檔"), std::string::npos) << page.substr(0, 400);
  test::run_options list;
  list.args = {"list"};
  list.env = {"LANG=zh_TW.UTF-8"};
  list.separate_errors = true;
  const test::run_result zh = test::run_program(installed, list);
  EXPECT_EQ(zh.status, 2);
  EXPECT_NE(zh.errors.find("list 需要一個檔案"), std::string::npos) << zh.errors;
}
#endif

}  // namespace
