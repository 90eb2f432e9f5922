/*
 * Prints what a file holds: the faces of a font, or for a pattern or raw file a summary, one line
 * per record and the counts per area. A font is tried first, and only without --raw; after that
 * the file goes to the reader, which has to be open before the summary can take its fields. One
 * walk over the records feeds both the lines and the counts.
 */
#include "ptntool/list.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "pattern/format.h"
#include "ptntool/areas.h"
#include "ptntool/charset.h"
#include "ptntool/code_text.h"
#include "ptntool/font_list.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

// The font name field up to its first NUL, without the spaces that pad it.
std::span<const std::uint8_t> font_name(const pattern::head_buf& head) {
  // Cuts at the first NUL, or at the end of a field that has none, and then drops spaces from the
  // back: "ABC", two spaces and a NUL give n = 5, then 3. A field of spaces alone gives an empty
  // name.
  std::size_t n = 0;
  while (n < pattern::name_bytes && head[pattern::name_field + n] != 0) ++n;
  while (n > 0 && head[pattern::name_field + n - 1] == ' ') --n;
  // The span points into head and copies nothing, so it must not outlive the reader's buffer.
  return std::span<const std::uint8_t>(head.data() + pattern::name_field, n);
}

void summary(const pattern::reader& in, std::FILE* out) {
  // The number comes from the reader, not from the head's count field, so that the two can be
  // compared below.
  const std::uint64_t records = pattern::glyphs_from(in, pattern::first_glyph_at(in));
  if (in.itype == KIND_RAW) {
    std::fprintf(out, "# kind: raw ETen font file, %s cells\n",
                 in.ifsize == pattern::raw15_bytes ? "15x15" : "24x24");
  } else {
    std::fprintf(out, "# kind: %s\n", in.itype == KIND_CWIN ? "CWIN" : "CMEX");
  }
  std::fprintf(out, "# glyph size: %u\n", static_cast<unsigned>(in.size));
  std::fprintf(out, "# bitmap size: %u\n", static_cast<unsigned>(in.ifsize));
  std::fprintf(out, "# records: %" PRIu64, records);
  if (in.itype != KIND_RAW) {
    // The field is shown only when it differs, as in "# records: 5 (count field: 7)".
    const std::uint32_t count = pattern::get32(in.head, pattern::count_field);
    if (count != records) std::fprintf(out, " (count field: %" PRIu32 ")", count);
  }
  std::fputc('\n', out);
  if (in.itype == KIND_RAW) {
    std::fputs("# font name: -\n", out);
    std::fprintf(out, "# stored codes: none, numbered from %s\n", hex4(in.code).c_str());
    return;
  }
  std::fprintf(out, "# font name: %s\n", console_text(font_name(in.head)).c_str());
  if (in.itype == KIND_CWIN)
    std::fputs("# stored codes: Big5\n", out);
  else if (in.eten)
    std::fputs("# stored codes: ETen, with the ETen marker\n", out);
  else
    std::fputs("# stored codes: Big5, without the ETen marker\n", out);
}

}  // namespace

int list_command(const list_request& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  int font_status = 0;
  // --raw already says how to read the file, so the font attempt is skipped. When list_font
  // returns true it has dealt with the file and font_status is the result.
  if (o.raw.cell == 0 && list_font(name, out, err, font_status)) return font_status;
  auto in = new_reader();
  if (!open_for_reading(*in, name, o.raw, err)) return 2;
  summary(*in, out);
  pattern::input_glyph g;
  pattern::next_status s;
  area_counts areas;
  while ((s = pattern::next_glyph(*in, g)) == pattern::next_status::glyph) {
    std::fprintf(out, "%s\t%s\t%" PRIu64 "\n", hex4(g.code).c_str(), code_point(g.code).c_str(),
                 g.offset);
    areas.add(g.code);
  }
  // Lines already printed stay on the output; the area counts are left out because they would
  // cover only a part of the file.
  if (s == pattern::next_status::error) {
    std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
    return 2;
  }
  print_areas(areas, out);
  // Pushes the listing out before the note on err, so that the two keep their order on a shared
  // terminal.
  std::fflush(out);
  say_past_last(*in, name, err);
  return 0;
}

}  // namespace glyforge::ptntool
