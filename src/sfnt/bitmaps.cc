#include "sfnt/bitmaps.h"

namespace glyforge::sfnt {

namespace {

void line_metrics(buffer& b, const bitmap_strike& s) {
  b.u8(static_cast<std::uint8_t>(s.ascender));
  b.u8(static_cast<std::uint8_t>(s.descender));
  b.u8(s.advance);  // widthMax
  b.u8(1);          // caretSlopeNumerator: upright
  b.u8(0);          // caretSlopeDenominator
  b.u8(0);          // caretOffset
  b.u8(static_cast<std::uint8_t>(s.bearing_x));                        // minOriginSB
  b.u8(static_cast<std::uint8_t>(s.advance - s.bearing_x - s.width));  // minAdvanceSB
  b.u8(static_cast<std::uint8_t>(s.bearing_y));                        // maxBeforeBL
  b.u8(static_cast<std::uint8_t>(s.bearing_y - s.height));             // minAfterBL
  b.u16(0);                                                            // padding
}

}  // namespace

eblc_ebdt compile_bitmaps(const bitmap_strike& s) {
  const std::size_t count = s.images.size();
  const std::size_t image_bytes = static_cast<std::size_t>((s.width + 7) / 8) * s.height;

  buffer ebdt;
  ebdt.u32(0x00020000);
  std::vector<std::uint32_t> offsets;
  for (const auto& image : s.images) {
    offsets.push_back(static_cast<std::uint32_t>(ebdt.size()));
    ebdt.u8(s.height);
    ebdt.u8(s.width);
    ebdt.u8(static_cast<std::uint8_t>(s.bearing_x));
    ebdt.u8(static_cast<std::uint8_t>(s.bearing_y));
    ebdt.u8(s.advance);
    ebdt.append(image.first(image_bytes));
  }
  offsets.push_back(static_cast<std::uint32_t>(ebdt.size()));

  constexpr std::uint32_t array_at = 8 + 48;  // header and one bitmapSizeTable
  const std::uint32_t subtable_at = 8;        // behind the one-entry array
  const auto subtable_size = static_cast<std::uint32_t>(8 + 4 * offsets.size());
  const auto last_glyph = static_cast<std::uint16_t>(s.first_glyph + count - 1);

  buffer eblc;
  eblc.u32(0x00020000);
  eblc.u32(1);  // numSizes
  eblc.u32(array_at);
  eblc.u32(subtable_at + subtable_size);  // indexTablesSize
  eblc.u32(1);                            // numberOfIndexSubTables
  eblc.u32(0);                            // colorRef
  line_metrics(eblc, s);                  // hori
  line_metrics(eblc, s);                  // vert, which no one reads of a horizontal strike
  eblc.u16(s.first_glyph);
  eblc.u16(last_glyph);
  eblc.u8(s.ppem);
  eblc.u8(s.ppem);
  eblc.u8(1);     // bitDepth
  eblc.u8(0x01);  // flags: horizontal metrics
  // The index subtable array of one entry, and the subtable.
  eblc.u16(s.first_glyph);
  eblc.u16(last_glyph);
  eblc.u32(subtable_at);
  eblc.u16(1);  // indexFormat 1: 4-byte offsets
  eblc.u16(1);  // imageFormat 1: small metrics, byte-aligned
  eblc.u32(offsets.front());
  for (std::uint32_t o : offsets) eblc.u32(o - offsets.front());
  return {eblc.take(), ebdt.take()};
}

}  // namespace glyforge::sfnt
