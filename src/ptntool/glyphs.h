// The glyphs of a file as glyforge finds them: the first record of each
// code, kept in memory for the commands that draw or compare them.
#ifndef GLYFORGE_PTNTOOL_GLYPHS_H
#define GLYFORGE_PTNTOOL_GLYPHS_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "pattern/ink.h"
#include "pattern/kind.h"
#include "ptntool/input.h"
#include "ptntool/code_map.h"

namespace glyforge::ptntool {

// At most one glyph a code, so at most 65536 bitmaps of at most 512 bytes.
struct glyph_table {
  file_kind kind = KIND_RAW;
  std::uint32_t size = 0;    // glyph size
  std::uint32_t ifsize = 0;  // bytes of one stored bitmap
  pattern::bitmap_layout layout;
  std::string kind_text;     // "CWIN", "CMEX", "raw ETen 24x24"
  code_map<std::int32_t, -1> where;   // each code's place in offsets
  std::vector<std::uint64_t> offsets;  // of each code's record, in reading order
  std::vector<std::uint8_t> bitmaps;

  bool holds(std::uint16_t code) const { return where.get(code) >= 0; }
  std::size_t count() const { return offsets.size(); }
  std::uint64_t offset(std::uint16_t code) const { return offsets[std::size_t(where.get(code))]; }
  std::span<const std::uint8_t> bitmap(std::uint16_t code) const {
    return std::span<const std::uint8_t>(
        bitmaps.data() + std::size_t(where.get(code)) * ifsize, ifsize);
  }
  // Files a glyph for a code the table does not hold.
  void add(std::uint16_t code, std::uint64_t offset, std::span<const std::uint8_t> bitmap) {
    where.at(code) = static_cast<std::int32_t>(offsets.size());
    offsets.push_back(offset);
    bitmaps.insert(bitmaps.end(), bitmap.begin(), bitmap.end());
  }
  // f(code) for every code held, in code order.
  template <class F>
  void each(F&& f) const {
    where.each(f);
  }
  // Ink of pixel (row, col) of a code the table holds.
  bool ink(std::uint16_t code, std::uint32_t row, std::uint32_t col) const {
    return pattern::ink_at(layout, bitmap(code), row, col);
  }
};

// Reads every glyph of the file name (of glyph size 16 to 64) as the
// raw says how. A failure is said on err; false then.
bool load_glyphs(const std::string& name, const raw_input& raw, std::FILE* err, glyph_table& t);

}  // namespace glyforge::ptntool

#endif
