// Opening a file for a command: a pattern file by its magic, a file
// without one as raw ETen glyphs when --raw and --start say how.
#ifndef GLYFORGE_PTNTOOL_INPUT_H
#define GLYFORGE_PTNTOOL_INPUT_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pattern/reader.h"

namespace glyforge::ptntool {

// --raw 24|15 --start CODE: how to read a file without a pattern magic, as
// a raw ETen font file of that cell whose first glyph is at CODE.
struct raw_input {
  int cell = 0;             // 24 or 15; 0 without --raw
  std::uint16_t start = 0;
};

enum class opened {
  pattern,   // started as a run of records
  raw,       // started as a run of raw glyphs
  no_magic,  // no pattern magic and no --raw: not started
  damaged,   // a pattern head that glyforge refuses as input (judge_head): not started
  failed,    // cannot be opened or read; the message is out
};

// The reader holds a block buffer; it lives on the heap.
std::unique_ptr<pattern::reader> new_reader();

// Opens name and starts the reader when it can walk the file. The reader
// holds a shared lock on the file for as long as it keeps it open; while a
// writer holds the file (glyforge's exclusive lock) the open waits for it,
// up to 10 seconds or PTNTOOL_LOCK_WAIT_MS milliseconds, then gives up as
// "in use". A failure to open is said on err.
opened open_file(pattern::reader& in, const std::string& name, const raw_input& raw, std::FILE* err);

// As open_file, for the commands that read the glyphs (every one but
// check). Anything but a started reader is said on err.
bool open_for_reading(pattern::reader& in, const std::string& name, const raw_input& raw,
                      std::FILE* err);

// After a walk that ended: says on err, once, how many raw glyphs are left
// past FEFE, where glyforge stops numbering them; nothing when none are.
void say_past_last(const pattern::reader& in, const std::string& name, std::FILE* err);

// Raw glyphs past FEFE as text: "1 glyph past FEFE is not numbered".
std::string past_last_text(std::uint64_t n);

// True when target names the file open as fd, or the file path. A command
// never writes over the file it reads.
bool same_file(int fd, const std::string& target);
bool same_file(const std::string& path, const std::string& target);

}  // namespace glyforge::ptntool

#endif
