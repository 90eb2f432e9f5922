#include "fonts/new_pattern.h"

#include <algorithm>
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
  slot->fill(0);
  std::vector<std::size_t> records;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    std::uint16_t& s = (*slot)[glyphs[i].code];
    if (s != 0) {
      records[s - 1u] = i;
      continue;
    }
    if (records.size() == pattern::max_records) return pattern_status::too_many;
    records.push_back(i);
    s = static_cast<std::uint16_t>(records.size());
  }
  // Numeric order is glyforge's code order for codes less than 0x8000
  // apart, which all Big5 codes (0x8140 to 0xFEFE) are.
  if (kind == KIND_CWIN)
    std::stable_sort(records.begin(), records.end(), [&](std::size_t a, std::size_t b) {
      return glyphs[a].code < glyphs[b].code;
    });

  pattern::header_buf header = pattern::new_header(kind, static_cast<std::uint16_t>(size),
                                                   name ? *name : pattern::default_font_name(kind));
  const pattern::header_buf right = pattern::trailer(kind);
  const std::uint32_t ofsize = pattern::bitmap_size(kind, static_cast<std::uint32_t>(size));
  const auto count = static_cast<std::uint32_t>(records.size());
  pattern::put32(header, pattern::count_field, count);
  pattern::put32(header, pattern::count2_field, count);

  out.reserve(pattern::head_bytes + records.size() * (pattern::record_head_bytes + ofsize));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), right.begin(), right.end());
  std::array<std::uint8_t, pattern::max_bitmap> stored{};
  for (std::size_t i : records) {
    const ink_glyph& g = glyphs[i];
    const std::uint16_t code = kind == KIND_CMEX ? codes::big2eten(g.code) : g.code;
    const std::array<std::uint8_t, 4> head = {0x01, 0x00, static_cast<std::uint8_t>(code),
                                              static_cast<std::uint8_t>(code >> 8)};
    out.insert(out.end(), head.begin(), head.end());
    const std::size_t n = stored_from_ink(kind, size, g.ink, stored);
    out.insert(out.end(), stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n));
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
