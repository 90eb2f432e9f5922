/*
 * Hands out the glyphs of one input file through a sliding block buffer. A caller runs open_input,
 * then start_raw or start_pattern, then next_glyph until it reports end or error. Bytes at to fill
 * of block are read but not yet used, and pos is the file offset of block[0], so pos + at is the
 * next glyph. The counting functions work from the length noted at opening.
 */
#include "pattern/reader.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "codes/codes.h"
#include "platform/platform.h"

namespace glyforge::pattern {

open_status open_input(reader& in, const char* name) {
  // A FIFO or a device is not even opened: an open could block or act on
  // it.
  platform::file_info st;
  // When info_of fails, as for a missing file, control goes on and the open below decides the
  // status.
  if (platform::info_of(name, st) && !st.regular) {
    in.source.close();
    errno = st.directory ? EISDIR : EINVAL;
    return open_status::not_regular;
  }
  in.source = fd_file(platform::open_existing(name, platform::access::read));
  if (!in.source.is_open()) return errno == ENOENT ? open_status::not_found : open_status::cannot_read;
  // Asked again of the descriptor, since the name may have come to stand for another file after
  // the first look.
  if (!platform::info_of(in.source.fd, st)) return open_status::cannot_read;
  if (!st.regular) {
    in.source.close();
    // Set after the close, which could itself change errno.
    errno = st.directory ? EISDIR : EINVAL;
    return open_status::not_regular;
  }
  // Reads of a regular file never block; the flag is dropped all the same.
  if (!platform::set_blocking(in.source.fd)) return open_status::cannot_read;
  in.length = st.size;
  in.head.fill(0);
  std::size_t got = 0;
  // got is not checked: a file shorter than 256 bytes is no error and leaves zeros behind its last
  // byte.
  if (!read_at(in.source, in.head.data(), in.head.size(), 0, got)) return open_status::cannot_read;
  in.itype = check_type(in.head);
  in.eten = in.itype == KIND_CMEX && has_eten_marker(in.head);
  in.pos = 0;
  in.at = in.fill = 0;
  return open_status::ok;
}

// Overrides the kind found by the magic, so any opened file can be read as raw glyphs. A cell
// other than 15 counts as 24.
void start_raw(reader& in, int cell, std::uint16_t start) {
  in.itype = KIND_RAW;
  in.eten = false;
  in.size = cell == 15 ? 16 : 24;
  in.ifsize = cell == 15 ? raw15_bytes : raw24_bytes;
  in.code = start;
  in.pos = 0;
  in.at = in.fill = 0;
}

void start_pattern(reader& in) {
  in.size = get16(in.head, size_field);
  in.ifsize = get32(in.head, bitmap_field);
  in.pos = head_bytes;
  in.at = in.fill = 0;
}

namespace {

// Makes n bytes from block[at] available, reading on in whole blocks. False
// at the end of the file (fewer than n bytes left) or on an error.
bool have(reader& in, std::size_t n, bool& error) {
  error = false;
  if (in.fill - in.at >= n) return true;
  const std::size_t rest = in.fill - in.at;
  // Moves the unused tail to the front, which is why an earlier glyph's bitmap is no longer valid.
  // With 76-byte records and a full block, at stops at 65512: 24 bytes move, pos grows by 65512,
  // and the read goes on at pos + 24.
  std::memmove(in.block.data(), in.block.data() + in.at, rest);
  in.pos += in.at;
  in.at = 0;
  in.fill = rest;
  std::size_t got = 0;
  if (!read_at(in.source, in.block.data() + in.fill, in.block.size() - in.fill, in.pos + in.fill,
               got)) {
    error = true;
    return false;
  }
  in.fill += got;
  return in.fill >= n;
}

}  // namespace

next_status next_glyph(reader& in, input_glyph& g) {
  const bool pattern = in.itype != KIND_RAW;
  const std::size_t head = pattern ? record_head_bytes : 0;
  const std::size_t record = head + in.ifsize;
  assert(in.ifsize <= max_bitmap);
  // Still holds where assert is compiled out; it keeps a record far smaller than the block that
  // have must fit it in.
  if (in.ifsize > max_bitmap) return next_status::error;
  // Tested before at moves, so the glyph without a code stays unused and glyphs_past_last can
  // count from it.
  if (!pattern && codes::past_last(in.code)) return next_status::end;
  bool error = false;
  if (!have(in, record, error)) return error ? next_status::error : next_status::end;

  const std::uint8_t* p = in.block.data() + in.at;
  g.offset = in.pos + in.at;
  if (pattern) {
    const record_view r = get_record(std::span<const std::uint8_t>(p, record));
    g.mark = r.mark;
    g.stored = r.stored;
    g.code = code_of_stored(r.stored, in.eten);
  } else {
    g.mark = record_mark;
    g.stored = g.code = in.code;
    // Every raw glyph uses up one code, also one that the output drops.
    in.code = codes::big5_inc_code(in.code);
  }
  g.bitmap = std::span<const std::uint8_t>(p + head, in.ifsize);
  in.at += record;
  return next_status::glyph;
}

std::uint64_t first_glyph_at(const reader& in) { return in.itype == KIND_RAW ? 0 : head_bytes; }

std::uint64_t glyph_bytes(const reader& in) {
  return (in.itype == KIND_RAW ? 0 : record_head_bytes) + std::uint64_t{in.ifsize};
}

std::uint64_t glyphs_from(const reader& in, std::uint64_t offset) {
  const std::uint64_t record = glyph_bytes(in);
  // A length of 1000 with 76-byte records from offset 256 gives 744 / 76 = 9; the 60 bytes left
  // over are no glyph.
  return record == 0 || offset >= in.length ? 0 : (in.length - offset) / record;
}

std::uint64_t glyphs_past_last(const reader& in) {
  if (in.itype != KIND_RAW || !codes::past_last(in.code)) return 0;
  return glyphs_from(in, in.pos + in.at);
}

std::uint64_t raw_leftover(const reader& in) {
  // ifsize is 0 until a start function has run. With 72-byte glyphs, 100 bytes leave 28.
  return in.ifsize == 0 ? 0 : in.length % in.ifsize;
}

}  // namespace glyforge::pattern
