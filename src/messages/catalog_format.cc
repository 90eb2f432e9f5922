// catalog::format, in every build.
#include <cstdarg>
#include <cstdio>

#include "messages/catalog.h"

namespace glyforge::catalog {

std::string format(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::va_list again;
  // Measuring uses up ap, so the writing pass needs its own copy.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  // A failed conversion (negative n) gives an empty string.
  if (n > 0) {
    // One more for vsnprintf's closing zero, trimmed afterwards: "abc" takes 4, then 3.
    out.resize(std::size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, again);
    out.resize(std::size_t(n));
  }
  va_end(again);
  return out;
}

}  // namespace glyforge::catalog
