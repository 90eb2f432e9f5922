/*
 * Checks the messages module from its text table to the console. One table of expected texts
 * drives the content and column tests, with Big5 forms made from UTF-8 by iconv and not by the
 * module under test. The other tests call the module's functions and compare what reaches a
 * stream, or the status carried by a thrown run_end. The module keeps its language, codeset and
 * output stream in globals, so small structs set these up and undo them in their destructors; a
 * test must create them before the call they are meant to affect.
 */
#include "messages/messages.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using glyforge::messages::msg;
namespace messages = glyforge::messages;

// The Big5 bytes of a UTF-8 text, by the C library's converter; a character
// without a Big5 code fails the test.
std::string big5(const std::string& utf8) {
  // iconv_open takes the target codeset first and the source second.
  iconv_t cd = iconv_open("BIG5", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no UTF-8 to BIG5 converter";
    return {};
  }
  // iconv advances its input pointer through a non-const char**, so it works on a copy of the
  // text.
  std::string in = utf8;
  // A character takes at least one byte in UTF-8 and at most two in Big5, so twice the input plus
  // a little slack cannot run out of room.
  std::string out(in.size() * 2 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size();
  std::size_t ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1))
    ADD_FAILURE() << "not convertible to Big5 (errno " << errno << "): " << utf8;
  iconv_close(cd);
  // iconv leaves in ol the bytes it did not use. "輸出檔名：" is 15 bytes of UTF-8, so out starts at
  // 34; 10 bytes are written, ol ends at 24 and the string shrinks to 10.
  out.resize(out.size() - ol);
  return out;
}

// n must not be negative: the cast would turn it into a huge length.
std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One message with the exact text expected in each language, placeholders and newlines included.
struct row {
  msg m;
  std::string en;
  std::string zh;  // UTF-8
  int big5_bytes;  // -1 where the table gives no count
};

// The table is built on the first call and then shared by reference. The usage row has to stay
// third, because UsageDescriptionsStartInColumn32 fetches it by index 2.
const std::vector<row>& rows() {
  static const std::vector<row> r = {
      {msg::banner,
       "Font Converter Version 1.02." + spaces(14) + "3/31/1995" + spaces(18) +
           "glyforge\n Type glyforge /h for help.\n\n",
       "造字檔轉換程式 1.02 版。" + spaces(12) + "glyforge 出品。" + spaces(20) +
           "1995.3.31\n 請輸入 glyforge /h 查看使用方法。\n\n",
       -1},
      {msg::cmex_output, "Output will be CMEX format.\n", "輸出檔為CMEX 格式造字檔。\n", 26},
      {msg::usage,
       "\n Usage :   glyforge [/f font name] [/c]\n"
       "           /f font name        Specify Output font name\n"
       "           /c                  Output CMEX User Font Format\n"
       "           --help              Show this text\n"
       "           --version           Show the version\n"
       "\n"
       "  For more information, please read the document file.\n",
       "\n使用方法： glyforge [/f 字型名稱] [/c]\n"
       "           /f 字型名稱         指定輸出檔之字型名稱\n"
       "           /c                  指定輸出為 CMEX 格式（倚天格式）造字檔案\n"
       "           --help              顯示本說明\n"
       "           --version           顯示版本\n"
       "\n"
       "  詳細使用方法請參照中文說明。\n",
       -1},
      {msg::font_name, "Output fontname: %s\n", "輸出字型名稱：%s\n", 17},
      {msg::output_name, "OUTPUT file name:", "輸出檔名：", 10},
      {msg::not_cmex, "Output file is not CMEX format file. Can't continue.\n",
       "輸出檔非 CMEX 格式。無法繼續。\n", 31},
      {msg::not_pattern, "Output file is not CMEX or CWIN format. Can't continue.\n",
       "輸出檔非CMEX 格式或CWIN 格式。無法繼續。\n", 41},
      {msg::exist_question,
       "OUTPUT file already exist. Continue may destory duplicate fonts in this file.\n"
       "Continue(Y/N)?:",
       "檔案已經存在。繼續製造字型檔中重複字形將被刪除！\n確定繼續？", 59},
      {msg::size_prompt, "Please input desire font size (16-64):", "請輸入字形大小(16-64):", 22},
      {msg::out_of_range, "Out of range.\n", "超出範圍。\n", 11},
      {msg::input24_prompt, "Input 24*24 file name to convert:", "請輸入24*24字型檔名：", 21},
      {msg::input15_prompt, "Input 15*15 file name to convert:", "請輸入15*15字型檔名：", 21},
      {msg::input_not_found, "INPUT file not found!\n", "找不到字型檔。", 14},
      {msg::input_size_error, "Input Font Size Error!\n", "輸入字型檔字型大小不符。\n", 25},
      {msg::start_code, "Start code:", "此字型檔開始字碼：", 18},
      {msg::sorting, "Wait....Sorting fonts.\n", "排列字型順序。稍等一下.....\n", 28},
      {msg::convert_ok, "Convert OK!\n", "字型格式轉換完成。\n", 19},

      {msg::end_of_input, "End of input.\n", "輸入結束。\n", -1},
      {msg::bad_start_code,
       "Start code %s is not a Big5 code (first byte 81-FE, second byte 40-7E or A1-FE).\n",
       "開始字碼 %s 非 Big5 字碼（首位元組 81-FE，次位元組 40-7E 或 A1-FE）。\n", -1},
      {msg::name_too_long, "File name too long.\n", "檔名太長。\n", -1},
      {msg::output_damaged, "Output file is damaged. Can't continue.\n",
       "輸出檔已損壞。無法繼續。\n", -1},
      {msg::output_foreign,
       "Output file holds codes outside the user-defined areas. Can't continue.\n",
       "輸出檔含有造字區以外之字碼。無法繼續。\n", -1},
      {msg::output_full, "Output file is full (3999 fonts). Conversion stopped.\n",
       "輸出檔已滿（3999 字）。停止轉換。\n", -1},
      {msg::cannot_create, "Can't create output file %s.\n", "無法建立輸出檔 %s。\n", -1},
      {msg::cannot_update, "Can't open output file %s for update.\n",
       "無法開啟輸出檔 %s 以供更新。\n", -1},
      {msg::write_error, "Can't write output file %s.\n", "無法寫入輸出檔 %s。\n", -1},
      {msg::read_error, "Can't read input file %s.\n", "無法讀取輸入字型檔 %s。\n", -1},
      {msg::sort_error, "Can't sort output file %s. It is left complete but unsorted.\n",
       "無法排列輸出檔 %s 之字型順序。檔案完整，但未排序。\n", -1},
      {msg::stdout_error, "Can't write standard output.\n", "無法寫入標準輸出。\n", -1},
      {msg::version, "glyforge 1.02\n", "glyforge 1.02\n", -1},
      {msg::font_name_big5, "Font name %s can't be written in Big5.\n",
       "字型名稱 %s 無法以 Big5 表示。\n", -1},
      {msg::system_reason, "Reason: %s.\n", "原因：%s。\n", -1},
      {msg::counts, "Fonts read: %s, added: %s, replaced: %s, dropped: %s.\n",
       "讀入 %s 字，新增 %s 字，取代 %s 字，捨棄 %s 字。\n", -1},
      {msg::leftover_bytes,
       "Warning: the last %s bytes of the input file are not a whole font and are left out.\n",
       "警告：輸入字型檔最後 %s 位元組不足一字，未予轉換。\n", -1},
      {msg::empty_input, "Warning: the input file is empty; nothing was converted.\n",
       "警告：輸入字型檔是空的，沒有轉換任何字型。\n", -1},
      {msg::codes_end, "Codes end at FEFE. Conversion stopped.\n", "字碼已到 FEFE。停止轉換。\n", -1},
      {msg::left_over, "%s fonts of the input file were not converted.\n",
       "輸入字型檔尚有 %s 字未轉換。\n", -1},
      {msg::interrupted, "Conversion stopped by %s. The output file keeps what was converted.\n",
       "轉換因 %s 中止。輸出檔保留已轉換之字型。\n", -1},
      {msg::output_in_use,
       "Output file %s is in use by another run. Try again when it has finished.\n",
       "輸出檔 %s 正由另一次執行使用中。請待其結束後再試。\n", -1},
      {msg::not_regular, "%s is not a regular file. Can't continue.\n",
       "%s 不是一般檔案。無法繼續。\n", -1},
      {msg::same_file, "Input file %s is the output file. Can't continue.\n",
       "輸入字型檔 %s 即是輸出檔。無法繼續。\n", -1},
      {msg::font_input,
       "%s is a font, not a pattern file or a raw ETen font file. Make a pattern file of it with ptntool import first.\n",
       "%s 是字型檔，不是造字檔或倚天字型檔。請先以 ptntool import 將其轉成造字檔。\n", -1},
      {msg::image_input,
       "%s is a PNG image, not a font, a pattern file or a raw ETen font file, and cannot be converted.\n",
       "%s 是 PNG 圖檔，不是字型檔、造字檔或倚天字型檔，無法轉換。\n", -1},
      {msg::input_cut_short,
       "Warning: the input file holds %s records, but its head counts %s: it ends before the rest.\n",
       "警告：輸入字型檔只有 %s 筆記錄，但檔頭記載 %s 筆：檔案在其餘記錄之前結束。\n", -1},
      {msg::all_dropped,
       "No font was converted: the output file cannot hold the code of any of them.\n",
       "沒有轉換任何字型：輸出檔無法存放其中任何一字之字碼。\n", -1},
      {msg::top_row_lost,
       "Warning: %s fonts had ink in the top row, which a CMEX file of size 16 does not store; that row is left out: %s\n",
       "警告：%s 字之首列有筆畫，而 16 點 CMEX 造字檔不存放首列，該列已略去：%s\n", -1},
  };
  return r;
}

// Compares the module's three forms of a message with its row: English and UTF-8 directly, Big5
// against the converted UTF-8 text.
TEST(Messages, EveryTextInBothLanguages) {
  std::set<int> seen;
  for (const row& r : rows()) {
    SCOPED_TRACE(r.en);
    seen.insert(static_cast<int>(r.m));
    EXPECT_EQ(messages::text(r.m, messages::lang_en), r.en);
    std::string zh = big5(r.zh);
    EXPECT_EQ(messages::text(r.m, messages::lang_big5), zh);
    EXPECT_EQ(messages::text(r.m, messages::lang_utf8), r.zh);
    // The stated count is a second check, independent of the comparison above: "輸出檔名：" is five
    // characters of two bytes, so 10. Rows with -1 skip it.
    if (r.big5_bytes >= 0) {
      EXPECT_EQ(zh.size(), static_cast<std::size_t>(r.big5_bytes));
    }
  }
  // The set holds different message ids, so a row listed twice adds nothing to its size and cannot
  // hide a message that has no row.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(msg::count_));
  EXPECT_TRUE(messages::utf8_ready());
}

// Every line of every UTF-8 text takes as many terminal columns as its Big5
// form has bytes, so that what lines up in Big5 lines up in UTF-8.
TEST(Messages, UTF8TextsKeepTheColumnsOfBig5) {
  // With a null locale setlocale only asks for the current name. A later call may overwrite the
  // string it returns, so the name is copied before the locale is changed.
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string keep = saved ? saved : "C";
  // mbstowcs and wcswidth follow LC_CTYPE, so the UTF-8 lines can be decoded and measured only
  // under a UTF-8 locale.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (const row& r : rows()) {
    const std::string utf8(messages::text(r.m, messages::lang_utf8));
    const std::string b5(messages::text(r.m, messages::lang_big5));
    std::size_t u = 0, b = 0;
    // Walks both forms in step, one line per turn; u and b are the byte offsets at which the
    // current line starts in each.
    for (;;) {
      // A plain byte search is enough in Big5 too: the second byte of a character is 40 or higher,
      // so it can't be mistaken for a newline (0A).
      std::size_t un = utf8.find('\n', u), bn = b5.find('\n', b);
      const std::string line = utf8.substr(u, un == std::string::npos ? un : un - u);
      // A line never decodes to more wide characters than it has bytes; the extra element is for
      // the terminating zero.
      std::vector<wchar_t> w(line.size() + 1);
      std::size_t n = std::mbstowcs(w.data(), line.c_str(), w.size());
      ASSERT_NE(n, static_cast<std::size_t>(-1)) << line;
      const std::size_t big5_len = (bn == std::string::npos ? b5.size() : bn) - b;
      // Five full-width characters such as "輸出檔名：" give 10 columns against 10 Big5 bytes. wcswidth
      // returns -1 for a character it can't print, which fails here as well because a length is
      // not negative.
      EXPECT_EQ(wcswidth(w.data(), n), static_cast<int>(big5_len)) << line;
      // The walk ends as soon as either form has no further newline. The two positions are then
      // equal only if both are npos, that is, if both forms have the same number of lines. A text
      // ending in a newline has an empty last line, 0 columns against 0 bytes.
      if (un == std::string::npos || bn == std::string::npos) {
        EXPECT_EQ(un, bn) << "the two forms differ in lines";
        break;
      }
      u = un + 1;
      b = bn + 1;
    }
  }
  std::setlocale(LC_CTYPE, keep.c_str());
}

// Display columns of a UTF-8 line, a Chinese character taking two.
std::size_t columns(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i++) {
    auto c = static_cast<unsigned char>(s[i]);
    // Continuation bytes (80 to BF) fall through both branches and add nothing, so a three-byte
    // character counts once, at its lead byte. Each multi-byte character is taken as wide, which
    // suits the Chinese texts here but would be wrong for accented Latin letters.
    if (c < 0x80)
      n++;
    else if (c >= 0xC0)
      n += 2;
  }
  return n;
}

TEST(Messages, UsageDescriptionsStartInColumn32) {
  // Pass 0 measures the English text, pass 1 the Chinese one in UTF-8.
  for (int lang = 0; lang < 2; lang++) {
    const row& r = rows()[2];
    ASSERT_EQ(r.m, msg::usage);
    const std::string& text = lang ? r.zh : r.en;
    std::vector<std::string> lines;
    // Collects the lines without their newlines; anything behind the last newline would be left
    // out, but the usage text ends with one.
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(text.substr(at, nl - at));
    // Two lines more than the original six: --help and --version.
    ASSERT_EQ(lines.size(), 8u);
    for (int i : {2, 3, 4, 5}) {
      const std::string& line = lines[static_cast<std::size_t>(i)];
      EXPECT_EQ(line.substr(0, 11), spaces(11));
      EXPECT_TRUE(line[11] == '/' || line[11] == '-') << line;
      // The search starts at 13, behind the indent of 11 and a two-character option such as /c.
      // The first double space from there begins the padding, since single spaces inside "/f font
      // name" don't match; gap is the byte where the description starts.
      std::size_t gap = line.find_first_not_of(' ', line.find("  ", 13));
      // 31 columns in front put the description in column 32, counted from one. In the Chinese /f
      // line gap is byte 35, as the four characters of 字型名稱 take 12 bytes but 8 columns.
      EXPECT_EQ(columns(line.substr(0, gap)), 31u) << line;
    }
  }
}

// say's output, caught in memory.
struct capture {
  char* buf = nullptr;
  std::size_t len = 0;
  // open_memstream keeps the addresses of buf and len and writes to them later. Members are
  // initialised in the order they are declared, so both must stay above f.
  std::FILE* f = open_memstream(&buf, &len);
  capture() { messages::set_output(f); }
  // The module lets go of the stream before it is closed. The buffer is freed last, because fclose
  // still flushes into it and leaves it to the caller. Resetting chinese makes the next test start
  // in English.
  ~capture() {
    messages::set_output(nullptr);
    messages::chinese = 0;
    std::fclose(f);
    std::free(buf);
  }
  // A copy would close the same stream and free the same buffer a second time.
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;
  std::string str() {
    // buf and len are up to date only after a flush. Building the string from the length keeps
    // zero bytes in the output.
    std::fflush(f);
    return std::string(buf, len);
  }
};

// Switches the language between two calls on one stream, so the flag has to be read at each say
// and not once at the start.
TEST(Say, ShowsTheRunsLanguage) {
  capture out;
  messages::chinese = 0;
  messages::say(msg::input_not_found);
  messages::chinese = 1;
  messages::say(msg::input_not_found);
  EXPECT_EQ(out.str(), "INPUT file not found!\n" + big5("找不到字型檔。"));
}

// An argument holding %d, %s or a backslash must come out unchanged, as must one with a zero byte,
// an empty one and raw Big5 bytes.
TEST(Say, ArgumentReplacesThePlaceholderByteForByte) {
  capture out;
  messages::say(msg::font_name, "%d%s\\n%");
  messages::say(msg::font_name, std::string_view("A\0B", 3));
  messages::say(msg::font_name, "");
  messages::chinese = 1;
  messages::say(msg::cannot_create, "\xA6\x72.pat");
  // The length 21 is needed because the expected line holds a zero byte, where a plain C string
  // would end: 17 for "Output fontname: ", 3 for the argument and 1 for the newline.
  EXPECT_EQ(out.str(), std::string("Output fontname: %d%s\\n%\n") +
                           std::string("Output fontname: A\0B\n", 21) + "Output fontname: \n" +
                           big5("無法建立輸出檔 ") + "\xA6\x72.pat" + big5("。\n"));
}

// What has reached the read end of a pipe so far.
std::string pending(int fd) {
  // A timeout of 0 makes poll return at once, so an empty pipe gives an empty string where a bare
  // read would block the test.
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) != 1) return {};
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf);
  return std::string(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

TEST(Say, PromptReachesAFullyBufferedStreamAtOnce) {
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  std::FILE* w = fdopen(fd[1], "w");
  ASSERT_NE(w, nullptr);
  // With a 4096-byte full buffer a short text would stay inside stdio, so it can reach the pipe
  // only if say flushes.
  setvbuf(w, nullptr, _IOFBF, 4096);
  messages::set_output(w);
  messages::say(msg::output_name);
  EXPECT_EQ(pending(fd[0]), "OUTPUT file name:");
  messages::say(msg::font_name, "X");
  EXPECT_EQ(pending(fd[0]), "Output fontname: X\n");
  // The module must drop the stream before fclose. fclose also closes fd[1], which fdopen took
  // over, so just the read end is left to close by hand.
  messages::set_output(nullptr);
  std::fclose(w);
  close(fd[0]);
}

TEST(Say, RefuseShowsTheTextThenEndsTheRun) {
  capture out;
  // -1 is none of the statuses asked for, so a first call that returned without throwing would
  // show up in the check.
  int status = -1;
  try {
    messages::refuse(msg::not_cmex, 1);
  } catch (const messages::run_end& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 1);
  try {
    messages::refuse(msg::write_error, "out.pat", 3);
  } catch (const messages::run_end& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 3);
  try {
    messages::quit(0);
  } catch (const messages::run_end& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  // Two lines for three endings: both refusals write their text before they throw, while quit adds
  // nothing.
  EXPECT_EQ(out.str(),
            "Output file is not CMEX format file. Can't continue.\n"
            "Can't write output file out.pat.\n");
}

// The locale variables, put back as they were after each case.
struct locale_env {
  // The order matches the parameters of set and the precedence the locale system gives these
  // variables.
  static constexpr const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // An empty optional means the variable was not set at all, which differs from one set to an
  // empty string.
  std::optional<std::string> saved[3];
  locale_env() {
    for (int i = 0; i < 3; i++)
      if (const char* v = std::getenv(names[i])) saved[i] = v;
  }
  ~locale_env() { set(saved[0], saved[1], saved[2]); }
  locale_env(const locale_env&) = delete;
  locale_env& operator=(const locale_env&) = delete;
  static void set(const std::optional<std::string>& all, const std::optional<std::string>& ctype,
                  const std::optional<std::string>& lang) {
    const std::optional<std::string>* v[3] = {&all, &ctype, &lang};
    for (int i = 0; i < 3; i++) {
      // A missing value removes the variable, while an empty string is really set; the tests below
      // use both. The final 1 lets setenv overwrite an existing value.
      if (*v[i])
        setenv(names[i], (*v[i])->c_str(), 1);
      else
        unsetenv(names[i]);
    }
  }
};

TEST(CheckET, ChineseForBig5AndForUTF8InChineseLocales) {
  using o = std::optional<std::string>;
  const o unset;
  struct env_case {
    o all, ctype, lang;
    bool chinese;
  };
  // The first variable that is set and not empty decides alone: LC_ALL=C wins over a Big5 LC_CTYPE
  // and LANG, but an empty LC_ALL is passed over. The codeset name is compared whole and without
  // regard to case, so big5 counts while big and big5x do not, and an @ modifier is ignored.
  const env_case cases[] = {
      {unset, unset, unset, false},
      {unset, unset, o("C"), false},
      {unset, unset, o("POSIX"), false},
      // UTF-8 in a zh_TW, zh_HK or zh_MO locale talks Chinese (it used to
      // talk English); UTF-8 elsewhere does not.
      {unset, unset, o("zh_TW.UTF-8"), true},
      {unset, unset, o("zh_TW.utf8"), true},
      {unset, unset, o("zh_HK.UTF-8"), true},
      {unset, unset, o("zh_MO.UTF-8@stroke"), true},
      {unset, unset, o("ZH_tw.Utf_8"), true},
      {unset, unset, o("zh_CN.UTF-8"), false},
      {unset, unset, o("zh.UTF-8"), false},
      {unset, unset, o("zh_TWN.UTF-8"), false},
      {unset, unset, o("en_US.UTF-8"), false},
      {unset, unset, o("C.UTF-8"), false},
      {unset, unset, o("zh_TW.UTF-16"), false},
      {unset, o("zh_TW.UTF-8"), o("C"), true},
      {o("C.UTF-8"), o("zh_TW.UTF-8"), unset, false},
      {unset, unset, o("zh_TW"), false},
      {unset, unset, o("big5"), false},
      {unset, unset, o("zh_TW.gbk"), false},
      {unset, unset, o("zh_TW.big"), false},
      {unset, unset, o("zh_TW.big5x"), false},
      {unset, unset, o("zh_TW.big5big5big5big5big5big5"), false},
      {unset, unset, o("zh_TW.Big5"), true},
      {unset, unset, o("zh_TW.BIG5"), true},
      {unset, unset, o("zh_TW.big5@euro"), true},
      {unset, unset, o("zh_HK.Big5-HKSCS"), true},
      {unset, unset, o("zh_HK.big5hkscs"), true},
      {unset, unset, o("zh_HK.BIG5_HKSCS"), true},
      {unset, unset, o("zh_TW.CP950"), true},
      {unset, unset, o("zh_TW.cp-950"), true},
      {unset, unset, o(".big5"), true},
      {o("C"), o("zh_TW.Big5"), o("zh_TW.Big5"), false},
      {o("zh_TW.Big5"), o("C"), o("C"), true},
      {o(""), o("zh_TW.Big5"), o("C"), true},
      {o(""), o(""), o("zh_TW.Big5"), true},
      {unset, o("C.UTF-8"), o("zh_TW.Big5"), false},
      {o(""), o(""), o(""), false},
  };
  // Must exist before the loop changes the environment; its destructor then restores the variables
  // for later tests.
  locale_env keep;
  for (const env_case& c : cases) {
    locale_env::set(c.all, c.ctype, c.lang);
    EXPECT_EQ(messages::check_ET() != 0, c.chinese)
        << "LC_ALL=" << c.all.value_or("(unset)") << " LC_CTYPE=" << c.ctype.value_or("(unset)")
        << " LANG=" << c.lang.value_or("(unset)");
  }
}

TEST(ConsoleCodeset, NamedByTheFirstLocaleVariableSet) {
  using o = std::optional<std::string>;
  using cs = messages::codeset;
  const o unset;
  struct env_case {
    o all, lang;
    cs set;
  };
  // Here the territory plays no part: en_US.UTF-8 is utf8, although check_ET does not choose
  // Chinese for it.
  const env_case cases[] = {
      {unset, unset, cs::other},
      {unset, o("C"), cs::other},
      {unset, o("zh_TW.Big5"), cs::big5},
      {unset, o("zh_HK.Big5-HKSCS"), cs::big5},
      {unset, o("en_US.UTF-8"), cs::utf8},
      {unset, o("C.utf8"), cs::utf8},
      {unset, o("de_DE.ISO-8859-1"), cs::other},
      {o("zh_TW.UTF-8"), o("zh_TW.Big5"), cs::utf8},
      {o(""), o("zh_TW.Big5"), cs::big5},
  };
  locale_env keep;
  for (const env_case& c : cases) {
    // LC_CTYPE is removed for each case, so a value from the environment of whoever runs the tests
    // can't decide the result.
    locale_env::set(c.all, std::nullopt, c.lang);
    EXPECT_EQ(messages::console_codeset(), c.set)
        << "LC_ALL=" << c.all.value_or("(unset)") << " LANG=" << c.lang.value_or("(unset)");
  }
}

// The console's codeset for one test, put back afterwards.
struct utf8_console {
  explicit utf8_console(int on) { messages::utf8 = on; }
  // Sets 0 and not an earlier value, so two of these must not be nested.
  ~utf8_console() { messages::utf8 = 0; }
  utf8_console(const utf8_console&) = delete;
  utf8_console& operator=(const utf8_console&) = delete;
};

// The field's bytes up to the first zero.
std::string field_text(const std::array<std::uint8_t, messages::font_name_bytes>& f) {
  std::string s(f.begin(), f.end());
  // A name that fills the field has no zero behind it; find then gives npos and substr keeps the
  // whole field.
  return s.substr(0, s.find('\0'));
}

TEST(FontNameField, BytesAsGivenOrConvertedFromUTF8) {
  struct name_case {
    int utf8;
    std::string name;
    std::string field;  // UTF-8 for a UTF-8 console, converted here for the check
  };
  // Three characters: nine bytes in UTF-8, six in Big5.
  const std::string ming = "細明體";
  // The limit is twelve bytes, counted after conversion. On a UTF-8 console eleven letters leave
  // one byte, too few for 細, so it is dropped whole; ten letters leave two and it fits. On other
  // consoles the bytes are copied unconverted and may be cut between the two halves of a
  // character.
  const name_case cases[] = {
      {0, "ABC", "ABC"},
      {0, "", ""},
      {0, "ABCDEFGHIJKLMN", "ABCDEFGHIJKL"},
      {0, "ABCDEFGHIJK\xA6\x72", "ABCDEFGHIJK\xA6"},  // Big5 console: cut as it falls
      {0, "\xE7\xB4\xB0", "\xE7\xB4\xB0"},                 // bytes, whatever they are
      {1, "ABC", "ABC"},
      {1, "ABCDEFGHIJKLMN", "ABCDEFGHIJKL"},
      {1, ming, ming},
      {1, ming + "ABCDEFG", ming + "ABCDEF"},
      {1, "ABCDEFGHIJK" + ming, "ABCDEFGHIJK"},  // never cut inside a character
      {1, "ABCDEFGHIJ" + ming, "ABCDEFGHIJ細"},
      {1, ming + ming, ming + ming},
      {1, ming + ming + "X", ming + ming},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name) + (c.utf8 ? ", UTF-8 console" : ""));
    // Has to come before font_name_field, which takes its input as UTF-8 or as raw bytes according
    // to this setting.
    utf8_console console(c.utf8);
    const auto field = messages::font_name_field(c.name.c_str());
    EXPECT_EQ(field_text(field), c.utf8 ? big5(c.field) : c.field);
    const std::string all(field.begin(), field.end());
    // Looks for a nonzero byte from the end of the name onward; npos means the rest is zero, or
    // that the name fills the field and there is no rest.
    EXPECT_EQ(all.find_first_not_of('\0', field_text(field).size()), std::string::npos)
        << "not zero behind the name";
  }
}

// On a UTF-8 console a name that can't be converted ends the run with status 1 instead of being
// stored in part. The whole name is checked, even the bytes that would not fit.
TEST(FontNameField, NameBig5CannotHoldIsRefused) {
  const std::string refused[] = {
      "\xA6\x72\xAB\xAC",  // Big5 bytes are no UTF-8
      "A\xFF",
      "\xE7\xB4",          // a character cut short
      "简体",              // simplified characters have no Big5 code
      "\xF0\x9F\x98\x80",  // an emoji
      "ABCDEFGHIJKLMN\xFF",  // also behind the twelve bytes kept
  };
  utf8_console console(1);
  for (const std::string& name : refused) {
    SCOPED_TRACE(testing::PrintToString(name));
    capture out;
    int status = -1;
    try {
      messages::font_name_field(name.c_str());
    } catch (const messages::run_end& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1);
    // The message repeats the name with the bytes it was given, including those that are not valid
    // UTF-8.
    EXPECT_EQ(out.str(), "Font name " + name + " can't be written in Big5.\n");
  }
}

TEST(Say, FontNameShownInUTF8OnAUTF8Console) {
  capture out;
  utf8_console console(1);
  // The font name is handed over in Big5, as the field stores it, and say converts it for a UTF-8
  // console. The file name further down gets no such treatment.
  messages::say(msg::font_name, big5("細明體") + "X");
  messages::chinese = 1;
  messages::say(msg::font_name, "ETC24M");
  messages::say(msg::cannot_create, "檔.ptn");  // a file name is shown as given
  EXPECT_EQ(out.str(), "Output fontname: 細明體X\n輸出字型名稱：ETC24M\n無法建立輸出檔 檔.ptn。\n");
}

TEST(EchoKey, OnlyAPrintableKeyShows) {
  struct key_case {
    unsigned char key;
    std::string shown;
  };
  // The printable range is 20 to 7E, and both its ends are among the cases. Other keys give only
  // the newline, and Enter gives one newline, not two.
  const key_case cases[] = {
      {'y', "y\n"},  {'N', "N\n"},  {' ', " \n"},  {'~', "~\n"},  {'\n', "\n"},
      {'\r', "\n"},  {0, "\n"},     {0x1B, "\n"},  {0x03, "\n"},  {0x7F, "\n"},
      {0x80, "\n"},  {0xA6, "\n"},  {0xFF, "\n"},
  };
  for (const key_case& c : cases) {
    // The cast makes the trace show the key as a number; a raw control byte would be unreadable.
    SCOPED_TRACE(static_cast<int>(c.key));
    capture out;
    messages::echo_key(c.key);
    EXPECT_EQ(out.str(), c.shown);
  }
}

// A stream on /dev/full: every flush fails.
struct full_output {
  // Opening /dev/full and filling the stdio buffer both succeed; the error appears only when the
  // buffer is flushed to the device.
  std::FILE* f = std::fopen("/dev/full", "w");
  full_output() { messages::set_output(f); }
  ~full_output() {
    messages::set_output(nullptr);
    // The test object may exist without a stream if the open failed, and fclose must not be given
    // a null pointer.
    if (f) std::fclose(f);
  }
  full_output(const full_output&) = delete;
  full_output& operator=(const full_output&) = delete;
};

TEST(Say, OutputThatCannotBeWrittenEndsTheRunWithStatus1) {
  full_output full;
  ASSERT_NE(full.f, nullptr);
  // The refusal asks for status 0 but must end with 1: its text is written first, and that failure
  // throws before its own status is used.
  const std::function<void()> writes[] = {
      [] { messages::say(msg::output_name); },
      [] { messages::say(msg::font_name, "X"); },
      [] { messages::echo_key('y'); },
      [] { messages::refuse(msg::not_cmex, 0); },  // the refusal's own status gives way
  };
  for (const auto& w : writes) {
    int status = -1;
    try {
      w();
    } catch (const messages::run_end& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1);
    // A stream's error flag stays set until it is cleared. Clearing it means the next call is
    // judged by its own failed write and not by the one before.
    std::clearerr(full.f);
  }
}

}  // namespace

namespace {

TEST(Say, ArgumentsFillThePlaceholdersInTurn) {
  capture out;
  // The four values differ, so a swapped or repeated placeholder would show in the output.
  messages::say(msg::counts, {"500", "480", "20", "0"});
  messages::chinese = 1;
  messages::say(msg::counts, {"1", "2", "3", "4"});
  EXPECT_EQ(out.str(), "Fonts read: 500, added: 480, replaced: 20, dropped: 0.\n" +
                           big5("讀入 1 字，新增 2 字，取代 3 字，捨棄 4 字。\n"));
}

// While the output file is worked on a failed console write is only noted;
// the release ends the run with the status it is given, and only then.
TEST(Say, HeldFailuresEndTheRunAtTheRelease) {
  full_output full;
  ASSERT_NE(full.f, nullptr);
  // status also records how far the block got: -1 means a say threw too early, 0 means both writes
  // returned, and 1 would mean the release returned without throwing.
  int status = -1;
  try {
    messages::hold_output_failures();
    messages::say(msg::sorting);
    messages::say(msg::counts, {"1", "1", "0", "0"});
    status = 0;  // reached: the writes did not end the run
    messages::release_output_failures(130);
    status = 1;  // not reached
  } catch (const messages::run_end& e) {
    // Still 0 here only if the exception came from the release and not from one of the held
    // writes.
    EXPECT_EQ(status, 0);
    status = e.status;
  }
  EXPECT_EQ(status, 130);

  // Nothing failed: the release goes on.
  capture out;
  // Begins a second hold, now on a stream that works. The failure noted in the first round must
  // not carry over, or the release would throw again with 130.
  messages::hold_output_failures();
  messages::say(msg::sorting);
  messages::release_output_failures(130);
  EXPECT_EQ(out.str(), "Wait....Sorting fonts.\n");
}

}  // namespace
