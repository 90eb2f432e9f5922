#include "messages/messages.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace glyforge::messages {

namespace {

// Message texts. The Chinese side is Big5, written out byte by byte; the
// comment beside each line shows it as it reads. The only placeholder is
// "%s", up to four times, as often in Chinese as in English; a Big5 trail
// byte never takes the value of '%' (0x25), so a placeholder is found by its
// bytes alone.

struct pair {
  msg id;
  std::string_view en;
  std::string_view zh;
};

constexpr std::size_t count = static_cast<std::size_t>(msg::count_);

#ifndef GLYFORGE_VERSION
#error "GLYFORGE_VERSION is set by the build"
#endif
constexpr std::string_view version = GLYFORGE_VERSION;
constexpr std::string_view version_line = "glyforge " GLYFORGE_VERSION "\n";

constexpr std::array<pair, count> table = {{
    {msg::banner,
     "Font Converter Version 1.02.              3/31/1995                  glyforge\n"
     " Type glyforge /h for help.\n"
     "\n",
     "\xB3\x79\xA6\x72\xC0\xC9\xC2\xE0\xB4\xAB\xB5\x7B\xA6\xA1 1.02 \xAA\xA9\xA1\x43            glyforge \xA5\x58\xAB\x7E\xA1\x43                    1995.3.31\n"  // 造字檔轉換程式 1.02 版。            glyforge 出品。                    1995.3.31\n
     " \xBD\xD0\xBF\xE9\xA4\x4A glyforge /h \xAC\x64\xAC\xDD\xA8\xCF\xA5\xCE\xA4\xE8\xAA\x6B\xA1\x43\n"  //  請輸入 glyforge /h 查看使用方法。\n
     "\n"},
    {msg::cmex_output,
     "Output will be CMEX format.\n",
     "\xBF\xE9\xA5\x58\xC0\xC9\xAC\xB0" "CMEX \xAE\xE6\xA6\xA1\xB3\x79\xA6\x72\xC0\xC9\xA1\x43\n"},  // 輸出檔為CMEX 格式造字檔。\n
    {msg::usage,
     "\n"
     " Usage :   glyforge [/f font name] [/c]\n"
     "           /f font name        Specify Output font name\n"
     "           /c                  Output CMEX User Font Format\n"
     "           --help              Show this text\n"
     "           --version           Show the version\n"
     "\n"
     "  For more information, please read the document file.\n",
     "\n"
     "\xA8\xCF\xA5\xCE\xA4\xE8\xAA\x6B\xA1\x47 glyforge [/f \xA6\x72\xAB\xAC\xA6\x57\xBA\xD9] [/c]\n"  // 使用方法： glyforge [/f 字型名稱] [/c]\n
     "           /f \xA6\x72\xAB\xAC\xA6\x57\xBA\xD9         \xAB\xFC\xA9\x77\xBF\xE9\xA5\x58\xC0\xC9\xA4\xA7\xA6\x72\xAB\xAC\xA6\x57\xBA\xD9\n"  //            /f 字型名稱         指定輸出檔之字型名稱\n
     "           /c                  \xAB\xFC\xA9\x77\xBF\xE9\xA5\x58\xAC\xB0 CMEX \xAE\xE6\xA6\xA1\xA1\x5D\xAD\xCA\xA4\xD1\xAE\xE6\xA6\xA1\xA1\x5E\xB3\x79\xA6\x72\xC0\xC9\xAE\xD7\n"  //            /c                  指定輸出為 CMEX 格式（倚天格式）造字檔案\n
     "           --help              \xC5\xE3\xA5\xDC\xA5\xBB\xBB\xA1\xA9\xFA\n"  //            --help              顯示本說明\n
     "           --version           \xC5\xE3\xA5\xDC\xAA\xA9\xA5\xBB\n"  //            --version           顯示版本\n
     "\n"
     "  \xB8\xD4\xB2\xD3\xA8\xCF\xA5\xCE\xA4\xE8\xAA\x6B\xBD\xD0\xB0\xD1\xB7\xD3\xA4\xA4\xA4\xE5\xBB\xA1\xA9\xFA\xA1\x43\n"},  //   詳細使用方法請參照中文說明。\n
    {msg::font_name,
     "Output fontname: %s\n",
     "\xBF\xE9\xA5\x58\xA6\x72\xAB\xAC\xA6\x57\xBA\xD9\xA1\x47%s\n"},  // 輸出字型名稱：%s\n
    {msg::output_name,
     "OUTPUT file name:",
     "\xBF\xE9\xA5\x58\xC0\xC9\xA6\x57\xA1\x47"},  // 輸出檔名：
    {msg::not_cmex,
     "Output file is not CMEX format file. Can't continue.\n",
     "\xBF\xE9\xA5\x58\xC0\xC9\xAB\x44 CMEX \xAE\xE6\xA6\xA1\xA1\x43\xB5\x4C\xAA\x6B\xC4\x7E\xC4\xF2\xA1\x43\n"},  // 輸出檔非 CMEX 格式。無法繼續。\n
    {msg::not_pattern,
     "Output file is not CMEX or CWIN format. Can't continue.\n",
     "\xBF\xE9\xA5\x58\xC0\xC9\xAB\x44" "CMEX \xAE\xE6\xA6\xA1\xA9\xCE" "CWIN \xAE\xE6\xA6\xA1\xA1\x43\xB5\x4C\xAA\x6B\xC4\x7E\xC4\xF2\xA1\x43\n"},  // 輸出檔非CMEX 格式或CWIN 格式。無法繼續。\n
    {msg::exist_question,
     "OUTPUT file already exist. Continue may destory duplicate fonts in this file.\n"
     "Continue(Y/N)?:",
     "\xC0\xC9\xAE\xD7\xA4\x77\xB8\x67\xA6\x73\xA6\x62\xA1\x43\xC4\x7E\xC4\xF2\xBB\x73\xB3\x79\xA6\x72\xAB\xAC\xC0\xC9\xA4\xA4\xAD\xAB\xBD\xC6\xA6\x72\xA7\xCE\xB1\x4E\xB3\x51\xA7\x52\xB0\xA3\xA1\x49\n"  // 檔案已經存在。繼續製造字型檔中重複字形將被刪除！\n
     "\xBD\x54\xA9\x77\xC4\x7E\xC4\xF2\xA1\x48"},  // 確定繼續？
    {msg::size_prompt,
     "Please input desire font size (16-64):",
     "\xBD\xD0\xBF\xE9\xA4\x4A\xA6\x72\xA7\xCE\xA4\x6A\xA4\x70(16-64):"},  // 請輸入字形大小(16-64):
    {msg::out_of_range,
     "Out of range.\n",
     "\xB6\x57\xA5\x58\xBD\x64\xB3\xF2\xA1\x43\n"},  // 超出範圍。\n
    {msg::input24_prompt,
     "Input 24*24 file name to convert:",
     "\xBD\xD0\xBF\xE9\xA4\x4A" "24*24\xA6\x72\xAB\xAC\xC0\xC9\xA6\x57\xA1\x47"},  // 請輸入24*24字型檔名：
    {msg::input15_prompt,
     "Input 15*15 file name to convert:",
     "\xBD\xD0\xBF\xE9\xA4\x4A" "15*15\xA6\x72\xAB\xAC\xC0\xC9\xA6\x57\xA1\x47"},  // 請輸入15*15字型檔名：
    {msg::input_not_found,
     "INPUT file not found!\n",
     "\xA7\xE4\xA4\xA3\xA8\xEC\xA6\x72\xAB\xAC\xC0\xC9\xA1\x43"},  // 找不到字型檔。
    {msg::input_size_error,
     "Input Font Size Error!\n",
     "\xBF\xE9\xA4\x4A\xA6\x72\xAB\xAC\xC0\xC9\xA6\x72\xAB\xAC\xA4\x6A\xA4\x70\xA4\xA3\xB2\xC5\xA1\x43\n"},  // 輸入字型檔字型大小不符。\n
    {msg::start_code,
     "Start code:",
     "\xA6\xB9\xA6\x72\xAB\xAC\xC0\xC9\xB6\x7D\xA9\x6C\xA6\x72\xBD\x58\xA1\x47"},  // 此字型檔開始字碼：
    {msg::sorting,
     "Wait....Sorting fonts.\n",
     "\xB1\xC6\xA6\x43\xA6\x72\xAB\xAC\xB6\xB6\xA7\xC7\xA1\x43\xB5\x79\xB5\xA5\xA4\x40\xA4\x55.....\n"},  // 排列字型順序。稍等一下.....\n
    {msg::convert_ok,
     "Convert OK!\n",
     "\xA6\x72\xAB\xAC\xAE\xE6\xA6\xA1\xC2\xE0\xB4\xAB\xA7\xB9\xA6\xA8\xA1\x43\n"},  // 字型格式轉換完成。\n
    {msg::end_of_input,
     "End of input.\n",
     "\xBF\xE9\xA4\x4A\xB5\xB2\xA7\xF4\xA1\x43\n"},  // 輸入結束。\n
    {msg::bad_start_code,
     "Start code %s is not a Big5 code (first byte 81-FE, second byte 40-7E or A1-FE).\n",
     "\xB6\x7D\xA9\x6C\xA6\x72\xBD\x58 %s \xAB\x44 Big5 \xA6\x72\xBD\x58\xA1\x5D\xAD\xBA\xA6\xEC\xA4\xB8\xB2\xD5 81-FE\xA1\x41\xA6\xB8\xA6\xEC\xA4\xB8\xB2\xD5 40-7E \xA9\xCE A1-FE\xA1\x5E\xA1\x43\n"},  // 開始字碼 %s 非 Big5 字碼（首位元組 81-FE，次位元組 40-7E 或 A1-FE）。\n
    {msg::name_too_long,
     "File name too long.\n",
     "\xC0\xC9\xA6\x57\xA4\xD3\xAA\xF8\xA1\x43\n"},  // 檔名太長。\n
    {msg::output_damaged,
     "Output file is damaged. Can't continue.\n",
     "\xBF\xE9\xA5\x58\xC0\xC9\xA4\x77\xB7\x6C\xC3\x61\xA1\x43\xB5\x4C\xAA\x6B\xC4\x7E\xC4\xF2\xA1\x43\n"},  // 輸出檔已損壞。無法繼續。\n
    {msg::output_foreign,
     "Output file holds codes outside the user-defined areas. Can't continue.\n",
     "\xBF\xE9\xA5\x58\xC0\xC9\xA7\x74\xA6\xB3\xB3\x79\xA6\x72\xB0\xCF\xA5\x48\xA5\x7E\xA4\xA7\xA6\x72\xBD\x58\xA1\x43\xB5\x4C\xAA\x6B\xC4\x7E\xC4\xF2\xA1\x43\n"},  // 輸出檔含有造字區以外之字碼。無法繼續。\n
    {msg::output_full,
     "Output file is full (3999 fonts). Conversion stopped.\n",
     "\xBF\xE9\xA5\x58\xC0\xC9\xA4\x77\xBA\xA1\xA1\x5D" "3999 \xA6\x72\xA1\x5E\xA1\x43\xB0\xB1\xA4\xEE\xC2\xE0\xB4\xAB\xA1\x43\n"},  // 輸出檔已滿（3999 字）。停止轉換。\n
    {msg::cannot_create,
     "Can't create output file %s.\n",
     "\xB5\x4C\xAA\x6B\xAB\xD8\xA5\xDF\xBF\xE9\xA5\x58\xC0\xC9 %s\xA1\x43\n"},  // 無法建立輸出檔 %s。\n
    {msg::cannot_update,
     "Can't open output file %s for update.\n",
     "\xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xBF\xE9\xA5\x58\xC0\xC9 %s \xA5\x48\xA8\xD1\xA7\xF3\xB7\x73\xA1\x43\n"},  // 無法開啟輸出檔 %s 以供更新。\n
    {msg::write_error,
     "Can't write output file %s.\n",
     "\xB5\x4C\xAA\x6B\xBC\x67\xA4\x4A\xBF\xE9\xA5\x58\xC0\xC9 %s\xA1\x43\n"},  // 無法寫入輸出檔 %s。\n
    {msg::read_error,
     "Can't read input file %s.\n",
     "\xB5\x4C\xAA\x6B\xC5\xAA\xA8\xFA\xBF\xE9\xA4\x4A\xA6\x72\xAB\xAC\xC0\xC9 %s\xA1\x43\n"},  // 無法讀取輸入字型檔 %s。\n
    {msg::sort_error,
     "Can't sort output file %s. It is left complete but unsorted.\n",
     "\xB5\x4C\xAA\x6B\xB1\xC6\xA6\x43\xBF\xE9\xA5\x58\xC0\xC9 %s \xA4\xA7\xA6\x72\xAB\xAC\xB6\xB6\xA7\xC7\xA1\x43\xC0\xC9\xAE\xD7\xA7\xB9\xBE\xE3\xA1\x41\xA6\xFD\xA5\xBC\xB1\xC6\xA7\xC7\xA1\x43\n"},  // 無法排列輸出檔 %s 之字型順序。檔案完整，但未排序。\n
    {msg::stdout_error,
     "Can't write standard output.\n",
     "\xB5\x4C\xAA\x6B\xBC\x67\xA4\x4A\xBC\xD0\xB7\xC7\xBF\xE9\xA5\x58\xA1\x43\n"},  // 無法寫入標準輸出。\n
    {msg::version, version_line, version_line},
    {msg::font_name_big5,
     "Font name %s can't be written in Big5.\n",
     "\xA6\x72\xAB\xAC\xA6\x57\xBA\xD9 %s \xB5\x4C\xAA\x6B\xA5\x48 Big5 \xAA\xED\xA5\xDC\xA1\x43\n"},  // 字型名稱 %s 無法以 Big5 表示。\n
    {msg::system_reason,
     "Reason: %s.\n",
     "\xAD\xEC\xA6\x5D\xA1\x47%s\xA1\x43\n"},  // 原因：%s。\n
    {msg::counts,
     "Fonts read: %s, added: %s, replaced: %s, dropped: %s.\n",
     "\xC5\xAA\xA4\x4A %s \xA6\x72\xA1\x41\xB7\x73\xBC\x57 %s \xA6\x72\xA1\x41\xA8\xFA\xA5\x4E %s \xA6\x72\xA1\x41\xB1\xCB\xB1\xF3 %s \xA6\x72\xA1\x43\n"},  // 讀入 %s 字，新增 %s 字，取代 %s 字，捨棄 %s 字。\n
    {msg::leftover_bytes,
     "Warning: the last %s bytes of the input file are not a whole font and are left out.\n",
     "\xC4\xB5\xA7\x69\xA1\x47\xBF\xE9\xA4\x4A\xA6\x72\xAB\xAC\xC0\xC9\xB3\xCC\xAB\xE1 %s \xA6\xEC\xA4\xB8\xB2\xD5\xA4\xA3\xA8\xAC\xA4\x40\xA6\x72\xA1\x41\xA5\xBC\xA4\xA9\xC2\xE0\xB4\xAB\xA1\x43\n"},  // 警告：輸入字型檔最後 %s 位元組不足一字，未予轉換。\n
    {msg::empty_input,
     "Warning: the input file is empty; nothing was converted.\n",
     "\xC4\xB5\xA7\x69\xA1\x47\xBF\xE9\xA4\x4A\xA6\x72\xAB\xAC\xC0\xC9\xAC\x4F\xAA\xC5\xAA\xBA\xA1\x41\xA8\x53\xA6\xB3\xC2\xE0\xB4\xAB\xA5\xF4\xA6\xF3\xA6\x72\xAB\xAC\xA1\x43\n"},  // 警告：輸入字型檔是空的，沒有轉換任何字型。\n
    {msg::codes_end,
     "Codes end at FEFE. Conversion stopped.\n",
     "\xA6\x72\xBD\x58\xA4\x77\xA8\xEC FEFE\xA1\x43\xB0\xB1\xA4\xEE\xC2\xE0\xB4\xAB\xA1\x43\n"},  // 字碼已到 FEFE。停止轉換。\n
    {msg::left_over,
     "%s fonts of the input file were not converted.\n",
     "\xBF\xE9\xA4\x4A\xA6\x72\xAB\xAC\xC0\xC9\xA9\x7C\xA6\xB3 %s \xA6\x72\xA5\xBC\xC2\xE0\xB4\xAB\xA1\x43\n"},  // 輸入字型檔尚有 %s 字未轉換。\n
    {msg::interrupted,
     "Conversion stopped by %s. The output file keeps what was converted.\n",
     "\xC2\xE0\xB4\xAB\xA6\x5D %s \xA4\xA4\xA4\xEE\xA1\x43\xBF\xE9\xA5\x58\xC0\xC9\xAB\x4F\xAF\x64\xA4\x77\xC2\xE0\xB4\xAB\xA4\xA7\xA6\x72\xAB\xAC\xA1\x43\n"},  // 轉換因 %s 中止。輸出檔保留已轉換之字型。\n
    {msg::output_in_use,
     "Output file %s is in use by another run. Try again when it has finished.\n",
     "\xBF\xE9\xA5\x58\xC0\xC9 %s \xA5\xBF\xA5\xD1\xA5\x74\xA4\x40\xA6\xB8\xB0\xF5\xA6\xE6\xA8\xCF\xA5\xCE\xA4\xA4\xA1\x43\xBD\xD0\xAB\xDD\xA8\xE4\xB5\xB2\xA7\xF4\xAB\xE1\xA6\x41\xB8\xD5\xA1\x43\n"},  // 輸出檔 %s 正由另一次執行使用中。請待其結束後再試。\n
    {msg::not_regular,
     "%s is not a regular file. Can't continue.\n",
     "%s \xA4\xA3\xAC\x4F\xA4\x40\xAF\xEB\xC0\xC9\xAE\xD7\xA1\x43\xB5\x4C\xAA\x6B\xC4\x7E\xC4\xF2\xA1\x43\n"},  // %s 不是一般檔案。無法繼續。\n
    {msg::same_file,
     "Input file %s is the output file. Can't continue.\n",
     "\xBF\xE9\xA4\x4A\xA6\x72\xAB\xAC\xC0\xC9 %s \xA7\x59\xAC\x4F\xBF\xE9\xA5\x58\xC0\xC9\xA1\x43\xB5\x4C\xAA\x6B\xC4\x7E\xC4\xF2\xA1\x43\n"},  // 輸入字型檔 %s 即是輸出檔。無法繼續。\n
    {msg::font_input,
     "%s is a font, not a pattern file or a raw ETen font file. Make a pattern file of it with ptntool import first.\n",
     "%s \xAC\x4F\xA6\x72\xAB\xAC\xC0\xC9\xA1\x41\xA4\xA3\xAC\x4F\xB3\x79\xA6\x72\xC0\xC9\xA9\xCE\xAD\xCA\xA4\xD1\xA6\x72\xAB\xAC\xC0\xC9\xA1\x43\xBD\xD0\xA5\xFD\xA5\x48 ptntool import \xB1\x4E\xA8\xE4\xC2\xE0\xA6\xA8\xB3\x79\xA6\x72\xC0\xC9\xA1\x43\n"},  // %s 是字型檔，不是造字檔或倚天字型檔。請先以 ptntool import 將其轉成造字檔。\n
    {msg::image_input,
     "%s is a PNG image, not a font, a pattern file or a raw ETen font file, and cannot be converted.\n",
     "%s \xAC\x4F PNG \xB9\xCF\xC0\xC9\xA1\x41\xA4\xA3\xAC\x4F\xA6\x72\xAB\xAC\xC0\xC9\xA1\x42\xB3\x79\xA6\x72\xC0\xC9\xA9\xCE\xAD\xCA\xA4\xD1\xA6\x72\xAB\xAC\xC0\xC9\xA1\x41\xB5\x4C\xAA\x6B\xC2\xE0\xB4\xAB\xA1\x43\n"},  // %s 是 PNG 圖檔，不是字型檔、造字檔或倚天字型檔，無法轉換。\n
    {msg::input_cut_short,
     "Warning: the input file holds %s records, but its head counts %s: it ends before the rest.\n",
     "\xC4\xB5\xA7\x69\xA1\x47\xBF\xE9\xA4\x4A\xA6\x72\xAB\xAC\xC0\xC9\xA5\x75\xA6\xB3 %s \xB5\xA7\xB0\x4F\xBF\xFD\xA1\x41\xA6\xFD\xC0\xC9\xC0\x59\xB0\x4F\xB8\xFC %s \xB5\xA7\xA1\x47\xC0\xC9\xAE\xD7\xA6\x62\xA8\xE4\xBE\x6C\xB0\x4F\xBF\xFD\xA4\xA7\xAB\x65\xB5\xB2\xA7\xF4\xA1\x43\n"},  // 警告：輸入字型檔只有 %s 筆記錄，但檔頭記載 %s 筆：檔案在其餘記錄之前結束。\n
    {msg::all_dropped,
     "No font was converted: the output file cannot hold the code of any of them.\n",
     "\xA8\x53\xA6\xB3\xC2\xE0\xB4\xAB\xA5\xF4\xA6\xF3\xA6\x72\xAB\xAC\xA1\x47\xBF\xE9\xA5\x58\xC0\xC9\xB5\x4C\xAA\x6B\xA6\x73\xA9\xF1\xA8\xE4\xA4\xA4\xA5\xF4\xA6\xF3\xA4\x40\xA6\x72\xA4\xA7\xA6\x72\xBD\x58\xA1\x43\n"},  // 沒有轉換任何字型：輸出檔無法存放其中任何一字之字碼。\n
    {msg::top_row_lost,
     "Warning: %s fonts had ink in the top row, which a CMEX file of size 16 does not store; that row is left out: %s\n",
     "\xC4\xB5\xA7\x69\xA1\x47%s \xA6\x72\xA4\xA7\xAD\xBA\xA6\x43\xA6\xB3\xB5\xA7\xB5\x65\xA1\x41\xA6\xD3 16 \xC2\x49 CMEX \xB3\x79\xA6\x72\xC0\xC9\xA4\xA3\xA6\x73\xA9\xF1\xAD\xBA\xA6\x43\xA1\x41\xB8\xD3\xA6\x43\xA4\x77\xB2\xA4\xA5\x68\xA1\x47%s\n"},  // 警告：%s 字之首列有筆畫，而 16 點 CMEX 造字檔不存放首列，該列已略去：%s\n
}};

constexpr std::size_t max_args = 4;

constexpr std::size_t placeholders(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i++)
    if (s[i] == '%') {
      if (i + 1 == s.size() || s[i + 1] != 's') return 99;
      n++;
    }
  return n;
}

constexpr bool table_sound() {
  for (std::size_t i = 0; i < table.size(); i++) {
    if (static_cast<std::size_t>(table[i].id) != i) return false;
    std::size_t n = placeholders(table[i].en);
    if (n > max_args || placeholders(table[i].zh) != n) return false;
  }
  return true;
}
static_assert(table_sound(), "message table out of order, or a bad placeholder");

constexpr bool banner_names_version() {
  return table[0].en.find(version) != std::string_view::npos &&
         table[0].zh.find(version) != std::string_view::npos;
}
static_assert(banner_names_version(), "the banner and the build disagree on the version");

// ---- Conversion between Big5 and UTF-8 ----

// A conversion between codesets for the life of the object.
struct converter {
  platform::converter cd;
  converter(const char* to, const char* from) : cd(to, from) {}
  bool ok() const { return cd.ok(); }

  // Converts all of in behind out; false on any failure.
  bool whole(std::string_view in, char*& out, std::size_t& left) {
    cd.reset();
    char* ip = const_cast<char*>(in.data());  // the converter only reads it
    std::size_t il = in.size();
    if (cd.convert(&ip, &il, &out, &left) == static_cast<std::size_t>(-1)) return false;
    return cd.finish(&out, &left) != static_cast<std::size_t>(-1);
  }
};

// A Big5 character is one byte below 0x81, else two; in UTF-8 the two
// become at most three, since every Big5 character lies in the BMP.
constexpr std::size_t utf8_room() {
  std::size_t n = 0;
  for (const pair& p : table) n += p.zh.size() + p.zh.size() / 2;
  return n;
}

// The Chinese texts in UTF-8, converted once. A Big5 character takes two
// columns and so does each of these characters in UTF-8, so the columns of
// the usage text and the banner stay as they are.
struct utf8_table {
  bool ok = false;
  std::array<char, utf8_room()> bytes{};
  std::array<std::size_t, count + 1> at{};  // text i is bytes[at[i], at[i + 1])
};

const utf8_table& utf8_texts() {
  static const utf8_table converted = [] {
    utf8_table t;
    converter c("UTF-8", "BIG5");
    if (!c.ok()) return t;
    char* out = t.bytes.data();
    std::size_t left = t.bytes.size();
    for (std::size_t i = 0; i < count; i++) {
      t.at[i] = static_cast<std::size_t>(out - t.bytes.data());
      if (!c.whole(table[i].zh, out, left)) return t;
    }
    t.at[count] = static_cast<std::size_t>(out - t.bytes.data());
    t.ok = true;
    return t;
  }();
  return converted;
}

bool ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// ---- Output ----

std::FILE* out_stream = nullptr;  // nullptr: standard output

// While the output file is worked on, a failed console write is noted here
// rather than ending the run at once.
bool failures_held = false;
bool output_lost = false;

// Standard output is gone or full: say so where it may still be seen.
[[noreturn]] void output_failed(int status = 1) {
  (void)platform::write_error_output(text(msg::stdout_error, language()));
  quit(status);
}

void failed() {
  if (!failures_held) output_failed();
  output_lost = true;
}

// A message is put together whole and then written in one piece: a
// Windows console is given it as one call, never a character cut in two.
struct message {
  std::string bytes;
  void put(std::string_view s) { bytes.append(s); }
  // A name or a reason as the run's codeset shows it.
  void put_arg(std::string_view s) { bytes.append(platform::shown_text(s)); }
};

void write(std::FILE* f, const message& m) {
  if (output_lost) return;
  if (!platform::write_text(f, m.bytes)) failed();
}

// The font name field is Big5; a UTF-8 console is shown it in UTF-8.
void put_font_name(message& out, std::string_view name) {
  if (utf8 && !ascii(name)) {
    std::array<char, 4 * font_name_bytes> buf;
    char* to = buf.data();
    std::size_t left = buf.size();
    converter c("UTF-8", "BIG5");
    if (c.ok() && c.whole(name, to, left)) {
      out.put(std::string_view(buf.data(), buf.size() - left));
      return;
    }
  }
  out.put(name);
}

// ---- Language: a locale's codeset, as the environment names it ----

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first non-empty of LC_ALL, LC_CTYPE, LANG; empty when none is.
std::string_view locale_value() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

// s in lower case without '-' and '_' into buf; empty when it does not fit.
std::string_view folded(std::string_view s, std::array<char, 16>& buf) {
  std::size_t n = 0;
  for (char c : s) {
    if (c == '-' || c == '_') continue;
    if (n == buf.size()) return {};
    buf[n++] = lower(c);
  }
  return std::string_view(buf.data(), n);
}

}  // namespace

// language[_territory][.codeset][@modifier]; without a codeset there, a
// Windows console's output code page 950 is Big5.
codeset console_codeset() {
  std::string_view locale = locale_value();
  std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos)
    return platform::console_code_page() == 950 ? codeset::big5 : codeset::other;
  std::string_view set = locale.substr(dot + 1);
  set = set.substr(0, set.find('@'));
  std::array<char, 16> buf;
  std::string_view name = folded(set, buf);
  if (name == "big5" || name == "big5hkscs" || name == "cp950") return codeset::big5;
  if (name == "utf8") return codeset::utf8;
  return codeset::other;
}

std::uint16_t check_ET() {
  switch (console_codeset()) {
    case codeset::big5:
      return 1;
    case codeset::utf8: {
      std::string_view locale = locale_value();
      std::array<char, 16> buf;
      std::string_view where = folded(locale.substr(0, locale.find_first_of(".@")), buf);
      return where == "zhtw" || where == "zhhk" || where == "zhmo";
    }
    case codeset::other:
      break;
  }
  return 0;
}

void begin() {
  platform::init_console();
  platform::ignore_broken_pipe();
  utf8 = console_codeset() == codeset::utf8 ? 1 : 0;
  // Without a converter a UTF-8 console is talked to in English rather
  // than in bytes it cannot show.
  chinese = check_ET() != 0 && (!utf8 || utf8_ready()) ? 1 : 0;
  platform::set_text_codeset(!chinese ? platform::console_codeset() : utf8 ? "UTF-8" : "BIG5");
}

std::string_view text(msg m, int lang) {
  auto i = static_cast<std::size_t>(m);
  if (i >= table.size()) return {};
  if (lang == lang_utf8) {
    const utf8_table& t = utf8_texts();
    if (!t.ok) return {};
    return std::string_view(t.bytes.data() + t.at[i], t.at[i + 1] - t.at[i]);
  }
  return lang == lang_big5 ? table[i].zh : table[i].en;
}

bool utf8_ready() { return utf8_texts().ok; }

int language() { return chinese ? (utf8 ? lang_utf8 : lang_big5) : lang_en; }

std::array<std::uint8_t, font_name_bytes> font_name_field(const char* name) {
  std::array<std::uint8_t, font_name_bytes> field{};
  std::string_view given(name);
  // Names and arguments kept in UTF-8 are converted whatever the console.
  if ((!utf8 && !platform::names_utf8()) || ascii(given)) {
    // Twelve bytes as given; a longer name is cut, even inside a character.
    for (std::size_t i = 0; i < field.size() && i < given.size(); ++i)
      field[i] = static_cast<std::uint8_t>(given[i]);
    return field;
  }

  // The whole name must convert; the field keeps the whole characters that
  // fit. The converter stops a piece only between characters.
  converter c("BIG5", "UTF-8");
  if (!c.ok()) refuse(msg::font_name_big5, given, 1);
  char* in = const_cast<char*>(given.data());  // the converter only reads it
  std::size_t in_left = given.size();
  std::size_t n = 0;
  bool cut = false;
  while (in_left > 0) {
    std::array<char, 64> piece;
    char* out = piece.data();
    std::size_t out_left = piece.size();
    if (c.cd.convert(&in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) &&
        (errno != E2BIG || out == piece.data()))
      refuse(msg::font_name_big5, given, 1);
    const std::size_t got = piece.size() - out_left;
    for (std::size_t k = 0; k < got;) {
      const auto lead = static_cast<std::uint8_t>(piece[k]);
      const std::size_t width = lead >= 0x81 ? 2 : 1;
      if (k + width > got) refuse(msg::font_name_big5, given, 1);
      if (!cut && n + width <= field.size()) {
        for (std::size_t b = 0; b < width; ++b) field[n++] = static_cast<std::uint8_t>(piece[k + b]);
      } else {
        cut = true;
      }
      k += width;
    }
  }
  return field;
}

void set_output(std::FILE* out) { out_stream = out; }

std::FILE* output() { return out_stream ? out_stream : stdout; }

void say(msg m) {
  message out;
  out.put(text(m, language()));
  write(output(), out);
}

void say(msg m, std::string_view arg) { say(m, {arg}); }

void say(msg m, std::initializer_list<std::string_view> args) {
  message out;
  std::string_view t = text(m, language());
  auto arg = args.begin();
  for (std::size_t at; arg != args.end() && (at = t.find("%s")) != std::string_view::npos; ++arg) {
    out.put(t.substr(0, at));
    if (m == msg::font_name)
      put_font_name(out, *arg);
    else
      out.put_arg(*arg);
    t.remove_prefix(at + 2);
  }
  out.put(t);
  write(output(), out);
}

void hold_output_failures() {
  failures_held = true;
  output_lost = false;
}

void release_output_failures(int status) {
  failures_held = false;
  if (!output_lost) return;
  output_lost = false;
  output_failed(status);
}

void echo_key(unsigned char key) {
  message out;
  // A control byte would act on the terminal (an ESC swallows what follows
  // it), and a byte above 0x7F is half of a character at most.
  if (key >= 0x20 && key < 0x7F) out.put(std::string_view(reinterpret_cast<const char*>(&key), 1));
  out.put("\n");
  write(output(), out);
}

void quit(int status) { throw run_end{status}; }

void refuse(msg m, int status) {
  say(m);
  quit(status);
}

void refuse(msg m, std::string_view arg, int status) {
  say(m, arg);
  quit(status);
}

}  // namespace glyforge::messages
