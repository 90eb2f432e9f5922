/*
 * Tests whether sfnt and PCF data really contain the directories and tables they declare, and
 * collects the faulty glyphs of a BDF text. The two binary checks prove that a field lies in the
 * data before reading it, and add offsets and sizes in 64 bits so that 32-bit values cannot wrap;
 * they answer just yes or no. check_bdf walks the text line by line with a single glyph_state,
 * where note keeps a glyph's first fault and close_glyph files it and clears the state. A fault
 * does not end the walk, so one pass can report many glyphs, in file order.
 */
#include "fonts/font_check.h"

#include <algorithm>
#include <charconv>

#include "messages/catalog.h"

namespace glyforge::fonts {

namespace {

// ---- Bytes ----

std::uint32_t be16(std::span<const std::uint8_t> d, std::size_t at) {
  // None of these readers checks its bounds; the caller must have made sure that the bytes are
  // there.
  return std::uint32_t{d[at]} << 8 | d[at + 1];
}

std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
  return be16(d, at) << 16 | be16(d, at + 2);
}

std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at + 3]} << 24 | std::uint32_t{d[at + 2]} << 16 |
         std::uint32_t{d[at + 1]} << 8 | d[at];
}

// A half-open range, so neighbours such as 0..12 and 12..28 do not meet. A range of 0, 0 meets
// nothing, which lets a font without a collection header pass one in.
struct range {
  std::uint64_t begin, end;
  bool meets(const range& r) const { return begin < r.end && r.begin < end; }
};

// ---- sfnt ----

// The offset table of one face at offset, and its tables.
bool face_whole(std::span<const std::uint8_t> d, std::uint64_t offset, const range& header) {
  const std::uint64_t size = d.size();
  if (offset + 12 > size) return false;
  const std::uint64_t tables = be16(d, static_cast<std::size_t>(offset + 4));
  // Twelve bytes of offset table and a 16-byte record for each table: ten tables take 172 bytes.
  const range dir{offset, offset + 12 + 16 * tables};
  if (dir.end > size || dir.meets(header)) return false;
  for (std::uint64_t i = 0; i < tables; ++i) {
    const auto at = static_cast<std::size_t>(dir.begin + 12 + 16 * i);
    const range t{be32(d, at + 8), std::uint64_t{be32(d, at + 8)} + be32(d, at + 12)};
    if (t.end > size) return false;
    // A table may not lie over the directories that describe it. Empty tables are exempt, as their
    // offset means nothing, and overlaps between two tables are not examined.
    if (t.end > t.begin && (t.meets(dir) || t.meets(header))) return false;
  }
  return true;
}

// ---- BDF ----

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The blank-separated words of a line.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !is_blank(line[j])) ++j;
    if (j > i) w.push_back(line.substr(i, j - i));
    i = j;
  }
  return w;
}

bool number(std::string_view s, long& v) {
  // from_chars takes no plus sign, so one is removed first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word must be a number. For "12x" the result is false although v already holds 12, so
  // callers must not use v after a failure.
  return ec == std::errc{} && p == s.data() + s.size();
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// One glyph while its lines go by.
struct glyph_state {
  bool open = false;
  bool bbx = false, bitmap = false, faulty = false;
  long width = 0, height = 0, rows = 0;
  bdf_fault fault;  // line, encoding and name of the glyph; what when faulty
};

void note(glyph_state& g, std::size_t line, bdf_fault_kind what) {
  // The first fault stands, because later ones in the same glyph are often only its consequences.
  if (g.faulty) return;
  g.faulty = true;
  g.fault.line = line;
  g.fault.what = what;
}

void close_glyph(glyph_state& g, bdf_check& out) {
  // A glyph without a fault leaves no trace in the result. The reset readies the state for the
  // next STARTCHAR.
  if (g.faulty) out.faults.push_back(g.fault);
  g = glyph_state{};
}

}  // namespace

bool sfnt_whole(std::span<const std::uint8_t> d) {
  if (d.size() >= 12 && d[0] == 't' && d[1] == 't' && d[2] == 'c' && d[3] == 'f') {
    const std::uint64_t faces = be32(d, 8);
    // The collection header is 12 bytes and one 4-byte offset per face; it must fit before the
    // loop reads those offsets.
    const range header{0, 12 + 4 * faces};
    if (header.end > d.size()) return false;
    for (std::uint64_t i = 0; i < faces; ++i)
      if (!face_whole(d, be32(d, static_cast<std::size_t>(12 + 4 * i)), header)) return false;
    return true;
  }
  return face_whole(d, 0, range{0, 0});
}

bool pcf_whole(std::span<const std::uint8_t> d) {
  if (d.size() < 8) return false;
  const std::uint64_t tables = le32(d, 4);
  const std::uint64_t toc_end = 8 + 16 * tables;
  if (toc_end > d.size()) return false;
  // bdftopcf gives its last table a size beyond the end of the file, which
  // FreeType takes as up to the end: only the last table may run over.
  std::uint64_t last = 0;
  // The table that starts furthest into the file counts as the last, whatever its place in the
  // directory, so the largest offset has to be known before any size is judged.
  for (std::uint64_t i = 0; i < tables; ++i)
    last = std::max<std::uint64_t>(last, le32(d, static_cast<std::size_t>(8 + 16 * i + 12)));
  for (std::uint64_t i = 0; i < tables; ++i) {
    const auto at = static_cast<std::size_t>(8 + 16 * i);
    const std::uint64_t size = le32(d, at + 8), offset = le32(d, at + 12);
    // Every table, the last included, must start after the directory and inside the file.
    if (offset < toc_end || offset >= d.size()) return false;
    if (offset != last && offset + size > d.size()) return false;
  }
  return true;
}

bdf_check check_bdf(std::string_view text) {
  bdf_check out;
  long font_w = -1, font_h = -1;
  bool ended = false;
  glyph_state g;
  std::size_t line_no = 0;
  while (!text.empty() && !ended) {
    ++line_no;
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    const std::vector<std::string_view> w = words_of(line);
    const std::string_view key = w.empty() ? std::string_view{} : w[0];

    // This comes before the keyword tests: once BITMAP is seen, any line but these three is a row.
    // A blank line therefore counts as a row and is noted as not hex.
    if (g.open && g.bitmap && key != "ENDCHAR" && key != "STARTCHAR" && key != "ENDFONT") {
      // A bitmap row: hex digits, at least a byte's two for every eight pixels.
      ++g.rows;
      const std::string_view row = w.empty() ? std::string_view{} : w[0];
      bool hex = w.size() == 1;
      for (char c : row) hex = hex && is_hex(c);
      // A width of 9 needs (9 + 7) / 8 * 2 = 4 digits. Longer rows are accepted.
      if (!hex)
        note(g, line_no, bdf_fault_kind::not_hex);
      else if (static_cast<long>(row.size()) < (g.width + 7) / 8 * 2)
        note(g, line_no, bdf_fault_kind::short_row);
      continue;
    }
    if (key == "FONTBOUNDINGBOX" && w.size() >= 3) {
      // If either number is unreadable both go back to -1, which switches off the size comparison
      // for the glyphs that follow.
      if (!number(w[1], font_w) || !number(w[2], font_h)) font_w = font_h = -1;
    } else if (key == "STARTCHAR" || key == "ENDFONT") {
      if (g.open) {
        // The glyph is still open, so its ENDCHAR is missing. The fault carries the line that
        // interrupted it, and the glyph is filed before the next one starts.
        note(g, line_no, bdf_fault_kind::no_endchar);
        close_glyph(g, out);
      }
      if (key == "ENDFONT") {
        ended = true;
        break;
      }
      g.open = true;
      g.fault.line = line_no;
      g.fault.name = w.size() > 1 ? std::string(line.substr(line.find(w[1]))) : "";
      while (!g.fault.name.empty() && is_blank(g.fault.name.back())) g.fault.name.pop_back();
    } else if (!g.open) {
      // Outside a glyph, lines such as properties and comments are passed over.
      continue;
    } else if (key == "ENCODING" && w.size() >= 2) {
      long e = -1;
      if (number(w[1], e)) g.fault.encoding = e;
    } else if (key == "BBX") {
      long v[4] = {0, 0, 0, 0};
      bool ok = w.size() == 5;
      for (std::size_t i = 0; ok && i < 4; ++i) ok = number(w[i + 1], v[i]);
      g.bbx = true;
      g.width = v[0];
      g.height = v[1];
      // Only width and height must not be negative; the two offsets after them may be.
      if (!ok || v[0] < 0 || v[1] < 0)
        note(g, line_no, bdf_fault_kind::negative_bbx);
      else if ((font_w >= 0 && v[0] > font_w) || (font_h >= 0 && v[1] > font_h))
        note(g, line_no, bdf_fault_kind::bbx_too_large);
    } else if (key == "BITMAP") {
      if (!g.bbx) note(g, line_no, bdf_fault_kind::no_bbx);
      g.bitmap = true;
    } else if (key == "ENDCHAR") {
      // Rows are compared with the height only if there was a BITMAP. A glyph of height 0 with no
      // rows passes.
      if (!g.bitmap)
        note(g, line_no, bdf_fault_kind::no_bitmap);
      else if (g.rows != g.height)
        note(g, line_no, bdf_fault_kind::row_count);
      close_glyph(g, out);
    }
  }
  // Text that stops inside a glyph adds no fault of its own: the glyph is filed only if it had one
  // already, and cut_short reports the missing end.
  if (g.open) close_glyph(g, out);
  out.cut_short = !ended;
  return out;
}

const char* bdf_fault_text(bdf_fault_kind k) {
  switch (k) {
    case bdf_fault_kind::no_bitmap: return catalog::tr("no BITMAP");
    case bdf_fault_kind::no_bbx: return catalog::tr("no BBX before its BITMAP");
    case bdf_fault_kind::negative_bbx: return catalog::tr("a BBX that is negative or not four numbers");
    case bdf_fault_kind::bbx_too_large: return catalog::tr("a BBX larger than the FONTBOUNDINGBOX");
    case bdf_fault_kind::not_hex: return catalog::tr("a bitmap row that is not hex");
    case bdf_fault_kind::short_row: return catalog::tr("a bitmap row too short for the BBX width");
    case bdf_fault_kind::row_count: return catalog::tr("not as many bitmap rows as the BBX height");
    case bdf_fault_kind::no_endchar: return catalog::tr("no ENDCHAR");
  }
  return "";
}

}  // namespace glyforge::fonts
