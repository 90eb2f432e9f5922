/*
 * Appends integers high byte first to one growing vector, the wider writers splitting their value
 * for the narrower ones. Two helpers derive the word sum and the search fields that table headers
 * carry.
 */
#include "sfnt/buffer.h"

namespace glyforge::sfnt {

void buffer::u16(std::uint16_t v) {
  data_.push_back(static_cast<std::uint8_t>(v >> 8));
  data_.push_back(static_cast<std::uint8_t>(v));
}

void buffer::u32(std::uint32_t v) {
  u16(static_cast<std::uint16_t>(v >> 16));
  u16(static_cast<std::uint16_t>(v));
}

void buffer::s64(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  u32(static_cast<std::uint32_t>(u >> 32));
  u32(static_cast<std::uint32_t>(u));
}

void buffer::tag(const char (&t)[5]) {
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(t[i]));
}

void buffer::pad_to(std::size_t n) {
  while (data_.size() % n != 0) data_.push_back(0);
}

// Both bytes must exist already: at() throws std::out_of_range where an index would write past the
// end.
void buffer::put_u16(std::size_t at, std::uint16_t v) {
  data_.at(at) = static_cast<std::uint8_t>(v >> 8);
  data_.at(at + 1) = static_cast<std::uint8_t>(v);
}

void buffer::put_u32(std::size_t at, std::uint32_t v) {
  put_u16(at, static_cast<std::uint16_t>(v >> 16));
  put_u16(at + 2, static_cast<std::uint16_t>(v));
}

std::uint32_t checksum(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = word << 8 | (i + k < data.size() ? data[i + k] : 0u);
    // The sum wraps modulo 2^32, which the checksum arithmetic relies on.
    sum += word;
  }
  return sum;
}

// For n 10 and unit 16, power stops at 8: selector 3, range 128, shift 160 - 128 = 32.
search_fields search_fields_of(std::uint16_t n, std::uint16_t unit) {
  search_fields f;
  std::uint32_t power = 1;
  while (power * 2 <= n) {
    power *= 2;
    ++f.selector;
  }
  f.range = static_cast<std::uint16_t>(power * unit);
  f.shift = static_cast<std::uint16_t>(std::uint32_t{n} * unit - f.range);
  return f;
}

}  // namespace glyforge::sfnt
