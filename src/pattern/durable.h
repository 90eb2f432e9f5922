// A file put in place whole: written into a temporary file beside it,
// flushed to disk, renamed over its name in one step, and its directory
// flushed. Until the rename nothing at the name changes; the temporary
// file is removed on every failure and on every stop request. Every
// writer of a whole file goes through here: glyforge's rewrite into code
// order and to ETen codes, and each ptntool output (fonts::write_new_file).
//
// These functions print nothing: each returns a status, and errno says
// why a step failed.
#ifndef GLYFORGE_PATTERN_DURABLE_H
#define GLYFORGE_PATTERN_DURABLE_H

#include <array>
#include <csignal>
#include <cstdint>
#include <span>

#include "pattern/file.h"
#include "platform/platform.h"

namespace glyforge::pattern {

enum class durable_status {
  ok,
  exists,         // a new file was asked for, and the name exists
  cannot_create,  // no temporary file can be made beside the name
  write_error,    // a write, a flush or the rename failed; the name is as it was
  stopped,        // a stop request came before the rename; the name is as it was
  unsynced,       // in place, but its directory could not be flushed
};

// How the file takes its name.
enum class placement {
  create,   // only while the name is free, also at the moment of the rename
  replace,  // over the file that bears the name
};

// The temporary file: "glyforge.tmp" and six characters of its own, in the
// directory of the name it is to take, whose path is at most path_max bytes.
inline constexpr char tmp_prefix[] = "glyforge.tmp";
using tmp_name_buf = std::array<char, platform::path_max + sizeof tmp_prefix + 8>;

struct durable_file {
  fd_file file;  // open for update until it is put in place or given up
  tmp_name_buf tmp{};
  const char* target = nullptr;
  bool made = false;    // tmp names a file that this one created
  bool placed = false;  // it bears the target's name now

  durable_file() = default;
  durable_file(const durable_file&) = delete;
  durable_file& operator=(const durable_file&) = delete;
  // Removes the temporary file unless it was put in place, keeping errno.
  ~durable_file();
};

// Creates the temporary file beside target (its directory part is the
// directory the file goes to): exclusively, never through an existing
// file or link, readable and writable by this user alone until the caller
// gives it its permission bits; locked like an output when lock, the lock
// held until it is put in place.
durable_status begin_durable(durable_file& d, const char* target, bool lock);

struct put_options {
  placement how = placement::create;
  // Flushed before the rename, so that a crash never leaves the name on a
  // file whose bytes are not on disk. A file that replaces one with
  // nothing to keep (made by the same run) may be flushed after it
  // instead: one flush then carries the bytes and the name.
  bool sync_before = true;
  // A descriptor open on the file at the name, which stays open: Windows
  // closes it for the move and opens it again on the file that then bears
  // the name (see platform::replace).
  int held = -1;
  // When set, the name must still lead to this open file (no one else has
  // replaced it meanwhile), or nothing is renamed (EBUSY).
  const fd_file* still_names = nullptr;
  // Set (by a signal) before the rename: the file is given up.
  const volatile std::sig_atomic_t* stop = nullptr;
};

// Puts the written temporary file at its target: the flush, the checks of
// the stop request and of the name, the rename, the directory's flush,
// and last the close, which releases the lock. On any failure before the
// rename the temporary file is removed and the name is as it was.
durable_status put_in_place(durable_file& d, const put_options& o);

// data as the whole file target, with the permission bits a new file gets
// here: begin_durable, one write, put_in_place.
// For placement::create a name that exists already (a dangling link too)
// is refused before anything is made, and a new name whose directory
// cannot be flushed is removed again (unsynced all the same).
durable_status write_durable(const char* target, std::span<const std::uint8_t> data,
                             placement how, const volatile std::sig_atomic_t* stop);

}  // namespace glyforge::pattern

#endif
