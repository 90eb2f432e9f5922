#include "ptntool/sheet.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "platform/platform.h"
#include "ptntool/chart.h"
#include "ptntool/code_text.h"
#include "ptntool/glyphs.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

// ---- Layouts ----

// The trail bytes that begin the rows of a page, as Big5 tables are
// charted: 40 to 7E, then A1 to FE, sixteen to a row; the cells of 7F, A0
// and FF are no codes.
constexpr std::array<std::uint8_t, 10> page_rows = {0x40, 0x50, 0x60, 0x70, 0xA0,
                                                    0xB0, 0xC0, 0xD0, 0xE0, 0xF0};

// One chart: its rows, each sixteen codes from a first code, and the name
// of its image.
struct chart_plan {
  std::string path;
  std::string leads;  // "lead byte FA", "lead bytes FA to FD"
  std::vector<std::uint16_t> rows;
  bool big5_only = false;  // cells that are no Big5 code are left blank
};

std::string hex2(unsigned v) { return hex4(static_cast<std::uint16_t>(v)).substr(2); }

std::string leads_text(unsigned first, unsigned last) {
  if (first == last) return "lead byte " + hex2(first);
  return "lead bytes " + hex2(first) + " to " + hex2(last);
}

bool in_range(const sheet_request& o, unsigned code) { return code >= o.from && code <= o.to; }

// OUT.png with the lead byte before its extension: OUT-FA.png.
std::string page_path(const std::string& out, unsigned lead) {
  const std::size_t base = platform::dir_prefix(out.c_str());
  const std::size_t dot = out.rfind('.');
  const std::string tag = "-" + hex2(lead);
  if (dot == std::string::npos || dot <= base) return out + tag;
  return out.substr(0, dot) + tag + out.substr(dot);
}

// Every run of sixteen codes that holds a glyph of the range.
chart_plan whole_chart(const glyph_table& t, const sheet_request& o) {
  chart_plan p;
  p.path = o.out;
  unsigned first = 0x100, last = 0;
  t.each([&](std::uint16_t code) {
    if (!in_range(o, code)) return;
    const auto run = static_cast<std::uint16_t>(code & 0xFFF0);
    if (!p.rows.empty() && p.rows.back() == run) return;
    p.rows.push_back(run);
    first = std::min(first, unsigned(run >> 8));
    last = run >> 8;
  });
  p.leads = p.rows.empty() ? "no glyph" : leads_text(first, last);
  return p;
}

// A chart for every lead byte that holds a glyph of the range at a Big5
// code; n_outside counts the glyphs at other codes, which no page shows.
std::vector<chart_plan> page_charts(const glyph_table& t, const sheet_request& o,
                                    std::uint64_t& n_outside) {
  std::array<bool, 256> held{};
  n_outside = 0;
  t.each([&](std::uint16_t code) {
    if (!in_range(o, code)) return;
    if (codes::big5_code(code))
      held[code >> 8] = true;
    else
      ++n_outside;
  });
  std::vector<chart_plan> pages;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    if (!held[lead]) continue;
    chart_plan p;
    p.path = page_path(o.out, lead);
    p.leads = leads_text(lead, lead);
    p.big5_only = true;
    for (std::uint8_t r : page_rows) p.rows.push_back(static_cast<std::uint16_t>(lead << 8 | r));
    pages.push_back(std::move(p));
  }
  return pages;
}

// ---- Drawing ----

constexpr std::array<const char*, 16> hex_digits = {"0", "1", "2", "3", "4", "5", "6", "7",
                                                    "8", "9", "A", "B", "C", "D", "E", "F"};

// The title names the file as given; a name too long for the line loses
// its beginning.
std::string title_of(const std::string& name, const glyph_table& t, const chart_plan& p,
                     std::uint32_t chars) {
  const std::string rest =
      "  " + t.kind_text + ", glyph size " + std::to_string(t.size) + ", " + p.leads;
  std::string n = name;
  if (n.size() + rest.size() > chars && chars > rest.size() + 3) {
    const std::size_t keep = chars - rest.size() - 3;
    if (n.size() > keep) n = "..." + n.substr(n.size() - keep);
  }
  return n + rest;
}

// The image of one chart, in memory; false with the reason in why.
bool draw_chart(const glyph_table& t, const sheet_request& o, const std::string& name,
                const chart_plan& p, std::vector<std::uint8_t>& bytes, std::string& why) {
  const chart::geometry g =
      chart::make_geometry(static_cast<std::uint32_t>(o.scale), t.size, 16, 4);
  chart::image im;
  if (!chart::begin(im, g, chart::height_of(g, p.rows.size()))) {
    why = im.w.error;
    return false;
  }
  chart::band b;
  b.start(g.width, g.top);
  const std::uint32_t chars = (g.width / g.s - 4) / 6;
  chart::draw_title(b, g, title_of(name, t, p, chars));
  std::vector<std::string> labels(hex_digits.begin(), hex_digits.end());
  chart::draw_column_labels(b, g, labels);
  bool ok = chart::put(im, b);
  for (std::size_t i = 0; ok && i < p.rows.size(); ++i) {
    const std::uint16_t first = p.rows[i];
    chart::start_row(b, g, hex4(first));
    for (std::uint32_t col = 0; col < 16; ++col) {
      const auto code = static_cast<std::uint16_t>(first + col);
      if ((p.big5_only && !codes::big5_code(code)) || !in_range(o, code))
        chart::draw_none(b, g, col);
      else if (t.holds(code))
        chart::draw_glyph(b, g, col, t, code);
      else
        chart::draw_empty(b, g, col);
    }
    ok = chart::put(im, b);
  }
  if (ok) {
    chart::start_end(b, g, !p.rows.empty());
    ok = chart::put(im, b) && chart::end(im);
  }
  if (!ok) {
    why = im.w.error;
    return false;
  }
  bytes = std::move(im.bytes);
  return true;
}

}  // namespace

int sheet_command(const sheet_request& o, std::FILE*, std::FILE* err) {
  const std::string& name = o.operands[0];
  glyph_table t;
  if (!load_glyphs(name, o.raw, err, t)) return 2;

  std::vector<chart_plan> plans;
  if (o.pages) {
    std::uint64_t outside = 0;
    plans = page_charts(t, o, outside);
    if (outside != 0)
      std::fprintf(err, "ptntool: %s: %llu glyph%s at codes outside Big5 on no page; a chart "
                   "without --pages shows %s\n", name.c_str(),
                   static_cast<unsigned long long>(outside), outside == 1 ? "" : "s",
                   outside == 1 ? "it" : "them");
    if (plans.empty()) {
      std::fprintf(err, "ptntool: %s: no glyph from %s to %s at a Big5 code; no chart written\n",
                   name.c_str(), hex4(o.from).c_str(), hex4(o.to).c_str());
      return 1;
    }
  } else {
    plans.push_back(whole_chart(t, o));
    const std::uint64_t rows = plans[0].rows.size();
    if (rows > chart::max_rows) {
      std::fprintf(err, "ptntool: %s: the chart would have %llu rows, more than %llu; give "
                   "--from and --to to chart a range of codes, or --pages for one chart a lead "
                   "byte\n", name.c_str(), static_cast<unsigned long long>(rows),
                   static_cast<unsigned long long>(chart::max_rows));
      return 2;
    }
  }

  // Every image is checked before the first is written: none is the file
  // read, and none exists unless --force.
  for (const auto& p : plans) {
    if (same_file(name, p.path)) {
      std::fprintf(err, "ptntool: %s is the file read; ptntool never writes to it\n",
                   p.path.c_str());
      return 2;
    }
    if (!o.force && platform::name_exists(p.path.c_str())) {
      std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", p.path.c_str());
      return 1;
    }
  }
  const chart::geometry g = chart::make_geometry(static_cast<std::uint32_t>(o.scale), t.size, 16, 4);
  const std::uint64_t height = chart::height_of(g, plans[0].rows.size());
  if (height > png_max_side) {
    std::fprintf(err, "ptntool: %s: the sheet would be %llu pixels high, more than PNG allows; "
                 "give a smaller --scale\n", o.out.c_str(), static_cast<unsigned long long>(height));
    return 2;
  }

  std::size_t written = 0;
  for (const auto& p : plans) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!draw_chart(t, o, name, p, bytes, why)) {
      std::fprintf(err, "ptntool: cannot write %s: %s\n", p.path.c_str(), why.c_str());
      return 2;
    }
    const int status = chart::write(bytes, p.path, o.force, err);
    if (status != 0) {
      if (written != 0)
        std::fprintf(err, "ptntool: %zu of %zu charts were written before %s\n", written,
                     plans.size(), p.path.c_str());
      return status;
    }
    ++written;
  }
  return 0;
}

}  // namespace glyforge::ptntool
