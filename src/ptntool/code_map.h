// A value for each code of the 65536, kept for the codes a file holds: a
// page of 256 values for each lead byte in use, made when a code of it is
// first set. A file of a few glyphs costs a page or two, not the 65536
// values a flat table clears on every run.
#ifndef GLYFORGE_PTNTOOL_CODE_MAP_H
#define GLYFORGE_PTNTOOL_CODE_MAP_H

#include <array>
#include <cstdint>
#include <vector>

namespace glyforge::ptntool {

template <class T, T none>
class code_map {
 public:
  // The value of code; none when it was never set.
  T get(std::uint16_t code) const {
    const std::uint16_t p = page_of_[code >> 8];
    return p == 0 ? none : pages_[p - 1][code & 0xFF];
  }

  // The value of code to set, its page made if need be.
  T& at(std::uint16_t code) {
    std::uint16_t& p = page_of_[code >> 8];
    if (p == 0) {
      pages_.emplace_back();
      pages_.back().fill(none);
      p = static_cast<std::uint16_t>(pages_.size());
    }
    return pages_[p - 1][code & 0xFF];
  }

  // True when a code of the lead byte has been set.
  bool lead_used(unsigned lead) const { return page_of_[lead & 0xFF] != 0; }

  // f(code) for every code whose value is not none, in code order.
  template <class F>
  void each(F&& f) const {
    for (unsigned lead = 0; lead < 256; ++lead) {
      if (page_of_[lead] == 0) continue;
      const auto& page = pages_[page_of_[lead] - 1];
      for (unsigned trail = 0; trail < 256; ++trail)
        if (page[trail] != none) f(static_cast<std::uint16_t>(lead << 8 | trail));
    }
  }

 private:
  std::array<std::uint16_t, 256> page_of_{};  // 1 + index of the lead byte's page; 0 none
  std::vector<std::array<T, 256>> pages_;
};

}  // namespace glyforge::ptntool

#endif
