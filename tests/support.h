// Test support: temporary directories, file bytes, and runs of the built
// glyforge binary with its answers on standard input, and of ptntool.
#ifndef GLYFORGE_TESTS_SUPPORT_H
#define GLYFORGE_TESTS_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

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
};

struct run_result {
  int status = -1;      // exit status, or 128 + signal
  std::string output;   // standard output and standard error, interleaved
                        // (standard output alone with separate_errors)
  std::string errors;   // standard error, with separate_errors
};

run_result run_glyforge(const run_options& options);

// A run of any program (a path), as run_glyforge runs glyforge.
run_result run_program(const std::string& program, const run_options& options);

// Runs the built ptntool with standard error kept apart.
run_result run_ptntool(run_options options);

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

// True when the current process runs as root.
bool is_root();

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

// Little-endian fields.
std::uint16_t get16(const bytes& b, std::size_t off);
std::uint32_t get32(const bytes& b, std::size_t off);
void put16(bytes& b, std::size_t off, std::uint16_t v);
void put32(bytes& b, std::size_t off, std::uint32_t v);

}  // namespace test

#endif
