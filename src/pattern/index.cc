#include "pattern/index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>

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
  const std::uint32_t per_chunk = static_cast<std::uint32_t>(walk_chunk / record);
  std::uint64_t pos = head_bytes;
  std::uint32_t k = 0;
  while (k < number) {
    std::uint32_t n = std::min(per_chunk, number - k);
    std::size_t want = std::size_t{n} * record, got = 0;
    if (!read_at(f, buf.data(), want, pos, got) || got != want) return false;
    for (std::uint32_t r = 0; r < n; ++r, ++k) {
      index.code_off[k] = static_cast<std::uint32_t>(pos + std::size_t{r} * record);
      std::uint16_t code = get16(std::span<const std::uint8_t>(buf), std::size_t{r} * record + 2);
      // Stored codes below 0x8000 are taken as the code with its top bit set.
      if (code < 0x8000) code = static_cast<std::uint16_t>(code + 0x8000);
      if (eten) code = codes::eten2big(code);
      index.code_num[k] = code;
      if (index.first[code] == 0) index.first[code] = static_cast<std::uint16_t>(k + 1);
    }
    pos += want;
  }
  index.number = number;
  index.code_off[number] = static_cast<std::uint32_t>(pos);
  return true;
}

bool codes_in_areas(const glyph_index& index) {
  for (std::uint32_t k = 0; k < index.number; ++k)
    if (!codes::usr_code(index.code_num[k])) return false;
  return true;
}

open_result open_output(output& out, bool exists, const header_buf& header,
                        const header_buf& right) {
  clear_index(out.index);
  out.etencode = 0;
  out.big5_heads = false;

  if (!exists) {
    // Exclusive: a file that appeared since setup looked is not overwritten.
    fd_file f(::open(out.t_file, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!f.is_open()) return open_result::cannot_create;
    std::array<std::uint8_t, head_bytes> head;
    std::copy(header.begin(), header.end(), head.begin());
    std::copy(right.begin(), right.end(), head.begin() + header_bytes);
    if (!write_at(f, head.data(), head.size(), 0)) {
      f.close();
      ::unlink(out.t_file);
      return open_result::write_error;
    }
    out.target = std::move(f);
    return open_result::ok;
  }

  fd_file f(::open(out.t_file, O_RDWR | O_CLOEXEC));
  if (!f.is_open()) return open_result::cannot_update;
  // Setup checked this file; it is checked again as it is now.
  head_buf head{};
  std::size_t got = 0;
  std::uint64_t length = 0;
  if (!read_at(f, head.data(), head.size(), 0, got) || !file_length(f, length) ||
      check_type(head) != out.otype || !output_head_ok(head, out.otype, length))
    return open_result::damaged;
  out.size = get16(head, size_field);
  out.ofsize = get32(head, bitmap_field);
  if (out.otype == KIND_CMEX) {
    out.etencode = has_eten_marker(head) ? 1 : 0;
    out.big5_heads = !out.etencode;
  }
  if (!read_index(f, head, out.otype, out.index)) return open_result::damaged;
  if (out.big5_heads && !codes_in_areas(out.index)) return open_result::damaged;
  out.target = std::move(f);
  return open_result::ok;
}

place_result place_glyph(output& out, std::uint16_t code, std::array<std::uint8_t, 4>& f_header,
                         const glyph::t_font_buf& t_font) {
  glyph_index& ix = out.index;
  std::uint32_t i = ix.first[code] == 0 ? ix.number : ix.first[code] - 1u;
  if (i == ix.number && ix.number >= max_records) return place_result::full;

  // A CMEX file without the marker keeps Big5 codes until finish_output
  // turns every head into its ETen code at once.
  if (out.otype == KIND_CMEX && !out.big5_heads) {
    std::uint16_t e = codes::big2eten(code);
    f_header[2] = static_cast<std::uint8_t>(e);
    f_header[3] = static_cast<std::uint8_t>(e >> 8);
  }
  auto bitmap = glyph::stored_bitmap(t_font, out.otype, out.size, out.ofsize);
  std::array<std::uint8_t, record_head_bytes + max_bitmap> record;
  std::copy(f_header.begin(), f_header.end(), record.begin());
  std::copy(bitmap.begin(), bitmap.end(), record.begin() + record_head_bytes);
  const std::size_t length = record_head_bytes + bitmap.size();

  // One write a record: a record cut short is not indexed, so the count
  // written back covers only records that are on disk whole.
  if (!write_at(out.target, record.data(), length, ix.code_off[i])) return place_result::write_error;
  if (i == ix.number) {
    ix.first[code] = static_cast<std::uint16_t>(ix.number + 1);
    ix.code_num[ix.number] = code;
    ++ix.number;
    ix.code_off[ix.number] = static_cast<std::uint32_t>(ix.code_off[i] + length);
  }
  return place_result::ok;
}

namespace {

// Writes the stored code of every indexed record: the ETen code, or with
// eten false the Big5 code. False at the first write that fails; done is
// how many records took theirs.
bool write_heads(const output& out, bool eten, std::uint32_t upto, std::uint32_t& done) {
  const glyph_index& ix = out.index;
  for (done = 0; done < upto; ++done) {
    std::array<std::uint8_t, 2> c;
    std::uint16_t code = ix.code_num[done];
    put16(c, 0, eten ? codes::big2eten(code) : code);
    if (!write_at(out.target, c.data(), c.size(), std::uint64_t{ix.code_off[done]} + 2))
      return false;
  }
  return true;
}

}  // namespace

bool finish_output(output& out, header_buf& header, const header_buf& right, bool sync) {
  const glyph_index& ix = out.index;
  bool ok = true;
  // The header goes back even after a failed write: it counts the records
  // that are on disk whole, so a later run can extend the file.
  put32(header, count2_field, ix.number);
  put32(header, count_field, ix.number);
  std::array<std::uint8_t, head_bytes> head;
  std::copy(header.begin(), header.end(), head.begin());
  std::copy(right.begin(), right.end(), head.begin() + header_bytes);
  std::size_t head_length = head.size();

  // A CMEX file without the marker holds Big5 codes: every head takes its
  // ETen code before the marker goes in, so no later run misreads one. If a
  // head cannot be written, those already changed go back to Big5 and the
  // file keeps its own trailer block, without the marker.
  if (out.big5_heads) {
    std::uint32_t done = 0, undone = 0;
    if (!write_heads(out, true, ix.number, done)) {
      ok = false;
      write_heads(out, false, done, undone);
      head_length = header_bytes;
    }
  }
  if (!write_at(out.target, head.data(), head_length, 0)) ok = false;
  if (sync && ::fsync(out.target.fd) != 0) ok = false;
  if (!out.target.close()) ok = false;
  return ok;
}

bool sync_file(const char* path) {
  fd_file f(::open(path, O_RDONLY | O_CLOEXEC));
  bool ok = f.is_open() && ::fsync(f.fd) == 0;
  return f.close() && ok;
}

}  // namespace glyforge::pattern
