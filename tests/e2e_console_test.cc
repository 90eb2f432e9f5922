// Whole runs of glyforge as people and scripts meet it: --help and
// --version, a standard output that cannot be written, Chinese on UTF-8
// consoles, and line editing at the name prompts of a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "support.h"

namespace {

namespace messages = glyforge::messages;
using messages::msg;

std::string shown_text(msg m, int lang) { return std::string(messages::text(m, lang)); }

// ---- Unix conventions ----

TEST(UnixOptions, HelpAndVersionOnStandardOutput) {
  struct row {
    std::vector<std::string> args;
    std::string env;
    std::string shown;
  };
  const std::vector<row> rows = {
      {{"--help"}, "LANG=C", shown_text(msg::usage, messages::lang_en)},
      {{"--version"}, "LANG=C", "glyforge 1.02\n"},
      {{"--help"}, "LANG=zh_TW.Big5", shown_text(msg::usage, messages::lang_big5)},
      {{"--help"}, "LANG=zh_TW.UTF-8", shown_text(msg::usage, messages::lang_utf8)},
      {{"--version"}, "LANG=zh_TW.UTF-8", "glyforge 1.02\n"},
      // Before any other option has its effect or shows its text.
      {{"/c", "--version"}, "LANG=C", "glyforge 1.02\n"},
      {{"--version", "--help"}, "LANG=C", "glyforge 1.02\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args.back() + ", " + r.env);
    test::temp_dir dir;
    const std::string out = dir.file("stdout");
    test::run_options opt{r.args, "", dir.path, {r.env}};
    opt.stdout_path = out;
    test::run_result res = test::run_glyforge(opt);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.output, "") << "something on standard error";
    EXPECT_EQ(test::to_string(test::read_file(out)), r.shown);
  }
}

TEST(UnixOptions, FontNameThatLooksLikeAnOptionIsAName) {
  test::temp_dir dir;
  test::run_result res = test::run_glyforge({{"/f", "--help"}, "\n", dir.path, {"LANG=C"}});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.output, shown_text(msg::banner, 0) + "Output fontname: --help\n" +
                            shown_text(msg::output_name, 0));
}

TEST(UnixOptions, StandardOutputThatCannotBeWrittenEndsWithStatus1) {
  // A refusal, a declined run, a whole conversion: whatever the run would
  // have ended with, a standard output that takes nothing ends it with 1.
  const test::bytes glyphs = test::slice(test::test_data("eten24_common.raw"), 0, 72 * 3);
  struct row {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const std::vector<row> rows = {
      {"--help", {"--help"}, ""},
      {"--version", {"--version"}, ""},
      {"/h", {"/h"}, ""},
      {"empty output name", {}, "\n"},
      {"a whole conversion", {}, "out.ptn\n24\nin.raw\nFA40\n"},
  };
  for (const auto& r : rows) {
    for (bool closed_pipe : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (closed_pipe ? ", closed pipe" : ", /dev/full"));
      test::temp_dir dir;
      test::write_file(dir.file("in.raw"), glyphs);
      test::run_options opt{r.args, r.input, dir.path, {"LANG=C"}};
      if (closed_pipe)
        opt.stdout_closed = true;
      else
        opt.stdout_path = "/dev/full";
      test::run_result res = test::run_glyforge(opt);
      EXPECT_EQ(res.status, 1) << "a closed pipe kills with SIGPIPE: 141";
      EXPECT_EQ(res.output, "Can't write standard output.\n");
      // The banner already failed, so no file was ever made.
      EXPECT_FALSE(test::file_exists(dir.file("out.ptn")));
    }
  }
}

// ---- Chinese on UTF-8 consoles ----

TEST(UTF8Console, ChineseTextsAndAFontNameInBig5) {
  SKIP_ON_WINDOWS("a /f name above ASCII, which Wine does not pass as given without a zh_TW locale");
  const std::string ming_utf8 = "細明體";
  const std::string ming_big5 = "\xB2\xD3\xA9\xFA\xC5\xE9";
  const test::bytes glyph = test::slice(test::test_data("eten24_common.raw"), 0, 72);
  struct row {
    const char* name;
    std::string env;
    std::string font;       // the /f argument
    std::string field;      // header bytes 70 to 81 of the new file
    std::string shown;      // as the console shows the name
    int lang;
  };
  const std::vector<row> rows = {
      {"zh_TW UTF-8", "LANG=zh_TW.UTF-8", ming_utf8 + "24", ming_big5 + "24", ming_utf8 + "24",
       messages::lang_utf8},
      {"cut between characters", "LC_ALL=zh_HK.UTF-8", "ABCDEFGHIJK" + ming_utf8, "ABCDEFGHIJK",
       "ABCDEFGHIJK", messages::lang_utf8},
      {"English on a UTF-8 console", "LANG=en_US.UTF-8", ming_utf8, ming_big5, ming_utf8,
       messages::lang_en},
      {"Big5 console unchanged", "LANG=zh_TW.Big5", ming_big5 + "24", ming_big5 + "24",
       ming_big5 + "24", messages::lang_big5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test::temp_dir dir;
    test::write_file(dir.file("in.raw"), glyph);
    test::run_result res = test::run_glyforge(
        {{"/f" + r.font}, "out.ptn\n24\nin.raw\nFA40\n", dir.path, {r.env}});
    EXPECT_EQ(res.status, 0);
    std::string expect = shown_text(msg::banner, r.lang);
    std::string named = shown_text(msg::font_name, r.lang);
    named.replace(named.find("%s"), 2, r.shown);
    expect += named;
    for (msg m : {msg::output_name, msg::size_prompt, msg::input24_prompt, msg::start_code})
      expect += text(m, r.lang);
    // The line of what the run did, in the console's language too.
    std::string counts = shown_text(msg::counts, r.lang);
    for (const char* n : {"1", "1", "0", "0"}) counts.replace(counts.find("%s"), 2, n);
    expect += counts;
    expect += text(msg::convert_ok, r.lang);
    EXPECT_EQ(res.output, expect);
    const test::bytes out = test::read_file(dir.file("out.ptn"));
    std::string field = r.field;
    field.resize(12, '\0');
    EXPECT_EQ(test::to_string(test::slice(out, 70, 12)), field);
  }
}

TEST(UTF8Console, FontNameBig5CannotHoldIsRefused) {
  SKIP_ON_WINDOWS("a /f name above ASCII, which Wine does not pass as given without a zh_TW locale");
  for (const std::string& name : {std::string("简体"), std::string("\xB2\xD3")}) {
    SCOPED_TRACE(testing::PrintToString(name));
    test::temp_dir dir;
    test::run_result res =
        test::run_glyforge({{"/f" + name}, "out.ptn\n24\n", dir.path, {"LANG=zh_TW.UTF-8"}});
    std::string refused = shown_text(msg::font_name_big5, messages::lang_utf8);
    refused.replace(refused.find("%s"), 2, name);
    EXPECT_EQ(res.output, shown_text(msg::banner, messages::lang_utf8) + refused);
    EXPECT_EQ(res.status, 1);
    EXPECT_TRUE(test::names_in(dir.path).empty());
  }
}

// ---- Line editing at the name prompts ----

const std::vector<std::string> terminal_env = {"LANG=C", "TERM=vt100"};
const std::string left = "\x1b[D";

TEST(LineEditing, CursorKeysAndTabCompletionAtBothNamePrompts) {
  SKIP_ON_WINDOWS("a pseudo-terminal, and no libedit in the Windows build");
  // The output name is typed with a letter missing and mended with the
  // cursor keys; the input name is completed with Tab, through a directory.
  const test::bytes glyphs = test::slice(test::test_data("eten24_common.raw"), 0, 72 * 2);
  struct row {
    const char* name;
    std::string output_keys;
    std::string input_keys;
    std::string input;  // the file that must have been read
    int lang = messages::lang_en;
  };
  const std::vector<row> rows = {
      {"Left arrow, then Tab", "ot.ptn" + left + left + left + left + left + "u",
       "gly\t", "glyphs 24.raw"},
      {"directory gets its slash", "out.ptn", "su\tde\t", "sub/deep.raw"},
      {"Tab as far as the names agree", "out.ptn", "tw\t" + std::string("a.raw"), "twin a.raw"},
      {"Ctrl-A and Ctrl-E", "t.ptn\x01ou\x05", "gl\t", "glyphs 24.raw"},
      {"Chinese prompts in UTF-8", "ot.ptn" + left + left + left + left + left + "u", "gly\t",
       "glyphs 24.raw", messages::lang_utf8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test::temp_dir dir;
    test::write_file(dir.file("glyphs 24.raw"), glyphs);
    std::filesystem::create_directory(dir.file("sub"));
    test::write_file(dir.file("sub/deep.raw"), glyphs);
    test::write_file(dir.file("twin a.raw"), glyphs);
    test::write_file(dir.file("twin b.raw"), {});
    std::vector<std::string> env = terminal_env;
    if (r.lang == messages::lang_utf8) env[0] = "LANG=zh_TW.UTF-8";
    test::terminal_run term({}, dir.path, env);
    if (!term.started()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_TRUE(term.wait_for(shown_text(msg::output_name, r.lang)));
    ASSERT_TRUE(term.wait_raw());
    term.type(r.output_keys + "\r");
    ASSERT_TRUE(term.wait_for(shown_text(msg::size_prompt, r.lang))) << testing::PrintToString(term.screen);
    term.type("24\r");
    ASSERT_TRUE(term.wait_for(shown_text(msg::input24_prompt, r.lang)));
    ASSERT_TRUE(term.wait_raw());
    term.type(r.input_keys);
    term.type("\r");
    ASSERT_TRUE(term.wait_for(shown_text(msg::start_code, r.lang))) << testing::PrintToString(term.screen);
    term.type("FA40\r");
    EXPECT_EQ(term.finish(), 0) << testing::PrintToString(term.screen);
    // The output took the input's two glyphs, so that file was the one read.
    ASSERT_TRUE(test::file_exists(dir.file("out.ptn"))) << testing::PrintToString(term.screen);
    const test::bytes out = test::read_file(dir.file("out.ptn"));
    EXPECT_EQ(out.size(), 256u + 2 * 76);
    EXPECT_EQ(test::read_file(dir.file(r.input)), glyphs);
  }
}

}  // namespace
