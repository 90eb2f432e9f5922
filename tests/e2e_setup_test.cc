// Whole runs of glyforge through its setup: the banner, the options, the
// prompts and every refusal, in both languages, and the heads of the files
// that a run leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "pattern/format.h"
#include "support.h"

namespace {

namespace messages = glyforge::messages;
namespace pattern = glyforge::pattern;
using glyforge::file_kind;
using glyforge::KIND_CMEX;
using glyforge::KIND_CWIN;
using messages::msg;

// ---- Languages and texts ----

// Chinese in UTF-8 has the texts of the Big5 table, converted.
constexpr int en = messages::lang_en, zh = messages::lang_big5, zh_utf8 = messages::lang_utf8;
const char* const lang_name[] = {"English", "Chinese", "Chinese in UTF-8"};
const std::vector<std::string> lang_env[] = {
    {"LANG=C"}, {"LANG=zh_TW.Big5"}, {"LANG=zh_TW.UTF-8"}};

// One piece of a run's output: a message (with the arguments of its "%s"
// in turn), or bytes that are the same in both languages.
struct piece {
  std::optional<msg> m;
  std::vector<std::string> args;
};

piece P(msg m, const std::string& arg = "") { return {m, {arg}}; }
piece raw(const std::string& s) { return {std::nullopt, {s}}; }

// The line of what a run did with the glyphs.
piece counts(int read, int added, int replaced, int dropped) {
  return {msg::counts, {std::to_string(read), std::to_string(added), std::to_string(replaced),
                        std::to_string(dropped)}};
}

std::string render(const std::vector<piece>& pieces, int lang) {
  std::string out;
  for (const auto& p : pieces) {
    if (!p.m) {
      out += p.args[0];
      continue;
    }
    std::string t(messages::text(*p.m, lang));
    std::size_t at = 0;
    for (const std::string& arg : p.args) {
      if ((at = t.find("%s", at)) == std::string::npos) break;
      t.replace(at, 2, arg);
      at += arg.size();
    }
    out += t;
  }
  return out;
}

// The end of a run whose raw input is empty: a warning, then nothing done.
const std::vector<piece> empty_done = {P(msg::empty_input), counts(0, 0, 0, 0), P(msg::convert_ok)};

// The output of a run: the banner, then the pieces.
std::string shown(std::vector<piece> pieces, int lang) {
  pieces.insert(pieces.begin(), P(msg::banner));
  return render(pieces, lang);
}

std::vector<piece> operator+(std::vector<piece> a, const std::vector<piece>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- Files ----

using test::listing;
using test::snapshot;
using test::slice;

test::bytes text_bytes(const std::string& s) { return test::to_bytes(s); }

const std::string ming = "\xB2\xD3\xA9\xFA\xC5\xE9";  // the default typeface name, Big5

// A pattern file as another program may have left it: a font name of its
// own.
test::pattern_file ptn() { return test::pattern_file().name("OLDFONT"); }

// The working header of a new output file after a run that added no glyph.
test::bytes new_head(file_kind kind, std::uint16_t size, const std::string& name_field) {
  return slice(test::pattern_file(kind, size).name(name_field).build(), 0, 128);
}

// The trailer block the run writes: the ETen marker block for CMEX only.
test::bytes trailer(file_kind kind) { return slice(test::pattern_file(kind).build(), 128, 128); }

using test::codes_from;

test::bytes one_raw24() { return slice(test::test_data("eten24_common.raw"), 0, 72); }

// ---- Runs ----

struct setup_case {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, test::bytes> files;  // made in the working directory first
  std::string input;
  std::vector<piece> texts;  // the output behind the banner
  int status;
  std::vector<int> langs = {en, zh, zh_utf8};
};

struct outcome {
  test::run_result result;
  listing before, after;
};

outcome run_case(const setup_case& c, int lang) {
  test::temp_dir dir;
  for (const auto& [name, data] : c.files) {
    if (!name.empty() && name.back() == '/')
      std::filesystem::create_directory(dir.file(name));
    else
      test::write_file(dir.file(name), data);
  }
  outcome o;
  o.before = snapshot(dir.path);
  o.result = test::run_glyforge({c.args, c.input, dir.path, lang_env[lang]});
  o.after = snapshot(dir.path);
  return o;
}

// A run that ends in setup, refused or stopped: its output, its status, and
// every file as it was.
void expect_ends_in_setup(const setup_case& c) {
  if (!test::arguments_pass(c.args)) return;
  for (int lang : c.langs) {
    SCOPED_TRACE(std::string(c.name) + ", " + lang_name[lang]);
    outcome o = run_case(c, lang);
    EXPECT_EQ(o.result.output, shown(c.texts, lang));
    EXPECT_EQ(o.result.status, c.status);
    EXPECT_EQ(o.after, o.before) << "a refusal changed or created a file";
  }
}

// ---- Language and banner ----

TEST(SetupLanguage, CodesetOfTheFirstLocaleVariableSet) {
  struct row {
    std::vector<std::string> env;
    int lang;
  };
  const std::vector<row> rows = {
      {{}, en},
      {{"LANG=C"}, en},
      {{"LANG=zh_TW.Big5"}, zh},
      {{"LANG=zh_TW.BIG5"}, zh},
      {{"LANG=zh_HK.big5hkscs"}, zh},
      {{"LANG=zh_HK.BIG5-HKSCS"}, zh},
      {{"LANG=zh_TW.cp950"}, zh},
      {{"LANG=zh_TW.CP950"}, zh},
      {{"LANG=zh_TW.Big5@stroke"}, zh},
      // A UTF-8 codeset in a Chinese locale talks Chinese in UTF-8 (it used
      // to talk English); elsewhere UTF-8 stays English.
      {{"LANG=zh_TW.UTF-8"}, zh_utf8},
      {{"LANG=zh_HK.utf8"}, zh_utf8},
      {{"LANG=zh_MO.UTF-8@stroke"}, zh_utf8},
      {{"LANG=zh_CN.UTF-8"}, en},
      {{"LANG=en_US.UTF-8"}, en},
      {{"LANG=C.UTF-8"}, en},
      {{"LANG=zh_TW"}, en},
      {{"LANG=zh_TW.big5x"}, en},
      {{"LC_CTYPE=zh_TW.Big5"}, zh},
      {{"LC_ALL=zh_TW.Big5", "LANG=C"}, zh},
      {{"LC_ALL=C", "LANG=zh_TW.Big5"}, en},
      {{"LC_CTYPE=en_US.UTF-8", "LANG=zh_TW.Big5"}, en},
      {{"LC_ALL=", "LC_CTYPE=zh_TW.Big5"}, zh},
      {{"LC_ALL=zh_TW.UTF-8", "LC_CTYPE=zh_TW.Big5"}, zh_utf8},
      {{"LC_CTYPE=zh_TW.UTF-8", "LANG=zh_TW.Big5"}, zh_utf8},
  };
  for (const auto& r : rows) {
    std::string env;
    for (const auto& e : r.env) env += e + " ";
    SCOPED_TRACE("environment: " + env);
    test::temp_dir dir;
    test::run_result res = test::run_glyforge({{"/h"}, "", dir.path, r.env});
    EXPECT_EQ(res.output, shown({P(msg::usage)}, r.lang));
    EXPECT_EQ(res.status, 0);
  }
}

TEST(SetupLanguage, EnglishBannerAsItReads) {
  test::temp_dir dir;
  test::run_result res = test::run_glyforge({{}, "\n", dir.path, lang_env[en]});
  EXPECT_EQ(res.output,
            "Font Converter Version 1.02.              3/31/1995                  glyforge\n"
            " Type glyforge /h for help.\n\nOUTPUT file name:");
}

// ---- Options ----

TEST(SetupOptions, UsageEndsTheRunBeforeAnyPrompt) {
  const std::vector<setup_case> cases = {
      {"/h", {"/h"}, {}, "", {P(msg::usage)}, 0},
      {"-H", {"-H"}, {}, "", {P(msg::usage)}, 0},
      {"backslash h", {"\\h"}, {}, "", {P(msg::usage)}, 0},
      {"/?", {"/?"}, {}, "", {P(msg::usage)}, 0},
      {"/c then /?", {"/c", "/?"}, {}, "", {P(msg::cmex_output), P(msg::usage)}, 0},
      {"/help", {"/help"}, {}, "", {P(msg::usage)}, 0},
      {"/c then /h", {"/c", "/h"}, {}, "", {P(msg::cmex_output), P(msg::usage)}, 0},
      {"/h then /c", {"/h", "/c"}, {}, "", {P(msg::usage)}, 0},
      {"/f name then /h", {"/fABC", "/h"}, {}, "", {P(msg::font_name, "ABC"), P(msg::usage)}, 0},
      {"ignored arguments before /h", {"x", "/x", "/", "c", "-", "/h"}, {}, "", {P(msg::usage)}, 0},
  };
  for (const auto& c : cases) expect_ends_in_setup(c);
}

TEST(SetupOptions, TextsBeforeTheFirstPrompt) {
  // An empty output file name ends every one of these runs at once.
  const std::vector<setup_case> cases = {
      {"no options", {}, {}, "\n", {}, 0},
      {"/c", {"/c"}, {}, "\n", {P(msg::cmex_output)}, 0},
      {"/C", {"/C"}, {}, "\n", {P(msg::cmex_output)}, 0},
      {"-c", {"-c"}, {}, "\n", {P(msg::cmex_output)}, 0},
      {"backslash c", {"\\c"}, {}, "\n", {P(msg::cmex_output)}, 0},
      {"/cmex", {"/cmex"}, {}, "\n", {P(msg::cmex_output)}, 0},
      {"/c twice", {"/c", "-C"}, {}, "\n", {P(msg::cmex_output), P(msg::cmex_output)}, 0},
      {"/fABC", {"/fABC"}, {}, "\n", {P(msg::font_name, "ABC")}, 0},
      {"/F ABC", {"/F", "ABC"}, {}, "\n", {P(msg::font_name, "ABC")}, 0},
      {"/f takes /c as its name", {"/f", "/c"}, {}, "\n", {P(msg::font_name, "/c")}, 0},
      {"/f takes /h as its name", {"/f", "/h"}, {}, "\n", {P(msg::font_name, "/h")}, 0},
      {"/f cut at 12", {"/fABCDEFGHIJKLMN"}, {}, "\n", {P(msg::font_name, "ABCDEFGHIJKL")}, 0},
      {"/f of exactly 12", {"-fABCDEFGHIJKL"}, {}, "\n", {P(msg::font_name, "ABCDEFGHIJKL")}, 0},
      // Big5 bytes are no UTF-8: a UTF-8 console refuses them (e2e_console_test).
      {"/f Big5 name", {"/f" + ming}, {}, "\n", {P(msg::font_name, ming)}, 0, {en, zh}},
      {"/f as the last argument", {"/f"}, {}, "\n", {P(msg::font_name, "")}, 0},
      {"/f twice", {"/fA", "/fB"}, {}, "\n", {P(msg::font_name, "A"), P(msg::font_name, "B")}, 0},
      {"/c then /f", {"/c", "/fXY"}, {}, "\n", {P(msg::cmex_output), P(msg::font_name, "XY")}, 0},
      {"/f then /c", {"/fXY", "/c"}, {}, "\n", {P(msg::font_name, "XY"), P(msg::cmex_output)}, 0},
      {"ignored arguments", {"x", "/x", "/", "c", "-q"}, {}, "\n", {}, 0},
      {"name of a carriage return only", {}, {}, "\r\n", {}, 0},
  };
  for (auto c : cases) {
    c.texts.push_back(P(msg::output_name));
    expect_ends_in_setup(c);
  }
}

// ---- New output file ----

TEST(SetupNewOutput, HeadForEveryOptionSetAndSize) {
  struct option_set {
    std::vector<std::string> args;
    std::vector<piece> texts;
    file_kind kind;
    std::string name_field;
  };
  auto pad = [](std::string s, char c) { return s + std::string(12 - s.size(), c); };
  const std::vector<option_set> sets = {
      {{}, {}, KIND_CWIN, pad(ming, '\0')},
      {{"/c"}, {P(msg::cmex_output)}, KIND_CMEX, "ETC24M      "},
      {{"/fMyFont"}, {P(msg::font_name, "MyFont")}, KIND_CWIN, pad("MyFont", '\0')},
      {{"/c", "/f", "MyFont"},
       {P(msg::cmex_output), P(msg::font_name, "MyFont")},
       KIND_CMEX,
       pad("MyFont", ' ')},
      {{"/fMyFont", "/c"},
       {P(msg::font_name, "MyFont"), P(msg::cmex_output)},
       KIND_CMEX,
       pad("MyFont", ' ')},
      {{"/f", "ABCDEFGHIJKLMN"}, {P(msg::font_name, "ABCDEFGHIJKL")}, KIND_CWIN, "ABCDEFGHIJKL"},
      {{"/c", "/fABCDEFGHIJKLMN"},
       {P(msg::cmex_output), P(msg::font_name, "ABCDEFGHIJKL")},
       KIND_CMEX,
       "ABCDEFGHIJKL"},
      // Cut after 12 bytes even inside a two-byte character.
      {{"/fA" + ming + ming},
       {P(msg::font_name, "A" + ming + ming.substr(0, 5))},
       KIND_CWIN,
       "A" + ming + ming.substr(0, 5)},
      {{"/c", "/f" + ming},
       {P(msg::cmex_output), P(msg::font_name, ming)},
       KIND_CMEX,
       pad(ming, ' ')},
      {{"/f"}, {P(msg::font_name, "")}, KIND_CWIN, pad("", '\0')},
      {{"/c", "/f"}, {P(msg::cmex_output), P(msg::font_name, "")}, KIND_CMEX, pad("", ' ')},
      {{"/f", "/c"}, {P(msg::font_name, "/c")}, KIND_CWIN, pad("/c", '\0')},
  };
  for (const auto& set : sets) {
    if (!test::arguments_pass(set.args)) continue;
    for (std::uint16_t size : {16, 17, 24, 32, 64}) {
      std::string args;
      for (const auto& a : set.args) args += a + " ";
      for (int lang : {en, zh}) {
        SCOPED_TRACE("args: " + args + "size " + std::to_string(size) + ", " + lang_name[lang]);
        test::temp_dir dir;
        test::write_file(dir.file("empty.raw"), {});
        test::run_result res = test::run_glyforge(
            {set.args, "out.ptn\n" + std::to_string(size) + "\nempty.raw\nA140\n", dir.path,
             lang_env[lang]});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.output,
                  shown(set.texts + std::vector<piece>{P(msg::output_name), P(msg::size_prompt),
                                                       P(size == 16 ? msg::input15_prompt
                                                                    : msg::input24_prompt),
                                                       P(msg::start_code)} +
                            empty_done,
                        lang));
        const listing after = snapshot(dir.path);
        ASSERT_EQ(after.size(), 2u) << "only the input and the output file";
        ASSERT_EQ(after.count("out.ptn"), 1u);
        const test::bytes out = test::contents(after, "out.ptn");
        ASSERT_EQ(out.size(), 256u);
        EXPECT_EQ(slice(out, 0, 128), new_head(set.kind, size, set.name_field));
        EXPECT_EQ(slice(out, 128, 128), trailer(set.kind));
        EXPECT_EQ(out[198] == 0x9A && out[199] == 0xAC, set.kind == KIND_CMEX);
      }
    }
  }
}

TEST(SetupNewOutput, SizeAnswers) {
  struct row {
    const char* name;
    std::string answers;  // the lines behind the output file name
    int refused;          // "Out of range.\n" and the prompt again, so many times
    std::uint16_t size;
  };
  const std::vector<row> rows = {
      {"15, 65, then 16", "15\n65\n16\n", 2, 16},
      {"64", "64\n", 0, 64},
      {"negative answers", "-1\n-24\n24\n", 2, 24},
      {"zero", "0\n17\n", 1, 17},
      {"no wrap at 16 bits", "65552\n65600\n24\n", 2, 24},
      {"far too large", "99999999999999999999999\n24\n", 1, 24},
      {"digits then letters", "24abc\n", 0, 24},
      {"two numbers on a line", "16 32\n", 0, 16},
      {"plus sign and blanks", "  +20\n", 0, 20},
      {"empty lines passed over", "\n\n\n24\n", 0, 24},
      {"no number", "abc\n17\n", 1, 17},
      {"no number after a refused one", "15\nabc\n32\n", 2, 32},
      {"letters before digits", "x24\n\n33\n", 1, 33},
  };
  for (const auto& r : rows) {
    for (int lang : {en, zh}) {
      SCOPED_TRACE(std::string(r.name) + ", " + lang_name[lang]);
      test::temp_dir dir;
      test::write_file(dir.file("empty.raw"), {});
      test::run_result res = test::run_glyforge(
          {{}, "out.ptn\n" + r.answers + "empty.raw\nA140\n", dir.path, lang_env[lang]});
      std::vector<piece> texts = {P(msg::output_name), P(msg::size_prompt)};
      for (int i = 0; i < r.refused; ++i)
        texts = texts + std::vector<piece>{P(msg::out_of_range), P(msg::size_prompt)};
      texts =
          texts + std::vector<piece>{P(r.size == 16 ? msg::input15_prompt : msg::input24_prompt),
                                     P(msg::start_code)} + empty_done;
      EXPECT_EQ(res.output, shown(texts, lang));
      EXPECT_EQ(res.status, 0);
      const test::bytes out = test::read_file(dir.file("out.ptn"));
      ASSERT_EQ(out.size(), 256u);
      EXPECT_EQ(slice(out, 0, 128), new_head(KIND_CWIN, r.size, ming + std::string(6, '\0')));
    }
  }
}

// ---- Existing output file ----

TEST(SetupExistingOutput, RefusedOrDeclinedWithoutATouch) {
  struct row {
    const char* name;
    bool cmex;  // /c given
    test::bytes file;
    std::optional<std::string> answer;  // the line behind the file name; none: the input ends
    std::vector<piece> texts;           // behind the output file name prompt
    int status;
  };
  const auto cwin24 = ptn().build();
  const auto cmex16 = ptn().kind(KIND_CMEX).size(16).build();
  const auto eten = test::test_data("eten24_common.raw");
  const auto bad = [](msg m) { return std::vector{P(m)}; };
  const auto echo = [](const std::string& key) {
    return std::vector{P(msg::exist_question), raw(key + "\n")};
  };
  const std::vector<row> rows = {
      // The question, not answered with y or Y.
      {"n", false, cwin24, "n", echo("n"), 0},
      {"N", false, cwin24, "N", echo("N"), 0},
      {"no", false, cwin24, "no", echo("n"), 0},
      // A key that is no printable character is not echoed (it used to be,
      // and an ESC then acted on the terminal): only the line end shows.
      {"Enter", false, cwin24, "", echo(""), 0},
      {"Escape", false, cwin24, "\x1b", echo(""), 0},
      {"cursor key bytes", false, cwin24, "\x1b[A", echo(""), 0},
      {"Ctrl-C byte", false, cwin24, "\x03", echo(""), 0},
      {"byte above 0x7F", false, cwin24, "\xA6\x72", echo(""), 0},
      {"blank before y", false, cwin24, " y", echo(" "), 0},
      {"CMEX file, no /c", false, cmex16, "x", echo("x"), 0},
      {"CMEX file, /c", true, cmex16, "n", echo("n"), 0},
      {"end of input at the question",
       false,
       cwin24,
       std::nullopt,
       {P(msg::exist_question), P(msg::end_of_input)},
       1},

      // The kind: with /c anything but CMEX is refused first.
      {"CWIN file with /c", true, cwin24, "y", bad(msg::not_cmex), 1},
      {"raw file with /c", true, eten, "y", bad(msg::not_cmex), 1},
      {"raw file", false, eten, "y", bad(msg::not_pattern), 1},
      {"empty file", false, {}, "y", bad(msg::not_pattern), 1},
      {"empty file with /c", true, {}, "y", bad(msg::not_cmex), 1},
      {"magic cut short", false, text_bytes(std::string("\0\1CWIN_PT", 9)), "y",
       bad(msg::not_pattern), 1},
      {"lower-case magic", false, text_bytes(std::string("\0\1cwin_ptn", 10) + std::string(246, 0)),
       "y", bad(msg::not_pattern), 1},
      {"short CWIN head with /c", true, ptn().length(100).build(), "y", bad(msg::not_cmex), 1},

      // The limits of the head, checked behind the magic.
      {"CWIN head of 10 bytes", false, ptn().length(10).build(), "y", bad(msg::output_damaged), 1},
      {"CWIN head of 255 bytes", false, ptn().length(255).build(), "y", bad(msg::output_damaged),
       1},
      {"size 15", false, ptn().size(15).build(), "y", bad(msg::output_damaged), 1},
      {"size 65", false, ptn().size(65).build(), "y", bad(msg::output_damaged), 1},
      {"CWIN 16 of 30-byte bitmaps", false, ptn().size(16).bitmap_size(30).build(), "y",
       bad(msg::output_damaged), 1},
      {"CMEX 16 of 32-byte bitmaps", false, ptn().kind(KIND_CMEX).size(16).bitmap_size(32).build(), "y",
       bad(msg::output_damaged), 1},
      {"CMEX 24 of 512-byte bitmaps, /c", true, ptn().kind(KIND_CMEX).bitmap_size(512).build(), "y",
       bad(msg::output_damaged), 1},
      {"4000 records", false, ptn().count(4000).length(256 + 4000 * 76).build(), "y",
       bad(msg::output_damaged), 1},
      {"count beyond the file", false, ptn().count(2).codes({0xA140}).build(), "y",
       bad(msg::output_damaged), 1},
      {"last record a byte short", false, ptn().count(1).codes({0xA140}).length(256 + 75).build(),
       "y", bad(msg::output_damaged), 1},
      {"CMEX without marker, a code outside the areas", false,
       ptn().kind(KIND_CMEX).count(1).codes({0xA440}).marker(false).build(), "y",
       bad(msg::output_foreign), 1},
  };
  for (const auto& r : rows) {
    setup_case c{r.name, {}, {{"old.ptn", r.file}}, "old.ptn\n", {}, r.status};
    if (r.answer) c.input += *r.answer + "\n";
    if (r.cmex) {
      c.args = {"/c"};
      c.texts = {P(msg::cmex_output)};
    }
    c.texts = c.texts + std::vector{P(msg::output_name)} + r.texts;
    expect_ends_in_setup(c);
  }

  // A name that is there but cannot be read is not taken for a new file.
  expect_ends_in_setup({"a directory",
                        {},
                        {{"d/", {}}},
                        "d\n24\n",
                        {P(msg::output_name), P(msg::cannot_update, "d"),
                         P(msg::system_reason, "Is a directory")},
                        1});
}

TEST(SetupExistingOutput, UnreadableFileIsNotReplaced) {
  SKIP_ON_WINDOWS("a run as another user");
  test::temp_dir dir;
  const test::bytes old = ptn().count(1).codes({0xA140}).build();
  test::write_file(dir.file("locked.ptn"), old);
  ASSERT_EQ(chmod(dir.file("locked.ptn").c_str(), 0), 0);
  test::write_file(dir.file("empty.raw"), {});
  const listing before = snapshot(dir.path);
  test::run_options opt{{}, "locked.ptn\n24\nempty.raw\nA140\n", dir.path, lang_env[en]};
  opt.unprivileged = test::is_root() && !test::on_windows();
  test::run_result res = test::run_glyforge(opt);
  EXPECT_EQ(res.output, shown({P(msg::output_name), P(msg::cannot_update, "locked.ptn"),
                              P(msg::system_reason, "Permission denied")},
                             en));
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(snapshot(dir.path), before);
}

// An output that cannot be opened for update, or a new one whose directory
// cannot take it, is refused at once with the system's reason: before the
// question and before the size prompt, and nothing is changed.
TEST(SetupOutputName, RefusedWithTheSystemsReasonBeforeAnyQuestion) {
  struct row {
    const char* what;
    std::string name;  // answered at the output prompt
    std::vector<piece> texts;
  };
  const auto update = [](const std::string& f, const std::string& why) {
    return std::vector{P(msg::cannot_update, f), P(msg::system_reason, why)};
  };
  const auto create = [](const std::string& f, const std::string& why) {
    return std::vector{P(msg::cannot_create, f), P(msg::system_reason, why)};
  };
  const std::vector<row> rows = {
      {"read-only file", "ro.ptn", update("ro.ptn", "Permission denied")},
      {"file without permissions", "locked.ptn", update("locked.ptn", "Permission denied")},
      {"a directory", "d", update("d", "Is a directory")},
      {"a path through a file", "f/out.ptn", update("f/out.ptn", "Not a directory")},
      {"new file in a missing directory", "no/out.ptn",
       create("no/out.ptn", "No such file or directory")},
      {"new file in a read-only directory", "rodir/out.ptn",
       create("rodir/out.ptn", "Permission denied")},
  };
  // Wine runs as the test's own user: a file or directory that only
  // permissions close is open to root. A directory made immutable is closed
  // to root too, where the file system can do it.
  const bool immutable = test::on_windows() && test::is_root() && test::can_make_immutable();
  for (const auto& r : rows) {
    if (test::on_windows() && test::is_root() && r.name != "d" && r.name != "f/out.ptn" &&
        r.name != "no/out.ptn" && !(immutable && r.name == "rodir/out.ptn"))
      continue;
    for (int lang : {en, zh}) {
      SCOPED_TRACE(std::string(r.what) + ", " + lang_name[lang]);
      test::temp_dir dir;
      const test::bytes old = ptn().count(1).codes({0xA140}).build();
      test::write_file(dir.file("ro.ptn"), old);
      test::write_file(dir.file("locked.ptn"), old);
      test::write_file(dir.file("f"), old);
      test::write_file(dir.file("one.raw"), one_raw24());
      ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
      ASSERT_EQ(mkdir(dir.file("rodir").c_str(), 0755), 0);
      ASSERT_EQ(chmod(dir.file("ro.ptn").c_str(), 0444), 0);
      ASSERT_EQ(chmod(dir.file("locked.ptn").c_str(), 0), 0);
      ASSERT_EQ(chmod(dir.file("rodir").c_str(), 0555), 0);
      const test::listing before = test::snapshot(dir.path);
      test::run_options opt{{}, r.name + "\ny\n24\none.raw\nA140\n", dir.path, lang_env[lang]};
      opt.unprivileged = test::is_root() && !test::on_windows();
      std::optional<test::immutable_dir> closed;
      if (immutable) closed.emplace(dir.file("rodir"));
      const test::run_result res = test::run_glyforge(opt);
      EXPECT_EQ(res.output, shown(std::vector{P(msg::output_name)} + r.texts, lang));
      EXPECT_EQ(res.status, 1);
      EXPECT_EQ(test::snapshot(dir.path), before);
    }
  }
}

TEST(SetupExistingOutput, TakenOverWhenAnsweredYes) {
  struct row {
    const char* name;
    std::vector<std::string> args;
    std::vector<piece> option_texts;
    test::bytes file;
    std::string key_line;
    std::vector<piece> texts;               // behind the question
    std::optional<std::string> name_field;  // the font name field after the run, where /f set it
  };
  const std::vector<piece> ok24 = std::vector{P(msg::input24_prompt), P(msg::start_code)} + empty_done;
  const std::vector<piece> ok15 = std::vector{P(msg::input15_prompt), P(msg::start_code)} + empty_done;
  const std::vector<piece> y = {raw("y\n")};
  const auto full = ptn().size(16).count(3999).codes(codes_from(0x8140, 3999)).build();
  const std::vector<row> rows = {
      {"CWIN 24, y", {}, {}, ptn().build(), "y", y + ok24, {}},
      {"CWIN 24, yes", {}, {}, ptn().build(), "yes", y + ok24, {}},
      {"CWIN 16, Y", {}, {}, ptn().size(16).build(), "Y", std::vector{raw("Y\n")} + ok15, {}},
      {"CWIN 17", {}, {}, ptn().size(17).build(), "y", y + ok24, {}},
      {"CWIN 64 with records",
       {},
       {},
       ptn().size(64).count(2).codes({0xA140, 0xA141}).build(),
       "y",
       y + ok24,
       {}},
      {"CWIN of 3999 records", {}, {}, full, "y", y + ok15, {}},
      {"CMEX 16 without /c", {}, {}, ptn().kind(KIND_CMEX).size(16).build(), "y", y + ok15, {}},
      {"CMEX 24 with /c",
       {"/c"},
       {P(msg::cmex_output)},
       ptn().kind(KIND_CMEX).build(),
       "y",
       y + ok24,
       {}},
      {"CMEX without marker, codes in the areas",
       {},
       {},
       ptn().kind(KIND_CMEX).count(1).codes({0xFA40}).marker(false).build(),
       "y",
       y + ok24,
       {}},
      {"CWIN with /f",
       {"/fNEW"},
       {P(msg::font_name, "NEW")},
       ptn().build(),
       "y",
       y + ok24,
       "NEW" + std::string(9, '\0')},
      {"CMEX with /c and /f: zero bytes, not spaces",
       {"/c", "/fNEW"},
       {P(msg::cmex_output), P(msg::font_name, "NEW")},
       ptn().kind(KIND_CMEX).build(),
       "y",
       y + ok24,
       "NEW" + std::string(9, '\0')},
      {"CWIN with a long /f",
       {"/f", "ABCDEFGHIJKLMNOP"},
       {P(msg::font_name, "ABCDEFGHIJKL")},
       ptn().build(),
       "y",
       y + ok24,
       "ABCDEFGHIJKL"},
      {"CWIN with an empty /f",
       {"/f"},
       {P(msg::font_name, "")},
       ptn().build(),
       "y",
       y + ok24,
       std::string(12, '\0')},
  };
  for (const auto& r : rows) {
    for (int lang : {en, zh}) {
      SCOPED_TRACE(std::string(r.name) + ", " + lang_name[lang]);
      setup_case c{r.name,
                   r.args,
                   {{"old.ptn", r.file}, {"empty.raw", {}}},
                   "old.ptn\n" + r.key_line + "\nempty.raw\nA140\n",
                   {},
                   0};
      outcome o = run_case(c, lang);
      EXPECT_EQ(
          o.result.output,
          shown(r.option_texts + std::vector{P(msg::output_name), P(msg::exist_question)} + r.texts,
                lang));
      EXPECT_EQ(o.result.status, 0);
      ASSERT_EQ(o.after.size(), 2u);
      const test::bytes out = test::contents(o.after, "old.ptn");
      ASSERT_GE(out.size(), 256u);
      // A run that adds nothing leaves the header as it was, but for the name.
      test::bytes want = slice(r.file, 0, 128);
      if (r.name_field) std::copy(r.name_field->begin(), r.name_field->end(), want.begin() + 70);
      EXPECT_EQ(slice(out, 0, 128), want);
      // The file's own kind decides the trailer it gets.
      const bool cmex = r.file[2] == 'C' && r.file[3] == 'M';
      EXPECT_EQ(slice(out, 128, 128), trailer(cmex ? KIND_CMEX : KIND_CWIN));
    }
  }
}

TEST(SetupExistingOutput, SortingTextWhenTheRecordsAreOutOfOrder) {
  for (int lang : {en, zh}) {
    SCOPED_TRACE(lang_name[lang]);
    setup_case c{"sort",
                 {},
                 {{"old.ptn", ptn().count(1).codes({0xA141}).build()}, {"one.raw", one_raw24()}},
                 "old.ptn\ny\none.raw\nA140\n",
                 {},
                 0};
    outcome o = run_case(c, lang);
    EXPECT_EQ(o.result.output, shown({P(msg::output_name), P(msg::exist_question), raw("y\n"),
                                      P(msg::input24_prompt), P(msg::start_code), P(msg::sorting),
                                      counts(1, 1, 0, 0), P(msg::convert_ok)},
                                     lang));
    EXPECT_EQ(o.result.status, 0);
    const test::bytes out = test::contents(o.after, "old.ptn");
    ASSERT_EQ(out.size(), 256u + 2 * 76);
    EXPECT_EQ(test::get16(out, 256 + 2), 0xA140);
    EXPECT_EQ(test::get16(out, 256 + 76 + 2), 0xA141);
  }
}

TEST(SetupExistingOutput, KeyAtATerminal) {
  SKIP_ON_WINDOWS("a pseudo-terminal");
  // The question takes one key, without Enter. Only a printable key is
  // echoed: a key without a character used to echo a zero byte, and ESC or
  // Ctrl-C their raw bytes; now these echo nothing but the line end. A line
  // end typed behind the key, at once or once the next prompt shows,
  // belongs to the key: it used to become the input file name.
  struct row {
    const char* name;
    std::string typed;
    std::string echo;
    bool goes_on;
    std::string later = "";  // typed once the input prompt shows
  };
  const std::vector<row> rows = {
      {"cursor key", "\x1b[A", "", false},
      {"function key", "\x1b[15~", "", false},
      {"F1", "\x1bOP", "", false},
      {"Escape", "\x1b", "", false},
      {"Ctrl-C", "\x03", "", false},
      {"Chinese character", "\xE6\x98\xAF", "", false},
      {"n", "n", "n", false},
      {"y, no Enter behind it", "y", "y", true},
      {"y and Enter at once", "y\r", "y", true},
      {"y, Enter at the next prompt", "y", "y", true, "\r"},
  };
  // The terminal shows every line end as "\r\n".
  std::string question;
  for (char c : messages::text(msg::exist_question, en))
    question += c == '\n' ? "\r\n" : std::string(1, c);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test::temp_dir dir;
    const test::bytes old = ptn().build();
    test::write_file(dir.file("old.ptn"), old);
    test::write_file(dir.file("empty.raw"), {});
    test::terminal_run term({}, dir.path);
    if (!term.started()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_TRUE(term.wait_for(std::string(messages::text(msg::output_name, en))));
    term.type("old.ptn\r");
    ASSERT_TRUE(term.wait_for("old.ptn\r\n" + question)) << testing::PrintToString(term.screen);
    ASSERT_TRUE(term.wait_raw()) << term.screen;
    term.type(r.typed);
    const std::string answered = question + r.echo + "\r\n";
    ASSERT_TRUE(term.wait_for(answered)) << testing::PrintToString(term.screen);
    if (r.goes_on) {
      ASSERT_TRUE(term.wait_for(std::string(messages::text(msg::input24_prompt, en))));
      term.type(r.later + "empty.raw\r");
      ASSERT_TRUE(term.wait_for(std::string(messages::text(msg::start_code, en))))
          << testing::PrintToString(term.screen);
      term.type("A140\r");
      EXPECT_EQ(term.finish(), 0);
      EXPECT_NE(term.screen.find("Convert OK!\r\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(term.finish(), 0);
    // Nothing follows the echo of a declined question.
    EXPECT_EQ(term.screen.substr(term.screen.find(answered) + answered.size()), "");
    EXPECT_EQ(test::read_file(dir.file("old.ptn")), old);
  }
}

// ---- Input file ----

TEST(SetupInputFile, RefusedBeforeTheOutputIsMade) {
  // A new output file of the given size, then the input file "in".
  struct row {
    const char* name;
    std::uint16_t size;
    std::optional<test::bytes> in;  // none: there is no such file
    std::string answers;            // the lines behind the input file name
    std::vector<piece> texts;       // behind the input file name prompt
  };
  const auto bad = [](msg m) { return std::vector{P(m)}; };
  // A start code is refused, and named, unless it is a Big5 two-byte code:
  // it used to be read up to its first stray letter ("FA4O" as 0FA4), and
  // "0", "0x" or FFFF numbered the glyphs from codes no Big5 text holds.
  const auto bad_code = [](const std::string& shown) {
    return std::vector{P(msg::start_code), P(msg::bad_start_code, shown)};
  };
  const std::vector<row> rows = {
      {"not found", 24, {}, "", bad(msg::input_not_found)},
      {"not found, 15x15", 16, {}, "", bad(msg::input_not_found)},

      // The glyph size of a pattern input: any of 16 to 64, whatever the output's.
      {"CWIN 15 into 24", 24, ptn().size(15).bitmap_size(30).build(), "",
       bad(msg::input_size_error)},
      {"CMEX 15 into 16", 16, ptn().kind(KIND_CMEX).size(15).bitmap_size(30).build(), "",
       bad(msg::input_size_error)},
      {"CMEX 65 into 16", 16, ptn().kind(KIND_CMEX).size(65).bitmap_size(585).build(), "",
       bad(msg::input_size_error)},
      {"CWIN 65 into 64", 64, ptn().size(65).bitmap_size(585).build(), "",
       bad(msg::input_size_error)},
      {"CWIN 0x1018, its low byte 24", 24, ptn().size(0x1018).bitmap_size(72).build(), "",
       bad(msg::input_size_error)},
      {"CWIN head of 10 bytes", 24, ptn().length(10).build(), "", bad(msg::input_size_error)},

      // A bitmap size other than the one the kind stores at the glyph size.
      {"CWIN 24 of 73-byte bitmaps", 24, ptn().bitmap_size(73).build(), "",
       bad(msg::input_size_error)},
      {"CWIN 24 of 71-byte bitmaps", 24, ptn().bitmap_size(71).build(), "",
       bad(msg::input_size_error)},
      {"CWIN 24 of 30-byte bitmaps", 24, ptn().bitmap_size(30).build(), "",
       bad(msg::input_size_error)},
      {"CMEX 24 of huge bitmaps", 24, ptn().kind(KIND_CMEX).bitmap_size(0xFFFFFFFF).build(), "",
       bad(msg::input_size_error)},
      {"CWIN 16 of 72-byte bitmaps", 16, ptn().size(16).bitmap_size(72).build(), "",
       bad(msg::input_size_error)},
      {"CWIN 16 of 30-byte bitmaps", 24, ptn().size(16).bitmap_size(30).build(), "",
       bad(msg::input_size_error)},
      {"CMEX 16 of 32-byte bitmaps", 16, ptn().kind(KIND_CMEX).size(16).bitmap_size(32).build(), "",
       bad(msg::input_size_error)},
      {"CMEX 32 of 72-byte bitmaps", 24, ptn().kind(KIND_CMEX).size(32).bitmap_size(72).build(),
       "", bad(msg::input_size_error)},
      {"CWIN 64 of 513-byte bitmaps", 24, ptn().size(64).bitmap_size(513).build(), "",
       bad(msg::input_size_error)},
      {"head of 20 bytes, no bitmap size", 24, ptn().length(20).build(), "",
       bad(msg::input_size_error)},

      // The start code of a raw input.
      {"start code without digits", 24, test::bytes{}, "xyz\n", bad_code("xyz")},
      {"start code above FFFF", 24, test::bytes{}, "10000\n", bad_code("10000")},
      {"negative start code", 24, test::bytes{}, "-1\n", bad_code("-1")},
      {"start code with a sign", 24, test::bytes{}, "+A140\n", bad_code("+A140")},
      {"start code of a letter past F", 16, test::bytes{}, "g140\n", bad_code("g140")},
      {"a letter O for a zero", 24, test::bytes{}, "FA4O\n", bad_code("FA4O")},
      {"zero", 24, test::bytes{}, "0\n", bad_code("0")},
      {"0x alone", 24, test::bytes{}, "0x\n", bad_code("0x")},
      {"0x twice", 24, test::bytes{}, "0x0xA140\n", bad_code("0x0xA140")},
      {"one byte", 24, test::bytes{}, "A4\n", bad_code("A4")},
      {"lead byte 80", 24, test::bytes{}, "8040\n", bad_code("8040")},
      {"lead byte FF", 24, test::bytes{}, "FF40\n", bad_code("FF40")},
      {"FFFF", 16, test::bytes{}, "FFFF\n", bad_code("FFFF")},
      {"trail byte 3F", 24, test::bytes{}, "A13F\n", bad_code("A13F")},
      {"trail byte 7F", 24, test::bytes{}, "FA7F\n", bad_code("FA7F")},
      {"trail byte A0", 24, test::bytes{}, "A1A0\n", bad_code("A1A0")},
      {"trail byte FF", 24, test::bytes{}, "FAFF\n", bad_code("FAFF")},
      {"control bytes shown as ?", 24, test::bytes{}, "\x1b[A\n", bad_code("?[A")},
      {"a word too long to show whole", 24, test::bytes{}, std::string(40, '0') + "A140\n",
       bad_code(std::string(31, '0') + "...")},

      // End of input behind the input file name.
      {"end at the start code", 24, test::bytes{}, "", {P(msg::start_code), P(msg::end_of_input)}},
      {"end after an empty start code line",
       24,
       test::bytes{},
       "\n",
       {P(msg::start_code), P(msg::end_of_input)}},
  };
  for (const auto& r : rows) {
    setup_case c{r.name,
                 {},
                 {},
                 "out.ptn\n" + std::to_string(r.size) + "\nin\n" + r.answers,
                 {P(msg::output_name), P(msg::size_prompt),
                  P(r.size == 16 ? msg::input15_prompt : msg::input24_prompt)},
                 1};
    if (r.in) c.files["in"] = *r.in;
    c.texts = c.texts + r.texts;
    expect_ends_in_setup(c);
  }

  const std::vector<piece> new24 = {P(msg::output_name), P(msg::size_prompt),
                                    P(msg::input24_prompt)};
  const std::vector<setup_case> cases = {
      {"not found behind an existing output",
       {},
       {{"old.ptn", ptn().build()}},
       "old.ptn\ny\nin\n",
       {P(msg::output_name), P(msg::exist_question), raw("y\n"), P(msg::input24_prompt),
        P(msg::input_not_found)},
       1},
      {"size error behind an existing output",
       {},
       {{"old.ptn", ptn().size(16).build()}, {"in", ptn().size(65).bitmap_size(585).build()}},
       "old.ptn\ny\nin\n",
       {P(msg::output_name), P(msg::exist_question), raw("y\n"), P(msg::input15_prompt),
        P(msg::input_size_error)},
       1},
      {"a directory",
       {},
       {{"d/", {}}},
       "out.ptn\n24\nd\n",
       new24 + std::vector{P(msg::read_error, "d")},
       1},

      // End of input at the earlier prompts, and names too long for a path.
      {"end at the output name", {}, {}, "", {P(msg::output_name), P(msg::end_of_input)}, 1},
      {"end at the size",
       {},
       {},
       "out.ptn\n",
       {P(msg::output_name), P(msg::size_prompt), P(msg::end_of_input)},
       1},
      {"end after empty size lines",
       {},
       {},
       "out.ptn\n\n\n",
       {P(msg::output_name), P(msg::size_prompt), P(msg::end_of_input)},
       1},
      {"end after a size without a number",
       {},
       {},
       "out.ptn\nabc\n",
       {P(msg::output_name), P(msg::size_prompt), P(msg::out_of_range), P(msg::size_prompt),
        P(msg::end_of_input)},
       1},
      {"end at the input name",
       {},
       {},
       "out.ptn\n24\n",
       new24 + std::vector{P(msg::end_of_input)},
       1},
      {"output name of 4096 bytes",
       {},
       {},
       std::string(4096, 'a') + "\n",
       {P(msg::output_name), P(msg::name_too_long)},
       1},
      {"input name of 4096 bytes",
       {},
       {},
       "out.ptn\n24\n" + std::string(4096, 'a') + "\n",
       new24 + std::vector{P(msg::name_too_long)},
       1},
  };
  for (const auto& c : cases) expect_ends_in_setup(c);
}

TEST(SetupInputFile, PatternInputsTaken) {
  struct row {
    const char* name;
    test::bytes input;
    std::uint16_t size;
  };
  const std::vector<row> rows = {
      {"CWIN 24 into 24", ptn().build(), 24},
      {"CMEX 24 into 32", ptn().kind(KIND_CMEX).build(), 32},
      {"CWIN 24 into 17", ptn().build(), 17},
      {"CWIN 24 into 64", ptn().build(), 64},
      {"CWIN 16 into 16", ptn().size(16).build(), 16},
      {"CMEX 16 into 16", ptn().kind(KIND_CMEX).size(16).build(), 16},
      // Any glyph size 16 to 64 into any output size.
      {"CWIN 16 into 24", ptn().size(16).build(), 24},
      {"CMEX 16 into 40", ptn().kind(KIND_CMEX).size(16).build(), 40},
      {"CMEX 24 into 16", ptn().kind(KIND_CMEX).build(), 16},
      {"CWIN 17 into 24", ptn().size(17).build(), 24},
      {"CWIN 32 into 32", ptn().size(32).build(), 32},
      {"CMEX 64 into 24", ptn().kind(KIND_CMEX).size(64).build(), 24},
      {"CWIN 64 into 16", ptn().size(64).build(), 16},
      {"head of 21 bytes, with the low byte of the bitmap size", ptn().length(21).build(), 24},
  };
  for (const auto& r : rows) {
    for (int lang : {en, zh}) {
      SCOPED_TRACE(std::string(r.name) + ", " + lang_name[lang]);
      setup_case c{
          r.name, {}, {{"in.ptn", r.input}}, "out.ptn\n" + std::to_string(r.size) + "\nin.ptn\n",
          {},     0};
      outcome o = run_case(c, lang);
      EXPECT_EQ(o.result.output, shown({P(msg::output_name), P(msg::size_prompt),
                                        P(r.size == 16 ? msg::input15_prompt : msg::input24_prompt),
                                        counts(0, 0, 0, 0), P(msg::convert_ok)},
                                       lang));
      EXPECT_EQ(o.result.status, 0);
      ASSERT_EQ(o.after.count("out.ptn"), 1u);
      EXPECT_EQ(test::contents(o.after, "out.ptn").size(), 256u);
      EXPECT_EQ(test::contents(o.after, "in.ptn"), r.input);
    }
  }
}

// An input that is there but cannot be read is named with the system's
// reason; it used to be reported as not found. Nothing is written.
TEST(SetupInputFile, UnreadableInputNamedWithTheReason) {
  SKIP_ON_WINDOWS("the input is made unreadable by running as another user");
  for (int lang : {en, zh}) {
    SCOPED_TRACE(lang_name[lang]);
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), one_raw24());
    ::chmod(dir.file("in.raw").c_str(), 0);
    const listing before = snapshot(dir.path);
    test::run_options o{{}, "out.ptn\n24\nin.raw\nA140\n", dir.path, lang_env[lang]};
    o.unprivileged = true;
    const test::run_result res = test::run_glyforge(o);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.output, shown({P(msg::output_name), P(msg::size_prompt), P(msg::input24_prompt),
                                 P(msg::read_error, "in.raw"),
                                 P(msg::system_reason, std::strerror(EACCES))},
                                lang));
    EXPECT_EQ(snapshot(dir.path), before);
  }
}

TEST(SetupInputFile, StartCodeOfTheFirstRawGlyph) {
  struct row {
    std::string answer;
    std::uint16_t code;
  };
  const std::vector<row> rows = {
      {"A140", 0xA140},
      {"a140", 0xA140},
      {"0xA140", 0xA140},
      {"0XA140", 0xA140},
      {"  A140 and more", 0xA140},
      {"\nA140", 0xA140},
      {"fefe", 0xFEFE},
      {"8140", 0x8140},
      {"A17E", 0xA17E},
      {"A1A1", 0xA1A1},
      {"8e40", 0x8E40},
      {"0x00fa40", 0xFA40},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("answer \"" + r.answer + "\"");
    test::temp_dir dir;
    test::write_file(dir.file("one.raw"), one_raw24());
    test::run_result res = test::run_glyforge(
        {{}, "out.ptn\n24\none.raw\n" + r.answer + "\n", dir.path, lang_env[en]});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.output, shown({P(msg::output_name), P(msg::size_prompt), P(msg::input24_prompt),
                                 P(msg::start_code), counts(1, 1, 0, 0), P(msg::convert_ok)},
                                en));
    const test::bytes out = test::read_file(dir.file("out.ptn"));
    ASSERT_EQ(out.size(), 256u + 76);
    EXPECT_EQ(slice(out, 256, 4), (test::bytes{0x01, 0x00, static_cast<std::uint8_t>(r.code),
                                               static_cast<std::uint8_t>(r.code >> 8)}));
  }
}

// ---- File names ----

TEST(SetupFileNames, WholeLineLessOneCarriageReturn) {
  struct row {
    const char* name;
    std::string output_line, input_line;
    std::string made;  // the name of the output file the run makes
  };
  std::string dots_out, dots_in;
  while (dots_out.size() + 7 < 4095) dots_out += "./";
  while (dots_in.size() + 9 < 4095) dots_in += "./";
  const std::vector<row> rows = {
      {"plain", "out.ptn", "empty.raw", "out.ptn"},
      {"carriage returns dropped", "out.ptn\r", "empty.raw\r", "out.ptn"},
      {"only one carriage return", "out.ptn\r\r", "empty.raw", "out.ptn\r"},
      {"blanks kept", " my out.ptn ", "empty.raw", " my out.ptn "},
      {"4095 bytes", dots_out + "out.ptn", dots_in + "empty.raw", "out.ptn"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A Windows name holds no control character.
    if (test::on_windows() && r.made.find('\r') != std::string::npos) continue;
    test::temp_dir dir;
    test::write_file(dir.file("empty.raw"), {});
    test::run_result res = test::run_glyforge(
        {{}, r.output_line + "\n24\n" + r.input_line + "\nA140\n", dir.path, lang_env[en]});
    EXPECT_EQ(res.status, 0) << res.output;
    const listing after = snapshot(dir.path);
    EXPECT_EQ(after.size(), 2u);
    // Windows drops the blanks at the end of a name.
    std::string made = r.made;
    while (test::on_windows() && made.back() == ' ') made.pop_back();
    ASSERT_EQ(after.count(made), 1u);
    EXPECT_EQ(test::contents(after, made).size(), 256u);
  }
  EXPECT_EQ(dots_out.size() + 7, 4095u);
  EXPECT_EQ(dots_in.size() + 9, 4095u);
}

}  // namespace
