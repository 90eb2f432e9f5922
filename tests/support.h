// Test support: temporary directories, file bytes, and runs of the built
// glyforge binary with its answers on standard input, and of ptntool.
#ifndef GLYFORGE_TESTS_SUPPORT_H
#define GLYFORGE_TESTS_SUPPORT_H

#include <sys/types.h>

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
};

struct run_result {
  int status = -1;      // exit status, or 128 + signal
  std::string output;   // standard output and standard error, interleaved
                        // (standard output alone with separate_errors)
  std::string errors;   // standard error, with separate_errors
};

run_result run_glyforge(const run_options& options);

// Runs the built ptntool with standard error kept apart.
run_result run_ptntool(run_options options);

// The pattern file that the built glyforge makes of raw glyphs, with args
// (such as "/c"), glyph size and start code; throws when the run fails.
bytes glyforge_pattern(const std::vector<std::string>& args, int size, const bytes& raw,
                       const std::string& start = "FA40");

// A run on a pseudo-terminal, as a person at the console sees it: the
// terminal echoes what is typed in line mode and shows "\n" as "\r\n".
class terminal_run {
 public:
  terminal_run(const std::vector<std::string>& args, const std::string& cwd,
               const std::vector<std::string>& env = {"LANG=C"});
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

// True when the current process runs as root.
bool is_root();

// Little-endian fields.
std::uint16_t get16(const bytes& b, std::size_t off);
std::uint32_t get32(const bytes& b, std::size_t off);
void put16(bytes& b, std::size_t off, std::uint16_t v);
void put32(bytes& b, std::size_t off, std::uint32_t v);

}  // namespace test

#endif
