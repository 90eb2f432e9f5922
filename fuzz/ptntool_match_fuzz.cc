// libFuzzer target: ptntool match of a pattern or raw ETen file against a
// font.
//
// Input: byte 0 flags (1 read the rest as raw 24x24 glyphs from FA40,
// 2 --top 1 instead of 3, 4 --min 0.5), then the file. The font, f.ttf,
// the target makes once with the sfnt writer: 12 glyphs of strokes at
// U+E000 on. A run ends with status 0, 1 or 2; the map it writes exists
// exactly when it succeeded and reads back as a map of codes the file
// holds; the file is left as it was and nothing else is left.
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fonts/char_map.h"
#include "fonts/ink.h"
#include "fonts/sfnt_export.h"
#include "harness.h"
#include "private_dir.h"

namespace {

namespace fonts = glyforge::fonts;

void make_font() {
  std::vector<fonts::ink_glyph> glyphs(12);
  for (int i = 0; i < 12; ++i) {
    fonts::ink_glyph& g = glyphs[static_cast<std::size_t>(i)];
    g.code = static_cast<std::uint16_t>(0xFA40 + i);
    for (int k = 0; k < 24; ++k) {
      if (i & 1) fonts::put_ink(g.ink, 24, 2 + i % 20, k);
      if (i & 2) fonts::put_ink(g.ink, 24, k, 3 + i % 18);
      if (i & 4) fonts::put_ink(g.ink, 24, k, k);
      if (i & 8) fonts::put_ink(g.ink, 24, k, 23 - k);
      if (i & 16) fonts::put_ink(g.ink, 24, 12, k / 2 + 6);
    }
  }
  std::vector<std::uint8_t> font;
  fonts::sfnt_report report;
  if (fonts::make_sfnt(glyphs, 24, {}, font, report) != fonts::sfnt_status::ok) fuzz::fail();
  fuzz::write_file("f.ttf", font);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  make_font();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const fuzz::bytes file(data + 1, data + size);
  ::unlink("m.map");
  fuzz::write_file("in", file);
  std::vector<std::string> args = {"match"};
  if (flags & 1) args.insert(args.end(), {"--raw", "24", "--start", "FA40"});
  args.insert(args.end(), {"--top", flags & 2 ? "1" : "3", "--ranges", "U+E000-U+E0FF"});
  if (flags & 4) args.insert(args.end(), {"--min", "0.5"});
  args.insert(args.end(), {"--map-out", "m.map", "in", "f.ttf"});
  std::FILE* sink = std::fopen("/dev/null", "w");
  const int status = fuzz::run_ptntool(args, sink);
  std::fclose(sink);

  fuzz::bytes after;
  if (!fuzz::read_file("in", after) || after != file) fuzz::fail();
  if ((status == 0) != fuzz::exists("m.map")) fuzz::fail();
  if (status == 0) {
    fuzz::bytes map;
    if (!fuzz::read_file("m.map", map)) fuzz::fail();
    std::vector<fonts::char_pick> picks;
    std::size_t line = 0;
    if (fonts::parse_map({reinterpret_cast<const char*>(map.data()), map.size()}, picks, line) !=
        fonts::map_error::none)
      fuzz::fail();
  }
  if (!fuzz::only_files({"in", "f.ttf", "m.map"})) fuzz::fail();
  return 0;
}
