/*
 * Loads a whole glyph file into a glyph_table: the reader's sizes and layout are copied first,
 * because the table's lookups depend on them, then the records are added in reading order until
 * the file ends or fails.
 */
#include "ptntool/glyphs.h"

#include <cerrno>
#include <cstring>

#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

std::string kind_text(const pattern::reader& in) {
  if (in.itype == KIND_CWIN) return "CWIN";
  if (in.itype == KIND_CMEX) return "CMEX";
  return in.ifsize == pattern::raw15_bytes ? "raw ETen 15x15" : "raw ETen 24x24";
}

}  // namespace

bool load_glyphs(const std::string& name, const raw_input& raw, std::FILE* err, glyph_table& t) {
  auto in = new_reader();
  if (!open_for_reading(*in, name, raw, err)) return false;
  t.kind = in->itype;
  t.size = in->size;
  t.ifsize = in->ifsize;
  t.layout = pattern::layout_of(in->itype, in->size);
  t.kind_text = kind_text(*in);
  pattern::input_glyph g;
  pattern::next_status s;
  while ((s = pattern::next_glyph(*in, g)) == pattern::next_status::glyph) {
    // The first record of a code wins. Adding a second would point the code at the later bitmap
    // and count the code twice.
    if (t.holds(g.code)) continue;
    t.add(g.code, g.offset, g.bitmap);
  }
  // The loop ends both at the end of the file and on an error; on an error t keeps the glyphs read
  // so far.
  if (s == pattern::next_status::error) {
    std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  say_past_last(*in, name, err);
  return true;
}

}  // namespace glyforge::ptntool
