// The calls that differ between POSIX systems and Windows: files by name
// and by descriptor, the console, conversion between codesets, and
// signals. The units above ask these functions, never the system, so that
// they behave alike on both and leave the same bytes in every file.
//
// Descriptors are ints on both systems (on Windows, C runtime descriptors
// of handles opened here). A function that can fail returns false or -1
// and leaves the reason in errno, as the POSIX calls do.
#ifndef GLYFORGE_PLATFORM_PLATFORM_H
#define GLYFORGE_PLATFORM_PLATFORM_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace glyforge::platform {

// ---- File names ----

// Longest file name, its terminating zero included, that the units above
// keep; Windows takes longer ones than its MAX_PATH through the \\?\ form.
inline constexpr std::size_t path_max = 4096;

// '/', and on Windows also '\\'.
bool is_separator(char c);

// Length of the directory part of path with its last separator (on
// Windows also a drive's "C:"); 0 for a bare name.
std::size_t dir_prefix(const char* path);

// The directory part of path, "." when it has none, the root itself for a
// file in the root; false (ENAMETOOLONG) when it does not fit dir.
bool dir_of(const char* path, char* dir, std::size_t size);

// ---- Descriptors ----

enum class access { read, update };

// Opens an existing file for reading or for update, in binary mode and
// without blocking on a FIFO that has no writer; -1 when it cannot (ENOENT
// when there is no such file, EISDIR for a directory opened for update).
int open_existing(const char* name, access a);

// Creates a new file for update, exclusively: never through an existing
// file or link (EEXIST).
int create_new(const char* name);

// Creates a new file exclusively from tmpl, whose last six characters are
// "XXXXXX" and are replaced by the name's own; -1 when it cannot.
int create_temp(char* tmpl);

// False when closing reports an error; the descriptor is gone either way.
bool close(int fd);

// One read or write at offset, as pread and pwrite: the bytes moved, 0 at
// the end of the file, -1 on an error (EINTR included: the caller retries).
std::int64_t read_at(int fd, void* buf, std::size_t n, std::uint64_t offset);
std::int64_t write_at(int fd, const void* buf, std::size_t n, std::uint64_t offset);

// One read of up to n bytes from where fd stands, as read(2): the bytes
// read, 0 at the end, -1 with errno on an error. A stop request during a
// read that waits ends it (EINTR); a pipe gives what it holds at once.
std::int64_t read_some(int fd, void* buf, std::size_t n);

// What names one file: device and inode, on Windows the volume serial
// number and the file index.
struct file_id {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
bool same_file(const file_id& a, const file_id& b);

struct file_info {
  bool regular = false;
  bool directory = false;
  std::uint64_t size = 0;
  file_id id;
  unsigned mode = 0;    // permission bits (07777); 0 where there are none
  unsigned owner = 0;   // user and group; 0 where there are none
  unsigned group = 0;
};

bool info_of(int fd, file_info& info);
// Through a symbolic link, to the file behind it.
bool info_of(const char* name, file_info& info);

// Drops the non-blocking flag that open_existing set.
bool set_blocking(int fd);

// Flushes the file's bytes and size to disk.
bool sync(int fd);

// Flushes the file's bytes to disk, and of its metadata what reading them
// back needs (its size): fdatasync where there is one.
bool sync_data(int fd);

// Flushes a directory to disk, so that a name made or renamed in it
// survives a crash. On Windows names go to disk with the move that makes
// them (MOVEFILE_WRITE_THROUGH) and there is nothing to flush.
bool sync_directory(const char* dir);

// True when this process may add a name in dir.
bool can_add_name(const char* dir);

// Removes a name.
bool remove(const char* name);

// The absolute name with every symbolic link resolved, into buf.
bool real_path(const char* name, char* buf, std::size_t size);

// Gives the file of fd the owner (where this process may) and the
// permission bits of info.
bool keep_owner_and_mode(int fd, const file_info& info);

// Gives the file of fd the permission bits a new file gets here (0666
// less the umask).
bool give_new_file_mode(int fd);

// Puts the file from in place of the file to in one step, replacing it: to
// is never removed first, so a failure leaves it as it was. held, when not
// -1, is a descriptor open on to, which stays open: Windows cannot replace
// a file that is open, so there it is closed for the move and then opened
// again on the file that bears the name (the old one after a failure).
bool replace(const char* from, const char* to, int held = -1);

// Puts the file from at the name to, refused (EEXIST) when to exists,
// even when it appeared a moment before; from is gone after success. Linux
// renames with RENAME_NOREPLACE (where a file system lacks it, links to
// and removes from); Windows moves without replacing.
bool place_new(const char* from, const char* to);

// True when the name exists, as itself: a symbolic link counts, whether
// or not its target does.
bool name_exists(const char* name);

// This process's id, for names of temporary files.
unsigned long process_id();

enum class lock_result { ok, busy, error };

// An exclusive lock on the file for as long as fd is open, without waiting
// for it: busy when another descriptor holds one.
lock_result lock_exclusive(int fd);

// A shared lock on the file for as long as fd is open, beside other
// shared locks, without waiting: busy while another descriptor holds an
// exclusive one. On Windows both locks take the same byte, far past the
// data, so that they never keep a read from the data.
lock_result lock_shared(int fd);

// A stream on fd ("wb" and the like), binary on Windows; the stream owns
// the descriptor.
std::FILE* stream_of(int fd, const char* mode);

// A new temporary file of this process alone, open for update in binary
// and gone once it is closed or the process ends: tmpfile(3) on POSIX; on
// Windows in the user's temporary folder (the C runtime's tmpfile makes
// it in the root of the drive, which a user may not write to). nullptr,
// with errno, when none can be made.
std::FILE* temp_stream();

// ---- Console ----

// Start of a program: standard input, output and error pass bytes as they
// are (no CRLF translation on Windows). Until watch_stops, a Ctrl-C or
// Ctrl-Break there ends the process with 130, as SIGINT does on POSIX.
void init_console();

// Start of a program: on Windows, argv replaced by the wide command line
// made UTF-8, so that every name arrives whole whatever the code pages
// say; on POSIX the bytes stay as the system gave them.
void take_arguments(int& argc, char**& argv);

// True where names and arguments are kept in UTF-8 (Windows); false where
// they are the system's bytes (POSIX).
bool names_utf8();

// The codeset that the run's texts go out in, as a converter names it
// ("BIG5", "UTF-8", or console_codeset()).
void set_text_codeset(const char* codeset);

// A name or other argument as a message shows it: on Windows converted
// from UTF-8 into the text codeset, each character it cannot show as '?';
// on POSIX as it is.
std::string shown_text(std::string_view s);

// Writes a whole text to f and flushes it: to a Windows console as wide
// characters converted from the text codeset, in one call; to a pipe or a
// file its bytes. False when it cannot.
bool write_text(std::FILE* f, std::string_view s);

// A program that writes its output with stdio anywhere (ptntool) has a
// Windows console given it through a relay: between these calls, standard
// output and error on a console pass through a thread of their own, which
// writes them as wide characters, never a character cut in two. The program
// writes UTF-8 meanwhile (the text codeset and console_codeset say so), so
// that every character shows, names included. A pipe or a file gets the
// bytes as they are. end_output_relay is false when a write of standard
// output failed. Nothing happens on POSIX.
void begin_output_relay();
bool end_output_relay();

// A line typed at the Windows console behind f, read as wide characters
// and made UTF-8, without its line end; not_terminal when f is no console
// (always on POSIX).
enum class key_status;
key_status read_console_line(std::FILE* f, std::string& line);

// A name read as bytes from a pipe or a file, in the text codeset, made the
// form names_utf8 says (in place, zero-terminated in size); unchanged on
// POSIX, and when the bytes are not of that codeset.
void name_from_bytes(char* name, std::size_t size);

// True when the stream is a terminal (a console on Windows).
bool is_terminal(std::FILE* f);

// The width in characters of the terminal behind f: the window size the
// terminal reports (on Windows the console window's width); 0 when f is
// no terminal or it tells none.
unsigned terminal_columns(std::FILE* f);

enum class key_status {
  ok,
  end,           // the terminal ended
  not_terminal,  // f is no terminal: the caller reads a line
};

// One key from the terminal behind f, raw and without echo, past the
// stream's buffer; Ctrl-C is a key like any other. A key without a
// character (a function or cursor key) gives 0 and is consumed whole; a
// lone ESC gives 0x1B; the bytes that follow a byte above 0x7F at once (the
// rest of its character) are consumed.
key_status read_terminal_key(std::FILE* f, unsigned char& key);

// Writes all of s to standard error, unbuffered; false when it cannot.
bool write_error_output(std::string_view s);

// The console's output code page on Windows (950 is Big5); 0 elsewhere.
unsigned console_code_page();

// The codeset the console shows text in, as a converter names it: the
// locale's (setlocale has been called). On Windows a codeset that the
// locale variables name, else the console's output code page ("CP950").
const char* console_codeset();

// ---- Codesets ----

// A conversion between two codesets, as iconv(3) does it. On Windows the
// codesets are code pages: BIG5 and CP950 are 950, UTF-8 is 65001, CPnnn
// is nnn; UTF-32BE is a target only.
class converter {
 public:
  converter(const char* to, const char* from);
  ~converter();
  converter(const converter&) = delete;
  converter& operator=(const converter&) = delete;

  bool ok() const;
  // Back to the initial state.
  void reset();
  // Converts from *in to *out, advancing both, as iconv(3): (size_t)-1
  // with errno E2BIG (out is full), EILSEQ (a byte sequence the source does
  // not hold or the target cannot show) or EINVAL (a character cut short
  // at the end of the input), the pointers behind the last whole character.
  std::size_t convert(char** in, std::size_t* in_left, char** out, std::size_t* out_left);
  // The closing shift sequence of a target that needs one.
  std::size_t finish(char** out, std::size_t* out_left);

 private:
#ifdef _WIN32
  unsigned from_ = 0;  // code pages
  unsigned to_ = 0;
#else
  void* cd_ = nullptr;  // iconv's descriptor
#endif
};

// ---- Signals ----

// A write to a pipe whose reader is gone fails with EPIPE rather than
// ending the process.
void ignore_broken_pipe();

// The stop requests: their numbers are the POSIX signal numbers on both
// systems, so that a run stopped by one ends with the same status.
inline constexpr int sig_hup = 1;
inline constexpr int sig_int = 2;
inline constexpr int sig_term = 15;

// The number of the first stop request since watch_stops, 0 for none. Set
// only by the handlers that watch_stops installs.
inline volatile std::sig_atomic_t stop_signal = 0;

// From this call on, with a clean note, SIGINT, SIGTERM and SIGHUP (on
// Windows Ctrl-C and Ctrl-Break as SIGINT, closing the console as SIGHUP,
// logoff and shutdown as SIGTERM) no longer end the process at once: the
// first one's number is kept in stop_signal, and the run ends itself where
// it is safe to. A signal the process was started to ignore (nohup) stays
// ignored. Interrupted system calls are not restarted: a console write
// blocked on a full pipe gives up.
void watch_stops();

// Gives the handling from before watch_stops back.
void unwatch_stops();

// ---- Browser ----

// n bytes from the system's random source (getrandom; rand_s on Windows,
// which asks RtlGenRandom); false when it has none to give.
bool random_bytes(void* buf, std::size_t n);

// Asks the desktop to open url (an address or a file's path) in the
// user's browser: xdg-open started with url as its one argument, through
// no shell, and not waited for; on Windows the shell's open of the
// address. False when it cannot be started.
bool open_in_browser(const char* url);

// What open_in_browser starts, as a message names it ("xdg-open").
const char* browser_opener();

}  // namespace glyforge::platform

#endif
