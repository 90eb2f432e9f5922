// Pattern file format: header and trailer templates, the kind check, the
// working header of the output file, and every rule that differs by kind.
//
// A pattern file is a 128-byte header, a 128-byte trailer block, then glyph
// records from offset 256: a 4-byte record head (01 00 and the stored code,
// little-endian) and a bitmap of B bytes, B being the bitmap size field.
#ifndef GLYFORGE_PATTERN_FORMAT_H
#define GLYFORGE_PATTERN_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pattern/kind.h"

namespace glyforge::pattern {

// ---- Constants ----

inline constexpr std::size_t header_bytes = 128;
inline constexpr std::size_t head_bytes = 256;  // header and trailer block
inline constexpr std::size_t record_head_bytes = 4;
inline constexpr std::uint32_t max_records = 3999;  // the index keeps one entry for the append position
inline constexpr std::uint32_t max_bitmap = 512;    // one 64x64 glyph

// Glyph sizes of the files this utility reads and writes.
inline constexpr std::uint32_t min_glyph_size = 16;
inline constexpr std::uint32_t max_glyph_size = 64;
constexpr bool glyph_size_ok(std::int64_t n) { return n >= min_glyph_size && n <= max_glyph_size; }

// Header field offsets.
inline constexpr std::size_t magic_field = 2;    // 8 characters
inline constexpr std::size_t count_field = 12;   // 32-bit record count
inline constexpr std::size_t size_field = 16;    // 16-bit glyph size
inline constexpr std::size_t bitmap_field = 20;  // 32-bit bytes per bitmap
inline constexpr std::size_t name_field = 70;    // 12 bytes of font name
inline constexpr std::size_t name_bytes = 12;
inline constexpr std::size_t count2_field = 82;  // second copy of the count

// The ETen marker: file offsets 198 and 199 of a CMEX file, the first two
// bytes of eten_str, which sits at trailer bytes 70 to 93.
inline constexpr std::size_t marker_offset = 198;
inline constexpr std::size_t eten_str_at = 70;

using header_buf = std::array<std::uint8_t, header_bytes>;
using head_buf = std::array<std::uint8_t, head_bytes>;
using font_name_buf = std::array<std::uint8_t, 16>;

inline constexpr std::array<char, 9> cwin = {'C', 'W', 'I', 'N', '_', 'P', 'T', 'N', '\0'};
inline constexpr std::array<char, 9> cmex = {'C', 'M', 'E', 'X', '_', 'P', 'T', 'N', '\0'};

extern const header_buf header_template;
extern const header_buf right_template;  // the trailer block with the credit text
extern const std::array<std::uint8_t, 24> eten_str;

// ---- Fields ----

std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t off);
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t off);
void put16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v);
void put32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v);

// ---- Records ----

// The first two bytes of a record head as this utility writes them.
inline constexpr std::array<std::uint8_t, 2> record_mark = {0x01, 0x00};

// A record as it lies in a file: the two bytes that begin its head (01 00
// as this utility writes them), the stored code, and the bitmap behind.
struct record_view {
  std::array<std::uint8_t, 2> mark{};
  std::uint16_t stored = 0;
  std::span<const std::uint8_t> bitmap;
};

// Writes a record into record, which holds record_head_bytes and the
// bitmap: the head 01 00 and the stored code, then the bitmap.
void put_record(std::span<std::uint8_t> record, std::uint16_t stored,
                std::span<const std::uint8_t> bitmap);

// Gives the record head at the start of record another stored code.
void put_stored_code(std::span<std::uint8_t> record, std::uint16_t stored);

// The record at the start of bytes, which hold at least record_head_bytes:
// its head, and the rest of bytes as its bitmap.
record_view get_record(std::span<const std::uint8_t> bytes);

// ---- Code order ----

// Positions of records (or glyphs) in code order.
using order_buf = std::array<std::uint16_t, max_records>;

// Sorts the positions of codes (at most max_records of them) into
// order by codes::code_before, positions of one code in the order given.
// True when that order differs from the order given, that is when a CWIN
// file of these records needs a rewrite. A bottom-up merge sort over fixed
// buffers: with codes that span more than 0x7FFF, whose comparison is no
// order, it still ends and gives a permutation.
bool code_order(std::span<const std::uint16_t> codes, order_buf& order);

// ---- Kind check ----

// The kind of a file by the magic in bytes 2 to 9 of its head.
file_kind check_type(std::span<const std::uint8_t, head_bytes> head);

// True when a CMEX head carries the ETen marker at 198 and 199.
bool has_eten_marker(std::span<const std::uint8_t, head_bytes> head);

// ---- Rules of each kind ----

// Polarity: CWIN files store a blank pixel as a set bit; CMEX files and raw
// ETen font files as a clear bit.
constexpr bool blank_is_set(file_kind kind) { return kind == KIND_CWIN; }

// The first row of a glyph of the given size that a file of the kind
// stores: a CMEX file of size 16 and a raw 15x15 file keep rows 1 to 15 of
// a 16-row glyph, whose row 0 is blank; every other file all rows.
constexpr int first_stored_row(file_kind kind, std::uint32_t size) {
  return kind != KIND_CWIN && size == 16 ? 1 : 0;
}

// Bytes per bitmap that this utility writes for a kind and glyph size: the
// stored rows of (size + 7) / 8 bytes, 30 for CMEX of size 16.
std::uint32_t bitmap_size(file_kind kind, std::uint32_t size);

// True when a file of the kind can hold a glyph of this Big5 code: CMEX
// files hold the user-defined areas only, CWIN files any code.
bool holds_code(file_kind kind, std::uint16_t code);

// The stored code of a record head: the ETen code in a CMEX file that
// carries the marker (eten), the Big5 code otherwise.
std::uint16_t stored_code(std::uint16_t code, bool eten);

// The Big5 code that a stored code stands for, the other way.
std::uint16_t code_of_stored(std::uint16_t stored, bool eten);

// The trailer block a run writes: the credit text, and for CMEX the
// eten_str block with the marker.
header_buf trailer(file_kind kind);

// ---- Working header ----

// The font name of a new file of the kind when /f names none: "細明體" for
// CWIN, "ETC24M" for CMEX.
font_name_buf default_font_name(file_kind kind);

// Working header of a new output file. The font name field takes the name
// up to its first zero byte, at most 12 bytes, padded with spaces in a CMEX
// file and with zero bytes in a CWIN file.
header_buf new_header(file_kind otype, std::uint16_t size, const font_name_buf& font_name);

// Working header taken over from an existing output file's head; a name
// given with /f (font_name not null) replaces the font name field,
// followed by zero bytes, never padded.
header_buf existing_header(std::span<const std::uint8_t, head_bytes> oheader,
                           const font_name_buf* font_name);

// ---- Limits ----

// What a head says of its file, each limit judged once: glyforge's setup
// (as output and as input), ptntool check and its verdicts all read these.
struct head_verdict {
  file_kind kind = KIND_RAW;  // by the magic
  std::uint32_t size = 0;     // glyph size field
  std::uint32_t bitmap = 0;   // bitmap size field
  std::uint32_t count = 0;    // record count field
  bool whole_head = false;    // the file holds all 256 bytes of its head
  bool size_ok = false;       // a glyph size of 16 to 64
  bool bitmap_ok = false;     // size_ok, and the bitmap size its kind stores at that size
  bool count_ok = false;      // at most max_records records
  std::uint64_t held = 0;     // whole records behind the head, when bitmap_ok
  bool records_ok = false;    // bitmap_ok, and the counted records all lie within the file

  // An existing output file that a run extends, as far as its head tells:
  // a pattern kind, a whole head, the bitmap size this utility writes for
  // its glyph size, at most max_records records, all within the file.
  bool output() const {
    return kind != KIND_RAW && whole_head && bitmap_ok && count_ok && records_ok;
  }
  // A file that a run reads as its input: a file without a pattern magic
  // always, as raw glyphs; a pattern file of a glyph size of 16 to 64,
  // whatever the output's, and the bitmap size that its kind stores at
  // that size. Any such glyph fits a 64x64 bitmap.
  bool input() const { return kind == KIND_RAW || bitmap_ok; }
};

// The verdict on the head of a file of length bytes (the head as read,
// zero where the file is shorter).
head_verdict judge_head(std::span<const std::uint8_t, head_bytes> head, std::uint64_t length);

}  // namespace glyforge::pattern

#endif
