// BDF export: the text itself, then the fonts through their real readers:
// bdftopcf, FreeType and FontForge, and back through the import.
#include "fonts/bdf.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "codes/codes.h"
#include "fonts/import.h"
#include "fonts/load.h"
#include "fonts/new_pattern.h"
#include "support.h"

using namespace glyforge;

namespace {

// ---- Helpers ----

fonts::ink_glyph glyph(std::uint16_t code, int n, std::initializer_list<std::pair<int, int>> ink) {
  // The pairs are (row, column); an empty list gives a blank glyph, enough for tests that look at
  // codes and headers.
  fonts::ink_glyph g;
  g.code = code;
  for (auto [r, c] : ink) fonts::put_ink(g.ink, n, r, c);
  return g;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline and yields no empty line after a final one, so lines.back() is the
  // last line of text.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of the first line that starts with key and a space.
std::string value_of(const std::vector<std::string>& lines, const std::string& key) {
  // rfind with position 0 can match only at the start of the line. The space in the match keeps
  // FONT from finding FONTBOUNDINGBOX or FONT_ASCENT.
  for (const auto& l : lines)
    if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
  return "<none>";
}

// Keeps the order of the lines, so a comparison with a list also checks the order in which the
// glyphs were written.
std::vector<std::string> all_values(const std::vector<std::string>& lines, const std::string& key) {
  std::vector<std::string> v;
  for (const auto& l : lines)
    if (l.rfind(key + " ", 0) == 0) v.push_back(l.substr(key.size() + 1));
  return v;
}

std::string bdf_of(std::span<const fonts::ink_glyph> glyphs, int n, fonts::bdf_report& report,
                   fonts::registry reg = fonts::registry::unicode) {
  fonts::bdf_options o;
  o.reg = reg;
  std::string text;
  // EXPECT, as ASSERT cannot be used in a function that returns a value; after a failure the
  // caller goes on with whatever text holds.
  EXPECT_EQ(fonts::make_bdf(glyphs, n, o, text, report), fonts::bdf_status::ok);
  return text;
}

// The Unicode code point that glibc's BIG5 table gives a two-byte code, 0
// for none.
std::uint32_t big5_unicode(std::uint16_t code) {
  // UTF-32BE, unlike plain UTF-32, puts no byte order mark in front, which would count as output
  // below.
  iconv_t cd = iconv_open("UTF-32BE", "BIG5");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
  unsigned char out[8];
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = 2, ol = sizeof out;
  // Success means that both input bytes were used and exactly four bytes came out, one code point.
  // Two bytes that decode as two characters would fill all eight, and give 0 like a failed
  // conversion.
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0 &&
                  ol == sizeof out - 4;
  iconv_close(cd);
  // Put together byte by byte, the result does not depend on the byte order of the machine: 00 00
  // 4E 00 gives U+4E00.
  return ok ? (std::uint32_t{out[0]} << 24 | std::uint32_t{out[1]} << 16 |
               std::uint32_t{out[2]} << 8 | out[3])
            : 0;
}

// ---- The text ----

TEST(bdf_text, header_properties_and_cells) {
  // The higher code comes first, so the checks on the glyph order below fail if the export merely
  // keeps the order of its input.
  const std::vector<fonts::ink_glyph> in = {glyph(0xFA41, 24, {{0, 0}, {23, 23}}),
                                            glyph(0xFA40, 24, {{0, 23}, {5, 8}})};
  fonts::bdf_report report;
  const auto lines = lines_of(bdf_of(in, 24, report));
  EXPECT_EQ(report.written, 2u);
  EXPECT_TRUE(report.skipped.empty());
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "STARTFONT 2.1");
  EXPECT_EQ(lines[1], "FONT -glyforge-EUDC-Medium-R-Normal--24-240-72-72-C-240-ISO10646-1");
  EXPECT_EQ(lines[2], "SIZE 24 72 72");
  EXPECT_EQ(lines[3], "FONTBOUNDINGBOX 24 24 0 -3");
  EXPECT_EQ(lines.back(), "ENDFONT");

  // STARTPROPERTIES counts the lines up to ENDPROPERTIES.
  std::size_t start = 0, end = 0;
  // A missing ENDPROPERTIES leaves end at 0, which the assertion behind the loop catches before
  // the subtraction could wrap.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("STARTPROPERTIES ", 0) == 0) start = i;
    if (lines[i] == "ENDPROPERTIES") end = i;
  }
  ASSERT_LT(start, end);
  // "STARTPROPERTIES " is 16 characters long, so the count starts there.
  EXPECT_EQ(std::stoul(lines[start].substr(16)), end - start - 1);
  const std::map<std::string, std::string> props = {
      {"FOUNDRY", "\"glyforge\""},       {"FAMILY_NAME", "\"EUDC\""},
      {"WEIGHT_NAME", "\"Medium\""},     {"SLANT", "\"R\""},
      {"SETWIDTH_NAME", "\"Normal\""},   {"PIXEL_SIZE", "24"},
      {"POINT_SIZE", "240"},             {"RESOLUTION_X", "72"},
      {"RESOLUTION_Y", "72"},            {"SPACING", "\"C\""},
      {"AVERAGE_WIDTH", "240"},          {"CHARSET_REGISTRY", "\"ISO10646\""},
      {"CHARSET_ENCODING", "\"1\""},     {"FONT_ASCENT", "21"},
      {"FONT_DESCENT", "3"},             {"FACE_NAME", "\"\""},
  };
  for (const auto& [key, value] : props) EXPECT_EQ(value_of(lines, key), value) << key;

  // In code order, one full cell each.
  EXPECT_EQ(value_of(lines, "CHARS"), "2");
  EXPECT_EQ(all_values(lines, "STARTCHAR"), (std::vector<std::string>{"uniE000", "uniE001"}));
  EXPECT_EQ(all_values(lines, "ENCODING"), (std::vector<std::string>{"57344", "57345"}));
  EXPECT_EQ(all_values(lines, "DWIDTH"), (std::vector<std::string>{"24 0", "24 0"}));
  EXPECT_EQ(all_values(lines, "SWIDTH"), (std::vector<std::string>{"1000 0", "1000 0"}));
  EXPECT_EQ(all_values(lines, "BBX"), (std::vector<std::string>{"24 24 0 -3", "24 24 0 -3"}));
  std::size_t bitmap = 0;
  while (lines[bitmap] != "BITMAP") ++bitmap;
  EXPECT_EQ(lines[bitmap + 1], "000001");
  EXPECT_EQ(lines[bitmap + 6], "008000");
  EXPECT_EQ(lines[bitmap + 25], "ENDCHAR");
}

TEST(bdf_text, padding_bits_and_sizes) {
  // 20 pixels: three bytes a row, the last four bits padding.
  fonts::bdf_report report;
  // Column 19 is bit 3 from the left of the third byte, 0x80 >> 3 = 0x10, which gives 000010. The
  // descent is 20 / 8 = 2, rounded down.
  const std::vector<fonts::ink_glyph> in = {glyph(0x8140, 20, {{0, 19}, {1, 0}})};
  const auto lines = lines_of(bdf_of(in, 20, report));
  EXPECT_EQ(value_of(lines, "FONTBOUNDINGBOX"), "20 20 0 -2");
  EXPECT_EQ(value_of(lines, "BBX"), "20 20 0 -2");
  std::size_t bitmap = 0;
  while (lines[bitmap] != "BITMAP") ++bitmap;
  EXPECT_EQ(lines[bitmap + 1], "000010");
  EXPECT_EQ(lines[bitmap + 2], "800000");
  // The smallest and the largest size that are accepted: an eighth of the cell lies below the
  // baseline, 2 rows of 16 and 8 rows of 64.
  for (int n : {16, 64}) {
    const std::vector<fonts::ink_glyph> one = {glyph(0x8140, n, {})};
    const auto l = lines_of(bdf_of(one, n, report));
    EXPECT_EQ(value_of(l, "PIXEL_SIZE"), std::to_string(n));
    EXPECT_EQ(value_of(l, "FONT_ASCENT"), std::to_string(n - n / 8));
    EXPECT_EQ(value_of(l, "FONT_DESCENT"), std::to_string(n / 8));
  }
}

TEST(bdf_text, encodings_by_registry) {
  struct row {
    std::uint16_t code;
    const char* unicode;  // ENCODING, or "" when skipped
    const char* big5;
  };
  // The big5 column is the code itself in decimal, 0x8140 being 33088, so even the codes without a
  // Unicode code point have a value there.
  const row rows[] = {
      {0x8140, "61112", "33088"},  // U+EEB8, area 3
      {0x8DFE, "63152", "36350"},  // U+F6B0, the last ETen code
      {0x8E40, "58129", "36416"},  // U+E311, area 2
      {0xA440, "19968", "42048"},  // 一, U+4E00 by the BIG5 table
      {0xA140, "12288", "41280"},  // the ideographic space
      {0xFA40, "57344", "64064"},  // U+E000, area 1
      {0xFEFE, "58128", "65278"},  // U+E310
      {0x8000, "", "32768"},       // no Big5 lead byte
      {0xFF40, "", "65344"},       // neither area nor table
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    // The second glyph has a code none of the rows uses and is always written. Without it a
    // skipped row would leave the font empty, and make_bdf would return no_glyphs instead of a
    // report to look at.
    const std::vector<fonts::ink_glyph> in = {glyph(r.code, 16, {}), glyph(0xFA41, 16, {})};
    for (auto reg : {fonts::registry::unicode, fonts::registry::big5}) {
      fonts::bdf_report report;
      const auto lines = lines_of(bdf_of(in, 16, report, reg));
      const std::string want = reg == fonts::registry::unicode ? r.unicode : r.big5;
      const auto enc = all_values(lines, "ENCODING");
      if (want.empty()) {
        ASSERT_EQ(report.skipped.size(), 1u);
        EXPECT_EQ(report.skipped[0].code, r.code);
        EXPECT_EQ(report.skipped[0].why, fonts::bdf_skip_reason::no_code_point);
        EXPECT_EQ(enc.size(), 1u);
        EXPECT_EQ(value_of(lines, "CHARS"), "1");
      } else {
        EXPECT_TRUE(report.skipped.empty());
        EXPECT_NE(std::find(enc.begin(), enc.end(), want), enc.end());
        EXPECT_EQ(value_of(lines, "CHARS"), "2");
      }
      if (reg == fonts::registry::big5) {
        EXPECT_EQ(value_of(lines, "CHARSET_REGISTRY"), "\"Big5.ETen\"");
        EXPECT_EQ(value_of(lines, "CHARSET_ENCODING"), "\"0\"");
      }
    }
  }
}

TEST(bdf_text, duplicates_and_refusals) {
  fonts::bdf_report report;
  // The two glyphs share a code but differ in their ink, so the first bitmap row tells which one
  // was kept: 8000 for the first, 0000 for the blank one.
  const std::vector<fonts::ink_glyph> twice = {glyph(0xFA40, 16, {{0, 0}}), glyph(0xFA40, 16, {})};
  const auto lines = lines_of(bdf_of(twice, 16, report));
  EXPECT_EQ(value_of(lines, "CHARS"), "1");
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].why, fonts::bdf_skip_reason::duplicate);
  std::size_t bitmap = 0;
  while (lines[bitmap] != "BITMAP") ++bitmap;
  EXPECT_EQ(lines[bitmap + 1], "8000");  // the first one is kept

  std::string text;
  fonts::bdf_options o;
  // Its one code has no code point in the default Unicode registry, so nothing is left to write;
  // that is refused in the same way as an empty list.
  const std::vector<fonts::ink_glyph> none = {glyph(0x8000, 16, {})};
  EXPECT_EQ(fonts::make_bdf(twice, 15, o, text, report), fonts::bdf_status::bad_size);
  EXPECT_EQ(fonts::make_bdf(twice, 65, o, text, report), fonts::bdf_status::bad_size);
  EXPECT_EQ(fonts::make_bdf(none, 16, o, text, report), fonts::bdf_status::no_glyphs);
  EXPECT_EQ(fonts::make_bdf({}, 16, o, text, report), fonts::bdf_status::no_glyphs);
  // One more than the limit, all with the same code: the refusal goes by the number of glyphs
  // handed in, not by what would remain without the duplicates.
  const std::vector<fonts::ink_glyph> many(pattern::max_records + 1, glyph(0xFA40, 16, {}));
  EXPECT_EQ(fonts::make_bdf(many, 16, o, text, report), fonts::bdf_status::too_many);
  // text was empty before the first refusal, so this shows that none of them left a partial font
  // in it.
  EXPECT_TRUE(text.empty());
}

TEST(bdf_text, font_name_property) {
  struct row {
    std::vector<std::uint8_t> field;
    std::string value;
    std::string family;
  };
  // Each row gives the raw name field, the text it decodes to and the family in the XLFD name. The
  // family follows the name in the rows with plain text such as ETC24M or My Font, and is EUDC
  // where the name is empty or holds a quote, a backslash, a hyphen, an escaped byte or a Chinese
  // character. Trailing spaces are dropped and a zero byte ends the name. Since a real backslash
  // is doubled, it stays distinct from an escape such as \xA9.
  const std::vector<row> rows = {
      {{0xB2, 0xD3, 0xA9, 0xFA, 0xC5, 0xE9}, "細明體", "EUDC"},
      {{'E', 'T', 'C', '2', '4', 'M', ' ', ' ', ' ', ' ', ' ', ' '}, "ETC24M", "ETC24M"},
      {{'a', '"', 'b'}, "a\"\"b", "EUDC"},
      {{'a', '\\', 'b'}, "a\\\\b", "EUDC"},
      {{'M', 'y', ' ', 'F', 'o', 'n', 't'}, "My Font", "My Font"},
      {{'a', '-', 'b'}, "a-b", "EUDC"},  // a hyphen would break the XLFD name
      {{'x', 0x01, 'y'}, "x\\x01y", "EUDC"},
      // A character cut at the end of the field, one Unicode lacks.
      {{0xB2, 0xD3, 0xA9}, "細\\xA9", "EUDC"},
      {{0xFA, 0x40, 'z'}, "\\xFA@z", "EUDC"},
      {{'a', 0, 'b'}, "a", "a"},
      {{}, "", "EUDC"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    fonts::bdf_options o;
    // Overwrites just the start of the field; the bytes behind a shorter name keep their default.
    std::copy(r.field.begin(), r.field.end(), o.name.begin());
    EXPECT_EQ(fonts::name_property(o.name), r.value);
    std::string text;
    fonts::bdf_report report;
    const std::vector<fonts::ink_glyph> one = {glyph(0xFA40, 16, {})};
    ASSERT_EQ(fonts::make_bdf(one, 16, o, text, report), fonts::bdf_status::ok);
    const auto lines = lines_of(text);
    EXPECT_EQ(value_of(lines, "FACE_NAME"), "\"" + r.value + "\"");
    EXPECT_EQ(value_of(lines, "FAMILY_NAME"), "\"" + r.family + "\"");
    EXPECT_EQ(value_of(lines, "FONT"),
              "-glyforge-" + r.family + "-Medium-R-Normal--16-160-72-72-C-160-ISO10646-1");
  }
}

TEST(bdf_text, write_refuses_an_existing_file_unless_forced) {
  test::temp_dir dir;
  const std::string out = dir.file("out.bdf");
  const std::vector<fonts::ink_glyph> one = {glyph(0xFA40, 16, {{1, 1}})};
  fonts::bdf_report report;
  const std::string text = bdf_of(one, 16, report);
  // The content is no BDF, so the comparison after the refused write shows whether the file was
  // touched.
  test::write_file(out, test::to_bytes("keep"));
  fonts::bdf_options o;
  EXPECT_EQ(fonts::write_bdf(out.c_str(), false, one, 16, o, report), fonts::bdf_status::exists);
  EXPECT_EQ(test::read_file(out), test::to_bytes("keep"));
  EXPECT_EQ(fonts::write_bdf(out.c_str(), true, one, 16, o, report), fonts::bdf_status::ok);
  EXPECT_EQ(test::to_string(test::read_file(out)), text);
  EXPECT_EQ(fonts::write_bdf(dir.file("no/dir.bdf").c_str(), false, one, 16, o, report),
            fonts::bdf_status::cannot_create);
  // Neither the refusal, the forced write nor the failed create leaves a stray file in the
  // directory.
  EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"out.bdf"});
}

// ---- Through the real readers ----

struct sample {
  const char* name;
  // Picks the kind in two places, "/c" when the pattern is made and KIND_CMEX when the import is
  // written back; they have to agree for the files to compare equal.
  bool cmex;
  int size;
  const char* start;
  bool user_only;  // every code user-defined: the import gives the file back
};

// Both kinds at 16, 24 and 64 (CMEX 16 with its 15 stored rows), padding
// bits at 20, and a CWIN file that runs from the user-defined area into
// standard codes, some of which the BIG5 table lacks.
constexpr sample samples[] = {
    {"cwin16", false, 16, "FA40", true}, {"cmex16", true, 16, "8DF0", true},
    {"cwin24", false, 24, "8140", true}, {"cmex24", true, 24, "FB40", true},
    {"cwin64", false, 64, "9D40", true}, {"cmex64", true, 64, "8E40", true},
    {"cwin20", false, 20, "FA40", true}, {"mixed24", false, 24, "A0F0", false},
};

// What one sample goes through. bytes is the pattern file that an import has to reproduce, glyphs
// holds its pixels, which FreeType has to render, and the strings are the paths of the files
// derived from it.
struct made_file {
  test::bytes bytes;
  test::file_glyphs glyphs;
  std::string ptn, bdf, pcf, big5_bdf, big5_pcf, otb;
  fonts::bdf_report report, big5_report;
  std::vector<test::run_result> bdftopcf;  // of the unicode and the big5 font
};

// Throws because it is called from a constructor, where gtest's ASSERT macros cannot return; an
// exception also stops the preparation before later steps work on missing files.
void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// The samples made by glyforge, exported, converted by bdftopcf and opened
// and saved as OTB by FontForge; made once in a test process, on first use.
// A consumer that is missing fails every test that needs it.
struct prepared {
  test::temp_dir dir;
  std::map<std::string, made_file> files;
  std::string fontforge_output;

  prepared() {
    const std::string bdftopcf = test::find_program("bdftopcf");
    require(!bdftopcf.empty(), "bdftopcf is not installed (xfonts-utils; tools/install-deps)");
    std::vector<std::string> ff_args;
    for (const sample& s : samples) {
      // The reference stays valid while later samples are added, since a std::map does not move
      // its elements.
      made_file& m = files[s.name];
      const std::string base = dir.file(s.name);
      m.ptn = base + ".ptn";
      m.bdf = base + ".bdf";
      m.pcf = base + ".pcf";
      m.big5_bdf = base + "-big5.bdf";
      m.big5_pcf = base + "-big5.pcf";
      m.otb = base + ".otb";
      m.bytes = test::glyforge_pattern(s.cmex ? std::vector<std::string>{"/c"}
                                               : std::vector<std::string>{},
                                       s.size, test::shipped_raw(s.size), s.start);
      test::write_file(m.ptn, m.bytes);
      m.glyphs = test::read_pattern(m.bytes);

      pattern::reader in;
      require(pattern::open_input(in, m.ptn.c_str()) == pattern::open_status::ok, m.ptn);
      pattern::start_pattern(in);
      auto set = std::make_unique<fonts::glyph_set>();
      require(fonts::load_glyphs(in, *set) == fonts::load_status::ok, "load " + m.ptn);
      fonts::bdf_options o;
      // The pattern's own name field goes into the export. The Big5 export reuses o and changes
      // just the registry, so both fonts carry the same name.
      std::copy_n(in.head.begin() + pattern::name_field, pattern::name_bytes, o.name.begin());
      require(fonts::write_bdf(m.bdf.c_str(), false, set->view(), s.size, o, m.report) ==
                  fonts::bdf_status::ok,
              "export " + m.bdf);
      o.reg = fonts::registry::big5;
      require(fonts::write_bdf(m.big5_bdf.c_str(), false, set->view(), s.size, o,
                               m.big5_report) == fonts::bdf_status::ok,
              "export " + m.big5_bdf);

      // The Unicode font is converted first, which fixes the order of the two results. They are
      // stored unchecked, so that a warning fails the test about bdftopcf and not each test that
      // uses these files.
      for (const auto& [from, to] : {std::pair{m.bdf, m.pcf}, std::pair{m.big5_bdf, m.big5_pcf}}) {
        test::run_options r;
        r.args = {"-o", to, from};
        r.env = test::tool_env(dir.path);
        m.bdftopcf.push_back(test::run_program(bdftopcf, r));
      }
      // Paths go in as pairs, BDF then OTB; the script takes the even arguments as inputs and the
      // odd ones as outputs. The Big5 fonts are not passed to it.
      ff_args.insert(ff_args.end(), {m.bdf, m.otb});
    }
    // One FontForge run for all of them: it starts slowly.
    const test::run_result ff = test::run_fontforge(dir.path, R"(
import fontforge, sys
args = sys.argv[1:]
for bdf, otb in zip(args[0::2], args[1::2]):
    f = fontforge.open(bdf)
    print("glyphs %s %d" % (bdf, sum(1 for g in f.glyphs())))
    f.generate(otb, bitmap_type="otb")
    f.close()
)", ff_args);
    require(ff.status == 0, "fontforge failed: " + ff.output);
    // Kept for the test that looks for the line with each font's path and glyph count.
    fontforge_output = ff.output;
  }
};

const prepared& made() {
  // A local static is built on the first call. If the constructor throws, the static stays
  // uninitialized, so the next test that calls made() runs the preparation again and fails by
  // itself.
  static const auto p = std::make_unique<prepared>();
  return *p;
}

// The code point a glyph of the file has in the unicode font, 0 for none.
std::uint32_t code_point(std::uint16_t code) {
  // User-defined codes go through the ETen mapping, the others through glibc's table: 0xFA40 gives
  // U+E000 and 0xA440 gives U+4E00.
  if (codes::usr_code(code)) return codes::big2eten(code);
  return big5_unicode(code);
}

// Owns a FreeType library and one face opened from a file. A constructor cannot use ASSERT, so a
// file that does not open leaves face null, and the user has to check it before going on.
struct ft_face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit ft_face(const std::string& path) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0) << path;
  }
  ~ft_face() {
    // The face goes first: FT_Done_FreeType also destroys the faces the library still has, after
    // which this call would use a freed one.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};

// Every glyph of the file at its code in the font's charmap renders to
// the file's pixels on the baseline of the cell; the charmap holds nothing
// else.
void expect_same_pixels(const std::string& font, const test::file_glyphs& file, bool unicode) {
  SCOPED_TRACE(font);
  ft_face f(font);
  // An ASSERT leaves this function alone, so the caller still checks its remaining fonts.
  ASSERT_NE(f.face, nullptr);
  const int n = file.size;
  if (unicode) {
    ASSERT_EQ(FT_Select_Charmap(f.face, FT_ENCODING_UNICODE), 0);
  } else {
    const char *encoding = nullptr, *registry = nullptr;
    ASSERT_EQ(FT_Get_BDF_Charset_ID(f.face, &encoding, &registry), 0);
    EXPECT_STREQ(registry, "Big5.ETen");
    EXPECT_STREQ(encoding, "0");
    // Chosen by its position, not by an encoding; the characters looked up in it below are the
    // Big5 codes themselves.
    ASSERT_EQ(FT_Set_Charmap(f.face, f.face->charmaps[0]), 0);
  }
  ASSERT_EQ(f.face->num_fixed_sizes, 1);
  ASSERT_EQ(FT_Select_Size(f.face, 0), 0);
  // FreeType's metrics are in 26.6 fixed point, so the shift by 6 gives whole pixels: 21 for a
  // cell of 24.
  EXPECT_EQ(f.face->size->metrics.ascender >> 6, n - n / 8);

  std::size_t mapped = 0;
  FT_UInt gi = 0;
  // Walks the whole charmap; FreeType sets gi to 0 at its end. The loop over the file's glyphs
  // would not notice surplus entries, but the comparison of mapped with expected does.
  for (FT_ULong c = FT_Get_First_Char(f.face, &gi); gi != 0; c = FT_Get_Next_Char(f.face, c, &gi))
    ++mapped;
  std::size_t expected = 0;
  for (const test::file_glyph& g : file.glyphs) {
    const std::uint32_t cp = unicode ? code_point(g.code) : g.code;
    // A code without a code point was left out of the Unicode font, so it must not count as
    // expected. Big5 codes are used as they are.
    if (cp == 0) continue;
    ++expected;
    SCOPED_TRACE(cp);
    gi = FT_Get_Char_Index(f.face, cp);
    // Index 0 stands for a missing glyph, which would otherwise load without an error.
    ASSERT_NE(gi, 0u);
    ASSERT_EQ(FT_Load_Glyph(f.face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
    const FT_Bitmap& b = f.face->glyph->bitmap;
    ASSERT_EQ(b.pixel_mode, FT_PIXEL_MODE_MONO);
    // The bitmap has to be the full cell, blank margins included. With the left edge at 0 and the
    // top n - n / 8 rows above the baseline, row and column then mean the same here as in the
    // file.
    ASSERT_EQ(b.rows, static_cast<unsigned>(n));
    ASSERT_EQ(b.width, static_cast<unsigned>(n));
    EXPECT_EQ(f.face->glyph->bitmap_left, 0);
    EXPECT_EQ(f.face->glyph->bitmap_top, n - n / 8);
    // The advance is in 26.6 fixed point too: 24 pixels are 1536.
    EXPECT_EQ(f.face->glyph->advance.x, n * 64);
    // Counted over the glyph, so that a wrong glyph gives one failure instead of up to n * n.
    int differ = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        // Rows are pitch bytes apart, which can be more than the pixels need. The leftmost pixel
        // is the top bit: column 10 is in byte 1 under the mask 0x20.
        const bool ink = b.buffer[r * b.pitch + c / 8] & (0x80 >> (c % 8));
        if (ink != g.at(n, r, c)) ++differ;
      }
    EXPECT_EQ(differ, 0);
  }
  EXPECT_EQ(mapped, expected);
}

TEST(consumers, bdftopcf_takes_every_font_without_a_warning) {
  for (const sample& s : samples) {
    const made_file& m = made().files.at(s.name);
    // Holds for mixed24 as well, because the Big5 registry needs no Unicode code point.
    EXPECT_TRUE(m.big5_report.skipped.empty()) << s.name;
    ASSERT_EQ(m.bdftopcf.size(), 2u);
    for (const test::run_result& r : m.bdftopcf) {
      EXPECT_EQ(r.status, 0) << s.name;
      // A warning need not change the exit status, so the output has to be empty too.
      EXPECT_EQ(r.output, "") << s.name;
    }
  }
}

TEST(consumers, freetype_renders_the_files_pixels_from_bdf_and_pcf) {
  for (const sample& s : samples) {
    const made_file& m = made().files.at(s.name);
    expect_same_pixels(m.bdf, m.glyphs, true);
    expect_same_pixels(m.pcf, m.glyphs, true);
    expect_same_pixels(m.big5_bdf, m.glyphs, false);
    expect_same_pixels(m.big5_pcf, m.glyphs, false);
  }
}

TEST(consumers, codes_without_a_code_point_are_reported) {
  const made_file& mixed = made().files.at("mixed24");
  std::vector<std::uint16_t> lacking;
  for (const auto& g : mixed.glyphs.glyphs)
    if (code_point(g.code) == 0) lacking.push_back(g.code);
  // Without such a code in the sample the comparisons below would pass and show nothing.
  ASSERT_FALSE(lacking.empty());
  ASSERT_EQ(mixed.report.skipped.size(), lacking.size());
  // Compared index by index, so the skipped codes have to be reported in the order the file holds
  // them.
  for (std::size_t i = 0; i < lacking.size(); ++i) {
    EXPECT_EQ(mixed.report.skipped[i].code, lacking[i]);
    EXPECT_EQ(mixed.report.skipped[i].why, fonts::bdf_skip_reason::no_code_point);
  }
  // No glyph is lost silently: each one is either written or reported.
  EXPECT_EQ(mixed.report.written + lacking.size(), mixed.glyphs.glyphs.size());
  for (const sample& s : samples)
    if (s.user_only) {
      EXPECT_TRUE(made().files.at(s.name).report.skipped.empty()) << s.name;
    }
}

TEST(consumers, fontforge_opens_every_bdf_with_all_its_glyphs) {
  for (const sample& s : samples) {
    const made_file& m = made().files.at(s.name);
    // The newline closes the number, so that an expected 94 is not found in a line that says 940.
    const std::string line =
        "glyphs " + m.bdf + " " + std::to_string(m.report.written) + "\n";
    EXPECT_NE(made().fontforge_output.find(line), std::string::npos) << line << made().fontforge_output;
    EXPECT_TRUE(test::file_exists(m.otb)) << m.otb;
  }
}

// What the import makes of a font, as a new file of the sample's kind.
test::bytes imported(const std::string& font, const sample& s, fonts::registry reg) {
  auto set = std::make_unique<fonts::glyph_set>();
  fonts::import_options o;
  o.size = s.size;
  o.reg = reg;
  fonts::import_report report;
  // These checks do not end the function, since it has to return a value; after a failed import
  // the bytes returned are still compared by the caller.
  EXPECT_EQ(fonts::import_font(font.c_str(), o, *set, report), fonts::import_status::ok) << font;
  EXPECT_TRUE(report.from_strike) << font;
  EXPECT_TRUE(report.skipped.empty()) << font;
  std::vector<std::uint8_t> out;
  EXPECT_EQ(fonts::make_pattern(s.cmex ? KIND_CMEX : KIND_CWIN, s.size, set->view(), nullptr, out),
            fonts::pattern_status::ok);
  return out;
}

TEST(consumers, import_gives_the_pattern_file_back) {
  for (const sample& s : samples) {
    // mixed24 holds codes that the Unicode font leaves out, so its file cannot come back whole.
    if (!s.user_only) continue;
    SCOPED_TRACE(s.name);
    const made_file& m = made().files.at(s.name);
    const std::string gz = m.pcf + ".gz";
    test::run_options r;
    // -k keeps the PCF, which the loop below still imports, and -f replaces a compressed file left
    // from before.
    r.args = {"-k", "-f", m.pcf};
    r.env = test::tool_env(made().dir.path);
    ASSERT_EQ(test::run_program(test::find_program("gzip"), r).status, 0);
    // Whole files are compared, so the header and the order of the records have to come back as
    // well as the pixels.
    for (const std::string& font : {m.bdf, m.pcf, gz, m.otb})
      EXPECT_EQ(imported(font, s, fonts::registry::unicode), m.bytes) << font;
    // The encodings in these fonts are Big5 codes, so the import has to be told the same registry
    // as the export.
    for (const std::string& font : {m.big5_bdf, m.big5_pcf})
      EXPECT_EQ(imported(font, s, fonts::registry::big5), m.bytes) << font;
  }
}

}  // namespace
