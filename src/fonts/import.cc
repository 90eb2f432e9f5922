#include "fonts/import.h"

#include <ft2build.h>
#include FT_BDF_H
#include FT_BITMAP_H

#include <algorithm>
#include <array>
#include <string_view>
#include <cerrno>
#include <strings.h>

#include "codes/codes.h"
#include "fonts/cp950.h"
#include "fonts/face.h"
#include "fonts/font_check.h"
#include "fonts/place.h"
#include "pattern/format.h"

namespace glyforge::fonts {

namespace {

// ---- Constants ----

// Pixels by which rounding carries a glyph's ink over an edge of the cell,
// and at large sizes the overshoot of its pointed and round strokes: two
// up to 40 pixels, then a sixteenth of the size (3 at 48, 4 at 64).
constexpr int rounding_slack(int n) { return n <= 40 ? 2 : (n + 8) / 16; }

// Common ideographs, in their order of frequency in Chinese text: the
// sample by whose ink a font whose ideographs overflow its em box is given
// one baseline. It is the same whatever glyphs are picked, so that every
// import from a font at a size lands on the same baseline.
constexpr std::u32string_view common_ideographs =
    U"的一是不了在人有我他這個們中來上大為和國地到以說時要就出會可也你對生"
    U"能而子那得於著下自之年過發後作裡用道行所然家種事成方多經麼去法學如都";

struct ft_bitmap {
  FT_Library lib;
  FT_Bitmap bitmap;
  explicit ft_bitmap(FT_Library l) : lib(l) { FT_Bitmap_Init(&bitmap); }
  ~ft_bitmap() { FT_Bitmap_Done(lib, &bitmap); }
  ft_bitmap(const ft_bitmap&) = delete;
  ft_bitmap& operator=(const ft_bitmap&) = delete;
};

// ---- Picks ----

pick_fault check_picks(const import_options& o, std::size_t& at) {
  for (at = 0; at < o.picks.size(); ++at) {
    const std::uint16_t code = o.picks[at].code;
    if (codes::big5_code(code) != 1) return pick_fault::not_big5;
    if (o.kind == KIND_CMEX && !codes::usr_code(code)) return pick_fault::not_for_cmex;
  }
  at = first_shared_code(o.picks);
  return at < o.picks.size() ? pick_fault::shared_code : pick_fault::none;
}

// ---- Charmaps ----

bool select_charmap(FT_Face face, registry reg) {
  if (reg == registry::unicode) return FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
  if (FT_Select_Charmap(face, FT_ENCODING_BIG5) == 0) return true;
  // BDF and PCF fonts name their encoding in CHARSET_REGISTRY; FreeType
  // gives a font that is not Unicode a single charmap of its ENCODING values.
  const char* encoding = nullptr;
  const char* reg_name = nullptr;
  if (FT_Get_BDF_Charset_ID(face, &encoding, &reg_name) != 0 || !reg_name) return false;
  if (::strncasecmp(reg_name, "big5", 4) != 0 || face->num_charmaps < 1) return false;
  return FT_Set_Charmap(face, face->charmaps[0]) == 0;
}

// The Big5 code a charmap entry goes to without picks; 0 for none. false
// when the entry plays no part.
bool code_of_entry(const import_options& o, FT_ULong c, std::uint16_t& code,
                   import_skip_reason& why) {
  code = 0;
  if (o.all) {
    code = big5_of_code_point(static_cast<std::uint32_t>(c));
    if (code == 0) return false;
    if (o.kind == KIND_CMEX && !codes::usr_code(code)) {
      why = import_skip_reason::not_for_cmex;
      code = 0;
    }
    return true;
  }
  why = import_skip_reason::no_user_code;
  if (o.reg == registry::unicode) {
    if (c < 0xE000 || c > 0xF8FF) return false;
    code = big5_of_pua(static_cast<std::uint32_t>(c));
    return true;
  }
  code = c <= 0xFFFF && codes::usr_code(static_cast<std::uint16_t>(c))
             ? static_cast<std::uint16_t>(c)
             : 0;
  return true;
}

// ---- Glyphs ----

enum class glyph_outcome { imported, skipped, damaged };

struct importer {
  const import_options& o;
  FT_Face face;
  FT_Int32 flags;
  cell where;
  ft_bitmap gray;
  glyph_set& out;
  import_report& report;

  // Loads and renders glyph gi into r; outline says whether it is one
  // with contours. False when FreeType cannot.
  bool render(FT_UInt gi, rendering& r, bool& outline) {
    FT_GlyphSlot slot = face->glyph;
    bool loaded = FT_Load_Glyph(face, gi, flags) == 0;
    outline = loaded && slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0;
    if (loaded && slot->format != FT_GLYPH_FORMAT_BITMAP)
      loaded = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
    // A bitmap of some size without a buffer is no drawing: a damaged
    // font, which FreeType may hand over so. It is never converted.
    const auto unbuffered = [](const FT_Bitmap* m) { return m->rows > 0 && m->width > 0 && !m->buffer; };
    const FT_Bitmap* b = &slot->bitmap;
    if (loaded && unbuffered(b)) loaded = false;
    if (loaded && b->pixel_mode != FT_PIXEL_MODE_MONO && b->pixel_mode != FT_PIXEL_MODE_GRAY) {
      loaded = FT_Bitmap_Convert(gray.lib, b, &gray.bitmap, 1) == 0;
      b = &gray.bitmap;
    }
    if (!loaded || unbuffered(b)) return false;
    const long step = b->pitch < 0 ? -static_cast<long>(b->pitch) : b->pitch;
    r.buffer = b->pitch < 0 && b->rows > 0 ? b->buffer + (b->rows - 1) * step : b->buffer;
    r.pitch = b->pitch;
    r.width = static_cast<int>(b->width);
    r.rows = static_cast<int>(b->rows);
    r.mono = b->pixel_mode == FT_PIXEL_MODE_MONO;
    r.grays = b->num_grays;
    r.left = slot->bitmap_left;
    r.top = slot->bitmap_top;
    return true;
  }

  // An outline larger than the cell, drawn again scaled down so that its
  // ink fills the cell, and centred there; false when it cannot be.
  bool render_to_fit(FT_UInt gi, const placement& large, ink_glyph& g) {
    const int room = where.n - where.first_row;
    const double s = std::min(static_cast<double>(where.n) / large.width,
                              static_cast<double>(room) / large.height);
    FT_Matrix m = {static_cast<FT_Fixed>(s * 0x10000), 0, 0, static_cast<FT_Fixed>(s * 0x10000)};
    FT_Set_Transform(face, &m, nullptr);
    rendering r;
    bool outline = false;
    const bool drawn = render(gi, r, outline);
    FT_Set_Transform(face, nullptr, nullptr);
    if (!drawn) return false;
    cell centred = where;
    centred.centre = true;
    centred.fit = true;  // rounding may leave it a pixel too large still
    return place_glyph(r, centred, g.ink).result == place_result::scaled;
  }

  // True when glyph gi loads and is no more than twice the cell each way:
  // a damaged font may draw its glyphs far outside the em, images of
  // millions of pixels, which are no guide to the baseline and slow to
  // render.
  bool cell_sized(FT_UInt gi) {
    if (FT_Load_Glyph(face, gi, flags) != 0) return false;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const FT_Pos most = FT_Pos{2} * where.n * 64;
    return m.width >= 0 && m.height >= 0 && m.width <= most && m.height <= most;
  }

  // The baseline on which the most of the common ideographs lie in the
  // stored rows: from_metrics when they all do there. A glyph the face
  // lacks or cannot render plays no part.
  int sample_baseline(int from_metrics) {
    FT_CharMap in_use = face->charmap;
    const bool unicode = in_use && in_use->encoding == FT_ENCODING_UNICODE;
    const bool by_unicode = unicode || FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    std::array<ink_rows, common_ideographs.size()> sample{};
    std::size_t count = 0;
    for (const char32_t cp : common_ideographs) {
      const FT_ULong c = by_unicode ? static_cast<FT_ULong>(cp) : big5_of_code_point(cp);
      const FT_UInt gi = c != 0 ? FT_Get_Char_Index(face, c) : 0;
      if (gi == 0 || !cell_sized(gi)) continue;
      rendering r;
      bool outline = false;
      if (render(gi, r, outline) && ink_rows_of(r, sample[count])) ++count;
    }
    if (face->charmap != in_use && in_use) FT_Set_Charmap(face, in_use);
    return shared_baseline(std::span(sample.data(), count), where.n, where.first_row, from_metrics);
  }

  // One glyph of charmap entry c, glyph index gi, under code.
  glyph_outcome take(FT_ULong c, FT_UInt gi, std::uint16_t code) {
    const auto cc = static_cast<std::uint32_t>(c);
    rendering r;
    bool outline = false;
    if (!render(gi, r, outline)) {
      report.damaged.push_back({cc, true, damage_reason::no_load, 0, {}, 0});
      return glyph_outcome::damaged;
    }
    ink_glyph& g = out.glyphs[out.count];
    placement p = place_glyph(r, where, g.ink);
    // An outline is drawn again at the size that fits, not shrunk as pixels.
    if (p.result == place_result::scaled && outline && !render_to_fit(gi, p, g)) {
      report.skipped.push_back({cc, import_skip_reason::too_large, p.width, p.height, 0});
      return glyph_outcome::skipped;
    }
    switch (p.result) {
      case place_result::moved:
        ++report.moved;
        break;
      case place_result::scaled:
        ++report.scaled;
        break;
      case place_result::placed:
        break;
      case place_result::blank:
        if (outline) {
          report.damaged.push_back({cc, true, damage_reason::no_ink, 0, {}, 0});
          return glyph_outcome::damaged;
        }
        break;
      case place_result::too_large:
        report.skipped.push_back({cc, import_skip_reason::too_large, p.width, p.height, 0});
        return glyph_outcome::skipped;
      case place_result::outside:
        report.skipped.push_back({cc, import_skip_reason::outside, 0, 0, p.over});
        return glyph_outcome::skipped;
      case place_result::lost_row:
        report.skipped.push_back({cc, import_skip_reason::lost_row, 0, 0, 0});
        return glyph_outcome::skipped;
    }
    g.code = code;
    ++out.count;
    return glyph_outcome::imported;
  }
};

bool is_damaged(const std::vector<std::uint32_t>& bad, FT_ULong c) {
  return std::binary_search(bad.begin(), bad.end(), static_cast<std::uint32_t>(c));
}

// The start of every import: the options checked, nothing taken yet.
import_status begin(const import_options& options, glyph_set& out, import_report& report,
                    int* ft_error) {
  out.count = 0;
  out.size = options.size;
  report = import_report{};
  if (ft_error) *ft_error = 0;
  if (!valid_size(options.size)) return import_status::bad_size;
  report.pick_problem = check_picks(options, report.bad_pick);
  if (report.pick_problem != pick_fault::none) return import_status::bad_pick;
  return import_status::ok;
}

import_status status_of(font_read r) {
  switch (r) {
    case font_read::ok:
      return import_status::ok;
    case font_read::cannot_read:
      return import_status::cannot_read;
    case font_read::too_large:
      errno = EFBIG;
      return import_status::cannot_read;
    case font_read::cut_short:
      return import_status::cut_short;
  }
  return import_status::cannot_read;
}

// ---- Steps of an import ----

// The glyphs of a BDF font that check_bdf refuses, named in report; their
// ENCODING values, sorted, in bad_codes for keep_going to leave out.
import_status check_bdf_glyphs(const font_data& data, const import_options& options,
                               import_report& report, std::vector<std::uint32_t>& bad_codes) {
  if (data.kind != file_magic::bdf) return import_status::ok;
  const bdf_check check = check_bdf(
      std::string_view(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size()));
  if (check.cut_short) return import_status::cut_short;
  for (const bdf_fault& f : check.faults) {
    const bool has = f.encoding >= 0 && f.encoding <= 0x10FFFF;
    report.damaged.push_back({has ? static_cast<std::uint32_t>(f.encoding) : 0, has,
                              damage_reason::bdf_glyph, f.line, f.name, static_cast<int>(f.what)});
    if (has) bad_codes.push_back(static_cast<std::uint32_t>(f.encoding));
  }
  std::sort(bad_codes.begin(), bad_codes.end());
  return report.damaged.empty() || options.keep_going ? import_status::ok
                                                      : import_status::damaged;
}

// The face of options.face, with the charmap that numbers the glyphs.
import_status open_face(const font_data& data, const import_options& options, face_handle& h,
                        import_report& report, int* ft_error) {
  if (!h.open(data, 0)) {
    if (ft_error) *ft_error = h.error;
    return import_status::cannot_open;
  }
  report.faces = static_cast<int>(h.face->num_faces);
  if (options.face < 0 || options.face >= report.faces) return import_status::no_face;
  if (options.face != 0 && !h.open(data, options.face)) {
    if (ft_error) *ft_error = h.error;
    return import_status::cannot_open;
  }
  const bool by_code_point = !options.picks.empty() || options.all;
  if (!select_charmap(h.face, by_code_point ? registry::unicode : options.reg)) {
    report.charmaps = charmap_names(h.face);
    report.big5_charmap = select_charmap(h.face, registry::big5);
    return import_status::no_charmap;
  }
  return import_status::ok;
}

// The strike of n pixels, else the outlines at n pixels per em; flags for
// loading the glyphs so.
import_status set_size(FT_Face face, int n, import_report& report, FT_Int32& flags) {
  flags = FT_LOAD_TARGET_MONO;
  const int strike = strike_of(face, n);
  if (strike >= 0 && FT_Select_Size(face, strike) == 0) {
    report.from_strike = true;
    return import_status::ok;
  }
  if (FT_IS_SCALABLE(face) && face->units_per_EM != 0 &&
      FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(n), static_cast<FT_UInt>(n)) == 0) {
    flags |= FT_LOAD_NO_BITMAP;
    return import_status::ok;
  }
  report.strikes = strike_sizes(face);
  report.outlines = FT_IS_SCALABLE(face);
  return import_status::no_strike;
}

// Every glyph the options select, through im; bad_codes are left out.
import_status take_glyphs(importer& im, const std::vector<std::uint32_t>& bad_codes) {
  const import_options& options = im.o;
  import_report& report = im.report;
  auto take = [&](FT_ULong c, FT_UInt gi, std::uint16_t code) {
    ++report.read;
    if (is_damaged(bad_codes, c)) return true;
    if (im.out.count == pattern::max_records) return false;
    im.take(c, gi, code);
    return true;
  };
  if (!options.picks.empty()) {
    for (const char_pick& p : options.picks) {
      const FT_UInt gi = FT_Get_Char_Index(im.face, p.code_point);
      if (gi == 0) {
        ++report.read;
        report.skipped.push_back({p.code_point, import_skip_reason::not_in_font, 0, 0, 0});
      } else if (!take(p.code_point, gi, p.code)) {
        return import_status::too_many;
      }
    }
    return import_status::ok;
  }
  FT_UInt gi = 0;
  for (FT_ULong c = FT_Get_First_Char(im.face, &gi); gi != 0;
       c = FT_Get_Next_Char(im.face, c, &gi)) {
    std::uint16_t code = 0;
    import_skip_reason why = import_skip_reason::no_user_code;
    if (!code_of_entry(options, c, code, why)) continue;
    if (code == 0) {
      ++report.read;
      report.skipped.push_back({static_cast<std::uint32_t>(c), why, 0, 0, 0});
    } else if (!take(c, gi, code)) {
      return import_status::too_many;
    }
  }
  return import_status::ok;
}

// The import of a font read whole.
import_status import_data(const font_data& data, const import_options& options, glyph_set& out,
                          import_report& report, int* ft_error) {
  const int n = options.size;
  std::vector<std::uint32_t> bad_codes;
  if (const import_status s = check_bdf_glyphs(data, options, report, bad_codes);
      s != import_status::ok)
    return s;
  face_handle h;
  if (const import_status s = open_face(data, options, h, report, ft_error); s != import_status::ok)
    return s;
  FT_Int32 flags = 0;
  if (const import_status s = set_size(h.face, n, report, flags); s != import_status::ok) return s;

  cell where;
  where.n = n;
  where.baseline = baseline_of(h.face, data, options.face, n, report.baseline);
  where.first_row =
      static_cast<int>(pattern::first_stored_row(options.kind, static_cast<std::uint32_t>(n)));
  where.slack = rounding_slack(n);
  where.fit = options.fit;

  importer im{options, h.face, flags, where, ft_bitmap(h.lib), out, report};
  // A font whose ideographs reach past the em box of its metrics would
  // have each of them moved back inside on its own, onto baselines a row
  // or more apart: it is placed by its ideographs' ink instead.
  if (const int b = im.sample_baseline(where.baseline); b != where.baseline) {
    im.where.baseline = b;
    report.baseline = baseline_source::ideograph_ink;
  }
  report.baseline_row = im.where.baseline;
  const std::size_t bdf_damage = report.damaged.size();
  if (const import_status s = take_glyphs(im, bad_codes); s != import_status::ok) return s;
  if (report.damaged.size() > bdf_damage && !options.keep_going) return import_status::damaged;
  if (out.count == 0) return import_status::no_glyphs;
  // Distinct user-defined codes, which the code order orders strictly.
  std::sort(out.glyphs.begin(), out.glyphs.begin() + out.count,
            [](const ink_glyph& a, const ink_glyph& b) { return codes::code_before(a.code, b.code); });
  return import_status::ok;
}

}  // namespace

import_status import_font(const char* path, const import_options& options, glyph_set& out,
                          import_report& report, int* ft_error) {
  if (const import_status s = begin(options, out, report, ft_error); s != import_status::ok)
    return s;
  font_data data;
  if (const import_status s = status_of(read_font(path, data)); s != import_status::ok) return s;
  const import_status s = import_data(data, options, out, report, ft_error);
  if (s != import_status::ok) out.count = 0;
  return s;
}

import_status import_font_bytes(std::span<const std::uint8_t> bytes, const import_options& options,
                                glyph_set& out, import_report& report, int* ft_error) {
  if (const import_status s = begin(options, out, report, ft_error); s != import_status::ok)
    return s;
  font_data data;
  const font_read r = prepare_font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), data);
  if (const import_status s = status_of(r); s != import_status::ok) return s;
  const import_status s = import_data(data, options, out, report, ft_error);
  if (s != import_status::ok) out.count = 0;
  return s;
}

// ---- FreeType's error texts ----

// Built from FreeType's error list the way its documentation shows;
// FT_Error_String is empty in most builds.
namespace {

struct ft_error_entry {
  int code;
  const char* text;
};

#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
constexpr ft_error_entry ft_error_texts[] =
#include FT_ERRORS_H

}  // namespace

std::string freetype_error_text(int e) {
  for (const ft_error_entry& t : ft_error_texts)
    if (t.text && t.code == e) return t.text;
  return "FreeType error " + std::to_string(e);
}

}  // namespace glyforge::fonts
