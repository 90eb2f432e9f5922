// The output file: opened and checked once, records placed through a write
// block, the head finished, the file put into code order and flushed.
//
// These functions print nothing: each returns an outcome, and the driver
// decides what to say.
#ifndef GLYFORGE_PATTERN_WRITER_H
#define GLYFORGE_PATTERN_WRITER_H

#include <array>
#include <csignal>
#include <cstdint>
#include <span>

#include "pattern/file.h"
#include "pattern/format.h"
#include "pattern/index.h"
#include "pattern/kind.h"
#include "pattern/sort.h"

namespace glyforge::pattern {

enum class outcome {
  ok,
  cannot_update,  // an existing file cannot be opened for update (error says why)
  cannot_create,  // a new file cannot be made there (error says why)
  not_cmex,       // CMEX output was asked for; the existing file is not one
  not_pattern,    // the existing file is neither a CMEX nor a CWIN file
  damaged,        // the existing file's head or records are out of their limits
  foreign,        // a CMEX file without the marker holds a code outside the areas
  full,           // a new record was needed and max_records are indexed
  write_error,    // a write, flush or close of the output failed
  sort_error,     // the rewrite into code order failed; the file is left unsorted
  in_use,         // another run holds the file, has replaced it, or made it first
  not_regular,    // the output is a FIFO, a device or a socket
};

// Records wait in this block, as many as it holds, and go to the file in
// offset order: one write for each run of neighbouring records, whatever
// the order in which they came. Appends go out in pieces that end at
// multiples of append_piece, the page cache then takes them in large
// pages; the block holds more than a piece, so that each flush of a full
// block reaches the end of one.
inline constexpr std::size_t write_block = 128 * 1024;
inline constexpr std::size_t append_piece = 64 * 1024;
static_assert(write_block == rewrite_window, "the rewrite reads through the idle block");
// The shortest record, that of a CMEX glyph of size 16 (30 bytes), sets
// how many records a block can hold.
inline constexpr std::size_t shortest_record = record_head_bytes + 30;
inline constexpr std::size_t block_records = write_block / shortest_record;
static_assert(block_records < 0xFFFF, "a slot number and one more fit 16 bits");
static_assert(write_block >= append_piece + 2 * (record_head_bytes + max_bitmap),
              "a full block reaches past the end of a piece");

// The output file as open_output found it or new_output planned it: what
// is known of the file before the first record is written.
struct output {
  fd_file target;
  const char* t_file = nullptr;
  bool exists = false;  // an existing file, opened for update and indexed
  file_kind otype = KIND_CWIN;
  std::uint16_t size = 0;    // glyph size
  std::uint32_t ofsize = 0;  // bytes of one stored bitmap
  header_buf header{};       // the working header
  // An existing CMEX file without the marker: its heads store Big5 codes
  // until the rewrite gives every one its ETen code and the file the marker.
  bool big5_heads = false;
  glyph_index index;
  int error = 0;  // errno of the failure an outcome reports
};

// The records of a run: the write block, what waits in it, and what the
// run did. Appends that a failed write kept off the disk are not counted.
struct record_writer {
  std::uint32_t added = 0;     // new records
  std::uint32_t replaced = 0;  // records written over
  std::uint32_t dropped = 0;   // codes the output's kind cannot hold
  bool failed = false;         // a write has failed: no rewrite follows
  // Records that the header on disk counts: a header that counts more is
  // written only once the records behind it are on disk.
  std::uint32_t on_disk = 0;
  std::uint32_t writes = 0;  // write calls that records have taken
  // Records placed but not yet written: pending of them, of record_bytes
  // each, in the block in the order they came; the last pending_new of the
  // index are appends. They lie between the index positions low and high.
  // The first part_done bytes of the append at part_at are on disk: the
  // end of a piece cut it.
  std::size_t pending = 0;
  std::uint32_t pending_new = 0;
  std::uint32_t record_bytes = 0;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint32_t part_at = 0;
  std::uint32_t part_done = 0;
  // For each index position, one more than the block slot of its waiting
  // record; 0 while none waits. A record placed again before it is written
  // takes its own slot again.
  std::array<std::uint16_t, max_records + 1> slot_of{};
  // Idle once the records are written: the rewrite into code order then
  // reads the file through it.
  std::array<std::uint8_t, write_block> block;
};

// The rewrite that a finished output needs.
enum class rewrite {
  none,
  code_order,  // a CWIN file out of code order
  eten_codes,  // a CMEX file without the marker: ETen codes and the marker
};

// What a run makes of the existing output file open as f, whose head and
// length are given, before it asks anything: its kind (CMEX when
// cmex_only), its head (judge_head) and its records, which it indexes;
// a CMEX file without the ETen marker must hold only user-defined codes.
// Reads nothing but record heads and writes nothing. ptntool asks the
// same of a file to tell whether glyforge extends it.
outcome examine_output(const fd_file& f, std::span<const std::uint8_t, head_bytes> head,
                       std::uint64_t length, bool cmex_only, glyph_index& index);

// Opens the existing output file t_file for update and checks it, before
// anyone is asked about it: a regular file (looked at without blocking),
// locked at once against other runs for the whole run and still the file
// at that name once locked; its kind (CMEX when cmex_only), its head and
// its records, which it indexes; a font name given with /f replaces the
// header's (font_name not null). When there is no such file, checks that
// its directory can take a new one, and out.exists stays false. Writes
// nothing.
outcome open_output(output& out, const char* t_file, bool cmex_only,
                    const font_name_buf* font_name);

// Makes out the plan of a new output file of the kind and glyph size.
void new_output(output& out, file_kind otype, std::uint16_t size,
                const font_name_buf& font_name);

// Starts the records of a run in w. Creates the new output file
// exclusively, locks it, writes its head (counting no record yet) and keeps
// it open; for an existing file there is nothing to create. A file of that
// name made meanwhile is another run's: in_use.
outcome create_output(output& out, record_writer& w);

// Places the glyph of a Big5 code: builds its record head, and writes the
// record over the first record of its code, or appends it. A code that the
// output's kind cannot hold is dropped. Records wait in the write block
// until it is full or the file is finished, appends past the end of a
// piece even longer; a failure then is told by the call that meets it.
outcome place_glyph(output& out, record_writer& w, std::uint16_t code,
                    std::span<const std::uint8_t> bitmap);

// Writes what waits, both record counts, the header and the trailer block,
// and says in needed which rewrite follows; flushes the file to disk
// unless one does, and after creating a file its directory too. The header
// counts only records that are on disk whole, also after a failed write. A
// new file that a failed run (a failed write, or run_failed) leaves without
// a counted record is removed.
outcome finish_output(output& out, record_writer& w, bool run_failed, rewrite& needed);

// The rewrite that finish_output said is needed, if any: a CWIN file into
// code order, a marker-less CMEX file to ETen codes and the marker, all at
// once through the durable writer, which reads through the block of w
// and writes through piece, both idle by then; then closes the output,
// which releases its lock. A stop request (stop
// set, by a signal) before the rename gives it up. On failure the output
// is left complete as finish_output wrote it (unsorted, or with its Big5
// codes and no marker) and flushed to disk.
outcome sort_output(output& out, record_writer& w, std::span<std::uint8_t, rewrite_piece> piece,
                    rewrite needed, const volatile std::sig_atomic_t* stop);

}  // namespace glyforge::pattern

#endif
