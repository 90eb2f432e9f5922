// End-to-end runs of ptntool export to TrueType and OpenType bitmap fonts,
// read back by readers that no one here wrote: FreeType, the OpenType
// Sanitizer, FontForge, fontconfig and fontTools, glyph for glyph against
// the pattern files; and ptntool import of the fonts giving the files back.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fonts/char_map.h"
#include "fonts/face.h"
#include "fonts/ink.h"
#include "support.h"

namespace {

using test::bytes;

using test::outcome;
using test::ptntool;

// Runs an outside program in d's directory and hands back its status, standard output and standard
// error apart, so that callers can check each by itself. A program that can't be found throws,
// which fails the calling test with a hint instead of passing it over.
outcome tool(const test::temp_dir& d, const std::string& program,
             const std::vector<std::string>& args) {
  // A name with a leading slash is taken as a path already; any other is looked up. python()
  // depends on this, since it may return either kind.
  const std::string path = program[0] == '/' ? program : test::find_program(program);
  if (path.empty()) throw std::runtime_error(program + " is not installed (tools/install-deps)");
  test::run_options o;
  o.args = args;
  // With d as the working directory, relative file names in args mean files in d, and whatever the
  // program writes there stays with the test's own files.
  o.cwd = d.path;
  o.env = test::tool_env(d.path);
  o.separate_errors = true;
  const test::run_result r = test::run_program(path, o);
  return {r.status, r.output, r.errors};
}

// Debian's Python, which has fontTools (python3-fonttools), whatever
// other python3 comes first on PATH.
std::string python() {
  return test::file_exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// A glyforge-made CWIN (or with cmex, CMEX) file of n shipped glyphs from start.
bytes pattern_of(bool cmex, int size, const std::string& start, std::size_t n = 500) {
  // Cuts n glyphs off the front of the shipped raw file and has glyforge number them from start.
  // The cut must fall on a cell boundary: n = 3 at size 24 takes 3 * 72 = 216 bytes. The result
  // doubles as input to the exports and as the truth that the fonts are compared with.
  const bytes& raw = test::shipped_raw(size);
  // A 16 glyph has 15 rows of 2 bytes, 30 in all; a 24 glyph has 24 rows of 3, 72 in all. Size 64
  // takes the 72-byte cell as well.
  const std::size_t cell = size == 16 ? 30 : 72;
  return test::glyforge_pattern(cmex ? std::vector<std::string>{"/c"} : std::vector<std::string>{},
                                size, test::slice(raw, 0, n * cell), start);
}

// The font name field of a pattern file in UTF-8, by iconv; "EUDC" and the
// file's stem for none, and for the name of a system typeface (細明體, the
// field of a new file), which an exported font must not take by default.
std::string family_of(const bytes& pattern, bool raw, const std::string& stem) {
  const std::string fallback = "EUDC " + stem;
  if (raw) return fallback;
  std::string field(pattern.begin() + 70, pattern.begin() + 82);
  field = field.substr(0, field.find('\0'));
  while (!field.empty() && field.back() == ' ') field.pop_back();
  if (field.empty()) return fallback;
  iconv_t cd = iconv_open("UTF-8", "BIG5");
  char out[64] = {};
  char* ip = field.data();
  char* op = out;
  std::size_t il = field.size(), ol = sizeof out - 1;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok && std::string(out) != "細明體" ? std::string(out) : fallback;
}

// =====================================================================
// The fixtures, exported once
// =====================================================================

struct fixture {
  // Names the fixture in failure traces and in the error that all_made() throws.
  const char* what;
  bool cmex;
  // The side of the pattern file's cell in pixels, which is also the size the font is checked at.
  // For raw 15x15 glyphs it is therefore 16, not 15.
  int size;
  const char* start;
  // Empty for a pattern file. Otherwise these arguments go to export as they stand, and their
  // being there is also the flag that picks in.raw as the input and EUDC as the family.
  std::vector<std::string> raw;  // --raw and --start: export the raw glyphs
};

const fixture fixtures[] = {
    {"CWIN 16", false, 16, "FA40", {}},
    {"CMEX 16", true, 16, "8140", {}},
    {"CWIN 24", false, 24, "8E40", {}},
    {"CMEX 24", true, 24, "FA40", {}},
    {"CWIN 64", false, 64, "FA40", {}},
    {"CMEX 64", true, 64, "8E40", {}},
    {"raw 24x24", false, 24, "FA40", {"--raw", "24", "--start", "FA40"}},
    {"raw 15x15", true, 16, "8E40", {"--raw", "15", "--start", "8E40"}},
};

// One fixture with all that the readers' tests need: the directory its fonts lie in and what those
// fonts should hold. The directory belongs to this object, so the fonts last as long as it does.
struct made {
  const fixture* f = nullptr;
  test::temp_dir dir;
  bytes pattern;  // the file exported, or glyforge's file of the raw glyphs
  test::file_glyphs glyphs;
  std::string family;
  std::string font(const char* ext) const { return dir.file(std::string("font.") + ext); }
};

const std::vector<std::unique_ptr<made>>& all_made() {
  static const std::vector<std::unique_ptr<made>> all = [] {
    std::vector<std::unique_ptr<made>> v;
    for (const fixture& f : fixtures) {
      auto m = std::make_unique<made>();
      m->f = &f;
      m->pattern = pattern_of(f.cmex, f.size, f.start);
      m->glyphs = test::read_pattern(m->pattern);
      m->family = family_of(m->pattern, !f.raw.empty(), "in");
      const std::string in = f.raw.empty() ? "in.ptn" : "in.raw";
      test::write_file(m->dir.file(in), f.raw.empty() ? m->pattern : test::shipped_raw(f.size));
      for (const char* ext : {"ttf", "otb"}) {
        std::vector<std::string> args = {"export", in, "-o", std::string("font.") + ext};
        args.insert(args.end(), f.raw.begin(), f.raw.end());
        const outcome o = ptntool(m->dir, args);
        if (o.status != 0 || !o.err.empty() ||
            o.out != "exported 500 glyphs of " + in + " to font." + ext + "\n")
          throw std::runtime_error(std::string("export of ") + f.what + " failed: " + o.err);
      }
      v.push_back(std::move(m));
    }
    return v;
  }();
  return all;
}

// The private-use code points the font should map, in ascending order. Sorting matters because
// charset_text() joins only neighbours in the list, and the order of the codes need not be that of
// their code points.
std::vector<std::uint32_t> code_points_of(const made& m) {
  std::vector<std::uint32_t> v;
  for (const auto& g : m.glyphs.glyphs) v.push_back(glyforge::fonts::pua_of(g.code));
  std::sort(v.begin(), v.end());
  return v;
}

// The code points with the space and the no-break space that every font has.
std::vector<std::uint32_t> with_spaces(std::vector<std::uint32_t> v) {
  v.insert(v.begin(), {0x20, 0xA0});
  return v;
}

// True when two ink pixels of the glyph touch only at a corner.
bool corners_touch(const test::file_glyph& g, int n) {
  // Looks at each 2x2 block of the cell; stopping one short of n keeps r + 1 and c + 1 inside it.
  // A block counts when one diagonal is ink and the other is blank: ink at (0,0) and (1,1) with
  // (0,1) and (1,0) empty is such a touch, while a third ink pixel would join the two by an edge.
  for (int r = 0; r + 1 < n; ++r)
    for (int c = 0; c + 1 < n; ++c) {
      const bool a = g.at(n, r, c), b = g.at(n, r, c + 1), e = g.at(n, r + 1, c),
                 d = g.at(n, r + 1, c + 1);
      if ((a && d && !b && !e) || (b && e && !a && !d)) return true;
    }
  return false;
}

// =====================================================================
// FreeType
// =====================================================================

struct ft_font {
  // Owns a FreeType library and one face opened from memory. A face that can't be opened is left
  // null instead of throwing, so that tests can assert on it, while a library that won't start
  // throws.
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // FreeType reads the font from this buffer for as long as the face is open and makes no copy, so
  // the bytes have to outlive the face. They do: the destructor's body closes the face before the
  // members are destroyed.
  bytes data;
  explicit ft_font(const std::string& path) : data(test::read_file(path)) {
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType");
    if (FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face) != 0)
      face = nullptr;
  }
  ~ft_font() {
    // The face goes before the library that made it, as FT_Done_FreeType would destroy it too and
    // leave the pointer dangling.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};

// The glyph as FreeType draws it in monochrome, in a cell of n*scale
// pixels a side whose baseline lies (n - n/8)*scale rows below its top;
// "" when it draws it so, else what is wrong.
std::string differences(FT_Face face, FT_UInt gi, const test::file_glyph& g, int n, int scale,
                        FT_Int32 flags) {
  // The caller sets the pixel size beforehand, to n * scale. The flags choose the source: by
  // default FreeType takes an embedded bitmap where the font has one for the size, and with
  // FT_LOAD_NO_BITMAP it must rasterize the outline.
  if (FT_Load_Glyph(face, gi, flags | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
    return "not loaded";
  const FT_Bitmap& b = face->glyph->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO) return "not monochrome";
  const int m = n * scale;
  std::vector<bool> cell(static_cast<std::size_t>(m * m), false);
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c) {
      // Monochrome rows are packed eight pixels to a byte, leftmost in the high bit, and are pitch
      // bytes apart. Column 10 is thus bit 0x20 of the row's second byte.
      if (!(b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] & (0x80 >> (c % 8)))) continue;
      // bitmap_top counts upwards from the baseline to the bitmap's first row, while cell rows
      // count downwards from the top. At n = 24 and scale 1 the baseline lies 24 - 3 = 21 rows
      // down, so a bitmap_top of 21 puts the first row at cell row 0, and one of 18 puts it at row
      // 3.
      const int y = (n - n / 8) * scale - face->glyph->bitmap_top + static_cast<int>(r);
      const int x = face->glyph->bitmap_left + static_cast<int>(c);
      // FreeType may crop a bitmap to its ink or place it anywhere, so position is checked as well
      // as shape. Ink out here would also index past the end of cell.
      if (y < 0 || y >= m || x < 0 || x >= m) return "ink outside the cell";
      cell[static_cast<std::size_t>(y * m + x)] = true;
    }
  // The advance is in 26.6 fixed point, 64 to the pixel, hence the shift. It must be the full cell
  // even for a glyph whose ink is narrow.
  if ((face->glyph->advance.x >> 6) != m) return "advance " + std::to_string(face->glyph->advance.x >> 6);
  // Every pixel of the cell is compared, blank ones included, so missing ink and extra ink both
  // show. Dividing by scale maps each block of scale by scale pixels to one pixel of the pattern:
  // at scale 2, rows 6 and 7 both stand for row 3.
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < m; ++x)
      if (cell[static_cast<std::size_t>(y * m + x)] != g.at(n, y / scale, x / scale))
        return "pixel " + std::to_string(y) + "," + std::to_string(x);
  return "";
}

TEST(SfntReaders, FreeTypeDrawsEveryGlyph) {
  for (const auto& m : all_made()) {
    const int n = m->f->size;
    for (const char* ext : {"ttf", "otb"}) {
      SCOPED_TRACE(std::string(m->f->what) + " " + ext);
      const bool outlines = std::string(ext) == "ttf";
      ft_font font(m->font(ext));
      ASSERT_NE(font.face, nullptr);
      FT_Face face = font.face;
      EXPECT_EQ(face->num_glyphs, 503);  // .notdef, the glyphs, space and no-break space
      EXPECT_EQ(FT_IS_SCALABLE(face) != 0, outlines);
      EXPECT_TRUE(FT_IS_FIXED_WIDTH(face));
      ASSERT_EQ(face->num_fixed_sizes, 1);
      EXPECT_EQ(face->available_sizes[0].y_ppem, n * 64);
      // The em spans the cell, the baseline n/8 above its foot, in hhea and
      // in OS/2's typographic metrics, which are to be used; OS/2 names code
      // page 950 and the private-use area.
      const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
      ASSERT_TRUE(head);
      EXPECT_EQ(head->Units_Per_EM, n * 64);
      const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
      ASSERT_TRUE(hhea && os2 && post);
      EXPECT_EQ(hhea->Ascender, (n - n / 8) * 64);
      EXPECT_EQ(hhea->Descender, -(n / 8) * 64);
      EXPECT_EQ(hhea->Line_Gap, 0);
      EXPECT_EQ(os2->version, 4);
      EXPECT_EQ(os2->sTypoAscender, hhea->Ascender);
      EXPECT_EQ(os2->sTypoDescender, hhea->Descender);
      EXPECT_EQ(os2->sTypoLineGap, 0);
      EXPECT_EQ(os2->fsSelection & 0xC0, 0xC0);  // REGULAR, USE_TYPO_METRICS
      EXPECT_EQ(os2->ulCodePageRange1, 1u << 20);
      EXPECT_NE(os2->ulUnicodeRange2 & (1u << (60 - 32)), 0u);
      EXPECT_EQ(os2->fsType, 0);  // installable
      EXPECT_EQ(post->FormatType, 0x00020000);
      EXPECT_EQ(post->isFixedPitch, 1u);
      int wrong = 0;
      for (const auto& g : m->glyphs.glyphs) {
        const FT_ULong cp = glyforge::fonts::pua_of(g.code);
        const FT_UInt gi = FT_Get_Char_Index(face, cp);
        std::string what = gi == 0 ? "not in the character map" : "";
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(n)), 0);
        EXPECT_EQ(face->size->metrics.ascender, (n - n / 8) * 64);
        if (what.empty()) what = differences(face, gi, g, n, 1, FT_LOAD_DEFAULT);
        if (what.empty() && outlines) {
          what = differences(face, gi, g, n, 1, FT_LOAD_NO_BITMAP);
          if (!what.empty()) what = "its outline: " + what;
          for (int scale : {2, 3}) {
            if (!what.empty()) break;
            ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(scale * n)), 0);
            what = differences(face, gi, g, n, scale, FT_LOAD_NO_BITMAP);
            if (!what.empty()) what = "at " + std::to_string(scale) + " times the size: " + what;
          }
        }
        if (!what.empty() && ++wrong <= 5) ADD_FAILURE() << std::hex << g.code << ": " << what;
      }
      EXPECT_EQ(wrong, 0);
      // .notdef has ink, from its outline and from the strike; the space
      // and the no-break space have none and are an em wide.
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(n)), 0);
      struct drawn {
        FT_ULong code_point;
        bool inked;
      };
      for (const drawn& w : {drawn{0, true}, drawn{0x20, false}, drawn{0xA0, false}}) {
        SCOPED_TRACE(w.code_point);
        const FT_UInt gi = w.code_point == 0 ? 0 : FT_Get_Char_Index(face, w.code_point);
        if (w.code_point != 0) {
          EXPECT_GT(gi, 500u);
        }
        for (FT_Int32 from : {FT_Int32{FT_LOAD_DEFAULT}, FT_Int32{FT_LOAD_NO_BITMAP}}) {
          if (from == FT_LOAD_NO_BITMAP && !outlines) continue;
          ASSERT_EQ(FT_Load_Glyph(face, gi, from | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
          const FT_Bitmap& b = face->glyph->bitmap;
          int ink = 0;
          for (unsigned r = 0; r < b.rows; ++r)
            for (unsigned c = 0; c < b.width; ++c)
              ink += (b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] & (0x80 >> (c % 8))) != 0;
          EXPECT_EQ(ink > 0, w.inked);
          EXPECT_EQ(face->glyph->advance.x, n * 64);
        }
      }
    }
  }
}

// =====================================================================
// FreeType below the pixel size
// =====================================================================

// A stroke of a glyph: a bar of ink. Each run of ink along a row that no
// ink continues is one, as deep as the rows above and below it are inked
// all along it; and so each run along a column, as wide as the columns
// beside it are. Where other ink lies against a bar, across it, the bar
// crosses or meets another stroke: its free parts are the rest, columns
// c0 to c1 - 1 of rows r0 to r1 - 1 each, and a stroke that is all
// crossings has none.
struct bar {
  int c0, c1, r0, r1;
};

struct stroke {
  bool along_row;
  std::vector<bar> free;
};

std::vector<stroke> strokes_of(const test::file_glyph& g, int n) {
  std::vector<stroke> v;
  // With across, rows and columns change places.
  auto ink = [&](int r, int c, bool across) {
    if (r < 0 || r >= n || c < 0 || c >= n) return false;
    return across ? g.at(n, c, r) : g.at(n, r, c);
  };
  for (bool across : {false, true})
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n;) {
        if (!ink(r, c, across)) {
          ++c;
          continue;
        }
        int e = c;
        while (e < n && ink(r, e, across)) ++e;
        auto full = [&](int row) {
          for (int k = c; k < e; ++k)
            if (!ink(row, k, across)) return false;
          return true;
        };
        int r0 = r, r1 = r + 1;
        while (r0 > 0 && full(r0 - 1)) --r0;
        while (r1 < n && full(r1)) ++r1;
        {
          stroke k{!across, {}};
          for (int f = c; f < e;) {
            auto open = [&](int at) { return !ink(r0 - 1, at, across) && !ink(r1, at, across); };
            if (!open(f)) {
              ++f;
              continue;
            }
            int t = f;
            while (t < e && open(t)) ++t;
            k.free.push_back(across ? bar{r0, r1, f, t} : bar{f, t, r0, r1});
            f = t;
          }
          if (!k.free.empty()) v.push_back(std::move(k));
        }
        c = e;
      }
  return v;
}

// A glyph drawn at s pixels to the em, in monochrome from its outline with
// the font's own instructions: how many of the strokes of the n-pixel
// glyph are lost, -1 when it cannot be drawn. A stroke is lost when none
// of its free parts that are at least a drawn pixel long has an inked
// pixel over it. A part that long always crosses
// the line through a row or a column of pixel centres, where a rasterizer
// with dropout control turns on a pixel for it; a shorter one, the step of
// a slanting stroke or a speck, may fall between them.
int strokes_lost(FT_Face face, FT_UInt gi, const test::file_glyph& g, int n, int s) {
  if (FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return -1;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& b = slot->bitmap;
  // The inked pixels, by the column X from the origin and the row Y whose
  // foot lies Y pixels above the baseline.
  std::vector<std::pair<int, int>> inked;
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c)
      if (b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] & (0x80 >> (c % 8)))
        inked.push_back({slot->bitmap_left + static_cast<int>(c), slot->bitmap_top - static_cast<int>(r) - 1});
  const int baseline = n - n / 8;
  int lost = 0;
  for (const stroke& k : strokes_of(g, n)) {
    // In 1/n of a drawn pixel, a free part spans x from c0 * s to c1 * s
    // and y from (baseline - r1) * s to (baseline - r0) * s. A pixel keeps
    // it that lies over it along the stroke and over it or against it
    // across: where a stroke falls between two rows of pixels, either may
    // be the one that holds it.
    bool kept = false, judged = false;
    for (const bar& f : k.free) {
      if ((k.along_row ? f.c1 - f.c0 : f.r1 - f.r0) * s < n) continue;
      judged = true;
      const int fx0 = f.c0 * s, fx1 = f.c1 * s, fy0 = (baseline - f.r1) * s, fy1 = (baseline - f.r0) * s;
      for (const auto& [x, y] : inked) {
        const int x0 = x * n, x1 = (x + 1) * n, y0 = y * n, y1 = (y + 1) * n;
        const bool over_x = x0 < fx1 && x1 > fx0, touch_x = x0 <= fx1 && x1 >= fx0;
        const bool over_y = y0 < fy1 && y1 > fy0, touch_y = y0 <= fy1 && y1 >= fy0;
        if (k.along_row ? over_x && touch_y : over_y && touch_x) kept = true;
      }
    }
    lost += judged && !kept;
  }
  return lost;
}

// The font with its prep table renamed, so that no reader runs it: as the
// fonts were before they turned dropout control on.
bytes without_prep(bytes font) {
  const std::size_t tables = static_cast<std::size_t>(font[4] << 8 | font[5]);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t at = 12 + 16 * i;
    if (std::string(font.begin() + static_cast<std::ptrdiff_t>(at),
                    font.begin() + static_cast<std::ptrdiff_t>(at + 4)) == "prep")
      font[at] = 'x';
  }
  return font;
}

// At 12 and 16 pixels to the em, below the pixel size, FreeType's
// monochrome drawing keeps ink in every stroke of every glyph: the smart
// dropout control of the fonts' prep turns on a pixel where a stroke
// passes between pixel centres. Without it every fixture loses strokes at
// each of these sizes.
TEST(SfntReaders, EveryStrokeKeepsInkBelowThePixelSize) {
  for (const auto& m : all_made()) {
    const int n = m->f->size;
    const bytes font = test::read_file(m->font("ttf"));
    const bytes bare = without_prep(font);
    ASSERT_NE(bare, font);
    for (int s : {12, 16}) {
      if (s >= n) continue;
      SCOPED_TRACE(std::string(m->f->what) + " at " + std::to_string(s));
      for (const bytes* f : {&font, &bare}) {
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        ASSERT_EQ(FT_Init_FreeType(&lib), 0);
        ASSERT_EQ(FT_New_Memory_Face(lib, f->data(), static_cast<FT_Long>(f->size()), 0, &face), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s)), 0);
        int lost = 0, glyphs_losing = 0;
        for (const auto& g : m->glyphs.glyphs) {
          const FT_UInt gi = FT_Get_Char_Index(face, glyforge::fonts::pua_of(g.code));
          const int l = strokes_lost(face, gi, g, n, s);
          ASSERT_GE(l, 0) << std::hex << g.code << " not drawn";
          lost += l;
          glyphs_losing += l > 0;
        }
        if (f == &font) {
          EXPECT_EQ(lost, 0) << glyphs_losing << " glyphs lose strokes";
        } else {
          EXPECT_GT(lost, 0) << "no stroke lost even without dropout control";
        }
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
      }
    }
  }
}

// =====================================================================
// OpenType Sanitizer
// =====================================================================

// The sanitizer takes only fonts with outlines: a bitmap-only font is
// refused for that alone, whatever its tables hold.
TEST(SfntReaders, OpenTypeSanitizerPasses) {
  for (const auto& m : all_made()) {
    SCOPED_TRACE(m->f->what);
    // The cleaned copy goes to a name of its own beside the fonts, so the tests that run later
    // still read what ptntool wrote.
    const outcome ttf = tool(m->dir, "ots-sanitize", {m->font("ttf"), m->dir.file("ots.ttf")});
    EXPECT_EQ(ttf.status, 0) << ttf.out << ttf.err;
    EXPECT_EQ(ttf.out, "File sanitized successfully!\n");
    EXPECT_EQ(ttf.err, "");
    const outcome otb = tool(m->dir, "ots-sanitize", {m->font("otb"), m->dir.file("ots.otb")});
    EXPECT_EQ(otb.status, 1);
    EXPECT_EQ(otb.out, "Failed to sanitize file!\n");
    EXPECT_EQ(otb.err, "ERROR: no supported glyph data table(s) present\n");
  }
}

// =====================================================================
// FontForge
// =====================================================================

// FontForge's validate() marks no glyph and no font: where ink touches
// only corner to corner the contours are cut apart, and FontForge would
// take contours that meet there for ones that cross ("intersects itself",
// 0x4). The fixtures hold such glyphs.
TEST(SfntReaders, FontForgeOpensAndValidates) {
  test::temp_dir d;
  std::vector<std::string> fonts;
  for (const auto& m : all_made())
    for (const char* ext : {"ttf", "otb"}) fonts.push_back(m->font(ext));
  const test::run_result r = test::run_fontforge(d.path, R"(
import fontforge, sys
sys.stdout.reconfigure(encoding="utf-8")
for path in sys.argv[1:]:
    f = fontforge.open(path)
    family = [n[2] for n in f.sfnt_names if n[0] == 'English (US)' and n[1] == 'Family']
    print("font %s %d %d %s" % (path, f.validate(1), f.em, family[0] if family else '-'))
    for g in f.glyphs():
        if g.unicode >= 0:
            print("glyph %x %d" % (g.unicode, g.validate(1)))
    f.close()
)", fonts);
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream lines(r.output);
  std::string line;
  std::map<std::string, std::vector<std::pair<std::uint32_t, int>>> glyphs;
  std::map<std::string, std::string> heads;
  std::string current;
  int touching = 0;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string kind;
    w >> kind;
    if (kind == "font") {
      w >> current;
      std::getline(w, heads[current]);
    } else if (kind == "glyph") {
      std::uint32_t cp;
      int flags;
      w >> std::hex >> cp >> std::dec >> flags;
      glyphs[current].push_back({cp, flags});
    }
  }
  for (const auto& m : all_made()) {
    const int n = m->f->size;
    for (const char* ext : {"ttf", "otb"}) {
      SCOPED_TRACE(std::string(m->f->what) + " " + ext);
      const std::string path = m->font(ext);
      EXPECT_EQ(heads[path], " 0 " + std::to_string(n * 64) + " " + m->family);
      std::map<std::uint32_t, int> flags(glyphs[path].begin(), glyphs[path].end());
      ASSERT_EQ(flags.size(), 502u);  // and space and no-break space
      EXPECT_EQ(flags[0x20], 0);
      EXPECT_EQ(flags[0xA0], 0);
      const bool outlines = std::string(ext) == "ttf";
      for (const auto& g : m->glyphs.glyphs) {
        const auto it = flags.find(glyforge::fonts::pua_of(g.code));
        ASSERT_NE(it, flags.end()) << std::hex << g.code;
        EXPECT_EQ(it->second, 0) << std::hex << g.code;
        touching += outlines && corners_touch(g, n);
      }
    }
  }
  EXPECT_GT(touching, 0) << "no glyph of the fixtures has ink that touches corner to corner";
}

// =====================================================================
// fontconfig
// =====================================================================

// fontconfig's charset: ranges of code points in hex, "e000-e1f3 e1f5".
std::string charset_text(const std::vector<std::uint32_t>& cps) {
  std::string s;
  char buf[32];
  for (std::size_t i = 0; i < cps.size();) {
    std::size_t j = i;
    while (j + 1 < cps.size() && cps[j + 1] == cps[j] + 1) ++j;
    if (j == i)
      std::snprintf(buf, sizeof buf, "%x", cps[i]);
    else
      std::snprintf(buf, sizeof buf, "%x-%x", cps[i], cps[j]);
    s += (s.empty() ? "" : " ") + std::string(buf);
    i = j + 1;
  }
  return s;
}

TEST(SfntReaders, FontconfigScansFamilySpacingAndCharset) {
  for (const auto& m : all_made()) {
    for (const char* ext : {"ttf", "otb"}) {
      SCOPED_TRACE(std::string(m->f->what) + " " + ext);
      const bool outlines = std::string(ext) == "ttf";
      const outcome o = tool(m->dir, "fc-scan",
                             {"--format", "%{family}|%{spacing}|%{scalable}|%{pixelsize}|%{charset}\n",
                              m->font(ext)});
      EXPECT_EQ(o.status, 0) << o.err;
      // spacing 100: monospaced.
      EXPECT_EQ(o.out, m->family + "|100|" + (outlines ? "True|" : "False|" + std::to_string(m->f->size)) +
                           "|" + charset_text(with_spaces(code_points_of(*m))) + "\n");
    }
  }
}

// =====================================================================
// fontTools
// =====================================================================

// ttx dumps every table of each font as XML, and ttx of that XML compiles
// the same tables again, byte for byte, with the timestamps kept (head's
// checkSumAdjustment sums the whole file, whose table order ttx chooses).
// One line a font: its path, its tables, and "same" or what differs.
std::string ttx_round_trip(const std::vector<std::string>& fonts) {
  const std::string ttx = test::find_program("ttx");
  if (ttx.empty()) throw std::runtime_error("ttx is not installed (fonttools; tools/install-deps)");
  test::temp_dir d;
  test::write_file(d.file("round.py"), test::to_bytes(R"(
import subprocess, sys
from xml.etree import ElementTree
from fontTools.ttLib import TTFont, tagToXML
ttx = sys.argv[1]
for path in sys.argv[2:]:
    xml = path + ".ttx"
    back = path + ".back"
    subprocess.run([ttx, "-q", "-o", xml, path], check=True)
    subprocess.run([ttx, "-q", "--no-recalc-timestamp", "-o", back, xml], check=True)
    a = TTFont(path, checkChecksums=2)
    b = TTFont(back)
    dumped = sorted(e.tag for e in ElementTree.parse(xml).getroot() if e.tag != "GlyphOrder")
    tags = sorted(a.reader.keys())
    problems = []
    if dumped != sorted(tagToXML(t) for t in tags):
        problems.append("dumped %s of %s" % (dumped, tags))
    if sorted(b.reader.keys()) != tags:
        problems.append("compiled %s" % sorted(b.reader.keys()))
    for t in tags:
        x, y = a.reader[t], b.reader[t] if t in b.reader else b""
        if t == "head":
            x, y = x[:8] + x[12:], y[:8] + y[12:]
        if x != y:
            problems.append("%s differs" % t)
    print(path, " ".join(tags), "; ".join(problems) or "same")
)"));
  // The script gets the path of ttx first and takes all the arguments after it as fonts, so its
  // lines come back in the order of fonts.
  std::vector<std::string> args = {d.file("round.py"), ttx};
  args.insert(args.end(), fonts.begin(), fonts.end());
  const outcome o = tool(d, python(), args);
  if (o.status != 0) throw std::runtime_error("ttx round trip: " + o.err);
  return o.out;
}

TEST(SfntReaders, FontToolsDumpsAndCompilesTheSameTables) {
  std::vector<std::string> fonts;
  for (const auto& m : all_made())
    for (const char* ext : {"ttf", "otb"}) fonts.push_back(m->font(ext));
  std::string expected;
  for (const auto& m : all_made()) {
    expected += m->font("ttf") + " EBDT EBLC OS/2 cmap gasp glyf head hhea hmtx loca maxp name post prep same\n";
    expected += m->font("otb") + " EBDT EBLC OS/2 cmap head hhea hmtx maxp name post same\n";
  }
  EXPECT_EQ(ttx_round_trip(fonts), expected);
}

// The shipped glyphs at their own Big5 codes, A440 on: standard characters,
// each at the code point of the system's Big5 table, which scatters them
// over the CJK block, so that the character map holds segments of runs and
// of single glyphs alike. FreeType draws each at its character, the
// sanitizer passes the font, and ttx compiles the same tables back.
TEST(SfntReaders, StandardCodesAtTheirCharacters) {
  test::temp_dir d;
  const bytes pattern = pattern_of(false, 24, "A440");
  test::write_file(d.file("in.ptn"), pattern);
  const outcome e = ptntool(d, {"export", "in.ptn", "-o", "std.ttf"});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, "");
  const test::file_glyphs glyphs = test::read_pattern(pattern);
  ft_font font(d.file("std.ttf"));
  ASSERT_NE(font.face, nullptr);
  EXPECT_EQ(font.face->num_glyphs, 503);
  iconv_t cd = iconv_open("UTF-32BE", "BIG5");
  int wrong = 0;
  std::set<FT_UInt> seen;
  for (const auto& g : glyphs.glyphs) {
    char in[2] = {static_cast<char>(g.code >> 8), static_cast<char>(g.code & 0xFF)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 2, ol = 4;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
    const FT_ULong cp = FT_ULong{out[0]} << 24 | FT_ULong{out[1]} << 16 | FT_ULong{out[2]} << 8 | out[3];
    const FT_UInt gi = FT_Get_Char_Index(font.face, cp);
    seen.insert(gi);
    ASSERT_EQ(FT_Set_Pixel_Sizes(font.face, 0, 24), 0);
    std::string what = gi == 0 ? "not in the character map" : differences(font.face, gi, g, 24, 1, FT_LOAD_DEFAULT);
    if (what.empty()) what = differences(font.face, gi, g, 24, 1, FT_LOAD_NO_BITMAP);
    if (!what.empty() && ++wrong <= 5) ADD_FAILURE() << std::hex << g.code << ": " << what;
  }
  iconv_close(cd);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(seen.size(), 500u);
  const outcome ots = tool(d, "ots-sanitize", {d.file("std.ttf"), d.file("ots.ttf")});
  EXPECT_EQ(ots.status, 0) << ots.err;
  EXPECT_EQ(ttx_round_trip({d.file("std.ttf")}),
            d.file("std.ttf") + " EBDT EBLC OS/2 cmap gasp glyf head hhea hmtx loca maxp name post prep same\n");
}

// =====================================================================
// fontbakery's rules, by tools/font-checks
// =====================================================================

// Each font's checks and their verdicts, by tools/font-checks (with the
// OpenType Sanitizer); the status it ends with.
struct verdicts {
  int status = 0;
  std::map<std::string, std::map<std::string, std::string>> of;  // font: check: PASS ...
  std::string text;
};

verdicts font_checks(const test::temp_dir& d, const std::vector<std::string>& fonts) {
  const std::string ots = test::find_program("ots-sanitize");
  if (ots.empty()) throw std::runtime_error("ots-sanitize is not installed (tools/install-deps)");
  std::vector<std::string> args = {std::string(GLYFORGE_TEST_DATA) + "/../../tools/font-checks", "--ots", ots};
  args.insert(args.end(), fonts.begin(), fonts.end());
  const outcome o = tool(d, python(), args);
  verdicts v;
  v.status = o.status;
  v.text = o.out + o.err;
  std::istringstream lines(o.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string font, status, check;
    w >> font >> status >> check;
    if (!check.empty() && check.back() == ':') check.pop_back();
    v.of[font][check] = status;
  }
  return v;
}

// The checks of fontbakery's universal profile, as tools/font-checks
// carries them over, on the CWIN and CMEX fonts at 16, 24 and 64 pixels,
// with and without a map to real characters: no FAIL, and only the WARNs
// that the README explains. The em of a 24-pixel font is not a power of
// two; the fonts have no layout features for the CJK punctuation they do
// not hold; pixel outlines are made of short segments (a pixel's edge,
// and the cuts between pixels that touch at a corner); and a Big5
// character map is no Unicode one. FontForge's validation marks no glyph,
// and its Remove Overlap leaves every glyph as it is.
TEST(SfntReaders, FontbakeryChecksPassWithTheWarningsExplained) {
  test::temp_dir d;
  std::vector<std::string> fonts;
  struct font_made {
    std::string path;
    int size;
    bool outlines, big5;
  };
  std::vector<font_made> made;
  for (bool cmex : {false, true})
    for (int size : {16, 24, 64})
      for (int map = 0; map < 3; ++map) {  // none, one, one with the Big5 character map
        const std::string start = cmex ? "8E40" : "FA40";
        const std::string base = std::string(cmex ? "cmex" : "cwin") + std::to_string(size) + "-" + std::to_string(map);
        test::write_file(d.file(base + ".ptn"), pattern_of(cmex, size, start, 40));
        test::write_file(d.file(base + ".map"),
                         test::to_bytes("U+92B6 " + start + "\nU+20000 " + start.substr(0, 3) + "1\n"
                                        "U+4E00 " + start.substr(0, 3) + "5\n"));
        for (const char* ext : {"ttf", "otb"}) {
          const std::string font = base + "." + ext;
          std::vector<std::string> args = {"export", base + ".ptn", "-o", font};
          if (map > 0) args.insert(args.end(), {"--map", base + ".map"});
          if (map == 2) args.insert(args.end(), {"--registry", "big5"});
          const outcome o = ptntool(d, args);
          ASSERT_EQ(o.status, 0) << o.err;
          made.push_back({d.file(font), size, std::string(ext) == "ttf", map == 2});
          fonts.push_back(d.file(font));
        }
      }
  const verdicts v = font_checks(d, fonts);
  EXPECT_EQ(v.status, 0) << v.text;
  // FontForge finds nothing wrong with any glyph of them either, and its
  // Remove Overlap changes no contour of a TrueType one: none cross or
  // meet.
  const test::run_result ff = test::run_fontforge(d.path, R"(
import fontforge, sys
def contours(g):
    return sorted(sorted((p.x, p.y) for p in c) for c in g.foreground)
for path in sys.argv[1:]:
    f = fontforge.open(path)
    marked = sum(1 for g in f.glyphs() if g.validate(1) != 0)
    changed = 0
    for g in f.glyphs():
        before = contours(g)
        g.removeOverlap()
        changed += contours(g) != before
    print(path, f.validate(1), marked, changed)
    f.close()
)", fonts);
  ASSERT_EQ(ff.status, 0) << ff.output;
  std::string clean;
  for (const std::string& f : fonts) clean += f + " 0 0 0\n";
  const std::size_t from = ff.output.find(fonts[0]);  // past FontForge's greeting
  ASSERT_NE(from, std::string::npos) << ff.output;
  EXPECT_EQ(ff.output.substr(from), clean);
  for (const font_made& f : made) {
    SCOPED_TRACE(f.path);
    const auto& checks = v.of.at(f.path);
    std::set<std::string> warned, failed;
    for (const auto& [check, status] : checks) {
      if (status == "WARN") warned.insert(check);
      if (status == "FAIL") failed.insert(check);
    }
    EXPECT_TRUE(failed.empty()) << v.text;
    std::set<std::string> expected = {"cjk_chws_feature"};
    if (f.size == 24) expected.insert("unitsperem");
    if (f.outlines) expected.insert("outline_short_segments");
    if (f.big5) expected.insert("cmap/unexpected_subtables");
    EXPECT_EQ(warned, expected);
    // The rules the fonts were once refused by are judged, and pass.
    std::vector<std::string> passed = {"mandatory_glyphs", "whitespace_glyphs", "whitespace_glyphnames",
                                       "whitespace_ink", "valid_glyphnames", "unique_glyphnames"};
    if (f.outlines) passed.insert(passed.end(), {"smart_dropout", "ots", "outline_alignment_miss"});
    for (const std::string& check : passed) {
      const auto it = checks.find(check);
      ASSERT_NE(it, checks.end()) << check;
      EXPECT_EQ(it->second, "PASS") << check;
    }
  }
}

// The checks find what the rules refuse: each fault put into a font of
// ours by fontTools FAILs its check, and the checks end with status 1.
TEST(SfntReaders, FontChecksFailBrokenFonts) {
  test::temp_dir d;
  test::write_file(d.file("in.ptn"), pattern_of(false, 24, "FA40", 5));
  const outcome e = ptntool(d, {"export", "in.ptn", "-o", "good.ttf"});
  ASSERT_EQ(e.status, 0) << e.err;
  struct row {
    const char* what;
    const char* change;  // Python, on the TTFont f
    const char* check;
  };
  const row rows[] = {
      {".notdef blank", "f['glyf']['.notdef'] = Glyph()", "mandatory_glyphs"},
      {"no prep", "del f['prep']", "smart_dropout"},
      {"prep without smart dropout", "f['prep'].program.fromBytecode(bytes([0xB8, 1, 0xFF, 0x85]))",
       "smart_dropout"},
      {"no no-break space", "[t.cmap.pop(0xA0) for t in f['cmap'].tables if 0xA0 in t.cmap]",
       "whitespace_glyphs"},
      {"a space with ink", "f['glyf']['uni00A0'] = f['glyf']['uniE000']", "whitespace_ink"},
      {"spaces of two widths", "f['hmtx']['space'] = (100, 0)", "whitespace_widths"},
      {"a line gap in hhea only", "f['hhea'].lineGap = 64", "os2_metrics_match_hhea"},
      {"a Windows ascent below the glyphs", "f['OS/2'].usWinAscent = 100",
       "family/win_ascent_and_descent"},
      {"not marked fixed pitch", "f['post'].isFixedPitch = 0", "monospace"},
      {"no code page", "f['OS/2'].ulCodePageRange1 = 0", "code_pages"},
      {"a PostScript name with a blank", "f['name'].setName('Bad Name', 6, 3, 1, 0x409)",
       "postscript_name"},
      {"versions that differ", "f['head'].fontRevision = 2.0", "font_version"},
      {"a glyph name that starts with a digit",
       "o = f.getGlyphOrder(); o[1] = '1bad'; f.setGlyphOrder(o); f['post'].formatType = 2.0",
       "valid_glyphnames"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::write_file(d.file("break.py"), test::to_bytes(std::string(R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph
f = TTFont(sys.argv[1])
f.getGlyphOrder()
)") + r.change + "\nf.save(sys.argv[2])\n"));
    const outcome b = tool(d, python(), {d.file("break.py"), d.file("good.ttf"), d.file("bad.ttf")});
    ASSERT_EQ(b.status, 0) << b.err;
    verdicts v = font_checks(d, {d.file("good.ttf"), d.file("bad.ttf")});
    EXPECT_EQ(v.status, 1) << v.text;
    EXPECT_EQ(v.of[d.file("bad.ttf")][r.check], "FAIL") << v.text;
    EXPECT_EQ(v.of[d.file("good.ttf")][r.check], "PASS") << v.text;
  }
}

// =====================================================================
// ptntool import
// =====================================================================

TEST(SfntRoundTrip, ImportOfTheFontGivesTheFileBack) {
  for (const auto& m : all_made()) {
    for (const char* ext : {"ttf", "otb"}) {
      SCOPED_TRACE(std::string(m->f->what) + " " + ext);
      const std::string back = std::string("back-") + ext + ".ptn";
      std::vector<std::string> args = {"import", std::string("font.") + ext, "-o", back,
                                       "--size", std::to_string(m->f->size)};
      if (m->f->cmex) args.push_back("--cmex");
      const outcome o = ptntool(m->dir, args);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(test::read_file(m->dir.file(back)), m->pattern);
    }
  }
}

// =====================================================================
// The command line
// =====================================================================

// The first bytes of a TrueType font with glyf outlines, of one without,
// and of a BDF font.
std::string kind_of(const bytes& f) {
  // The signature is 14 bytes long, newline included, and something must follow it.
  if (f.size() > 14 && std::string(f.begin(), f.begin() + 14) == "STARTFONT 2.1\n") return "bdf";
  // Both kinds of font start with the same version bytes, 00 01 00 00, so they can be told apart
  // only by their table directory. Anything else, or a file too short for the 12-byte header, is
  // "?".
  if (f.size() < 12 || f[0] != 0 || f[1] != 1 || f[2] != 0 || f[3] != 0) return "?";
  const std::size_t tables = static_cast<std::size_t>(f[4] << 8 | f[5]);
  // The directory follows the header, in records of 16 bytes that begin with the table's
  // four-letter tag. Tag i is thus at 12 + 16 * i: 12, 28, 44 and so on.
  for (std::size_t i = 0; i < tables; ++i)
    if (std::string(f.begin() + 12 + 16 * static_cast<std::ptrdiff_t>(i),
                    f.begin() + 16 + 16 * static_cast<std::ptrdiff_t>(i)) == "glyf")
      return "ttf";
  return "otb";
}

TEST(SfntExport, FormatFromTheExtensionOrFormat) {
  struct row {
    std::vector<std::string> args;  // behind export in.ptn
    std::string out;                // the file written
    std::string kind;
  };
  // The extension counts in either case of letters, --format wins over it where the two disagree,
  // and with --format the name needs no extension at all.
  const row rows[] = {
      {{"-o", "a.ttf"}, "a.ttf", "ttf"},
      {{"-o", "a.otb"}, "a.otb", "otb"},
      {{"-o", "a.bdf"}, "a.bdf", "bdf"},
      {{"-o", "A.TTF"}, "A.TTF", "ttf"},
      {{"-o", "a.font", "--format", "ttf"}, "a.font", "ttf"},
      {{"-o", "a.ttf", "--format", "otb"}, "a.ttf", "otb"},
      {{"-o", "a", "--format", "bdf"}, "a", "bdf"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.out);
    // A fresh directory for each row, since two rows write a.ttf and export won't replace a file
    // without --force.
    test::temp_dir d;
    test::write_file(d.file("in.ptn"), pattern_of(false, 24, "FA40", 3));
    std::vector<std::string> args = {"export", "in.ptn"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const outcome o = ptntool(d, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "exported 3 glyphs of in.ptn to " + r.out + "\n");
    EXPECT_EQ(kind_of(test::read_file(d.file(r.out))), r.kind);
  }
}

TEST(SfntExport, UsageErrors) {
  const std::string usage =
      "usage: ptntool export [--raw 24|15 --start CODE] [--format bdf|ttf|otb] [--registry "
      "unicode|big5] [--map FILE] [--family NAME] [--force] -o OUT FILE\n";
  struct row {
    std::vector<std::string> args;
    std::string err;
  };
  const row rows[] = {
      {{"export", "f", "-o", "a.font"},
       "ptntool: export takes the font's format from OUT's extension, .bdf, .ttf, .otb or .tte; give "
       "--format for 'a.font'\n"},
      {{"export", "f", "-o", "ttf"},
       "ptntool: export takes the font's format from OUT's extension, .bdf, .ttf, .otb or .tte; give "
       "--format for 'ttf'\n"},
      {{"export", "f", "-o", "a.ttf", "--format", "otf"},
       "ptntool: --format takes bdf, ttf or otb, not 'otf'\n"},
      {{"export", "f", "-o", "a.bdf", "--map", "m"},
       "ptntool: --map and --family go with TrueType and OpenType fonts (ttf, otb)\n"},
      {{"export", "f", "-o", "a.ttf", "--format", "bdf", "--family", "F"},
       "ptntool: --map and --family go with TrueType and OpenType fonts (ttf, otb)\n"},
      {{"export", "f", "-o", "a.ttf", "--map", ""}, "ptntool: --map takes a file name\n"},
      {{"export", "f", "-o", "a.ttf", "--family", ""}, "ptntool: --family takes a name\n"},
  };
  test::temp_dir d;
  for (const row& r : rows) {
    const outcome o = ptntool(d, r.args);
    EXPECT_EQ(o.status, 2) << r.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.err + usage);
  }
  for (const char* cmd : {"list", "import"}) {
    const outcome o = ptntool(d, {cmd, "f", "--format", "ttf"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.substr(0, 37), "ptntool: only export takes --format\nu");
  }
  EXPECT_TRUE(test::names_in(d.path).empty());
}

// A map sends codes to further code points: the glyph keeps its
// private-use one too, a code point can go beyond the BMP, and a line of a
// code the file lacks is named and left out.
TEST(SfntExport, MapGivesGlyphsTheirRealCodePoints) {
  test::temp_dir d;
  test::write_file(d.file("in.ptn"), pattern_of(false, 24, "FA40", 3));
  test::write_file(d.file("map.txt"), test::to_bytes("# real characters\n"
                                                      "U+92B6 FA40\n"
                                                      "\xF0\xA0\x80\x80 FA41\n"
                                                      "U+4E01 FA49\n"));
  for (const char* ext : {"ttf", "otb"}) {
    SCOPED_TRACE(ext);
    const std::string font = std::string("font.") + ext;
    const outcome o = ptntool(d, {"export", "in.ptn", "-o", font, "--map", "map.txt"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "exported 3 glyphs of in.ptn to " + font + "\n");
    EXPECT_EQ(o.err, "ptntool: map.txt: line 'U+4E01 FA49': in.ptn holds no glyph of FA49; the "
                     "line is left out\n");
    ft_font f(d.file(font));
    ASSERT_NE(f.face, nullptr);
    EXPECT_EQ(f.face->num_glyphs, 6);
    EXPECT_EQ(FT_Get_Char_Index(f.face, 0xE000), 1u);
    EXPECT_EQ(FT_Get_Char_Index(f.face, 0x92B6), 1u);
    EXPECT_EQ(FT_Get_Char_Index(f.face, 0xE001), 2u);
    EXPECT_EQ(FT_Get_Char_Index(f.face, 0x20000), 2u);
    EXPECT_EQ(FT_Get_Char_Index(f.face, 0xE002), 3u);
    EXPECT_EQ(FT_Get_Char_Index(f.face, 0x4E01), 0u);
    const outcome fc = tool(d, "fc-scan", {"--format", "%{charset}", d.file(font)});
    EXPECT_EQ(fc.out, "20 a0 92b6 e000-e002 20000");
  }
  // Both character maps, of formats 4 and 12, and a Big5 one beside them.
  const outcome b = ptntool(d, {"export", "in.ptn", "-o", "b.ttf", "--map", "map.txt",
                                "--registry", "big5"});
  EXPECT_EQ(b.status, 0) << b.err;
  const outcome ots = tool(d, "ots-sanitize", {d.file("b.ttf"), d.file("ots.ttf")});
  EXPECT_EQ(ots.status, 0) << ots.err;
  EXPECT_EQ(ttx_round_trip({d.file("b.ttf")}),
            d.file("b.ttf") + " EBDT EBLC OS/2 cmap gasp glyf head hhea hmtx loca maxp name post prep same\n");
}

// A map of more separate ranges than a format 4 character map can count
// in its 16-bit fields: three glyphs, each at 3,334 code points two apart.
// The sanitizer passes the font, and fontTools finds every code point at
// its glyph in the best map it reads, the private-use ones included.
TEST(SfntExport, MapOfTenThousandRanges) {
  test::temp_dir d;
  test::write_file(d.file("in.ptn"), pattern_of(false, 24, "FA40", 3));
  std::string map, expected;
  for (std::uint32_t i = 0; i < 10000; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "U+%04X FA%02X\n", 0x4E00 + 2 * i, 0x40 + i % 3);
    map += line;
    expected += std::to_string(0x4E00 + 2 * i) + " " + std::to_string(1 + i % 3) + "\n";
  }
  for (std::uint32_t i = 0; i < 3; ++i)
    expected += std::to_string(0xE000 + i) + " " + std::to_string(1 + i) + "\n";
  expected += "32 4\n160 5\n";  // the space and the no-break space the export adds
  test::write_file(d.file("map.txt"), test::to_bytes(map));
  test::write_file(d.file("expected.txt"), test::to_bytes(expected));
  const outcome e = ptntool(d, {"export", "in.ptn", "-o", "big.ttf", "--map", "map.txt"});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, "");
  const outcome ots = tool(d, "ots-sanitize", {d.file("big.ttf"), d.file("ots.ttf")});
  EXPECT_EQ(ots.status, 0) << ots.err;
  test::write_file(d.file("cmap.py"), test::to_bytes(R"(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
order = font.getGlyphOrder()
best = {cp: order.index(name) for cp, name in font.getBestCmap().items()}
want = {}
for line in open(sys.argv[2]):
    cp, glyph = line.split()
    want[int(cp)] = int(glyph)
for t in sorted(font["cmap"].tables, key=lambda t: (t.platformID, t.platEncID)):
    print(t.platformID, t.platEncID, t.format)
print("same" if best == want else "%d of %d differ" % (
    sum(1 for cp in set(best) | set(want) if best.get(cp) != want.get(cp)), len(want)))
)"));
  const outcome ft = tool(d, python(), {d.file("cmap.py"), d.file("big.ttf"), d.file("expected.txt")});
  ASSERT_EQ(ft.status, 0) << ft.err;
  EXPECT_EQ(ft.out, "3 1 4\n3 10 12\nsame\n");
}

TEST(SfntExport, RefusalsWriteNothing) {
  struct row {
    const char* what;
    std::string map;  // the map file's text, none when empty
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const row rows[] = {
      {"a code point two glyphs would share", "U+E001 FA40\n", {"--map", "map.txt"}, 1,
       "ptntool: in.ptn: FA40 and FA41 would both be U+E001; out.ttf not written\n"},
      {"two codes sent to one code point", "U+92B6 FA40\nU+92B6 FA42\n", {"--map", "map.txt"}, 1,
       "ptntool: in.ptn: FA40 and FA42 would both be U+92B6; out.ttf not written\n"},
      {"a line that is no map line", "U+92B6 FA40\nU+92B6 FA4\n", {"--map", "map.txt"}, 1,
       std::string("ptntool: map.txt:2: ") +
           glyforge::fonts::map_error_text(glyforge::fonts::map_error::bad_code) + "\n"},
      {"U+FFFF, which ends every format 4 character map", "U+92B6 FA40\nU+FFFF FA41\n",
       {"--map", "map.txt"}, 1,
       std::string("ptntool: map.txt:2: ") +
           glyforge::fonts::map_error_text(glyforge::fonts::map_error::not_character) + "\n"},
      {"no map file", "", {"--map", "none.txt"}, 2,
       "ptntool: none.txt: No such file or directory\n"},
      {"a family of control characters", "", {"--family", "a\tb"}, 1,
       "ptntool: the family 'a\tb' is not 1 to 63 bytes of UTF-8 text; out.ttf not written\n"},
      {"a family too long", "", {"--family", std::string(64, 'F')}, 1,
       "ptntool: the family '" + std::string(64, 'F') +
           "' is not 1 to 63 bytes of UTF-8 text; out.ttf not written\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir d;
    test::write_file(d.file("in.ptn"), pattern_of(false, 24, "FA40", 3));
    std::vector<std::string> names = {"in.ptn"};
    if (!r.map.empty()) {
      test::write_file(d.file("map.txt"), test::to_bytes(r.map));
      names.push_back("map.txt");
    }
    std::vector<std::string> args = {"export", "in.ptn", "-o", "out.ttf"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const outcome o = ptntool(d, args);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.err);
    EXPECT_EQ(test::names_in(d.path), names);
  }
}

// As the BDF export: a second glyph of a code, and a code without a code
// point, are skipped and named; with nothing left nothing is written.
TEST(SfntExport, CodesSkippedAreNamed) {
  bytes three = pattern_of(false, 24, "FEFC", 3);  // FEFD twice, then FF40
  test::put16(three, 256 + 2, 0xFEFD);
  test::put16(three, 256 + 76 + 2, 0xFEFD);
  test::put16(three, 256 + 2 * 76 + 2, 0xFF40);
  bytes one = pattern_of(false, 24, "FEFC", 1);
  test::put16(one, 256 + 2, 0xFF40);
  const std::string no_point = "no private-use code point and no Unicode character\n";
  struct row {
    const char* what;
    bytes file;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const row rows[] = {
      {"a code held twice and one without a code point", three, {}, 0,
       "exported 1 glyph of in to out.ttf\n",
       "ptntool: in: FEFD skipped: held twice; the first glyph is kept\n"
       "ptntool: in: FF40 skipped: " + no_point},
      {"big5 keeps FF40 for its Big5 character map", three, {"--registry", "big5"}, 0,
       "exported 2 glyphs of in to out.ttf\n",
       "ptntool: in: FEFD skipped: held twice; the first glyph is kept\n"},
      {"nothing left: refused, nothing written", one, {}, 1, "",
       "ptntool: in: FF40 skipped: " + no_point +
           "ptntool: in: no glyph to export; out.ttf not written\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir d;
    test::write_file(d.file("in"), r.file);
    std::vector<std::string> args = {"export", "in", "-o", "out.ttf"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const outcome o = ptntool(d, args);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, r.out);
    EXPECT_EQ(o.err, r.err);
    if (r.status != 0) {
      EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"in"});
      continue;
    }
    ft_font f(d.file("out.ttf"));
    ASSERT_NE(f.face, nullptr);
    EXPECT_EQ(f.face->num_glyphs, r.out[9] - '0' + 3);  // with .notdef, space, no-break space
  }
}

TEST(SfntExport, ReplacesAFontOnlyWithForce) {
  test::temp_dir d;
  test::write_file(d.file("in.ptn"), pattern_of(false, 24, "FA40", 2));
  const bytes old = test::to_bytes("an old font\n");
  test::write_file(d.file("out.otb"), old);
  const outcome kept = ptntool(d, {"export", "in.ptn", "-o", "out.otb"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "ptntool: out.otb exists; give --force to replace it\n");
  // The refusal must leave the old bytes as they were, not just leave some file there.
  EXPECT_EQ(test::read_file(d.file("out.otb")), old);
  const outcome forced = ptntool(d, {"export", "in.ptn", "-o", "out.otb", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(kind_of(test::read_file(d.file("out.otb"))), "otb");
  // Shows that replacing the font leaves no temporary or backup file behind.
  EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"in.ptn", "out.otb"}));
}

// --family names the font; --registry big5 adds a Big5 character map, by
// which import takes the glyphs back.
TEST(SfntExport, FamilyAndBig5CharacterMap) {
  test::temp_dir d;
  const bytes file = pattern_of(true, 24, "8E40", 20);
  test::write_file(d.file("in.ptn"), file);
  const outcome o = ptntool(d, {"export", "in.ptn", "-o", "b5.ttf", "--registry", "big5",
                                "--family", "My EUDC"});
  EXPECT_EQ(o.status, 0) << o.err;
  ft_font f(d.file("b5.ttf"));
  ASSERT_NE(f.face, nullptr);
  EXPECT_STREQ(f.face->family_name, "My EUDC");
  EXPECT_STREQ(FT_Get_Postscript_Name(f.face), "MyEUDC24");
  ASSERT_EQ(FT_Select_Charmap(f.face, FT_ENCODING_BIG5), 0);
  EXPECT_EQ(FT_Get_Char_Index(f.face, 0x8E40), 1u);
  EXPECT_EQ(FT_Get_Char_Index(f.face, 0x8E53), 20u);
  ASSERT_EQ(FT_Select_Charmap(f.face, FT_ENCODING_UNICODE), 0);
  EXPECT_EQ(FT_Get_Char_Index(f.face, 0xE311), 1u);
  const outcome i = ptntool(d, {"import", "b5.ttf", "-o", "back.ptn", "--size", "24", "--cmex",
                                 "--registry", "big5"});
  EXPECT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(test::read_file(d.file("back.ptn")), file);
}

// The Windows export is this system's, byte for byte: standard Big5 codes
// take their code points from code page 950 there and from glibc's BIG5
// here, and the fonts carry no time of their making.
TEST(SfntExport, WindowsExportIsThisSystems) {
  if (!test::on_windows()) GTEST_SKIP() << "compares the Windows build with this one";
  const std::uint16_t codes[] = {0xA140, 0xA2A4, 0xA451, 0xF9FE, 0xC6A1, 0xFA40, 0x8E40};
  bytes f = pattern_of(false, 24, "FA40", std::size(codes));
  for (std::size_t i = 0; i < std::size(codes); ++i) test::put16(f, 256 + i * 76 + 2, codes[i]);
  for (const char* ext : {"ttf", "otb"}) {
    SCOPED_TRACE(ext);
    test::temp_dir d;
    test::write_file(d.file("in.ptn"), f);
    const std::vector<std::string> args = {"--registry", "big5", "--format", ext};
    std::vector<std::string> w = {"export", "in.ptn", "-o", "w"}, l = {"export", "in.ptn", "-o", "l"};
    w.insert(w.end(), args.begin(), args.end());
    l.insert(l.end(), args.begin(), args.end());
    const outcome windows = ptntool(d, w);
    const outcome here = ptntool(d, l);
    EXPECT_EQ(windows.status, 0) << windows.err;
    EXPECT_EQ(windows.err, here.err);
    EXPECT_EQ(test::read_file(d.file("w")), test::read_file(d.file("l")));
  }
}

}  // namespace

namespace {

// The family an exported font takes, as FreeType and fontconfig read it:
// never a system typeface's by default, and always an English record in
// ASCII, with a family of other characters beside it in Traditional
// Chinese, which a reader in that language finds.
TEST(SfntExport, FamilyNamesForEveryReader) {
  struct row {
    const char* what;
    std::vector<std::string> glyforge_args;  // of the pattern file exported
    std::vector<std::string> args;           // of the export
    std::string english;                     // FreeType's family_name
    std::string chinese;                     // the zh-TW record; empty for none
    std::string fontconfig;                  // fc-scan's families
  };
  const row rows[] = {
      {"a new file's field, 細明體, is a system typeface's", {}, {}, "EUDC my", "", "EUDC my"},
      {"a field of the user's own", {"/f", "\xA7\xDA\xAA\xBA\xA6\x72"}, {}, "EUDC my", "我的字",
       "EUDC my,我的字"},
      {"--family in Chinese", {}, {"--family", "我的造字"}, "EUDC my", "我的造字", "EUDC my,我的造字"},
      {"--family of both", {}, {"--family", "My 造字 2"}, "My 2", "My 造字 2", "My 2,My 造字 2"},
      {"--family in ASCII", {}, {"--family", "My EUDC"}, "My EUDC", "", "My EUDC"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Wine does not pass an argument above ASCII as given without a zh_TW
    // locale, so the Chinese names are given only here.
    const auto above_ascii = [](const std::vector<std::string>& args) {
      for (const std::string& a : args)
        for (unsigned char c : a)
          if (c >= 0x80) return true;
      return false;
    };
    if (test::on_windows() && (above_ascii(r.glyforge_args) || above_ascii(r.args))) continue;
    test::temp_dir d;
    test::write_file(d.file("my.ptn"),
                     test::glyforge_pattern(r.glyforge_args, 24, test::slice(test::shipped_raw(24), 0, 72 * 4)));
    for (const char* ext : {"ttf", "otb"}) {
      SCOPED_TRACE(ext);
      const std::string font = std::string("my.") + ext;
      std::vector<std::string> args = {"export", "my.ptn", "-o", font};
      args.insert(args.end(), r.args.begin(), r.args.end());
      const outcome o = ptntool(d, args);
      ASSERT_EQ(o.status, 0) << o.err;
      ft_font f(d.file(font));
      ASSERT_NE(f.face, nullptr);
      EXPECT_EQ(std::string(f.face->family_name), r.english);
      EXPECT_EQ(glyforge::fonts::sfnt_name(f.face, TT_NAME_ID_FONT_FAMILY, 0x0404),
                r.chinese.empty() ? r.english : r.chinese);
      EXPECT_EQ(glyforge::fonts::sfnt_name(f.face, TT_NAME_ID_FONT_FAMILY, 0x0409), r.english);
      const outcome fc = tool(d, "fc-scan", {"--format", "%{family}", d.file(font)});
      EXPECT_EQ(fc.out, r.fontconfig);
      // ptntool list names the family in the run's language: English in C.
      test::run_options lo;
      lo.args = {"list", font};
      lo.cwd = d.path;
      lo.env = {"LANG=C.UTF-8"};
      const test::run_result listed = test::run_ptntool(lo);
      EXPECT_NE(listed.output.find("face 0: " + r.english + ", Regular\n"), std::string::npos)
          << listed.output;
    }
  }
}

}  // namespace
