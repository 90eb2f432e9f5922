#include "ptntool/verdict.h"

#include <memory>

#include "pattern/format.h"
#include "pattern/index.h"

namespace glyforge::ptntool {

namespace {

bool output_ok(const pattern::reader& in) {
  if (pattern::check_type(in.head) == KIND_RAW) return false;
  if (!pattern::output_head_ok(in.head, in.itype, in.length)) return false;
  if (in.itype != KIND_CMEX || pattern::has_eten_marker(in.head)) return true;
  // Setup takes a CMEX file without the marker only when every code it
  // indexes lies in the user-defined areas.
  auto index = std::make_unique<pattern::glyph_index>();
  return pattern::read_index(in.source, in.head, in.itype, *index) &&
         pattern::codes_in_areas(*index);
}

}  // namespace

verdict judge(const pattern::reader& in) {
  return verdict{output_ok(in), pattern::input_head_ok(in.head)};
}

}  // namespace glyforge::ptntool
