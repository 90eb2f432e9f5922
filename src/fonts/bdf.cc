/*
 * Turns glyph bitmaps into the text of a BDF font and, through write_bdf, into a file on disk.
 * make_bdf first settles which glyphs stay and under which encoding, and formats afterwards,
 * because the header has to state a count that is known only then. The whole text is built in
 * memory before the output path is touched, so refused input leaves nothing behind on disk. The
 * font name appears in two forms: plain ASCII for the FONT line and FAMILY_NAME, and escaped UTF-8
 * for FACE_NAME.
 */
#include "fonts/bdf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "fonts/code_point.h"
#include "platform/platform.h"

namespace glyforge::fonts {

namespace {

// ---- Constants ----

// 72 dots an inch, so that the point size equals the pixel size and every
// reader derives the same pixel size from SIZE, POINT_SIZE or PIXEL_SIZE.
constexpr int resolution = 72;
constexpr int swidth = 1000;  // a full em: the cell is as wide as it is high
constexpr char default_family[] = "EUDC";

// The last two fields of the FONT name, written again as CHARSET_REGISTRY and CHARSET_ENCODING.
// Taking both places from one pair keeps them in agreement.
struct registry_names {
  const char* registry;
  const char* encoding;
};

constexpr registry_names unicode_names = {"ISO10646", "1"};
constexpr registry_names big5_names = {"Big5.ETen", "0"};

// ---- Conversions ----

using platform::converter;

// Appends n bytes as the inside of a quoted property. Bytes from 0x80 up pass unchanged, so UTF-8
// sequences survive, while an escaped line feed cannot end the property line early. Doubling the
// backslash keeps a literal one apart from the start of a \xHH escape.
void append_escaped(std::string& out, const char* p, std::size_t n) {
  char hex[5];
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
}

// The name field's text, as make_bdf's FAMILY_NAME: printable ASCII
// without the characters that an XLFD name reserves, else default_family.
std::string family_of(std::span<const std::uint8_t> text) {
  if (text.empty()) return default_family;
  // A hyphen would split the FONT name into extra fields. One unfit byte rejects the whole name,
  // so a name with any Big5 lead byte becomes default_family here and survives only in FACE_NAME.
  for (std::uint8_t c : text)
    if (c < 0x20 || c > 0x7E || c == '-' || c == '*' || c == '?' || c == ',' || c == '"' ||
        c == '\\')
      return default_family;
  return std::string(text.begin(), text.end());
}

// The name field up to its first NUL, without trailing spaces.
std::span<const std::uint8_t> name_text(std::span<const std::uint8_t, pattern::name_bytes> name) {
  std::size_t n = 0;
  while (n < name.size() && name[n] != 0) ++n;
  while (n > 0 && name[n - 1] == ' ') --n;
  // A view into the caller's array, valid only as long as that array. A field of nothing but
  // spaces gives an empty view.
  return name.first(n);
}

// ---- Writing ----

void hex_row(std::string& out, const ink_bitmap& ink, std::size_t at, std::size_t n) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[ink[at + i] >> 4];
    out += digits[ink[at + i] & 0xF];
  }
  out += '\n';
}

// A glyph that will be written: its index in the caller's span, so that no bitmap is copied, and
// the encoding it took.
struct entry {
  std::size_t glyph;
  std::uint32_t encoding;
};

}  // namespace

// Each round converts what it can, then escapes the byte that stopped it and resumes one byte
// later. If conversion of 41 FF 42 stops at FF, the rounds give A, \xFF and B.
std::string name_property(std::span<const std::uint8_t, pattern::name_bytes> name) {
  const auto text = name_text(name);
  std::string out;
  converter conv("UTF-8", "BIG5");
  std::size_t at = 0;
  while (at < text.size()) {
    // Converts as far as it can; the byte it stops at is escaped.
    std::array<char, pattern::name_bytes> in{};
    // Four bytes is the longest UTF-8 sequence, so the output does not run out of room before the
    // input ends.
    std::array<char, 4 * pattern::name_bytes> buf{};
    std::size_t il = text.size() - at, ol = buf.size();
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), in.begin());
    char* ip = in.data();
    char* op = buf.data();
    // Stays true when there is no converter, so every byte of the name, plain ASCII included, is
    // then written as \xHH.
    bool stopped = true;
    if (conv.ok()) {
      conv.reset();
      stopped = conv.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1);
    }
    append_escaped(out, buf.data(), static_cast<std::size_t>(op - buf.data()));
    at += static_cast<std::size_t>(ip - in.data());
    // A lead byte cut off from its trail byte at the end of the name also arrives here and is
    // escaped alone.
    if (stopped && at < text.size()) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", text[at]);
      out += hex;
      ++at;
    }
  }
  return out;
}

// text and report are cleared before the checks, so a refused call never leaves old results in
// them. After no_glyphs, report.skipped still tells why each glyph was dropped.
bdf_status make_bdf(std::span<const ink_glyph> glyphs, int size, const bdf_options& options,
                    std::string& text, bdf_report& report) {
  text.clear();
  report = bdf_report{};
  if (!valid_size(size)) return bdf_status::bad_size;
  if (glyphs.size() > pattern::max_records) return bdf_status::too_many;

  pattern::order_buf order_of;
  const std::span<const std::uint16_t> order = in_code_order(glyphs, order_of);

  const bool unicode = options.reg == registry::unicode;
  converter conv("UTF-32BE", "BIG5");
  // One flag for each possible encoding; packed as bits, the Unicode case takes 136 KiB.
  std::vector<bool> taken(unicode ? 0x110000 : 0x10000, false);
  std::vector<entry> entries;
  entries.reserve(glyphs.size());
  for (std::size_t i : order) {
    const std::uint16_t code = glyphs[i].code;
    std::uint32_t enc = code;
    if (unicode) enc = code_point_of(conv, code);
    // code_point_of returns 0 for a code without a code point, and the bound keeps the index into
    // taken valid. With the Big5 registry only code 0 can fail here.
    if (enc == 0 || enc >= taken.size()) {
      report.skipped.push_back({code, bdf_skip_reason::no_code_point});
      continue;
    }
    // The test is on the encoding, not the code, since two different Big5 codes may map to one
    // code point.
    if (taken[enc]) {
      report.skipped.push_back({code, bdf_skip_reason::duplicate});
      continue;
    }
    taken[enc] = true;
    entries.push_back({i, enc});
  }
  if (entries.empty()) return bdf_status::no_glyphs;

  const registry_names& reg = unicode ? unicode_names : big5_names;
  // An eighth of the cell lies below the baseline, and ascent is the remainder, so the two add up
  // to size despite rounding: size 20 gives descent 2 and ascent 18.
  const int descent = size / 8;
  const int ascent = size - descent;
  // POINT_SIZE counts tenths of a point, so size 24 gives 240.
  const int point = size * 10;
  const std::string family = family_of(name_text(options.name));
  char line[256];

  std::string props;
  int nprops = 0;
  // Counts as it appends, so STARTPROPERTIES states the right number when a property is added. The
  // value goes in unescaped: a quoted one must have its quotes doubled already.
  auto prop = [&](const char* key, const std::string& value, bool quoted) {
    props += key;
    props += quoted ? " \"" + value + "\"\n" : " " + value + "\n";
    ++nprops;
  };
  prop("FOUNDRY", "glyforge", true);
  prop("FAMILY_NAME", family, true);
  prop("WEIGHT_NAME", "Medium", true);
  prop("SLANT", "R", true);
  prop("SETWIDTH_NAME", "Normal", true);
  prop("ADD_STYLE_NAME", "", true);
  prop("PIXEL_SIZE", std::to_string(size), false);
  prop("POINT_SIZE", std::to_string(point), false);
  prop("RESOLUTION_X", std::to_string(resolution), false);
  prop("RESOLUTION_Y", std::to_string(resolution), false);
  prop("SPACING", "C", true);
  prop("AVERAGE_WIDTH", std::to_string(size * 10), false);
  prop("CHARSET_REGISTRY", reg.registry, true);
  prop("CHARSET_ENCODING", reg.encoding, true);
  prop("FONT_ASCENT", std::to_string(ascent), false);
  prop("FONT_DESCENT", std::to_string(descent), false);
  prop("FACE_NAME", name_property(options.name), true);

  const std::size_t bpr = row_bytes(size);
  // Only an estimate to avoid regrowth: about 120 bytes of headings a glyph, then two digits a
  // byte and a line end for each row.
  text.reserve(1024 + entries.size() * (120 + static_cast<std::size_t>(size) * (2 * bpr + 1)));
  text += "STARTFONT 2.1\n";
  // These fields repeat the property values above and must change together with them. The double
  // hyphen is the empty ADD_STYLE_NAME.
  std::snprintf(line, sizeof line, "FONT -glyforge-%s-Medium-R-Normal--%d-%d-%d-%d-C-%d-%s-%s\n",
                family.c_str(), size, point, resolution, resolution, size * 10, reg.registry,
                reg.encoding);
  text += line;
  std::snprintf(line, sizeof line, "SIZE %d %d %d\nFONTBOUNDINGBOX %d %d 0 %d\n", size,
                resolution, resolution, size, size, -descent);
  text += line;
  text += "STARTPROPERTIES " + std::to_string(nprops) + "\n" + props + "ENDPROPERTIES\n";
  text += "CHARS " + std::to_string(entries.size()) + "\n";

  for (const entry& e : entries) {
    const ink_glyph& g = glyphs[e.glyph];
    if (!unicode)
      std::snprintf(line, sizeof line, "STARTCHAR big5-%04X\n", g.code);
    else if (e.encoding <= 0xFFFF)
      std::snprintf(line, sizeof line, "STARTCHAR uni%04X\n", e.encoding);
    else
      std::snprintf(line, sizeof line, "STARTCHAR u%X\n", e.encoding);
    text += line;
    std::snprintf(line, sizeof line,
                  "ENCODING %u\nSWIDTH %d 0\nDWIDTH %d 0\nBBX %d %d 0 %d\nBITMAP\n",
                  static_cast<unsigned>(e.encoding), swidth, size, size, size, -descent);
    text += line;
    // Row r starts at byte r * bpr, and its padding bits are written too, since BDF rows are whole
    // bytes.
    for (int r = 0; r < size; ++r) hex_row(text, g.ink, static_cast<std::size_t>(r) * bpr, bpr);
    text += "ENDCHAR\n";
  }
  text += "ENDFONT\n";
  report.written = static_cast<std::uint32_t>(entries.size());
  return bdf_status::ok;
}

bdf_status write_bdf(const char* path, bool force, std::span<const ink_glyph> glyphs, int size,
                     const bdf_options& options, bdf_report& report) {
  std::string text;
  const bdf_status made = make_bdf(glyphs, size, options, text, report);
  if (made != bdf_status::ok) return made;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size());
  switch (write_new_file(path, data, force)) {
    case write_status::ok:
      return bdf_status::ok;
    case write_status::exists:
      return bdf_status::exists;
    case write_status::cannot_create:
      return bdf_status::cannot_create;
    case write_status::write_error:
      break;
  }
  return bdf_status::write_error;
}

}  // namespace glyforge::fonts
