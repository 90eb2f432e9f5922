#include "ptntool/verdict.h"

#include <memory>

#include "glyph/glyph.h"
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

bool input_ok(const pattern::reader& in) {
  if (pattern::check_type(in.head) == KIND_RAW) return true;
  // A pattern input is read at the font size of the run: 16 for output of
  // size 16, 24 for every other size.
  const std::uint16_t size = pattern::get16(in.head, pattern::size_field);
  if (size != 16 && size != 24) return false;
  return pattern::input_head_ok(in.head, glyph::load_room(size, in.itype));
}

}  // namespace

verdict judge(const pattern::reader& in) { return verdict{output_ok(in), input_ok(in)}; }

}  // namespace glyforge::ptntool
