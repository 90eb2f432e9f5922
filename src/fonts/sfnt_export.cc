/*
 * Turns ink glyphs into a TrueType or bitmap-only sfnt font and writes it as a new file.
 * write_sfnt has make_sfnt build the whole font in memory and then hands the bytes to
 * write_new_file. make_sfnt settles the names first, then walks the glyphs in code order, gathers
 * the code points of each, and passes a pixel_font with its character maps to sfnt::make_font. One
 * numbering ties these steps together: a glyph's position in glyphs_kept is its position in the
 * font's glyph list and, plus one, its number in each map. What was skipped, missing or in
 * conflict goes to the caller in the report.
 */
#include "fonts/sfnt_export.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string_view>

#include "fonts/code_point.h"
#include "platform/platform.h"
#include "sfnt/font.h"

namespace glyforge::fonts {

namespace {

// ---- Constants ----

constexpr char eudc[] = "EUDC";

// Typefaces of the system that a Traditional Chinese Windows has: a font
// of that family would stand in for them, or be hidden by them. 細明體 is
// the font name field of a new pattern file.
constexpr std::string_view system_typefaces[] = {
    "\u7d30\u660e\u9ad4",                  // 細明體
    "\u65b0\u7d30\u660e\u9ad4",           // 新細明體
    "\u6a19\u6977\u9ad4",                  // 標楷體
    "\u5fae\u8edf\u6b63\u9ed1\u9ad4",    // 微軟正黑體
    "MingLiU", "PMingLiU", "MingLiU_HKSCS", "DFKai-SB", "Microsoft JhengHei", "SimSun",
};
constexpr char version[] = "1.02";

// OS/2 ulCodePageRange1 bit 20: code page 950, Traditional Chinese.
constexpr std::uint32_t code_page_950 = 1u << 20;

// The OS/2 ulUnicodeRange bits of the blocks that Big5 glyphs and their
// real characters fall in.
struct range_bit {
  // Both ends are inclusive. bit counts on through the 32-bit words of the field: 59 is bit 27 of
  // word 1.
  std::uint32_t first, last;
  int bit;
};
constexpr range_bit range_bits[] = {
    {0x0020, 0x007E, 0},     {0x00A0, 0x00FF, 1},
    {0x2E80, 0x2FDF, 59},    {0x3400, 0x4DBF, 59},   {0x4E00, 0x9FFF, 59},
    {0xE000, 0xF8FF, 60},    {0xF900, 0xFAFF, 61},   {0x20000, 0x2A6DF, 59},
    {0x2F800, 0x2FA1F, 61},  {0xF0000, 0x10FFFF, 90},
};
// Set once when the font maps a code point above U+FFFF, on top of the bit of that code point's
// own block.
constexpr int beyond_bmp_bit = 57;

// The space and the no-break space that layout engines measure even in a
// font of ideographs: blank glyphs of the em's advance behind the others.
constexpr std::uint32_t spaces[] = {0x0020, 0x00A0};
constexpr ink_bitmap blank{};

// ---- Code points ----

using platform::converter;

// Takes cp as a valid code point: surrogates and values above 0x10FFFF are not caught here, so the
// caller must refuse them first. U+7D30 takes the three-byte branch and gives E7 B4 B0.
void append_utf8(std::string& s, std::uint32_t cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length limit counts UTF-8 bytes, not characters. Bytes from 0x80 up pass the control check,
// which is why c is compared as unsigned; whether they form valid text is left to utf16be, of
// which only the success counts here.
bool family_ok(const std::string& f) {
  if (f.empty() || f.size() > max_family) return false;
  for (char c : f)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  std::vector<std::uint8_t> check;
  return sfnt::utf16be(f, check);
}

// The family's letters, digits and hyphens, and the size: a PostScript
// name holds printable ASCII only.
std::string postscript_name_of(const std::string& family, int size) {
  // "My Font" at size 16 gives MyFont16; 細明體 at 24 has no usable character and gives EUDC24.
  std::string ps;
  for (char c : family)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
      ps += c;
  if (ps.empty()) ps = eudc;
  return ps + std::to_string(size);
}

struct kept {
  std::size_t glyph;  // index into the glyphs
  std::uint16_t code;
};

// The printable ASCII words of text, one space between them.
std::string ascii_words(const std::string& text) {
  // A gap is only noted, and its space written when the next printable character comes, so text at
  // either end that is dropped leaves no stray space.
  std::string out;
  bool gap = false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F) {
      if (gap && !out.empty()) out += ' ';
      out += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

}  // namespace

// The name field wins unless it yields EUDC, which is also what an empty or unreadable field
// gives, or a system typeface. Then the stem tells fonts apart: stem "user" gives "EUDC user", and
// a stem that makes the family too long or invalid gives plain EUDC.
std::string default_family(std::span<const std::uint8_t, pattern::name_bytes> name,
                           const std::string& stem) {
  const std::string field = family_of_name(name);
  const bool system = std::find(std::begin(system_typefaces), std::end(system_typefaces), field) !=
                      std::end(system_typefaces);
  if (field != eudc && !system) return field;
  const std::string family = stem.empty() ? eudc : std::string(eudc) + " " + stem;
  return family_ok(family) ? family : eudc;
}

// The ASCII part of the family needs no length check, since each space in it stands for at least
// one dropped byte and it cannot outgrow the family. The stem with its prefix can, so that one is
// checked.
std::string english_family_of(const std::string& family, const std::string& stem) {
  if (std::string ascii = ascii_words(family); !ascii.empty()) return ascii;
  const std::string from_stem = ascii_words(stem);
  const std::string family_of_stem = from_stem.empty() ? eudc : std::string(eudc) + " " + from_stem;
  return family_of_stem.size() <= max_family ? family_of_stem : eudc;
}

// The field ends at its first NUL or at its full length, and trailing spaces are padding. Any
// failure on the way gives EUDC, not a partly converted name.
std::string family_of_name(std::span<const std::uint8_t, pattern::name_bytes> name) {
  std::size_t n = 0;
  while (n < name.size() && name[n] != 0) ++n;
  while (n > 0 && name[n - 1] == ' ') --n;
  if (n == 0) return eudc;
  converter conv("UTF-32BE", "BIG5");
  if (!conv.ok()) return eudc;
  std::array<char, pattern::name_bytes> in{};
  // UTF-32 takes four bytes a character and a character at least one byte of the field, so the
  // output has room for the longest name.
  std::array<unsigned char, 4 * pattern::name_bytes> out{};
  std::copy_n(name.begin(), n, in.begin());
  char* ip = in.data();
  char* op = reinterpret_cast<char*>(out.data());
  std::size_t il = n, ol = out.size();
  if (conv.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0)
    return eudc;
  std::string family;
  const std::size_t got = out.size() - ol;
  for (std::size_t i = 0; i + 3 < got; i += 4) {
    const std::uint32_t cp = std::uint32_t{out[i]} << 24 | std::uint32_t{out[i + 1]} << 16 |
                             std::uint32_t{out[i + 2]} << 8 | out[i + 3];
    // append_utf8 relies on this check for surrogates and the upper limit.
    if (cp < 0x20 || cp == 0x7F || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return eudc;
    append_utf8(family, cp);
  }
  return family_ok(family) ? family : eudc;
}

// font stays empty on every failure, while report keeps what was found up to that point. The
// checks on size, count and family come before any work on the glyphs.
sfnt_status make_sfnt(std::span<const ink_glyph> glyphs, int size, const sfnt_options& options,
                      std::vector<std::uint8_t>& font, sfnt_report& report) {
  font.clear();
  report = sfnt_report{};
  if (!valid_size(size)) return sfnt_status::bad_size;
  if (glyphs.size() > pattern::max_records) return sfnt_status::too_many;
  // A family given in the options is taken as it is and not compared with the system typefaces,
  // but it must still pass family_ok.
  report.family = options.family.empty() ? default_family(options.name, options.stem) : options.family;
  if (!family_ok(report.family)) return sfnt_status::bad_family;
  report.english_family = english_family_of(report.family, options.stem);

  pattern::order_buf order_of;
  const std::span<const std::uint16_t> order = in_code_order(glyphs, order_of);

  // The code points that the picks add to each code.
  std::multimap<std::uint16_t, std::uint32_t> picked;
  for (const char_pick& p : options.picks) picked.emplace(p.code, p.code_point);

  const bool big5 = options.reg == registry::big5;
  converter conv("UTF-32BE", "BIG5");
  std::vector<kept> glyphs_kept;
  std::map<std::uint32_t, std::size_t> unicode;  // code point: index into glyphs_kept
  std::vector<std::pair<std::uint32_t, std::uint16_t>> big5_map;
  bool held_before = false;
  std::uint16_t last_code = 0;
  for (std::size_t i : order) {
    const std::uint16_t code = glyphs[i].code;
    // Code order puts equal codes side by side, so comparing with the previous one finds every
    // repeat, and the first in that order is the one considered. held_before keeps a first glyph
    // of code 0 from matching the initial last_code.
    if (held_before && code == last_code) {
      report.skipped.push_back({code, bdf_skip_reason::duplicate});
      continue;
    }
    held_before = true;
    last_code = code;
    std::vector<std::uint32_t> points;
    if (const std::uint32_t own = code_point_of(conv, code); own != 0) points.push_back(own);
    const auto [from, to] = picked.equal_range(code);
    for (auto it = from; it != to; ++it) points.push_back(it->second);
    // With the Big5 registry a glyph without a code point is kept, as the Big5 map still leads to
    // it.
    if (points.empty() && !big5) {
      report.skipped.push_back({code, bdf_skip_reason::no_code_point});
      continue;
    }
    const std::size_t k = glyphs_kept.size();
    for (std::uint32_t cp : points) {
      // emplace leaves an existing entry alone. A pick that repeats the glyph's own code point
      // finds the same k and does no harm; a different k means two glyphs claim one character,
      // which ends the export. That earlier glyph is already in glyphs_kept, so its code can be
      // read.
      auto [at, fresh] = unicode.emplace(cp, k);
      if (!fresh && at->second != k) {
        report.shared_code_point = cp;
        report.shared_first = glyphs_kept[at->second].code;
        report.shared_second = code;
        return sfnt_status::shared_code_point;
      }
    }
    glyphs_kept.push_back({i, code});
    // Glyph 0 of an sfnt font stands for missing characters, so the first kept glyph is number 1.
    if (big5) big5_map.push_back({code, static_cast<std::uint16_t>(k + 1)});
  }
  // A pick itself gives its code a code point, so a code that is present is not skipped for want
  // of one: a pick ends up here only when no glyph has its code.
  for (const char_pick& p : options.picks) {
    const bool held = std::any_of(glyphs_kept.begin(), glyphs_kept.end(),
                                  [&](const kept& g) { return g.code == p.code; });
    if (!held) report.missing.push_back(p);
  }
  // Tested before the blank spaces are added, so they alone do not make a font.
  if (glyphs_kept.empty()) return sfnt_status::no_glyphs;

  sfnt::pixel_font f;
  f.kind = options.kind == sfnt_kind::ttf ? sfnt::flavour::truetype : sfnt::flavour::bitmap_only;
  f.n = size;
  // Size 24 gives baseline 21, size 16 gives 14.
  f.baseline = size - size / 8;  // as the BDF export: ascent n - n/8, descent n/8
  for (const kept& g : glyphs_kept) f.glyphs.push_back({glyphs[g.glyph].ink.data(), ink_bytes(size)});
  // A map may have given U+00A0 to a glyph of the file: that glyph keeps it.
  for (std::uint32_t cp : spaces)
    if (unicode.emplace(cp, f.glyphs.size()).second) f.glyphs.push_back({blank.data(), ink_bytes(size)});

  sfnt::cmap_subtable bmp, full;
  full.platform = 3;
  full.encoding = 10;
  full.format = 12;
  bool beyond = false;
  // The std::map yields code points in ascending order, the order cmap subtables need. The blanks
  // were entered at their position in f.glyphs, so the same plus one holds for them.
  for (const auto& [cp, k] : unicode) {
    const auto glyph = static_cast<std::uint16_t>(k + 1);
    if (cp <= 0xFFFF) bmp.map.push_back({cp, glyph});
    beyond = beyond || cp > 0xFFFF;
    full.map.push_back({cp, glyph});
    for (const range_bit& r : range_bits)
      if (cp >= r.first && cp <= r.last) f.unicode_range[r.bit / 32] |= 1u << (r.bit % 32);
  }
  if (beyond) f.unicode_range[beyond_bmp_bit / 32] |= 1u << (beyond_bmp_bit % 32);
  f.cmaps.push_back(bmp);
  if (big5) {
    sfnt::cmap_subtable b;
    b.platform = 3;
    b.encoding = 4;
    b.map = std::move(big5_map);
    f.cmaps.push_back(std::move(b));
  }
  // Added only when the BMP map cannot hold everything, and after encoding 4, since cmap lists its
  // subtables by ascending platform and encoding.
  if (beyond) f.cmaps.push_back(std::move(full));
  f.code_page_range[0] = code_page_950;
  f.family = report.family;
  f.english_family = report.english_family;
  f.postscript_name = postscript_name_of(report.family, size);
  f.version = version;
  f.time = 0;  // 1970-01-01, not the time of the run: one file always makes the same font
  font = sfnt::make_font(f);
  // Counts the glyphs of the input only, not the added blanks.
  report.written = static_cast<std::uint32_t>(glyphs_kept.size());
  return sfnt_status::ok;
}

sfnt_status write_sfnt(const char* path, bool force, std::span<const ink_glyph> glyphs, int size,
                       const sfnt_options& options, sfnt_report& report) {
  std::vector<std::uint8_t> font;
  const sfnt_status made = make_sfnt(glyphs, size, options, font, report);
  // A font that could not be made returns before path is touched.
  if (made != sfnt_status::ok) return made;
  switch (write_new_file(path, font, force)) {
    case write_status::ok:
      return sfnt_status::ok;
    case write_status::exists:
      return sfnt_status::exists;
    case write_status::cannot_create:
      return sfnt_status::cannot_create;
    case write_status::write_error:
      break;
  }
  return sfnt_status::write_error;
}

}  // namespace glyforge::fonts
