// How the exported TrueType fonts draw below the pixel size: for each font
// and each of 12 and 16 pixels to the em (below the reference's size),
// monochrome and in shades of grey, the ink each glyph has against the
// ink of its native pixels scaled to that size, the glyphs with more than
// half as much again (strokes run together), and the strokes lost: the
// strokes of the native glyph (as tests/e2e_sfnt_test.cc finds them)
// without a pixel of ink over them, in grey without one of half a pixel's
// ink. FreeType draws each glyph from its outline with the font's own
// instructions, or its autohinter where the font has none.
//
// Usage: small_sizes REF.ttf N FONT...   REF the font whose strike at N
// pixels gives the native glyphs (one that ptntool exported); each FONT
// is matched to it by the private-use code points.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstdio>
#include <cmath>
#include <vector>
#include <string>
#include <algorithm>

struct glyph { int n; std::vector<bool> ink; bool at(int r,int c) const { return ink[r*n+c]; } };
struct bar { int c0,c1,r0,r1; };
struct stroke { bool along_row; std::vector<bar> free; };

std::vector<stroke> strokes_of(const glyph& g, int n) {
  std::vector<stroke> v;
  auto ink = [&](int r, int c, bool across) {
    if (r < 0 || r >= n || c < 0 || c >= n) return false;
    return across ? g.at(c, r) : g.at(r, c);
  };
  for (bool across : {false, true})
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n;) {
        if (!ink(r, c, across)) { ++c; continue; }
        int e = c;
        while (e < n && ink(r, e, across)) ++e;
        auto full = [&](int row) { for (int k = c; k < e; ++k) if (!ink(row, k, across)) return false; return true; };
        int r0 = r, r1 = r + 1;
        while (r0 > 0 && full(r0 - 1)) --r0;
        while (r1 < n && full(r1)) ++r1;
        stroke k{!across, {}};
        for (int f = c; f < e;) {
          auto open = [&](int at) { return !ink(r0 - 1, at, across) && !ink(r1, at, across); };
          if (!open(f)) { ++f; continue; }
          int t = f;
          while (t < e && open(t)) ++t;
          k.free.push_back(across ? bar{r0, r1, f, t} : bar{f, t, r0, r1});
          f = t;
        }
        if (!k.free.empty()) v.push_back(std::move(k));
        c = e;
      }
  return v;
}

struct result { double ink = 0; int lost = 0, strokes = 0; };

result drawn(FT_Face face, FT_UInt gi, const glyph& g, int n, int s, bool mono, int baseline_rows) {
  result d;
  if (FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP | FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL))) { d.lost = -1; return d; }
  FT_GlyphSlot slot = face->glyph; const FT_Bitmap& b = slot->bitmap;
  struct px { int x, y, v; };
  std::vector<px> ps;
  for (unsigned r = 0; r < b.rows; ++r) for (unsigned c = 0; c < b.width; ++c) {
    const unsigned char* row = b.buffer + r * b.pitch;
    int v = mono ? ((row[c/8] & (0x80 >> (c%8))) ? 255 : 0) : row[c];
    if (!v) continue;
    ps.push_back({slot->bitmap_left + (int)c, slot->bitmap_top - (int)r - 1, v});
    d.ink += v / 255.0;
  }
  const int baseline = baseline_rows;
  for (const stroke& k : strokes_of(g, n)) {
    bool kept = false, judged = false;
    for (const bar& f : k.free) {
      if ((k.along_row ? f.c1 - f.c0 : f.r1 - f.r0) * s < n) continue;
      judged = true;
      const int fx0 = f.c0 * s, fx1 = f.c1 * s, fy0 = (baseline - f.r1) * s, fy1 = (baseline - f.r0) * s;
      for (const px& p : ps) {
        if (p.v < 128) continue;
        const int x0 = p.x * n, x1 = (p.x + 1) * n, y0 = p.y * n, y1 = (p.y + 1) * n;
        const bool ox = x0 < fx1 && x1 > fx0, tx = x0 <= fx1 && x1 >= fx0;
        const bool oy = y0 < fy1 && y1 > fy0, ty = y0 <= fy1 && y1 >= fy0;
        if (k.along_row ? ox && ty : oy && tx) kept = true;
      }
    }
    d.strokes += judged;
    d.lost += judged && !kept;
  }
  return d;
}

int main(int argc, char** argv) {
  FT_Library lib; FT_Init_FreeType(&lib);
  FT_Face ref; if (FT_New_Face(lib, argv[1], 0, &ref)) return 1;
  const int n = atoi(argv[2]);
  const int baseline = n - n / 8;
  FT_Set_Pixel_Sizes(ref, 0, n);
  std::vector<std::pair<FT_ULong, glyph>> glyphs;
  FT_UInt gi; for (FT_ULong cp = FT_Get_First_Char(ref, &gi); gi; cp = FT_Get_Next_Char(ref, cp, &gi)) {
    if (cp < 0xE000 || cp > 0xF8FF) continue;
    FT_Load_Glyph(ref, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    const FT_Bitmap& b = ref->glyph->bitmap;
    glyph g{n, std::vector<bool>(n*n)};
    for (unsigned r = 0; r < b.rows; ++r) for (unsigned c = 0; c < b.width; ++c)
      if (b.buffer[r*b.pitch + c/8] & (0x80 >> (c%8))) {
        int y = baseline - ref->glyph->bitmap_top + r, x = ref->glyph->bitmap_left + c;
        if (y>=0&&y<n&&x>=0&&x<n) g.ink[y*n+x] = true;
      }
    glyphs.push_back({cp, g});
  }
  for (int f = 3; f < argc; ++f) {
    FT_Face face; if (FT_New_Face(lib, argv[f], 0, &face)) { printf("%s: cannot open\n", argv[f]); continue; }
    for (int s : {12, 16}) {
      if (s >= n) continue;
      FT_Set_Pixel_Sizes(face, 0, s);
      for (bool mono : {true, false}) {
        double ratio_sum = 0; int lost = 0, strokes = 0, losing = 0, blobs = 0, missing = 0, counted = 0;
        for (auto& [cp, g] : glyphs) {
          FT_UInt i = FT_Get_Char_Index(face, cp);
          if (!i) { ++missing; continue; }
          result r = drawn(face, i, g, n, s, mono, baseline);
          if (r.lost < 0) { ++missing; continue; }
          double native = std::count(g.ink.begin(), g.ink.end(), true) * double(s) * s / (n * n);
          if (native > 0) { ratio_sum += r.ink / native; ++counted; if (r.ink / native > 1.5) ++blobs; }
          lost += r.lost; strokes += r.strokes; losing += r.lost > 0;
        }
        printf("%-28s n=%d s=%d %-5s ink %.2f  blobs(>1.5x) %3d  strokes lost %4d of %5d in %3d glyphs%s\n", argv[f], n, s, mono ? "mono" : "grey",
               counted ? ratio_sum / counted : 0, blobs, lost, strokes, losing, missing ? (" missing " + std::to_string(missing)).c_str() : "");
      }
    }
    FT_Done_Face(face);
  }
}
