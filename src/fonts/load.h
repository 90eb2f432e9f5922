// The glyphs of a raw ETen font or a pattern file as ink glyphs.
#ifndef GLYFORGE_FONTS_LOAD_H
#define GLYFORGE_FONTS_LOAD_H

#include "fonts/ink.h"
#include "pattern/reader.h"

namespace glyforge::fonts {

enum class load_status {
  ok,
  bad_size,    // the glyph size is outside 16..64
  bad_bitmap,  // a bitmap holds fewer bytes than its glyph size needs
  too_many,    // more than max_records glyphs
  read_error,  // errno says why
};

// Reads every glyph of a reader that start_raw or start_pattern has made
// ready into out, in file order, at the reader's glyph size.
load_status load_glyphs(pattern::reader& in, glyph_set& out);

}  // namespace glyforge::fonts

#endif
