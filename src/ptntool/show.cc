#include "ptntool/show.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "pattern/ink.h"
#include "ptntool/code_text.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

struct wanted {
  std::uint16_t code = 0;
  bool found = false;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bitmap;
};

void draw(const pattern::bitmap_layout& layout, const wanted& w, std::FILE* out) {
  std::fprintf(out, "%s %s at %" PRIu64 "\n", hex4(w.code).c_str(), code_point(w.code).c_str(),
               w.offset);
  std::string line(layout.size + 1, '\n');
  for (std::uint32_t r = 0; r < layout.size; ++r) {
    for (std::uint32_t c = 0; c < layout.size; ++c)
      line[c] = pattern::ink_at(layout, w.bitmap, r, c) ? '#' : '.';
    std::fputs(line.c_str(), out);
  }
}

}  // namespace

int show_command(const options& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  std::vector<wanted> want;
  for (std::size_t i = 1; i < o.operands.size(); ++i) {
    wanted w;
    if (!parse_code(o.operands[i], w.code)) {
      std::fprintf(err, "ptntool: '%s' is no code; write FA40 or U+E000\n", o.operands[i].c_str());
      print_usage(err, command::show);
      return 2;
    }
    want.push_back(std::move(w));
  }

  auto in = new_reader();
  if (!open_for_reading(*in, name, o, err, true)) return 2;
  // One walk through the file; the first record of a code is the one that
  // glyforge finds too.
  pattern::input_glyph g;
  pattern::next_status s;
  while ((s = pattern::next_glyph(*in, g)) == pattern::next_status::glyph) {
    for (auto& w : want) {
      if (w.found || w.code != g.code) continue;
      w.found = true;
      w.offset = g.offset;
      w.bitmap.assign(g.bitmap.begin(), g.bitmap.end());
    }
  }
  if (s == pattern::next_status::error) {
    std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
    return 2;
  }
  say_past_last(*in, name, err);

  const pattern::bitmap_layout layout = pattern::layout_of(in->itype, in->size);
  int status = 0;
  for (const auto& w : want) {
    if (!w.found) {
      std::fflush(out);
      std::fprintf(err, "ptntool: %s holds no glyph of %s (%s)\n", name.c_str(),
                   hex4(w.code).c_str(), code_point(w.code).c_str());
      status = 1;
      continue;
    }
    draw(layout, w, out);
  }
  return status;
}

}  // namespace glyforge::ptntool
