// Test support: temporary directories, file bytes, and runs of the built
// glyforge binary with its answers on standard input, and of ptntool.
#ifndef GLYFORGE_TESTS_SUPPORT_H
#define GLYFORGE_TESTS_SUPPORT_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pattern/kind.h"

// Skips the rest of a test that cannot apply to the Windows programs.
#define SKIP_ON_WINDOWS(why)                                            \
  do {                                                                  \
    if (::test::on_windows()) GTEST_SKIP() << "not on Windows: " << why; \
  } while (0)

namespace test {

using bytes = std::vector<std::uint8_t>;

// A fresh directory under TMPDIR, removed with everything in it.
struct temp_dir {
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

bytes read_file(const std::string& path);
void write_file(const std::string& path, const bytes& data);
bool file_exists(const std::string& path);
bytes to_bytes(const std::string& s);
std::string to_string(const bytes& b);
bytes slice(const bytes& b, std::size_t from, std::size_t n);  // throws past the end
std::vector<std::string> names_in(const std::string& dir);   // sorted, no . or ..
bytes test_data(const std::string& name);  // a file of tests/data
// The shipped raw glyphs that suit a glyph size: the 15x15 ones for 16,
// the 24x24 ones otherwise.
const bytes& shipped_raw(int size);

struct run_options {
  std::vector<std::string> args;                // after argv[0]
  std::string input;                            // standard input, whole
  std::string cwd;                              // working directory
  std::vector<std::string> env = {"LANG=C"};    // the whole environment
  long long file_size_limit = -1;               // RLIMIT_FSIZE, SIGXFSZ ignored
  bool unprivileged = false;                    // run as nobody when root
  bool separate_errors = false;                 // standard error into run_result::errors
  std::string stdout_path = "";  // standard output to this file, not with stderr
  bool stdout_closed = false;  // standard output a pipe whose reader is gone
  std::vector<std::string> wrapper = {};        // a program (full path) and its
                                                // arguments that run glyforge
};

struct run_result {
  int status = -1;      // exit status, or 128 + signal
  std::string output;   // standard output and standard error, interleaved
                        // (standard output alone with separate_errors)
  std::string errors;   // standard error, with separate_errors
};

run_result run_glyforge(const run_options& options);

// Names the current test on a line ("WHAT: Suite.Test") that tools/wine-retry
// reads: what failed there was Wine itself, not the program under test.
void mark_wine_failure(const char* what);

// A run of any program (a path), as run_glyforge runs glyforge.
run_result run_program(const std::string& program, const run_options& options);

// Runs the built ptntool with standard error kept apart.
run_result run_ptntool(run_options options);

// A ptntool run in d: its status, standard output and standard error.
struct outcome {
  int status;
  std::string out, err;
};
outcome ptntool(const temp_dir& d, const std::vector<std::string>& args);

// The path of a program on PATH, or "" when there is none.
std::string find_program(const std::string& name);

// The environment for the font tools: PATH, and HOME in dir, so that no
// tool writes its settings into the real home.
std::vector<std::string> tool_env(const std::string& dir);

// The pattern file that the built glyforge makes of raw glyphs, with args
// (such as "/c" or "/f NAME"), glyph size and start code; throws when the
// run fails.
bytes glyforge_pattern(const std::vector<std::string>& args, int size, const bytes& raw,
                       const std::string& start = "FA40");

// A run on a pseudo-terminal, as a person at the console sees it: the
// terminal echoes what is typed in line mode and shows "\n" as "\r\n".
// program: a path, the built glyforge when empty; columns: the width the
// terminal tells, none when 0.
class terminal_run {
 public:
  terminal_run(const std::vector<std::string>& args, const std::string& cwd,
               const std::vector<std::string>& env = {"LANG=C"}, const std::string& program = "",
               unsigned short columns = 0);
  ~terminal_run();
  terminal_run(const terminal_run&) = delete;
  terminal_run& operator=(const terminal_run&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads what the program shows until the screen holds text; 5 s at most.
  bool wait_for(const std::string& text);

  // Waits until the program has taken the terminal out of line mode.
  bool wait_raw();

  void type(const std::string& s);

  // Reads to the end of the run and gives its exit status; -1 when it did
  // not end within 5 s.
  int finish();

  std::string screen;

 private:
  bool read_some(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
};

// True when the runs are of the Windows programs: GLYFORGE_TEST_GLYFORGE
// and GLYFORGE_TEST_PTNTOOL name the .exe files, GLYFORGE_TEST_WRAPPER the
// program that runs them (Wine), and the WINE* variables of the test pass
// into every run's environment.
bool on_windows();

// True when a Windows run gets these arguments as they are: Wine hands a
// Windows program its command line decoded in the Unix locale's charset,
// and without a Big5 or zh_TW locale installed, bytes above 0x7F do not
// arrive as given.
bool arguments_pass(const std::vector<std::string>& args);

// True when the current process runs as root.
bool is_root();

// True when chattr can make a directory immutable here (root, on a file
// system that has the attribute): closed even to root, so that a Windows
// program under Wine, which runs as the test's user, meets a directory it
// cannot add a name to.
bool can_make_immutable();

// A directory made immutable for the life of the object.
struct immutable_dir {
  explicit immutable_dir(std::string path);
  ~immutable_dir();
  immutable_dir(const immutable_dir&) = delete;
  immutable_dir& operator=(const immutable_dir&) = delete;
  std::string path;
};

// A glyph of a pattern file as the tests read it, apart from the units
// under test: its Big5 code and its pixels, true for ink, row by row.
struct file_glyph {
  std::uint16_t code = 0;
  std::vector<bool> ink;
  bool at(int size, int row, int col) const {
    return ink[static_cast<std::size_t>(row * size + col)];
  }
};

struct file_glyphs {
  bool cmex = false;
  int size = 0;
  std::vector<file_glyph> glyphs;  // in file order
};

// The records of a CWIN or CMEX file written by glyforge. Throws on any
// other file.
file_glyphs read_pattern(const bytes& file);

// Runs a Python script in FontForge, without its GUI, with arguments;
// throws when FontForge is not installed.
run_result run_fontforge(const std::string& dir, const std::string& script,
                         const std::vector<std::string>& args);

// A pattern file's record length (head and bitmap, by its bitmap size
// field) and the offset of its record i.
std::size_t record_of(const bytes& f);
std::size_t record_at(const bytes& f, std::size_t i);

// The file with both count fields saying n.
bytes with_counts(bytes f, std::uint32_t n);

// The head of a file and its first n records, counting n.
bytes prefix(const bytes& f, std::uint32_t n);

// Little-endian fields.
std::uint16_t get16(const bytes& b, std::size_t off);
std::uint32_t get32(const bytes& b, std::size_t off);
void put16(bytes& b, std::size_t off, std::uint16_t v);
void put32(bytes& b, std::size_t off, std::uint32_t v);

// ---- Big5 codes ----

// The next Big5 code as a run counts: trail byte + 1, 0x7F becomes 0xA1
// (only when counting arrives there), and 0xFF becomes 0x40 of the next
// lead byte; 16-bit, so 0xFFFE is followed by 0x0040.
std::uint16_t next_code(std::uint16_t code);

// n codes counted from first.
std::vector<std::uint16_t> codes_from(std::uint16_t first, std::size_t n);

// ---- Pattern files ----

// One record: the code its head stores, its bitmap, and head bytes 0 and 1.
struct record {
  std::uint16_t stored;
  bytes bitmap;
  std::uint8_t b0 = 0x01, b1 = 0x00;
};

// A pattern file. Unless told otherwise it is what a run of glyforge
// leaves: the header of a new file of its kind and size (the template's
// fixed fields, the font name, the glyph size and rows fields and the
// bitmap size), both count fields counting its records, the trailer block
// with the credit text and, for CMEX, the ETen marker block at 198; then
// the records.
class pattern_file {
 public:
  explicit pattern_file(glyforge::file_kind kind = glyforge::KIND_CWIN, std::uint16_t size = 24);

  pattern_file& kind(glyforge::file_kind k);
  pattern_file& size(std::uint16_t s);
  pattern_file& records(std::vector<record> r);
  // Records of these stored codes, each bitmap of one byte value and of
  // the length the bitmap size field gives.
  pattern_file& codes(const std::vector<std::uint16_t>& stored, std::uint8_t fill = 0x5A);
  pattern_file& count(std::uint32_t n);         // both count fields, whatever the records
  pattern_file& bitmap_size(std::uint32_t n);   // the field at 20; codes() bitmaps follow it
  pattern_file& name(const std::string& field); // bytes 70 to 81, zero bytes behind
  pattern_file& marker(bool present);           // the 24-byte marker block at 198, any kind
  // The first 128 bytes of another file as the header (an existing file
  // after a run): only the count fields change.
  pattern_file& header_from(const bytes& file);
  pattern_file& tail(bytes t);                  // bytes behind the records
  pattern_file& length(std::size_t n);          // cut, or lengthen with zero bytes

  bytes build() const;
  operator bytes() const { return build(); }

 private:
  glyforge::file_kind kind_;
  std::uint16_t size_;
  std::vector<record> records_;
  std::vector<std::uint16_t> codes_;
  std::uint8_t fill_ = 0;
  long count_ = -1;
  long bitmap_ = -1;
  std::string name_;
  bool name_set_ = false;
  int marker_ = -1;  // -1: as the kind has it
  bytes header_;
  bytes tail_;
  long length_ = -1;
};

// Bytes of a bitmap that a file of the kind stores at the glyph size.
std::uint32_t bitmap_len(glyforge::file_kind kind, std::uint16_t size);

// ---- Directories ----

// Everything under dir: a file by its mode and bytes (its length when the
// test may not read it), a link by its target, a directory by its mode, a
// FIFO or device by its mode alone.
using listing = std::map<std::string, std::string>;
listing snapshot(const std::string& dir);
listing without(listing l, const std::string& name);
// The bytes of a readable file of a listing; throws when it has none.
bytes contents(const listing& l, const std::string& name);

// ---- System call traces ----

// One line of an strace log: the call, its arguments as strace shows them
// (a quoted string whole, quotes included), and its result.
struct call {
  std::string name;
  std::vector<std::string> args;
  long result = -1;
};

// The calls of an strace log, lines that are no whole call left out.
std::vector<call> parse_trace(const std::string& text);

}  // namespace test

#endif
