/*
 * Packs traced outlines into glyph records and joins these into glyf and loca. A record stores
 * flags, x deltas and y deltas as three separate runs, so they are gathered apart and appended at
 * the end.
 */
#include "sfnt/glyf.h"

namespace glyforge::sfnt {

namespace {

constexpr std::uint8_t on_curve = 0x01;
constexpr std::uint8_t x_short = 0x02;
constexpr std::uint8_t y_short = 0x04;
constexpr std::uint8_t repeat = 0x08;
constexpr std::uint8_t x_same = 0x10;  // or, with x_short, a positive delta
constexpr std::uint8_t y_same = 0x20;

// One delta in its shortest form: the flag bits and the bytes it takes.
std::uint8_t pack_delta(std::int32_t d, std::uint8_t short_bit, std::uint8_t same_bit,
                        bytes& out) {
  // An unchanged coordinate takes no bytes.
  if (d == 0) return same_bit;
  if (d >= -255 && d <= 255) {
    out.push_back(static_cast<std::uint8_t>(d < 0 ? -d : d));
    // In the one-byte form same_bit carries the sign: -64 is stored as 64 with short_bit alone.
    return static_cast<std::uint8_t>(short_bit | (d > 0 ? same_bit : 0));
  }
  const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(d));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
  return 0;
}

}  // namespace

bytes glyf_record(const outline& o) {
  if (o.ends.empty()) return {};
  buffer b;
  b.s16(static_cast<std::int16_t>(o.ends.size()));
  b.s16(o.x_min);
  b.s16(o.y_min);
  b.s16(o.x_max);
  b.s16(o.y_max);
  for (std::uint16_t e : o.ends) b.u16(e);
  b.u16(0);  // no instructions

  bytes flags, xs, ys;
  // Deltas start from the origin and carry on from one contour to the next.
  point last{};
  int last_flag = -1;
  int repeats = 0;
  for (const point& p : o.points) {
    std::uint8_t flag = on_curve;
    flag |= pack_delta(p.x - last.x, x_short, x_same, xs);
    flag |= pack_delta(p.y - last.y, y_short, y_same, ys);
    last = p;
    // A second equal flag is written out plainly; from the third on, the last two bytes become the
    // flag with repeat and a count, so three equal flags end as flag | repeat, 2. The count is one
    // byte, hence the limit of 255.
    if (flag == last_flag && repeats != 255) {
      ++repeats;
      if (repeats == 1) {
        flags.push_back(flag);
      } else {
        flags[flags.size() - 2] = flag | repeat;
        flags.back() = static_cast<std::uint8_t>(repeats);
      }
    } else {
      repeats = 0;
      flags.push_back(flag);
    }
    last_flag = flag;
  }
  b.append(flags);
  b.append(xs);
  b.append(ys);
  return b.take();
}

// ---- glyf and loca ----

glyf_loca compile_glyf(std::span<const bytes> records) {
  std::vector<bytes> data(records.begin(), records.end());
  std::size_t total = 0, odd = 0;
  for (const bytes& d : data) {
    total += d.size();
    odd += d.size() % 2;
  }
  // Short loca entries hold half the offset, so offsets must be even and stay below 20000 hex,
  // whose half no longer fits 16 bits. Padding that cannot achieve this is not added.
  if (odd != 0 && total + odd < 0x20000) {
    for (bytes& d : data)
      if (d.size() % 2 != 0) d.push_back(0);
    total += odd;
    odd = 0;
  }
  glyf_loca out;
  out.index_to_loc_format = total < 0x20000 && odd == 0 ? 0 : 1;
  buffer glyf, loca;
  // loca has one entry more than there are glyphs: a glyph's length is the next offset less its
  // own, zero for an empty record.
  for (std::size_t i = 0; i <= data.size(); ++i) {
    const auto at = static_cast<std::uint32_t>(glyf.size());
    if (out.index_to_loc_format == 0)
      loca.u16(static_cast<std::uint16_t>(at / 2));
    else
      loca.u32(at);
    if (i < data.size()) glyf.append(data[i]);
  }
  // A glyf table of no bytes at all is refused by some readers.
  if (glyf.size() == 0) glyf.u8(0);
  out.glyf = glyf.take();
  out.loca = loca.take();
  return out;
}

}  // namespace glyforge::sfnt
