/*
 * Drains a pattern reader into a glyph set, turning stored bitmaps into ink rows by one layout
 * taken from the reader's type and size.
 */
#include "fonts/load.h"

#include "pattern/ink.h"

namespace glyforge::fonts {

load_status load_glyphs(pattern::reader& in, glyph_set& out) {
  out.count = 0;
  out.size = in.size;
  if (!valid_size(in.size)) return load_status::bad_size;
  const pattern::bitmap_layout layout = pattern::layout_of(in.itype, in.size);
  pattern::input_glyph g;
  for (;;) {
    switch (pattern::next_glyph(in, g)) {
      case pattern::next_status::end:
        return load_status::ok;
      case pattern::next_status::error:
        return load_status::read_error;
      case pattern::next_status::glyph:
        break;
    }
    // Tested after a successful read, so exactly max_records glyphs still end in ok.
    if (out.count == pattern::max_records) return load_status::too_many;
    ink_glyph& ink = out.glyphs[out.count];
    if (!pattern::ink_rows(layout, g.bitmap, ink.ink)) return load_status::bad_bitmap;
    ink.code = g.code;
    ++out.count;
  }
}

}  // namespace glyforge::fonts
