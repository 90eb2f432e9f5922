/*
 * Turns stored bitmaps into lines of text and lays them out side by side. form_for and columns_for
 * settle form and width from the output stream, and pixels_of unpacks a stored bitmap into bits,
 * row after row. draw_panels has glyph_lines draw each panel that has pixels and joins the results
 * line by line, so both must agree on the number of lines a glyph takes.
 */
#include "ptntool/glyph_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace glyforge::ptntool {

namespace {

// ---- Tables ----

constexpr char upper_half[] = "\u2580", lower_half[] = "\u2584", full_block[] = "\u2588";
constexpr unsigned default_columns = 80;
constexpr std::size_t gap = 2;

// UTF-8 however the codeset names it: UTF-8, utf8, CP65001.
bool is_utf8(const char* codeset) {
  if (!codeset) return false;
  // Dropping - and _ and lowering A to Z by hand keeps the comparison independent of the locale.
  std::string s;
  for (const char* p = codeset; *p; ++p)
    if (*p != '-' && *p != '_') s += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
  return s == "utf8" || s == "cp65001";
}

// Characters of a line: a half block is three bytes of UTF-8 and one
// column of the terminal.
std::size_t columns_of(const std::string& line) {
  std::size_t n = 0;
  for (unsigned char c : line)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

text_form form_for(std::FILE* out, bool ascii) {
  // Output to a pipe or a file takes # and . even where the codeset is UTF-8.
  if (ascii || !platform::is_terminal(out)) return text_form::ascii;
  return is_utf8(platform::console_codeset()) ? text_form::half_blocks : text_form::ascii;
}

unsigned columns_for(std::FILE* out) {
  if (const unsigned n = platform::terminal_columns(out); n > 0) return n;
  // COLUMNS counts only when the whole string is a number from 1 to 99999: "120" is taken, while
  // "120x", "0" or an overflowing number fall back to 80.
  if (const char* c = std::getenv("COLUMNS"); c && *c) {
    char* end = nullptr;
    const long n = std::strtol(c, &end, 10);
    if (*end == '\0' && n > 0 && n < 100000) return static_cast<unsigned>(n);
  }
  return default_columns;
}

// Pixel (2, 5) of a glyph of size 24 lands at 2 * 24 + 5 = 53, the order glyph_lines reads. For a
// code not held, the place of -1 would point outside the bitmaps.
std::vector<bool> pixels_of(const glyph_table& t, std::uint16_t code) {
  std::vector<bool> px(std::size_t(t.size) * t.size);
  const std::span<const std::uint8_t> bitmap = t.bitmap(code);
  for (std::uint32_t r = 0; r < t.size; ++r)
    for (std::uint32_t c = 0; c < t.size; ++c)
      px[std::size_t(r) * t.size + c] = pattern::ink_at(t.layout, bitmap, r, c);
  return px;
}

std::vector<std::string> glyph_lines(const std::vector<bool>& px, std::uint32_t size,
                                     text_form f, bool invert) {
  // The half-block loop asks for row r + 1, which equals size at the end of an odd glyph; the
  // range test must come first, as px has no such row.
  const auto at = [&](std::uint32_t r, std::uint32_t c) {
    return r < size && (px[std::size_t(r) * size + c] != invert);
  };
  std::vector<std::string> lines;
  if (f == text_form::ascii) {
    for (std::uint32_t r = 0; r < size; ++r) {
      std::string line(size, '.');
      for (std::uint32_t c = 0; c < size; ++c)
        if (at(r, c)) line[c] = '#';
      lines.push_back(std::move(line));
    }
    return lines;
  }
  // An odd size ends in a line whose lower half is blank, whatever invert.
  for (std::uint32_t r = 0; r < size; r += 2) {
    std::string line;
    for (std::uint32_t c = 0; c < size; ++c) {
      const bool top = at(r, c), bottom = at(r + 1, c);
      line += top && bottom ? full_block : top ? upper_half : bottom ? lower_half : " ";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void draw_panels(std::FILE* out, std::span<const panel> panels, std::uint32_t size, text_form f,
                 bool invert, unsigned columns) {
  // A heading has at least as many bytes as columns, so a width taken from bytes keeps the padding
  // width - columns_of(s) from wrapping below zero.
  std::size_t width = size;
  for (const auto& p : panels) width = std::max(width, p.heading.size());
  // n panels take n * width + (n - 1) * gap columns. With 80 columns and width 24 that is 82 / 26
  // = 3 panels, 76 columns wide; a terminal too narrow for one still gets one.
  const std::size_t per_row = std::max<std::size_t>(1, (columns + gap) / (width + gap));
  // Must match what glyph_lines returns, since g is indexed up to it: size 15 gives 15 lines in
  // ASCII and 8 in half blocks.
  const std::size_t line_count = f == text_form::ascii ? size : (size + 1) / 2;

  for (std::size_t first = 0; first < panels.size(); first += per_row) {
    const std::size_t last = std::min(panels.size(), first + per_row);
    std::vector<std::string> lines(line_count + 1);
    for (std::size_t i = first; i < last; ++i) {
      const std::vector<std::string> g =
          panels[i].px.empty() ? std::vector<std::string>(line_count, std::string(size, ' '))
                               : glyph_lines(panels[i].px, size, f, invert);
      const auto add = [&](std::string& line, const std::string& s) {
        if (i != first) line.append(gap, ' ');
        line += s;
        line.append(width - columns_of(s), ' ');
      };
      add(lines[0], panels[i].heading);
      for (std::size_t l = 0; l < line_count; ++l) add(lines[l + 1], g[l]);
    }
    for (auto& line : lines) {
      // On a line of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole
      // line is erased.
      line.erase(line.find_last_not_of(' ') + 1);
      std::fputs(line.c_str(), out);
      std::fputc('\n', out);
    }
    std::fputc('\n', out);
  }
}

}  // namespace glyforge::ptntool
