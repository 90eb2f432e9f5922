/*
 * Tallies distinct 16-bit codes by user-defined area; print_areas then only reads what the add
 * calls have gathered and sets it beside the number of codes each area has.
 */
#include "ptntool/areas.h"

#include <cinttypes>

#include "codes/codes.h"
#include "ptntool/code_text.h"

namespace glyforge::ptntool {

void area_counts::add(std::uint16_t code) {
  if (seen[code]) return;
  seen[code] = true;
  ++in_area[codes::usr_area(code)];
  // lowest and highest start at 0, so the first code sets both; without !any, lowest would stay 0
  // for good.
  if (!any || code < lowest) lowest = code;
  if (!any || code > highest) highest = code;
  any = true;
}

void print_areas(const area_counts& a, std::FILE* out) {
  for (int n = 1; n <= codes::usr_areas; ++n) {
    std::uint64_t codes_in = 0;
    for (unsigned c = codes::usr_area_first(n); c <= codes::usr_area_last(n); ++c)
      if (codes::usr_area(static_cast<std::uint16_t>(c)) == n) ++codes_in;
    std::fprintf(out, "# area %d, %s to %s: %" PRIu64 " of %" PRIu64 " codes\n", n,
                 hex4(codes::usr_area_first(n)).c_str(), hex4(codes::usr_area_last(n)).c_str(),
                 a.in_area[n], codes_in);
  }
  std::fprintf(out, "# outside the areas: %" PRIu64 " codes\n", a.in_area[0]);
  if (a.any)
    std::fprintf(out, "# codes from %s to %s\n", hex4(a.lowest).c_str(), hex4(a.highest).c_str());
  else
    std::fputs("# codes: none\n", out);
}

}  // namespace glyforge::ptntool
