// The codes a file holds counted by user-defined area, for list.
#ifndef GLYFORGE_PTNTOOL_AREAS_H
#define GLYFORGE_PTNTOOL_AREAS_H

#include <cstdint>
#include <cstdio>
#include <vector>

namespace glyforge::ptntool {

// Each code counts once, however many records hold it.
struct area_counts {
  std::vector<bool> seen = std::vector<bool>(65536, false);
  std::uint64_t in_area[4] = {0, 0, 0, 0};  // [0]: outside the areas
  bool any = false;
  std::uint16_t lowest = 0, highest = 0;

  void add(std::uint16_t code);
};

// Lines that begin with #: the codes held in each area of the codes it
// has, those outside the areas, and the lowest and highest code held.
void print_areas(const area_counts& a, std::FILE* out);

}  // namespace glyforge::ptntool

#endif
