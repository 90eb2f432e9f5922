// Ideographs that are variants of each other: two forms of one character,
// such as a traditional and a simplified form (強 and 强) or two of one
// region's (彥 and 彦). A font may draw either in the other's form.
#ifndef GLYFORGE_MATCH_VARIANTS_H
#define GLYFORGE_MATCH_VARIANTS_H

#include <cstdint>

namespace glyforge::match {

// Whether a and b (code points, either way round) are variants.
bool variants(std::uint32_t a, std::uint32_t b);

}  // namespace glyforge::match

#endif
