// The message pairs, the language choice and the one way a run ends.
//
// Every text exists in English and in Chinese (Big5 bytes); say shows the
// one that chinese selects. Texts are the program's own constants; a
// text's "%s" placeholders (at most four) take the arguments of say.
#ifndef GLYFORGE_MESSAGES_MESSAGES_H
#define GLYFORGE_MESSAGES_MESSAGES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace glyforge::messages {

enum class msg : int {
  banner,            // start-up banner, always the first output
  cmex_output,       // "Output will be CMEX format.\n"
  usage,             // /h
  font_name,         // "Output fontname: %s\n"
  output_name,       // "OUTPUT file name:"
  not_cmex,          // "Output file is not CMEX format file. Can't continue.\n"
  not_pattern,       // "Output file is not CMEX or CWIN format. Can't continue.\n"
  exist_question,    // "OUTPUT file already exist. ...Continue(Y/N)?:"
  size_prompt,       // "Please input desire font size (16-64):"
  out_of_range,      // "Out of range.\n"
  input24_prompt,    // "Input 24*24 file name to convert:"
  input15_prompt,    // "Input 15*15 file name to convert:"
  input_not_found,   // "INPUT file not found!\n"
  input_size_error,  // "Input Font Size Error!\n"
  start_code,        // "Start code:"
  sorting,           // "Wait....Sorting fonts.\n"
  convert_ok,        // "Convert OK!\n"
  // Refusals and failures beyond the original table.
  end_of_input,      // standard input ended at a prompt
  bad_start_code,    // %s: a start code answer that is not a Big5 two-byte code
  name_too_long,     // file name line longer than 4095 bytes
  output_damaged,    // existing output file header out of its limits
  output_foreign,    // marker-less CMEX output holding a code outside the areas
  output_full,       // glyph index holds 3999 records
  cannot_create,     // %s: output file cannot be created
  cannot_update,     // %s: output file cannot be opened for update
  write_error,       // %s: a write, seek, flush or close of the output failed
  read_error,        // %s: reading the input failed
  sort_error,        // %s: the code-order rewrite failed, file left unsorted
  stdout_error,      // standard output cannot be written (shown on standard error)
  version,           // --version
  font_name_big5,    // %s: a /f name from a UTF-8 console that Big5 cannot hold
  system_reason,     // %s: the system's reason for the refusal just shown
  counts,            // %s four times: glyphs read, added, replaced, dropped
  leftover_bytes,    // %s: bytes behind the last whole glyph of a raw input
  empty_input,       // a raw input of no bytes: nothing converted
  codes_end,         // a raw run reached FEFE with glyphs still to come
  left_over,         // %s: glyphs of the input that were not converted
  interrupted,       // %s: the signal that stopped the conversion
  output_in_use,     // %s: another run holds the output file, or made it first
  not_regular,       // %s: a file name that names a FIFO, a device or a socket
  same_file,         // %s: the input file is the output file
  font_input,        // %s: an input that is a font, for ptntool import
  image_input,       // %s: an input that is a PNG image
  input_cut_short,   // %s twice: records a pattern input holds, and its head's count
  all_dropped,       // a run that dropped every glyph it read
  top_row_lost,      // %s twice: how many glyphs lost ink in the top row of a
                     // CMEX file of size 16, and the codes of up to 20 of them
  count_             // number of messages; not a message
};

// Language flag: 1 when the run talks Chinese, set once at start.
inline int chinese = 0;

// 1 when the console's codeset is UTF-8: Chinese texts go out converted
// from Big5, and a /f name is converted into Big5. Set once at start.
inline int utf8 = 0;

// The console's codeset, as the first non-empty of LC_ALL, LC_CTYPE, LANG
// names it (language[_territory][.codeset][@modifier]; compared
// case-insensitively, '-' and '_' ignored): big5, big5hkscs and cp950 are
// Big5; utf8 is UTF-8. No installed locale is needed. When none of them
// names a codeset, a Windows console whose output code page is 950 is Big5.
enum class codeset { other, big5, utf8 };
codeset console_codeset();

// Non-zero when the console reads Chinese: a Big5 codeset, or UTF-8 in a
// zh_TW, zh_HK or zh_MO locale.
std::uint16_t check_ET();

// Start of a run: a closed pipe on standard output becomes a write error
// rather than a signal; the language and codeset are chosen.
void begin();

// Languages of text(): English, Chinese in Big5, Chinese in UTF-8.
inline constexpr int lang_en = 0, lang_big5 = 1, lang_utf8 = 2;

// The text of m in the given language, as bytes. The UTF-8 texts are
// converted from the Big5 ones on first use; empty when the C library has
// no converter (utf8_ready() says so).
std::string_view text(msg m, int lang);
bool utf8_ready();

// The run's language, as chinese and utf8 choose it.
int language();

// Bytes of the font name field of a pattern file.
inline constexpr std::size_t font_name_bytes = 12;

// The font name field for a /f name: its first 12 bytes, zeros behind its
// end; from a UTF-8 console the name converted into Big5 and cut only
// between characters. A name Big5 cannot hold ends the run, status 1.
std::array<std::uint8_t, font_name_bytes> font_name_field(const char* name);

// Where say writes; standard output unless a caller redirects it (nullptr
// restores standard output).
void set_output(std::FILE* out);
std::FILE* output();

// Shows m in the run's language and flushes, so that a prompt is visible
// before the answer is read. The second form replaces the text's one "%s"
// with arg, byte for byte (the font name of msg::font_name, a Big5 field,
// shown in UTF-8 on a UTF-8 console). Output that cannot be written ends
// the run with status 1 and a message on standard error.
void say(msg m);
void say(msg m, std::string_view arg);
// Shows m with its "%s" replaced by args in turn.
void say(msg m, std::initializer_list<std::string_view> args);

// While the output file is being worked on, a console write that fails
// must not cut the work short: between hold_output_failures and
// release_output_failures such a failure is noted and later texts are
// dropped; the release ends the run with status (and the message on
// standard error) when one failed.
void hold_output_failures();
void release_output_failures(int status);

// The echo of the key that answers the question: the key when it is a
// printable character, then a line end.
void echo_key(unsigned char key);

// Thrown to end the run with an exit status; main turns it into the status
// of the process, a test harness into a return. Nothing else ends a run.
struct run_end {
  int status;
};

// Ends the run with status, without a text.
[[noreturn]] void quit(int status);

// Shows m (with arg, if given) and ends the run with status.
[[noreturn]] void refuse(msg m, int status);
[[noreturn]] void refuse(msg m, std::string_view arg, int status);

}  // namespace glyforge::messages

#endif
