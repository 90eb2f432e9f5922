// A new output file written whole or not at all.
#ifndef GLYFORGE_FONTS_OUT_FILE_H
#define GLYFORGE_FONTS_OUT_FILE_H

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace glyforge::fonts {

enum class write_status {
  ok,
  exists,         // path exists and force was not given
  cannot_create,  // no temporary file could be made beside path
  write_error,    // writing, flushing or putting the file in place failed
};

// Writes data as the file path: into a temporary file in the same
// directory, flushed to disk, then linked to path (refused when path exists)
// or, with force, renamed over it; the directory is flushed last. On every
// failure the temporary file is removed and path is as it was, except when
// only the final flush of the directory fails after a forced rename. errno
// tells the cause of a failure. keep, when given, is the file that a forced
// write replaces: the new file gets its owner (where this process may) and
// permission bits before it takes the name.
write_status write_new_file(const char* path, std::span<const std::uint8_t> data, bool force,
                            const platform::file_info* keep = nullptr);

}  // namespace glyforge::fonts

#endif
