/*
 * Describes a font file on out, face by face, and leaves a file that is no font to the caller by
 * returning false. The file is read once into memory; its kind is settled first, then a BDF font
 * is checked for damage, and each face is opened from the same bytes. Face 0 is opened first
 * because it tells how many faces there are. The status stays at failure until the last face has
 * been printed.
 */
#include "ptntool/font_list.h"

#include <cerrno>
#include <cstring>

#include "fonts/cp950.h"
#include "fonts/face.h"
#include "fonts/font_check.h"
#include "ptntool/charset.h"

#include FT_TRUETYPE_IDS_H

namespace glyforge::ptntool {

namespace {

// A name of the face, in the language of the run where the font has it.
std::string name_of(FT_Face face, int name_id) {
  const std::string name = fonts::sfnt_name(face, name_id, console_language());
  // A dash stands in for a missing name, so that the line keeps both its parts; a found name goes
  // from UTF-8 to the console's encoding.
  return name.empty() ? "-" : console_text_of_utf8(name);
}

void list_face(FT_Face face, int index, std::FILE* out) {
  std::fprintf(out, "face %d: %s, %s\n", index, name_of(face, TT_NAME_ID_FONT_FAMILY).c_str(),
               name_of(face, TT_NAME_ID_FONT_SUBFAMILY).c_str());
  std::fprintf(out, "  glyphs: %ld\n", static_cast<long>(face->num_glyphs));
  std::fprintf(out, "  strikes: %s\n", strikes_text(fonts::strike_sizes(face)).c_str());
  std::fprintf(out, "  outlines: %s\n", FT_IS_SCALABLE(face) ? "yes" : "no");
  // The character walk below runs over the face's selected charmap, so this must come first.
  // Without a Unicode charmap the two counts would mean nothing and are left out.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    std::fputs("  Unicode charmap: none\n", out);
    return;
  }
  unsigned long pua = 0, big5 = 0;
  FT_UInt gi = 0;
  // FreeType marks the end of the walk with glyph index 0; the character code cannot serve, since
  // 0 may be a real code.
  for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi)) {
    // The two tests are independent: a code point that passes both is counted in both lines.
    if (fonts::private_use(static_cast<std::uint32_t>(c))) ++pua;
    if (fonts::big5_of_code_point(static_cast<std::uint32_t>(c)) != 0) ++big5;
  }
  std::fprintf(out, "  at private-use code points: %lu\n", pua);
  std::fprintf(out, "  at code points that code page 950 maps to Big5: %lu\n", big5);
}

}  // namespace

std::string strikes_text(const std::vector<fonts::strike_size>& strikes) {
  if (strikes.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < strikes.size(); ++i) {
    const fonts::strike_size& s = strikes[i];
    const bool other_rows = s.rows != s.ppem;
    if (i > 0) text += ", ";
    text += std::to_string(s.ppem);
    // The unit is written once for a run of plain strikes, at its end, but always for a strike
    // with its own row count. Strikes of 16, 17 with 16 rows, and 24 give "16, 17 pixels (16
    // rows), 24 pixels".
    if (other_rows || i + 1 == strikes.size()) text += " pixels";
    if (other_rows) text += " (" + std::to_string(s.rows) + " rows)";
  }
  return text;
}

bool list_font(const std::string& name, std::FILE* out, std::FILE* err, int& status) {
  fonts::font_data data;
  const fonts::font_read r = fonts::read_font(name.c_str(), data);
  if (r == fonts::font_read::cannot_read) return false;  // list says why
  // Judged before the read result, so that a truncated file of another kind is not reported as a
  // broken font; status is still untouched here.
  if (data.kind == fonts::file_magic::none || data.kind == fonts::file_magic::png) return false;
  // Holds for the early returns below, which report a font that cannot be listed in full.
  status = 1;
  if (r != fonts::font_read::ok) {
    std::fprintf(err, "ptntool: %s is cut short\n", name.c_str());
    return true;
  }
  if (data.kind == fonts::file_magic::bdf) {
    const fonts::bdf_check check = fonts::check_bdf(std::string_view(
        reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size()));
    if (check.cut_short) {
      std::fprintf(err, "ptntool: %s is cut short\n", name.c_str());
      return true;
    }
    // Damaged glyphs bring a warning only: the listing goes on and may still end with status 0. A
    // BDF file that is cut short stops it.
    if (!check.faults.empty())
      std::fprintf(err, "ptntool: %s: %zu damaged glyphs (ptntool import names them)\n",
                   name.c_str(), check.faults.size());
  }
  fonts::face_handle first;
  if (!first.open(data, 0)) {
    std::fprintf(err, "ptntool: %s: not a font that FreeType reads\n", name.c_str());
    return true;
  }
  const long faces = first.face->num_faces;
  std::fprintf(out, "%s: %ld face%s\n", name.c_str(), faces, faces == 1 ? "" : "s");
  list_face(first.face, 0, out);
  for (int i = 1; i < faces; ++i) {
    fonts::face_handle h;
    // The faces already printed stay on out, but the status remains 1.
    if (!h.open(data, i)) {
      std::fprintf(err, "ptntool: %s: face %d: not a face that FreeType reads\n", name.c_str(), i);
      return true;
    }
    list_face(h.face, i, out);
  }
  status = 0;
  return true;
}

}  // namespace glyforge::ptntool
