#include "ptntool/input.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pattern/format.h"
#include "platform/platform.h"

namespace glyforge::ptntool {

std::unique_ptr<pattern::reader> new_reader() { return std::make_unique<pattern::reader>(); }

namespace {

// How long a read waits for a writer (glyforge holds its output for the
// whole run): PTNTOOL_LOCK_WAIT_MS, in milliseconds, else 10 seconds.
unsigned lock_wait_ms() {
  constexpr unsigned standard = 10000, longest = 3600000;
  const char* v = std::getenv("PTNTOOL_LOCK_WAIT_MS");
  if (!v || !*v) return standard;
  char* end = nullptr;
  const unsigned long ms = std::strtoul(v, &end, 10);
  if (*end != '\0' || ms > longest) return standard;
  return static_cast<unsigned>(ms);
}

enum class lock_status { locked, in_use, failed };

lock_status lock_failed(const std::string& name, std::FILE* err) {
  std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
  return lock_status::failed;
}

// Opens name for the reader under a shared lock, so that no run of
// glyforge (whose exclusive lock keeps everyone else out) is writing it
// while it is read. The lock is taken on a descriptor of its own before
// the reader reads the head, and handed to the reader's descriptor once
// both are known to be the one file; a file that another run renamed into
// place meanwhile is opened again. While a writer holds the file it is
// tried again every 20 ms, with nothing kept open in between: Windows
// cannot replace a file that another program has open. Names that are no
// regular file are left to open_input, which refuses them without opening
// them.
lock_status open_locked(pattern::reader& in, const std::string& name, pattern::open_status& s,
                        std::FILE* err) {
  using clock = std::chrono::steady_clock;
  const char* n = name.c_str();
  const clock::time_point until = clock::now() + std::chrono::milliseconds(lock_wait_ms());
  for (;;) {
    platform::file_info st;
    pattern::fd_file guard;
    if (platform::info_of(n, st) && st.regular)
      guard = pattern::fd_file(platform::open_existing(n, platform::access::read));
    if (guard.is_open()) {
      switch (platform::lock_shared(guard.fd)) {
        case platform::lock_result::ok:
          break;
        case platform::lock_result::busy:
          guard.close();
          if (clock::now() >= until) return lock_status::in_use;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          continue;
        case platform::lock_result::error:
          return lock_failed(name, err);
      }
    }
    s = pattern::open_input(in, n);
    if (s != pattern::open_status::ok || !guard.is_open()) return lock_status::locked;
    if (pattern::same_file(guard, in.source)) {
      if (platform::lock_shared(in.source.fd) != platform::lock_result::ok)
        return lock_failed(name, err);
      return lock_status::locked;
    }
    if (clock::now() >= until) return lock_status::in_use;
  }
}

// What keeps a pattern file's records from being read, as check words it.
void say_damaged(const pattern::head_verdict& v, const std::string& name, std::FILE* err) {
  if (!v.size_ok)
    std::fprintf(err, "ptntool: %s: glyph size %u is outside 16 to 64; 'ptntool check' tells what "
                 "is wrong\n", name.c_str(), static_cast<unsigned>(v.size));
  else
    std::fprintf(err, "ptntool: %s: bitmap size %u, where glyph size %u takes %u; 'ptntool check' "
                 "tells what is wrong\n", name.c_str(), static_cast<unsigned>(v.bitmap),
                 static_cast<unsigned>(v.size),
                 static_cast<unsigned>(pattern::bitmap_size(v.kind, v.size)));
}

}  // namespace

opened open_file(pattern::reader& in, const std::string& name, const raw_input& raw, std::FILE* err) {
  pattern::open_status s = pattern::open_status::ok;
  switch (open_locked(in, name, s, err)) {
    case lock_status::locked:
      break;
    case lock_status::in_use:
      std::fprintf(err, "ptntool: %s is in use: another program is writing it; try again when "
                   "it has finished\n", name.c_str());
      return opened::failed;
    case lock_status::failed:
      return opened::failed;
  }
  switch (s) {
    case pattern::open_status::ok:
      break;
    case pattern::open_status::not_regular:
      std::fprintf(err, "ptntool: %s: not a regular file\n", name.c_str());
      return opened::failed;
    default:
      std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
      return opened::failed;
  }
  if (in.itype == KIND_RAW) {
    if (raw.cell == 0) return opened::no_magic;
    pattern::start_raw(in, raw.cell, raw.start);
    return opened::raw;
  }
  // Records are walked only as glyforge walks its input: at the bitmap
  // size that the kind stores at a glyph size of 16 to 64. Any other
  // bitmap size field puts every record after the first at the wrong
  // offset, and its glyphs would be junk.
  if (!pattern::judge_head(in.head, in.length).input()) return opened::damaged;
  pattern::start_pattern(in);
  return opened::pattern;
}

bool open_for_reading(pattern::reader& in, const std::string& name, const raw_input& raw,
                      std::FILE* err) {
  const char* n = name.c_str();
  switch (open_file(in, name, raw, err)) {
    case opened::failed:
      return false;
    case opened::no_magic:
      std::fprintf(err,
                   "ptntool: %s: no pattern magic; give --raw 24 or --raw 15 and --start CODE "
                   "to read it as a raw ETen font file\n",
                   n);
      return false;
    case opened::damaged:
      say_damaged(pattern::judge_head(in.head, in.length), name, err);
      return false;
    case opened::raw:
    case opened::pattern:
      break;
  }
  return true;
}

std::string past_last_text(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " glyph past FEFE is" : " glyphs past FEFE are") +
         " not numbered";
}

void say_past_last(const pattern::reader& in, const std::string& name, std::FILE* err) {
  const std::uint64_t n = pattern::glyphs_past_last(in);
  if (n == 0) return;
  std::fprintf(err, "ptntool: %s: %s; glyforge stops there\n", name.c_str(),
               past_last_text(n).c_str());
}

namespace {

bool same_id(const platform::file_info& a, const std::string& target) {
  platform::file_info b;
  return platform::info_of(target.c_str(), b) && platform::same_file(a.id, b.id);
}

}  // namespace

bool same_file(int fd, const std::string& target) {
  platform::file_info a;
  return platform::info_of(fd, a) && same_id(a, target);
}

bool same_file(const std::string& path, const std::string& target) {
  platform::file_info a;
  return platform::info_of(path.c_str(), a) && same_id(a, target);
}

}  // namespace glyforge::ptntool
