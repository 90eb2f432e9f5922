/*
 * Builds a whole pattern file in memory, then passes the bytes to the new-file writer.
 * make_pattern checks kind, size and codes, reduces the glyphs to one record per code, settles the
 * record order, and appends header, trailer and records to out. write_pattern goes near the path
 * only once that has succeeded, and translates the writer's status into its own.
 */
#include "fonts/new_pattern.h"

#include <algorithm>
#include <array>
#include <memory>

#include "codes/codes.h"

namespace glyforge::fonts {

pattern_status make_pattern(file_kind kind, int size, std::span<const ink_glyph> glyphs,
                            const pattern::font_name_buf* name, std::vector<std::uint8_t>& out) {
  out.clear();
  if (kind != KIND_CWIN && kind != KIND_CMEX) return pattern_status::bad_kind;
  if (!valid_size(size)) return pattern_status::bad_size;
  if (kind == KIND_CMEX)
    for (const ink_glyph& g : glyphs)
      if (!codes::usr_code(g.code)) return pattern_status::not_user_defined;

  // Records by first appearance of their code; the last glyph of a code wins.
  auto slot = std::make_unique<std::array<std::uint16_t, 65536>>();
  // A slot holds a record's position plus one, which leaves 0 to mean a code not seen yet. For
  // codes A, B, A the third glyph finds slot 1 and records becomes {2, 1}: A keeps the first place
  // with its later bitmap.
  slot->fill(0);
  std::vector<std::size_t> records;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    std::uint16_t& s = (*slot)[glyphs[i].code];
    if (s != 0) {
      records[s - 1u] = i;
      continue;
    }
    // Repeats have already continued above, so the limit counts distinct codes; it also keeps the
    // codes array below within bounds.
    if (records.size() == pattern::max_records) return pattern_status::too_many;
    records.push_back(i);
    s = static_cast<std::uint16_t>(records.size());
  }
  // A CWIN file in glyforge's code order, as its rewrite leaves it.
  pattern::order_buf order;
  if (kind == KIND_CWIN) {
    std::array<std::uint16_t, pattern::max_records> codes;
    for (std::size_t k = 0; k < records.size(); ++k) codes[k] = glyphs[records[k]].code;
    pattern::code_order(std::span<const std::uint16_t>(codes.data(), records.size()), order);
  } else {
    // The identity order keeps first appearance for CMEX and lets the writing loop serve both
    // kinds.
    for (std::size_t k = 0; k < records.size(); ++k) order[k] = static_cast<std::uint16_t>(k);
  }

  pattern::header_buf header = pattern::new_header(kind, static_cast<std::uint16_t>(size),
                                                   name ? *name : pattern::default_font_name(kind));
  const pattern::header_buf right = pattern::trailer(kind);
  const std::uint32_t ofsize = pattern::bitmap_size(kind, static_cast<std::uint32_t>(size));
  const auto count = static_cast<std::uint32_t>(records.size());
  // Both fields take the number of records, which is below glyphs.size() when codes repeat.
  pattern::put32(header, pattern::count_field, count);
  pattern::put32(header, pattern::count2_field, count);

  out.reserve(pattern::head_bytes + records.size() * (pattern::record_head_bytes + ofsize));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), right.begin(), right.end());
  std::array<std::uint8_t, pattern::max_bitmap> stored{};
  std::array<std::uint8_t, pattern::record_head_bytes + pattern::max_bitmap> record{};
  for (std::size_t k = 0; k < records.size(); ++k) {
    // order yields a record position, and records turns that into the index of the glyph that won
    // the code.
    const ink_glyph& g = glyphs[records[order[k]]];
    const std::size_t n = stored_from_ink(kind, size, g.ink, stored);
    // The buffer fits the largest bitmap, so just the part this size uses is filled and appended.
    const std::span<std::uint8_t> r(record.data(), pattern::record_head_bytes + n);
    pattern::put_record(r, pattern::stored_code(g.code, kind == KIND_CMEX),
                        std::span<const std::uint8_t>(stored.data(), n));
    out.insert(out.end(), r.begin(), r.end());
  }
  return pattern_status::ok;
}

pattern_status write_pattern(const char* path, bool force, file_kind kind, int size,
                             std::span<const ink_glyph> glyphs, const pattern::font_name_buf* name) {
  std::vector<std::uint8_t> data;
  const pattern_status made = make_pattern(kind, size, glyphs, name, data);
  if (made != pattern_status::ok) return made;
  switch (write_new_file(path, data, force)) {
    case write_status::ok:
      return pattern_status::ok;
    case write_status::exists:
      return pattern_status::exists;
    case write_status::cannot_create:
      return pattern_status::cannot_create;
    case write_status::write_error:
      break;
  }
  return pattern_status::write_error;
}

}  // namespace glyforge::fonts
