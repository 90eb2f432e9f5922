// Console reads: the answers to the prompts.
//
// Standard input may be a terminal (a person) or a pipe or file (a script).
// A script answers one prompt per line.
#ifndef GLYFORGE_MESSAGES_CONSOLE_H
#define GLYFORGE_MESSAGES_CONSOLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "messages/messages.h"

namespace glyforge::console {

enum class status {
  ok,        // an answer was read
  end,       // end of input with nothing read
  too_long,  // a name line or a word longer than its buffer (the line is consumed)
  no_number, // no number where one was expected (the line is consumed)
};

inline constexpr std::size_t name_max = 4095;
using name_buf = std::array<char, name_max + 1>;

// Where the reads come from; standard input unless a caller redirects it
// (nullptr restores standard input).
void set_input(std::FILE* in);

// Reads one line into buf, zero-terminated, without its line end and
// without one trailing '\r'. An empty line gives an empty name.
status read_name(name_buf& buf);

// Shows prompt and reads a name as above. When standard input and output
// are both terminals the line is edited (libedit: cursor keys, Tab
// completes a file name); otherwise the bytes are those of read_name.
status read_name(name_buf& buf, messages::msg prompt);

// Decimal answer: skips white space, line ends included, then an optional
// sign and decimal digits; the rest of that line is dropped. value holds
// the number, saturated to the range of int64 on overflow.
status read_decimal(std::int64_t& value);

// One word: skips white space, line ends included, then takes the bytes up
// to the next white space; the rest of that line is dropped. A longer word
// keeps its first word_max bytes and gives too_long.
inline constexpr std::size_t word_max = 31;
using word_buf = std::array<char, word_max + 1>;
status read_word(word_buf& word);

// One key. On a terminal: raw, no echo, read past the stream's buffer; an
// ESC followed at once by more bytes (a function or cursor key) gives 0 and
// the sequence is consumed; a lone ESC gives 0x1B; the bytes that follow a
// byte above 0x7F at once (the rest of its character) are consumed. A line
// end typed after the key, at once or later, belongs to it: the next name
// read passes over it when it comes first. Otherwise the first byte of the
// next line, the rest of it dropped; an empty line gives '\n'.
status read_key(unsigned char& key);

}  // namespace glyforge::console

#endif
