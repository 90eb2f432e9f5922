/*
 * Turns the record heads of an open pattern file into a glyph_index. read_index takes the count
 * and the bitmap size from the head, reads whole records in chunks, and decodes each stored code
 * to Big5 before entering it in the arrays. codes_in_areas then tests those decoded codes, so it
 * needs a filled index.
 */
#include "pattern/index.h"

#include <algorithm>

#include "codes/codes.h"

namespace glyforge::pattern {

namespace {

// Record heads are read in chunks of whole records rather than one seek
// and read per record.
constexpr std::size_t walk_chunk = 64 * 1024;

}  // namespace

void clear_index(glyph_index& index) {
  index.number = 0;
  index.code_off[0] = head_bytes;
  index.first.fill(0);
}

bool read_index(const fd_file& f, std::span<const std::uint8_t, head_bytes> head, file_kind kind,
                glyph_index& index) {
  const bool eten = kind == KIND_CMEX && has_eten_marker(head);
  const std::uint32_t number = get32(head, count_field);
  const std::uint32_t record = record_head_bytes + get32(head, bitmap_field);
  if (number > max_records || record > record_head_bytes + max_bitmap) return false;
  clear_index(index);

  std::array<std::uint8_t, walk_chunk> buf;
  // With 72-byte bitmaps a record is 76 bytes, so a full chunk is 862 records or 65512 bytes, and
  // no record straddles two reads.
  const std::uint32_t per_chunk = static_cast<std::uint32_t>(walk_chunk / record);
  std::uint64_t pos = head_bytes;
  std::uint32_t k = 0;
  while (k < number) {
    std::uint32_t n = std::min(per_chunk, number - k);
    std::size_t want = std::size_t{n} * record, got = 0;
    if (!read_at(f, buf.data(), want, pos, got) || got != want) return false;
    for (std::uint32_t r = 0; r < n; ++r, ++k) {
      index.code_off[k] = static_cast<std::uint32_t>(pos + std::size_t{r} * record);
      std::uint16_t code =
          get_record(std::span<const std::uint8_t>(buf).subspan(std::size_t{r} * record, record)).stored;
      // Stored codes below 0x8000 are taken as the code with its top bit set.
      if (code < 0x8000) code = static_cast<std::uint16_t>(code + 0x8000);
      code = code_of_stored(code, eten);
      index.code_num[k] = code;
      // Keeps the first record of a repeated code; later ones are found only through code_num.
      if (index.first[code] == 0) index.first[code] = static_cast<std::uint16_t>(k + 1);
    }
    pos += want;
  }
  // Set last: a walk that fails midway leaves number at 0, though first may already hold entries.
  index.number = number;
  index.code_off[number] = static_cast<std::uint32_t>(pos);
  return true;
}

bool codes_in_areas(const glyph_index& index) {
  for (std::uint32_t k = 0; k < index.number; ++k)
    if (!codes::usr_code(index.code_num[k])) return false;
  return true;
}

}  // namespace glyforge::pattern
