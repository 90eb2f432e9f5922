/*
 * Builds and reads the bytes of pattern files: header, glyph records, trailer, and the order of
 * records by code. Constant templates hold the fixed bytes; new_header and trailer copy them and
 * fill in what depends on the kind. new_header writes the bitmap size that bitmap_size computes,
 * and judge_head checks a file against the same formula. The functions work on buffers in memory
 * and do no file access.
 */
#include "pattern/format.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "codes/codes.h"

namespace glyforge::pattern {

// ---- Templates ----

namespace {

// "細明體" in Big5, a typeface name: the font name of the template and of
// a new CWIN file.
constexpr std::array<std::uint8_t, 6> ming = {0xB2, 0xD3, 0xA9, 0xFA, 0xC5, 0xE9};

// "ETC24M", the font name of a new CMEX file.
constexpr std::array<std::uint8_t, 6> etc24m = {'E', 'T', 'C', '2', '4', 'M'};

// The magic is CWIN's, so new_header overwrites it for CMEX; the glyph size and rows fields are
// also left for that function to fill.
constexpr header_buf make_header_template() {
  header_buf h{};
  h[0] = 0x00;
  h[1] = 0x01;
  for (std::size_t i = 0; i < 8; ++i) h[magic_field + i] = static_cast<std::uint8_t>(cwin[i]);
  h[10] = 1;           // fixed
  h[count_field] = 1;  // the count fields hold 1 until the run ends
  h[64] = 0x2E;        // fixed: 46
  h[66] = 0xAA;        // fixed: 938
  h[67] = 0x03;
  h[68] = 0x88;  // fixed: 136
  for (std::size_t i = 0; i < ming.size(); ++i) h[name_field + i] = ming[i];
  h[count2_field] = 1;
  return h;
}

constexpr header_buf make_right_template() {
  header_buf r{};
  constexpr char credit[] = "glyforge 1.02 user font pattern file";
  static_assert(sizeof credit - 1 <= 69);
  for (std::size_t i = 0; i < sizeof credit - 1; ++i) r[i] = static_cast<std::uint8_t>(credit[i]);
  return r;
}

// Two marker bytes, which has_eten_marker tests, then 15 text bytes at 2 to 16; the last seven
// stay zero.
constexpr std::array<std::uint8_t, 24> make_eten_str() {
  std::array<std::uint8_t, 24> e{};
  e[0] = 0x9A;
  e[1] = 0xAC;
  constexpr char text[] = "ETen code order";
  static_assert(sizeof text - 1 == 15);
  for (std::size_t i = 0; i < sizeof text - 1; ++i) e[2 + i] = static_cast<std::uint8_t>(text[i]);
  return e;
}

}  // namespace

// The constexpr makers give constant initialisation, so these are ready before any dynamic
// initialiser in another file could read them.
const header_buf header_template = make_header_template();
const header_buf right_template = make_right_template();
const std::array<std::uint8_t, 24> eten_str = make_eten_str();

// ---- Fields ----

std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t off) {
  assert(off + 2 <= b.size());
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t off) {
  assert(off + 4 <= b.size());
  return static_cast<std::uint32_t>(b[off]) | static_cast<std::uint32_t>(b[off + 1]) << 8 |
         static_cast<std::uint32_t>(b[off + 2]) << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}

void put16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
  assert(off + 2 <= b.size());
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
  assert(off + 4 <= b.size());
  for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---- Records ----

void put_record(std::span<std::uint8_t> record, std::uint16_t stored,
                std::span<const std::uint8_t> bitmap) {
  assert(record.size() >= record_head_bytes + bitmap.size());
  record[0] = record_mark[0];
  record[1] = record_mark[1];
  put16(record, 2, stored);
  std::copy(bitmap.begin(), bitmap.end(), record.begin() + record_head_bytes);
}

void put_stored_code(std::span<std::uint8_t> record, std::uint16_t stored) { put16(record, 2, stored); }

// The mark is handed back unchecked, and the bitmap is everything behind the head, so the caller
// passes exactly one record.
record_view get_record(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() >= record_head_bytes);
  return {{bytes[0], bytes[1]}, get16(bytes, 2), bytes.subspan(record_head_bytes)};
}

// ---- Code order ----

bool code_order(std::span<const std::uint16_t> codes, order_buf& order) {
  const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(codes.size(), max_records));
  for (std::uint32_t k = 0; k < n; ++k) order[k] = static_cast<std::uint16_t>(k);
  // Takes from the left run unless the right element sorts strictly
  // before, so positions of one code keep their order.
  order_buf scratch;
  // Bottom-up merge sort of positions; codes itself stays untouched. Runs of width are merged in
  // pairs, then width doubles. With n = 3 the first pass merges positions 0 and 1 and copies 2
  // alone, since mid and hi are both cut to 3; the second merges the two runs.
  for (std::uint32_t width = 1; width < n; width *= 2) {
    for (std::uint32_t lo = 0; lo < n; lo += 2 * width) {
      const std::uint32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::uint32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        scratch[k++] = codes::code_before(codes[order[j]], codes[order[i]]) ? order[j++] : order[i++];
      while (i < mid) scratch[k++] = order[i++];
      while (j < hi) scratch[k++] = order[j++];
    }
    std::copy_n(scratch.begin(), n, order.begin());
  }
  // A moved position means the codes were out of order. Equal codes alone never cause one, and an
  // empty list gives false.
  for (std::uint32_t k = 0; k < n; ++k)
    if (order[k] != k) return true;
  return false;
}

// ---- Kind check ----

file_kind check_type(std::span<const std::uint8_t, head_bytes> head) {
  if (std::memcmp(head.data() + magic_field, cmex.data(), 8) == 0) return KIND_CMEX;
  if (std::memcmp(head.data() + magic_field, cwin.data(), 8) == 0) return KIND_CWIN;
  return KIND_RAW;
}

bool has_eten_marker(std::span<const std::uint8_t, head_bytes> head) {
  return head[marker_offset] == eten_str[0] && head[marker_offset + 1] == eten_str[1];
}

// ---- Rules of each kind ----

std::uint32_t bitmap_size(file_kind kind, std::uint32_t size) {
  // A row takes whole bytes, so size 17 needs (17 + 7) / 8 = 3, as 24 does. The size must not be
  // below the first stored row, or the unsigned subtraction wraps.
  const auto rows = size - static_cast<std::uint32_t>(first_stored_row(kind, size));
  return ((size + 7) / 8) * rows;
}

bool holds_code(file_kind kind, std::uint16_t code) {
  return kind != KIND_CMEX || codes::usr_code(code);
}

std::uint16_t stored_code(std::uint16_t code, bool eten) {
  return eten ? codes::big2eten(code) : code;
}

// The record does not carry the flag: eten must be the value that stored_code was given when the
// record was written.
std::uint16_t code_of_stored(std::uint16_t stored, bool eten) {
  return eten ? codes::eten2big(stored) : stored;
}

header_buf trailer(file_kind kind) {
  header_buf r = right_template;
  if (kind == KIND_CMEX) std::copy(eten_str.begin(), eten_str.end(), r.begin() + eten_str_at);
  return r;
}

// ---- Working header ----

font_name_buf default_font_name(file_kind kind) {
  // Bytes behind the name stay zero; new_header pads the field.
  font_name_buf name{};
  const auto& from = kind == KIND_CMEX ? etc24m : ming;
  std::copy(from.begin(), from.end(), name.begin());
  return name;
}

header_buf new_header(file_kind otype, std::uint16_t size, const font_name_buf& font_name) {
  header_buf header = header_template;
  const std::uint32_t ofsize = bitmap_size(otype, size);
  if (otype == KIND_CMEX)
    for (std::size_t i = 0; i < 8; ++i) header[magic_field + i] = static_cast<std::uint8_t>(cmex[i]);

  // The name ends at its first zero byte or at name_bytes. The default ETC24M of a CMEX file is
  // followed by spaces, a CWIN name by zeros.
  const std::uint8_t pad = otype == KIND_CMEX ? ' ' : 0;
  std::size_t n = 0;
  while (n < name_bytes && font_name[n] != 0) {
    header[name_field + n] = font_name[n];
    ++n;
  }
  for (; n < name_bytes; ++n) header[name_field + n] = pad;

  // The glyph size field and its copies, then the rows fields: the rows a
  // file of the kind stores.
  for (std::size_t off : {16, 86, 90, 102}) put16(header, off, size);
  const auto rows = static_cast<std::uint16_t>(size - first_stored_row(otype, size));
  for (std::size_t off : {18, 88, 92, 106}) put16(header, off, rows);
  put32(header, bitmap_field, ofsize);
  return header;
}

header_buf existing_header(std::span<const std::uint8_t, head_bytes> oheader,
                           const font_name_buf* font_name) {
  header_buf header;
  std::copy_n(oheader.begin(), header_bytes, header.begin());
  if (font_name) {
    // The name and zero bytes behind it; no fill with the pad byte here.
    bool ended = false;
    // After the first zero the rest of the field is cleared, so the tail of a longer earlier name
    // cannot remain. With a null font_name the file keeps its own name.
    for (std::size_t i = 0; i < name_bytes; ++i) {
      if ((*font_name)[i] == 0) ended = true;
      header[name_field + i] = ended ? 0 : (*font_name)[i];
    }
  }
  return header;
}

// ---- Limits ----

head_verdict judge_head(std::span<const std::uint8_t, head_bytes> head, std::uint64_t length) {
  head_verdict v;
  v.kind = check_type(head);
  v.size = get16(head, size_field);
  v.bitmap = get32(head, bitmap_field);
  v.count = get32(head, count_field);
  v.whole_head = length >= head_bytes;
  v.size_ok = glyph_size_ok(v.size);
  // The size check comes first, so bitmap_size is reached only with an accepted size. Raw input
  // never passes, which leaves held and records_ok at their defaults.
  v.bitmap_ok = v.kind != KIND_RAW && v.size_ok && v.bitmap == bitmap_size(v.kind, v.size);
  v.count_ok = v.count <= max_records;
  if (v.bitmap_ok) {
    const std::uint64_t record = record_head_bytes + std::uint64_t{v.bitmap};
    // The comparison keeps the subtraction from wrapping on a file shorter than the head. The
    // division drops an incomplete last record: two and a half records give held = 2, so a count
    // of 3 fails.
    v.held = length > head_bytes ? (length - head_bytes) / record : 0;
    v.records_ok = v.count <= v.held;
  }
  return v;
}

}  // namespace glyforge::pattern
