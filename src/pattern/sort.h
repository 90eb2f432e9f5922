// The rewrite of a CWIN output file into code order.
#ifndef GLYFORGE_PATTERN_SORT_H
#define GLYFORGE_PATTERN_SORT_H

#include <array>
#include <csignal>
#include <cstdint>
#include <span>

#include "pattern/file.h"
#include "pattern/format.h"
#include "pattern/index.h"

namespace glyforge::pattern {

// The positions of the index's records (file-order entries) in code
// order, records of one code in file order. True when that order differs
// from file order, that is when the file needs a rewrite.
bool code_order(const glyph_index& index, order_buf& order);

enum class rewrite_result {
  done,      // the file named t_file now holds the rewritten records
  failed,    // nothing changed: the output is as it was, no temporary file left
  unsynced,  // renamed into place, but its directory could not be flushed
};

// The unsorted file is read through a window of this many bytes, and the
// sorted one goes out through a piece of this many, both lent by the
// caller: the piece is written whole, at offsets that are multiples of its
// size, so that the page cache takes it in large pages (pieces that began
// inside a page already made would cost many small ones).
inline constexpr std::size_t rewrite_window = 128 * 1024;
inline constexpr std::size_t rewrite_piece = 64 * 1024;

// What a rewrite writes: the 256-byte head, then the indexed records in the
// given order, each as the file holds it or, with eten_heads, its record
// head storing the ETen code of its indexed code.
struct rewrite_job {
  std::span<const std::uint8_t, head_bytes> head;
  const glyph_index& index;
  std::uint32_t ofsize;
  const order_buf& order;
  std::span<std::uint8_t, rewrite_window> window;  // the buffer it reads through
  std::span<std::uint8_t, rewrite_piece> piece;    // the buffer it writes through
  bool eten_heads = false;
  // The output held a font before this run: the temporary file is flushed
  // before the rename, so that a crash never leaves the name on a file
  // whose bytes are not on disk; a file that this run made has nothing to
  // keep, and one flush after the rename carries both.
  bool keep_until_synced = false;
  // Set (by a signal) before the rename: the rewrite gives up as it would
  // after a failure.
  const volatile std::sig_atomic_t* stop = nullptr;
};

// Rewrites the output file t_file, read through source (which holds its
// lock): through a temporary file created exclusively in the output's own
// directory, locked like the output, given the output's permission bits
// and renamed over it, then flushed to disk with its directory. The
// temporary file's lock is held until then, so no other run takes the new
// file before it is on disk. A symbolic link is followed: the file behind
// it is replaced, and only while it is still the file that source holds.
rewrite_result rewrite_in_order(const fd_file& source, const char* t_file, const rewrite_job& job);

}  // namespace glyforge::pattern

#endif
