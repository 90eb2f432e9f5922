// The message pairs, the language choice and the one way a run ends.
//
// Every text exists in English and in Chinese (Big5 bytes); say shows the
// one that chinese selects. Texts are the program's own constants.
#ifndef GLYFORGE_MESSAGES_MESSAGES_H
#define GLYFORGE_MESSAGES_MESSAGES_H

#include <cstdint>
#include <cstdio>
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
  bad_start_code,    // start code answer without a hex number, or above FFFF
  name_too_long,     // file name line longer than 4095 bytes
  output_damaged,    // existing output file header out of its limits
  input_damaged,     // input pattern file header out of its limits
  output_foreign,    // marker-less CMEX output holding a code outside the areas
  output_full,       // glyph index holds 3999 records
  cannot_create,     // %s: output file cannot be created
  cannot_update,     // %s: output file cannot be opened for update
  write_error,       // %s: a write, seek, flush or close of the output failed
  read_error,        // %s: reading the input failed
  sort_error,        // %s: the code-order rewrite failed, file left unsorted
  system_reason,     // %s: the system's reason for the refusal just shown
  count_             // number of messages; not a message
};

// Language flag: 1 when the console speaks Big5, set once at start.
inline int chinese = 0;

// Non-zero when the console speaks Big5: the first non-empty of LC_ALL,
// LC_CTYPE, LANG names the codeset big5, big5hkscs or cp950 (compared
// case-insensitively, '-' and '_' ignored). No installed locale is needed.
std::uint16_t check_ET();

// The text of m in the given language (1 Chinese, 0 English), as bytes.
std::string_view text(msg m, int in_chinese);

// Where say writes; standard output unless a caller redirects it (nullptr
// restores standard output).
void set_output(std::FILE* out);
std::FILE* output();

// Shows m in the run's language and flushes, so that a prompt is visible
// before the answer is read. The second form replaces the text's one "%s"
// with arg, byte for byte.
void say(msg m);
void say(msg m, std::string_view arg);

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
