// ptntool list of a build without FreeType (Windows): a font file is named
// as one, and not read as a raw file.
#include "ptntool/font_list.h"

#include <array>
#include <cstdint>

#include "fonts/magic.h"
#include "messages/catalog.h"

namespace glyforge::ptntool {

using catalog::tr;

bool list_font(const std::string& name, std::FILE*, std::FILE* err, int& status) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  std::array<std::uint8_t, 16> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  const fonts::file_magic m = fonts::magic_of(std::span<const std::uint8_t>(head.data(), got));
  if (m == fonts::file_magic::none || m == fonts::file_magic::png) return false;
  std::fprintf(err, tr("ptntool: %s is a font; listing fonts is not available in this build: it "
               "has no FreeType library\n"), name.c_str());
  status = 2;
  return true;
}

}  // namespace glyforge::ptntool
