// Big-endian bytes, as every sfnt table stores its fields.
#ifndef GLYFORGE_SFNT_BUFFER_H
#define GLYFORGE_SFNT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace glyforge::sfnt {

using bytes = std::vector<std::uint8_t>;

// Appends fields in the byte order of the format.
class buffer {
 public:
  void u8(std::uint8_t v) { data_.push_back(v); }
  void u16(std::uint16_t v);
  void s16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v);
  void s32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void s64(std::int64_t v);
  void tag(const char (&t)[5]);
  void append(std::span<const std::uint8_t> b) { data_.insert(data_.end(), b.begin(), b.end()); }
  // Zero bytes up to a multiple of n.
  void pad_to(std::size_t n);

  // Writes v over the field of two or four bytes at offset at, which the
  // buffer holds already.
  void put_u16(std::size_t at, std::uint16_t v);
  void put_u32(std::size_t at, std::uint32_t v);

  std::size_t size() const { return data_.size(); }
  const bytes& data() const { return data_; }
  bytes take() { return std::move(data_); }

 private:
  bytes data_;
};

// The sum of the data as big-endian 32-bit words, the last one padded with
// zero bytes: a table's checksum.
std::uint32_t checksum(std::span<const std::uint8_t> data);

// The largest power of two not above n (n > 0) and its logarithm: the
// search fields of the table directory and of cmap format 4.
struct search_fields {
  std::uint16_t range = 0;     // that power of two times unit
  std::uint16_t selector = 0;  // its logarithm
  std::uint16_t shift = 0;     // n times unit, less range
};
search_fields search_fields_of(std::uint16_t n, std::uint16_t unit);

}  // namespace glyforge::sfnt

#endif
