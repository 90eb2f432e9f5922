// The rewrite of a CWIN output file into code order.
#ifndef GLYFORGE_PATTERN_SORT_H
#define GLYFORGE_PATTERN_SORT_H

#include <array>
#include <csignal>
#include <cstdint>

#include "pattern/file.h"
#include "pattern/index.h"

namespace glyforge::pattern {

// Record positions (file-order entries of the index) in code order.
using order_buf = std::array<std::uint16_t, max_records>;

// Sorts the positions of the index's records by code with cmp_int, records
// of one code in file order. True when that order differs from file order,
// that is when the file needs a rewrite.
bool code_order(const glyph_index& index, order_buf& order);

enum class rewrite_result {
  done,      // the file named t_file now holds the records in code order
  failed,    // nothing changed: the output is as it was, no temporary file left
  unsynced,  // renamed into place, but its directory could not be flushed
};

// Rewrites the output file t_file, read through source, with its 256-byte
// head and then its records in the given order: through a temporary file
// created exclusively in the output's own directory, given the output's
// permission bits and renamed over it, then flushed to disk with its
// directory. A stop that is set (by a signal) before the rename makes it
// give up as it would after a failure. With keep_until_synced (the output held a font before this
// run) the temporary file is flushed before the rename, so that a crash
// never leaves the name on a file whose bytes are not on disk; a file that
// this run made has nothing to keep, and one flush carries both. A
// symbolic link is followed: the file behind it is replaced.
rewrite_result rewrite_in_order(const fd_file& source, const char* t_file,
                                const glyph_index& index, std::uint32_t ofsize,
                                const order_buf& order, bool keep_until_synced,
                                const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace glyforge::pattern

#endif
