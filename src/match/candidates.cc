#include "match/candidates.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "fonts/face.h"
#include "fonts/font_check.h"
#include "fonts/ink.h"

namespace glyforge::match {

namespace {

// ---- FreeType handles ----

struct ft_library {
  // Must be declared before the ft_faces opened from it: destruction runs in reverse, and
  // FT_Done_FreeType also frees the library's open faces, so a later FT_Done_Face would free one
  // twice.
  FT_Library lib = nullptr;
  ~ft_library() {
    if (lib) FT_Done_FreeType(lib);
  }
};

struct ft_face {
  // Owned: a copy would release the same handle again, so draw_part sizes its vector of these once
  // and never grows it.
  FT_Face face = nullptr;
  ~ft_face() {
    if (face) FT_Done_Face(face);
  }
};

// ---- One font ----

struct font_data {
  // FreeType reads a memory face from these bytes without copying them, so they must stay in place
  // until the faces opened on them are closed.
  fonts::font_data file;  // read whole and checked
  long face = 0;        // the face drawn
  bool strike = false;  // drawn from a bitmap strike of N pixels
  // Index into available_sizes; -1 when no strike fits, and set_size then scales outlines without
  // looking at it.
  int strike_index = 0;
};

// A character waiting to be drawn. The glyph index is kept from the walk of the character map, so
// that drawing needs no second lookup.
struct pending {
  std::uint32_t code_point;
  FT_UInt glyph;
  std::uint16_t font;
};

int strike_of(FT_Face face, int n) {
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& s = face->available_sizes[i];
    // y_ppem is in 26.6 fixed point, 64 to a pixel, and is rounded to the nearest: 1540 gives
    // (1540 + 32) >> 6 = 24. A strike that states none is judged by its height.
    const long ppem = s.y_ppem != 0 ? (s.y_ppem + 32) >> 6 : s.height;
    if (ppem == n) return i;
  }
  return -1;
}

// Sets the face to draw at n pixels: a strike of that size, else the
// outlines scaled to it.
bool set_size(FT_Face face, const font_data& d, int n) {
  if (d.strike) return FT_Select_Size(face, d.strike_index) == 0;
  return FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(n), static_cast<FT_UInt>(n)) == 0;
}

// Face number face of a collection; a font of one face is itself.
candidates_status open_face(FT_Library lib, font_data& d, long face, FT_Face& out,
                            candidates_failure& why) {
  ft_face probe;
  // Index -1 selects no face to draw but fills in num_faces, which the checks below need. The
  // probe closes itself on return; the face in out is the caller's to close.
  FT_Error e = FT_New_Memory_Face(lib, d.file.bytes.data(), static_cast<FT_Long>(d.file.bytes.size()), -1,
                                  &probe.face);
  // Face 3 asked of a font with one face becomes 0, while face 3 of a collection of three is
  // refused, as its faces are 0 to 2.
  if (e == 0 && probe.face->num_faces == 1) face = 0;  // not a collection
  if (e == 0 && face >= probe.face->num_faces) {
    why.faces = probe.face->num_faces;
    return candidates_status::no_face;
  }
  if (e == 0)
    e = FT_New_Memory_Face(lib, d.file.bytes.data(), static_cast<FT_Long>(d.file.bytes.size()), face, &out);
  // Recorded after the reset to 0, because draw_part reopens the font by this number.
  d.face = face;
  if (e != 0) {
    why.ft_error = e;
    return candidates_status::cannot_open;
  }
  return candidates_status::ok;
}

// ---- Drawing ----

// One drawing placed in the n x n cell as import places it: on the
// baseline at the ascent below the top, centred when its advance is
// narrower; ink outside the cell is cut off here (the shape has it all).
void place(const FT_GlyphSlot slot, int n, int ascent, std::uint8_t* ink) {
  const FT_Bitmap& b = slot->bitmap;
  // The advance is in 26.6 fixed point: 768 is 12 pixels, which in a 24-pixel cell moves the
  // drawing right by (24 - 12) / 2 = 6. An advance of n or more adds no offset.
  const long advance = (slot->advance.x + 32) >> 6;
  const long left = (advance < n ? (n - advance) / 2 : 0) + slot->bitmap_left;
  // bitmap_top counts up from the baseline and rows count down: ascent 21 with bitmap_top 18 puts
  // the first row at 3. A negative top starts above the cell, and those rows are skipped below.
  const long top = ascent - slot->bitmap_top;
  const std::size_t row_bytes = fonts::row_bytes(n);
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c) {
      // The leftmost pixel is the high bit of a byte. The row offset needs a pitch of 0 or more,
      // which draw_part checks beforehand.
      if (!(b.buffer[std::size_t(r) * std::size_t(b.pitch) + c / 8] & (0x80 >> (c % 8)))) continue;
      const long y = top + r, x = left + c;
      if (y < 0 || y >= n || x < 0 || x >= n) continue;
      ink[std::size_t(y) * row_bytes + std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
}

struct drawn {
  bool ok = false;
  std::uint64_t key = 0;  // of the drawing, for finding equal ones
};

// FNV-1a over the bitmap's size and rows.
std::uint64_t key_of(const FT_Bitmap& b) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&](std::uint8_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(std::uint8_t(b.width)), mix(std::uint8_t(b.width >> 8));
  mix(std::uint8_t(b.rows)), mix(std::uint8_t(b.rows >> 8));
  // Only the bytes that hold pixels are mixed in, so that padding up to the pitch does not affect
  // the key.
  const unsigned row_bytes = (b.width + 7) / 8;
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < row_bytes; ++c) mix(b.buffer[std::size_t(r) * std::size_t(b.pitch) + c]);
  return h;
}

// Draws every thread-th pending candidate from first on, with a library
// and faces of the thread's own (FreeType's objects are not shared), into
// ink and its shape into shapes.
void draw_part(const std::vector<font_data>& fonts, int n,
               const std::vector<pending>& todo, std::size_t first, std::size_t step,
               std::vector<shape>& shapes, std::vector<std::uint8_t>& ink,
               std::vector<drawn>& result) {
  ft_library library;
  // On failure this thread's entries keep ok = false, just like glyphs that could not be drawn.
  if (FT_Init_FreeType(&library.lib) != 0) return;
  std::vector<ft_face> faces(fonts.size());
  std::vector<int> ascent(fonts.size(), 0);
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    FT_Face& h = faces[f].face;
    if (FT_New_Memory_Face(library.lib, fonts[f].file.bytes.data(),
                           static_cast<FT_Long>(fonts[f].file.bytes.size()), fonts[f].face, &h) != 0 ||
        FT_Select_Charmap(h, FT_ENCODING_UNICODE) != 0 || !set_size(h, fonts[f], n)) {
      // A face that opened but lacks the character map or the size is closed and set to null, so
      // that its candidates are skipped below and the destructor does not close it again.
      if (h) FT_Done_Face(h);
      h = nullptr;
      continue;
    }
    // For outlines the ascender is scaled from font units and rounded to the nearest: 880 of 1000
    // units at 24 pixels gives (42240 + 1000) / 2000 = 21. A strike uses its own metrics, in 26.6
    // fixed point.
    ascent[f] = fonts[f].strike || h->units_per_EM == 0
                    ? static_cast<int>((h->size->metrics.ascender + 32) >> 6)
                    : static_cast<int>((2L * n * h->ascender + h->units_per_EM) /
                                       (2L * h->units_per_EM));
  }
  const std::size_t ink_bytes = fonts::ink_bytes(n);
  // With step 4, thread 1 takes entries 1, 5, 9 and so on. No two threads write the same entry of
  // shapes, ink or result, so no lock is needed.
  for (std::size_t i = first; i < todo.size(); i += step) {
    const pending& p = todo[i];
    FT_Face h = faces[p.font].face;
    if (!h) continue;
    FT_Int32 flags = FT_LOAD_TARGET_MONO;
    // An outline font may embed bitmaps of its own; without this flag FreeType could load one in
    // place of the outline.
    if (!fonts[p.font].strike) flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(h, p.glyph, flags) != 0) continue;
    FT_GlyphSlot slot = h->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
      continue;
    const FT_Bitmap& b = slot->bitmap;
    // place and key_of read one bit a pixel and step through rows by an unsigned pitch, so other
    // bitmaps are left undrawn.
    if (b.pixel_mode != FT_PIXEL_MODE_MONO || b.pitch < 0) continue;
    const bitmap_view v{b.buffer, static_cast<int>(b.width), static_cast<int>(b.rows), b.pitch};
    if (!shape_of(v, shapes[i])) continue;
    place(slot, n, ascent[p.font], ink.data() + i * ink_bytes);
    // The key is taken now because the slot's bitmap lasts only until the next glyph is loaded.
    result[i] = {true, key_of(b)};
  }
}

// Keeps the drawn candidates, less the compatibility ideographs that equal
// a unified one, in their order.
void keep_drawn(const std::vector<pending>& todo, const std::vector<drawn>& result, int n,
                candidate_set& out) {
  std::unordered_multimap<std::uint64_t, std::size_t> unified;
  for (std::size_t i = 0; i < todo.size(); ++i)
    if (result[i].ok && !compatibility_ideograph(todo[i].code_point))
      unified.emplace(result[i].key, i);
  const std::size_t ink_bytes = fonts::ink_bytes(n);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < todo.size(); ++i) {
    if (!result[i].ok) {
      ++out.not_drawn;
      continue;
    }
    if (compatibility_ideograph(todo[i].code_point)) {
      const auto [a, b] = unified.equal_range(result[i].key);
      const bool same = std::any_of(a, b, [&](const auto& u) {
        return out.shapes[u.second].v == out.shapes[i].v;
      });
      if (same) {
        ++out.compatibility;
        continue;
      }
    }
    out.code_points[kept] = todo[i].code_point;
    out.font[kept] = todo[i].font;
    out.shapes[kept] = out.shapes[i];
    std::copy_n(out.ink.begin() + std::ptrdiff_t(i * ink_bytes), ink_bytes,
                out.ink.begin() + std::ptrdiff_t(kept * ink_bytes));
    ++kept;
  }
  // The counts add up to in_ranges: of 10 characters with 1 not drawn and 2 counted in
  // compatibility, 7 stay.
  out.code_points.resize(kept);
  out.font.resize(kept);
  out.shapes.resize(kept);
  out.shapes.shrink_to_fit();
  out.ink.resize(kept * ink_bytes);
}

// The later fonts' drawings of the kept candidates, beside them in
// candidate order.
template <class draw_fn>
void keep_others(const std::vector<font_data>&, int n, std::vector<pending>& others,
                 const draw_fn& draw_all, candidate_set& out) {
  std::unordered_map<std::uint32_t, std::uint32_t> index;
  for (std::size_t i = 0; i < out.count(); ++i) index.emplace(out.code_points[i], std::uint32_t(i));
  // A code point that its first font failed to draw has no entry in index, so the later fonts'
  // drawings of it go too. After this, index[...] below finds existing entries and adds none.
  std::erase_if(others, [&](const pending& p) { return !index.contains(p.code_point); });
  // Stable, so that the drawings of one candidate stay in font order, the order in which
  // load_candidates listed them.
  std::stable_sort(others.begin(), others.end(), [&](const pending& a, const pending& b) {
    return index[a.code_point] < index[b.code_point];
  });
  const std::size_t ink_bytes = fonts::ink_bytes(n);
  std::vector<std::uint8_t> ink(others.size() * ink_bytes, 0);
  std::vector<shape> shapes(others.size());
  std::vector<drawn> done(others.size());
  if (!others.empty()) draw_all(others, shapes, ink, done);
  out.others_first.assign(out.count() + 1, 0);
  // Counts go one slot late, so that the sums below turn them into starts.
  for (std::size_t i = 0; i < others.size(); ++i)
    if (done[i].ok) ++out.others_first[index[others[i].code_point] + 1];
  // With 2, 0 and 1 drawings the array holds 0, 2, 0, 1 and becomes 0, 2, 2, 3: candidate 1 gets
  // the empty range 2 to 2, and the last entry is the total.
  for (std::size_t i = 0; i < out.count(); ++i) out.others_first[i + 1] += out.others_first[i];
  out.others_font.reserve(out.others_first.back());
  out.others_shapes.reserve(out.others_first.back());
  out.others_ink.reserve(std::size_t(out.others_first.back()) * ink_bytes);
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (!done[i].ok) continue;
    out.others_font.push_back(others[i].font);
    out.others_shapes.push_back(shapes[i]);
    out.others_ink.insert(out.others_ink.end(), ink.begin() + std::ptrdiff_t(i * ink_bytes),
                          ink.begin() + std::ptrdiff_t((i + 1) * ink_bytes));
  }
}

}  // namespace

// The span points into ink, so it lasts only as long as that vector is neither resized nor
// destroyed.
std::span<const std::uint8_t> candidate_set::ink_of(std::size_t i) const {
  const std::size_t n = fonts::ink_bytes(size);
  return {ink.data() + i * n, n};
}

// Without a filled others_first a candidate has just its own drawing. With starts 0, 2, 2, 3 the
// results are 3, 1 and 2.
std::size_t candidate_set::designs(std::size_t i) const {
  if (others_first.size() != count() + 1) return 1;
  return 1 + others_first[i + 1] - others_first[i];
}

// k must be below designs(i); it is not checked. With starts 0, 2, 2, 3, drawing 1 of candidate 2
// is entry 2 + 1 - 1 = 2 of the others. The result points into the set.
drawing candidate_set::design(std::size_t i, std::size_t k) const {
  if (k == 0) return {font[i], ink_of(i), &shapes[i]};
  const std::size_t n = fonts::ink_bytes(size);
  const std::size_t at = others_first[i] + k - 1;
  return {others_font[at], {others_ink.data() + at * n, n}, &others_shapes[at]};
}

// Looks through all drawings of all candidates, as a font's drawings may be a candidate's own or
// among its others. Shapes are copied, and candidate maps each back to its place in the set.
font_view view_of_font(const candidate_set& c, std::uint16_t f) {
  font_view v;
  for (std::size_t i = 0; i < c.count(); ++i)
    for (std::size_t k = 0; k < c.designs(i); ++k) {
      const drawing d = c.design(i, k);
      if (d.font != f) continue;
      v.shapes.push_back(*d.form);
      v.candidate.push_back(std::uint32_t(i));
    }
  return v;
}

void rank_by_each_font(std::span<const shape> glyphs, const candidate_set& c, std::size_t fonts,
                       int depth, unsigned threads, std::vector<ranked>& best) {
  std::vector<font_view> views;
  std::vector<font_shapes> by_font;
  if (fonts == 1) {
    by_font.push_back({c.shapes, {}});
  } else {
    // The views are complete before by_font is built from them, and live until the ranking
    // returns.
    for (std::size_t f = 0; f < fonts; ++f) views.push_back(view_of_font(c, std::uint16_t(f)));
    for (const font_view& v : views) by_font.push_back({v.shapes, v.candidate});
  }
  // The total is split evenly, rounding down, and a font's share never exceeds depth; a share of 0
  // is raised to 1. by_font must not be empty, as its size divides.
  const int per_font = std::max(1, std::min(depth, max_top / int(by_font.size())));
  rank_by_fonts(glyphs, by_font, per_font, threads, best);
}

std::vector<drawing> candidate_set::drawings_of(std::size_t i) const {
  std::vector<drawing> d;
  for (std::size_t k = 0; k < designs(i); ++k) d.push_back(design(i, k));
  return d;
}

candidates_status load_candidates(std::span<const std::string> fonts, std::span<const long> faces,
                                  std::span<const range> ranges, int size, unsigned threads,
                                  candidate_set& out, candidates_failure& why) {
  // Cleared first and filled only after the loop over the fonts, so a font refused there leaves an
  // empty set with just its size.
  out = candidate_set{};
  out.size = size;
  why = candidates_failure{};
  if (!fonts::valid_size(size)) return candidates_status::bad_size;

  // Each font read and checked, its characters within the ranges listed.
  std::vector<font_data> data(fonts.size());
  std::vector<pending> todo, others;  // a code point's first font, the later ones
  std::unordered_set<std::uint32_t> taken;
  ft_library library;
  if (FT_Init_FreeType(&library.lib) != 0) return candidates_status::cannot_open;
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    // Set before the checks, so that a return from this loop names the font concerned; after
    // success it means nothing.
    why.font = f;
    font_data& d = data[f];
    switch (fonts::read_font(fonts[f].c_str(), d.file)) {
      case fonts::font_read::ok:
        break;
      case fonts::font_read::cannot_read:
        return candidates_status::cannot_read;
      case fonts::font_read::too_large:
        // cannot_read gives its reason through errno, so the size limit sets one here.
        errno = EFBIG;
        return candidates_status::cannot_read;
      case fonts::font_read::cut_short:
        return candidates_status::cut_short;
    }
    if (d.file.kind == fonts::file_magic::bdf) {
      const fonts::bdf_check check = fonts::check_bdf(std::string_view(
          reinterpret_cast<const char*>(d.file.bytes.data()), d.file.bytes.size()));
      if (check.cut_short) return candidates_status::cut_short;
      if (!check.faults.empty()) {
        why.damaged_line = check.faults.front().line;
        why.damage = fonts::bdf_fault_text(check.faults.front().what);
        why.damaged_glyphs = check.faults.size();
        return candidates_status::damaged;
      }
    }
    ft_face h;
    const candidates_status s = open_face(library.lib, d, f < faces.size() ? faces[f] : 0, h.face, why);
    if (s != candidates_status::ok) return s;
    if (FT_Select_Charmap(h.face, FT_ENCODING_UNICODE) != 0) return candidates_status::no_unicode;
    // A strike of exactly this size wins over outlines; a font with neither is refused below, as
    // strikes are not scaled.
    d.strike_index = strike_of(h.face, size);
    d.strike = d.strike_index >= 0;
    if (!d.strike && !(FT_IS_SCALABLE(h.face) && h.face->units_per_EM != 0))
      return candidates_status::no_size;
    if (!set_size(h.face, d, size)) return candidates_status::no_size;
    std::size_t found = 0;
    FT_UInt gi = 0;
    // gi becomes 0 when the map is exhausted. Codes come in ascending order, which gives the
    // candidates their order within a font.
    for (FT_ULong c = FT_Get_First_Char(h.face, &gi); gi != 0;
         c = FT_Get_Next_Char(h.face, c, &gi)) {
      const auto cp = static_cast<std::uint32_t>(c);
      if (!in_ranges(ranges, cp)) continue;
      // Counts characters that an earlier font already took as well, so a font that adds no new
      // code point is not refused.
      ++found;
      (taken.insert(cp).second ? todo : others).push_back({cp, gi, static_cast<std::uint16_t>(f)});
    }
    if (found == 0) return candidates_status::no_candidates;
  }
  out.in_ranges = todo.size();

  out.code_points.resize(todo.size());
  out.font.resize(todo.size());
  out.shapes.resize(todo.size());
  // place only sets bits, so the cells must start at zero.
  out.ink.assign(todo.size() * fonts::ink_bytes(size), 0);
  std::vector<drawn> result(todo.size());
  // About one thread per 64 characters: 100 characters use at most 100 / 64 + 1 = 2. The outer max
  // turns a request for 0 threads into 1.
  const unsigned n_threads = std::max(1u, std::min<unsigned>(threads, unsigned(todo.size() / 64 + 1)));
  const auto draw_all = [&](const std::vector<pending>& list, std::vector<shape>& shapes,
                            std::vector<std::uint8_t>& ink, std::vector<drawn>& done) {
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n_threads; ++t)
      pool.emplace_back(draw_part, std::cref(data), size, std::cref(list), t, n_threads,
                        std::ref(shapes), std::ref(ink), std::ref(done));
    // The calling thread draws share 0 itself, so the pool holds one thread fewer. The joins must
    // come before returning, as the threads hold references to the caller's buffers.
    draw_part(data, size, list, 0, n_threads, shapes, ink, done);
    for (std::thread& t : pool) t.join();
  };
  draw_all(todo, out.shapes, out.ink, result);
  // Must precede keep_others, which numbers the candidates by their final places.
  keep_drawn(todo, result, size, out);
  keep_others(data, size, others, draw_all, out);
  return candidates_status::ok;
}

}  // namespace glyforge::match
