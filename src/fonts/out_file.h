// A new output file written whole or not at all.
#ifndef GLYFORGE_FONTS_OUT_FILE_H
#define GLYFORGE_FONTS_OUT_FILE_H

#include <cstdint>
#include <span>

#include "pattern/file.h"
#include "platform/platform.h"

namespace glyforge::fonts {

enum class write_status {
  ok,
  exists,         // path exists and force was not given
  cannot_create,  // no temporary file could be made beside path
  write_error,    // writing, flushing or putting the file in place failed
};

// Writes data as the file path, through the durable writer
// (pattern/durable.h): into a temporary file in the same directory, flushed
// to disk, then renamed into place, refused when path exists (a dangling
// link too, checked first and again by the rename itself) or, with force,
// over it; the directory is flushed last. On every failure the temporary
// file is removed and path is as it was, except when only the final flush
// of the directory fails after a forced rename. errno tells the cause of a
// failure. SIGINT, SIGTERM and SIGHUP are held off during the call; one
// that came ends the process by that signal once the temporary file is
// gone or in place.
write_status write_new_file(const char* path, std::span<const std::uint8_t> data, bool force);

enum class replace_status {
  ok,
  unsynced,       // in place, but its directory could not be flushed
  cannot_create,  // no temporary file could be made beside path
  write_error,    // writing, flushing or renaming failed; path is as it was
};

// Replaces the file path, which the caller holds open as held under its
// exclusive lock, with data, through the same durable writer: the
// temporary file is locked like an output until it bears the name, gets
// the owner (where this process may) and permission bits of like, the
// replaced file's, and takes the name only while the name still leads to
// held, so that the lock covers the file from the caller's check to the
// rename. A stop request does not cut it short: once begun, the file is
// put in place or left as it was. errno tells the cause of a failure. Once
// renamed the file is in place: a failed flush of the directory after it
// is unsynced, not a failure, for the old file is gone from the name.
replace_status replace_held_file(const char* path, std::span<const std::uint8_t> data,
                               const pattern::fd_file& held, const platform::file_info& like);

}  // namespace glyforge::fonts

#endif
