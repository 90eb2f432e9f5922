// The input reader: one glyph after another, as (Big5 code, stored bitmap),
// from a raw ETen font file or a CWIN or CMEX pattern file.
//
// The reader owns the decoding of stored codes (ETen codes in a CMEX file
// with the marker) and the numbering of raw glyphs from their start code.
// It reads the file in large blocks through a buffer of its own; nothing is
// allocated. It prints nothing: it says what happened and its caller
// decides what to show.
#ifndef GLYFORGE_PATTERN_READER_H
#define GLYFORGE_PATTERN_READER_H

#include <array>
#include <cstdint>
#include <span>

#include "pattern/file.h"
#include "pattern/format.h"
#include "pattern/kind.h"

namespace glyforge::pattern {

// Raw ETen font files hold glyphs of these cells: 24x24 in 72 bytes, and
// 15x15 in 30 bytes (rows 1 to 15 of a 16x16 glyph).
inline constexpr std::uint32_t raw24_bytes = 72;
inline constexpr std::uint32_t raw15_bytes = 30;

inline constexpr std::size_t read_block = 64 * 1024;

struct reader {
  fd_file source;
  file_kind itype = KIND_RAW;
  head_buf head{};          // the first 256 bytes, zero where the file is shorter
  std::uint64_t length = 0; // of the file when it was opened
  bool eten = false;        // a CMEX file with the marker: its heads store ETen codes
  std::uint16_t size = 0;   // glyph size: the head's field, 24 or 16 for raw cells
  std::uint32_t ifsize = 0; // bytes of one stored bitmap
  std::uint16_t code = 0;   // raw input: the code of the next glyph

  // Read position and block buffer.
  std::uint64_t pos = 0;    // file offset of block[at]
  std::size_t at = 0, fill = 0;
  std::array<std::uint8_t, read_block> block{};
};

enum class open_status {
  ok,
  not_found,    // no such file
  cannot_read,  // it exists but cannot be opened or read; errno says why
  not_regular,  // a directory, a FIFO, a device
};

// Opens the file for reading without blocking (a FIFO with no writer does
// not hang), checks that it is a regular file, reads its head and
// classifies it by its magic. On failure errno holds the reason.
open_status open_input(reader& in, const char* name);

// Makes an opened raw file a run of glyphs of the given cell (24 or 15)
// whose first glyph is start; each later glyph takes the next Big5 code,
// and the run ends before a glyph whose code would pass the last one.
void start_raw(reader& in, int cell, std::uint16_t start);

// Makes an opened pattern file a run of its records: bitmaps of the head's
// bitmap size, codes as the head's kind and marker say. The caller has
// checked the head (glyph size, bitmap size within max_bitmap).
void start_pattern(reader& in);

struct input_glyph {
  std::uint16_t code = 0;    // Big5 code
  std::uint16_t stored = 0;  // the code as the record head holds it (raw: the Big5 code)
  std::array<std::uint8_t, 2> mark{};  // record head bytes 0 and 1 (raw: 01 00)
  std::uint64_t offset = 0;  // of the record (raw: of the bitmap)
  std::span<const std::uint8_t> bitmap;  // ifsize bytes, valid until the next call
};

enum class next_status {
  glyph,
  end,    // the input ended; a glyph cut short is not yielded
  error,  // a read failed; errno says why
};

// The next glyph of the input. Pattern records are read up to the end of
// the file, whatever the count field says.
next_status next_glyph(reader& in, input_glyph& g);

// File offset of the first record (256) or raw glyph (0) of a started
// reader, and the bytes of one: record head and bitmap, or one raw glyph.
std::uint64_t first_glyph_at(const reader& in);
std::uint64_t glyph_bytes(const reader& in);

// How many whole glyphs the input holds from the glyph at offset on (an
// input_glyph's offset, or first_glyph_at), by its length when it was
// opened.
std::uint64_t glyphs_from(const reader& in, std::uint64_t offset);

// How many whole glyphs a raw input holds that no code was left for, once
// next_glyph has said end; 0 for any other input.
std::uint64_t glyphs_past_last(const reader& in);

// How many bytes a raw input holds past its last whole glyph.
std::uint64_t raw_leftover(const reader& in);

}  // namespace glyforge::pattern

#endif
