#include "ptntool/verdict.h"

#include <memory>

#include "pattern/writer.h"

namespace glyforge::ptntool {

verdict judge(const pattern::reader& in) {
  // The index is large; it lives on the heap.
  auto index = std::make_unique<pattern::glyph_index>();
  const bool output =
      pattern::examine_output(in.source, in.head, in.length, false, *index) == pattern::outcome::ok;
  return verdict{output, pattern::judge_head(in.head, in.length).input()};
}

}  // namespace glyforge::ptntool
