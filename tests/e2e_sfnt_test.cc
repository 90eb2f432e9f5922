// End-to-end runs of ptntool export to TrueType and OpenType bitmap fonts,
// read back by readers that no one here wrote: FreeType, the OpenType
// Sanitizer, FontForge, fontconfig and fontTools, glyph for glyph against
// the pattern files; and ptntool import of the fonts giving the files back.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fonts/char_map.h"
#include "fonts/ink.h"
#include "support.h"

namespace {

using test::bytes;

struct outcome {
  int status;
  std::string out, err;
};

outcome ptntool(const test::temp_dir& d, const std::vector<std::string>& args) {
  test::run_options o;
  o.args = args;
  o.cwd = d.path;
  const test::run_result r = test::run_ptntool(o);
  return {r.status, r.output, r.errors};
}

// The Windows build has no import: there the fonts that ptntool.exe
// exports are read back by this system's ptntool.
outcome importer(const test::temp_dir& d, const std::vector<std::string>& args) {
  if (!test::on_windows()) return ptntool(d, args);
  test::run_options o;
  o.args = args;
  o.cwd = d.path;
  o.separate_errors = true;
  const test::run_result r = test::run_program(PTNTOOL_BINARY, o);
  return {r.status, r.output, r.errors};
}

outcome tool(const test::temp_dir& d, const std::string& program,
             const std::vector<std::string>& args) {
  const std::string path = program[0] == '/' ? program : test::find_program(program);
  if (path.empty()) throw std::runtime_error(program + " is not installed (tools/install-deps)");
  test::run_options o;
  o.args = args;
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
  const bytes& raw = test::shipped_raw(size);
  const std::size_t cell = size == 16 ? 30 : 72;
  return test::glyforge_pattern(cmex ? std::vector<std::string>{"/c"} : std::vector<std::string>{},
                                size, test::slice(raw, 0, n * cell), start);
}

// The font name field of a pattern file in UTF-8, by iconv; "EUDC" for none.
std::string family_of(const bytes& pattern, bool raw) {
  if (raw) return "EUDC";
  std::string field(pattern.begin() + 70, pattern.begin() + 82);
  field = field.substr(0, field.find('\0'));
  while (!field.empty() && field.back() == ' ') field.pop_back();
  if (field.empty()) return "EUDC";
  iconv_t cd = iconv_open("UTF-8", "BIG5");
  char out[64] = {};
  char* ip = field.data();
  char* op = out;
  std::size_t il = field.size(), ol = sizeof out - 1;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok ? std::string(out) : "EUDC";
}

// =====================================================================
// The fixtures, exported once
// =====================================================================

struct fixture {
  const char* what;
  bool cmex;
  int size;
  const char* start;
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
      m->family = family_of(m->pattern, !f.raw.empty());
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

std::vector<std::uint32_t> code_points_of(const made& m) {
  std::vector<std::uint32_t> v;
  for (const auto& g : m.glyphs.glyphs) v.push_back(glyforge::fonts::pua_of(g.code));
  std::sort(v.begin(), v.end());
  return v;
}

// True when two ink pixels of the glyph touch only at a corner.
bool corners_touch(const test::file_glyph& g, int n) {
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
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  bytes data;
  explicit ft_font(const std::string& path) : data(test::read_file(path)) {
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType");
    if (FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face) != 0)
      face = nullptr;
  }
  ~ft_font() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};

// The glyph as FreeType draws it in monochrome, in a cell of n*scale
// pixels a side whose baseline lies (n - n/8)*scale rows below its top;
// "" when it draws it so, else what is wrong.
std::string differences(FT_Face face, FT_UInt gi, const test::file_glyph& g, int n, int scale,
                        FT_Int32 flags) {
  if (FT_Load_Glyph(face, gi, flags | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
    return "not loaded";
  const FT_Bitmap& b = face->glyph->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO) return "not monochrome";
  const int m = n * scale;
  std::vector<bool> cell(static_cast<std::size_t>(m * m), false);
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c) {
      if (!(b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] & (0x80 >> (c % 8)))) continue;
      const int y = (n - n / 8) * scale - face->glyph->bitmap_top + static_cast<int>(r);
      const int x = face->glyph->bitmap_left + static_cast<int>(c);
      if (y < 0 || y >= m || x < 0 || x >= m) return "ink outside the cell";
      cell[static_cast<std::size_t>(y * m + x)] = true;
    }
  if ((face->glyph->advance.x >> 6) != m) return "advance " + std::to_string(face->glyph->advance.x >> 6);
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
      EXPECT_EQ(face->num_glyphs, 501);
      EXPECT_EQ(FT_IS_SCALABLE(face) != 0, outlines);
      EXPECT_TRUE(FT_IS_FIXED_WIDTH(face));
      ASSERT_EQ(face->num_fixed_sizes, 1);
      EXPECT_EQ(face->available_sizes[0].y_ppem, n * 64);
      if (outlines) {  // the em spans the cell, the baseline n/8 above its foot
        EXPECT_EQ(face->units_per_EM, n * 64);
        EXPECT_EQ(face->ascender, (n - n / 8) * 64);
        EXPECT_EQ(face->descender, -(n / 8) * 64);
      }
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
          if (what.empty()) {
            ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(2 * n)), 0);
            what = differences(face, gi, g, n, 2, FT_LOAD_NO_BITMAP);
            if (!what.empty()) what = "at twice the size: " + what;
          } else {
            what = "its outline: " + what;
          }
        }
        if (!what.empty() && ++wrong <= 5) ADD_FAILURE() << std::hex << g.code << ": " << what;
      }
      EXPECT_EQ(wrong, 0);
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

// FontForge's validate() marks a glyph 0x4, "intersects itself", where two
// contours meet at a corner: pixel outlines of ink that touches only
// corner to corner must meet there, and TrueType fills them as drawn. Any
// other mark would concern the font's validity.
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
    print("font %s %d %d %s" % (path, f.validate(1) & ~0x4, f.em, family[0] if family else '-'))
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
      ASSERT_EQ(flags.size(), 500u);
      const bool outlines = std::string(ext) == "ttf";
      for (const auto& g : m->glyphs.glyphs) {
        const auto it = flags.find(glyforge::fonts::pua_of(g.code));
        ASSERT_NE(it, flags.end()) << std::hex << g.code;
        const int expected = outlines && corners_touch(g, n) ? 0x4 : 0;
        EXPECT_EQ(it->second, expected) << std::hex << g.code;
      }
    }
  }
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
                           "|" + charset_text(code_points_of(*m)) + "\n");
    }
  }
}

// =====================================================================
// fontTools
// =====================================================================

// ttx dumps every table of the font as XML, and ttx of that XML compiles
// the same tables again, byte for byte. The timestamps are kept; head's
// checkSumAdjustment sums the whole file, whose table order ttx chooses.
TEST(SfntReaders, FontToolsDumpsAndCompilesTheSameTables) {
  const std::string ttx = test::find_program("ttx");
  ASSERT_FALSE(ttx.empty()) << "ttx is not installed (fonttools; tools/install-deps)";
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
  std::vector<std::string> args = {d.file("round.py"), ttx};
  for (const auto& m : all_made())
    for (const char* ext : {"ttf", "otb"}) args.push_back(m->font(ext));
  const outcome o = tool(d, python(), args);
  ASSERT_EQ(o.status, 0) << o.err;
  std::string expected;
  for (const auto& m : all_made()) {
    expected += m->font("ttf") + " EBDT EBLC OS/2 cmap glyf head hhea hmtx loca maxp name post same\n";
    expected += m->font("otb") + " EBDT EBLC OS/2 cmap head hhea hmtx maxp name post same\n";
  }
  EXPECT_EQ(o.out, expected);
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
      const outcome o = importer(m->dir, args);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(test::read_file(m->dir.file(back)), m->pattern);
    }
  }
}

}  // namespace
