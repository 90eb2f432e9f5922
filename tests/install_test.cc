// ptntool install on this system: a font that ptntool exported goes into
// the user's font folder ($XDG_DATA_HOME/fonts), fontconfig lists its
// family, and --remove takes it away; the refusals change nothing.
#include "install/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

using glyforge::install::install_font;
using glyforge::install::install_request;
using test::bytes;

constexpr char family[] = "Glyforge Install Probe";

// A scratch home: the data and cache folders of this process and of the
// tools it runs lie in it, and fontconfig reads a configuration of the
// user's font folder alone, with its cache in the scratch home too (as
// root, fc-cache would write the system's cache).
struct scratch_home {
  test::temp_dir d;
  std::string fonts = d.file("data/fonts");
  scratch_home() {
    test::write_file(d.file("fonts.conf"),
                     test::to_bytes("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                    "  <dir prefix=\"xdg\">fonts</dir>\n"
                                    "  <cachedir>" + d.file("cache") + "</cachedir>\n"
                                    "</fontconfig>\n"));
    ::setenv("FONTCONFIG_FILE", d.file("fonts.conf").c_str(), 1);
    ::setenv("HOME", d.path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", d.file("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", d.file("cache").c_str(), 1);
  }
  std::vector<std::string> env() const {
    std::vector<std::string> e = test::tool_env(d.path);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "FONTCONFIG_FILE"})
      e.push_back(std::string(name) + "=" + std::getenv(name));
    return e;
  }
};

struct result {
  int status;
  std::string out, err;
};

result run(const install_request& r) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  result res{install_font(r, out, err), "", ""};
  for (auto [f, s] : {std::pair{out, &res.out}, std::pair{err, &res.err}}) {
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) s->push_back(static_cast<char>(c));
    std::fclose(f);
  }
  return res;
}

// A TrueType font of the family above, exported by the built ptntool.
bytes exported_font(const test::temp_dir& d, const std::string& name) {
  test::write_file(d.file("in.ptn"),
                   test::glyforge_pattern({}, 24, test::slice(test::shipped_raw(24), 0, 72 * 10)));
  test::run_options o;
  o.cwd = d.path;
  o.args = {"export", "in.ptn", "-o", name, "--family", family};
  const test::run_result r = test::run_ptntool(o);
  if (r.status != 0) throw std::runtime_error("export failed: " + r.errors);
  return test::read_file(d.file(name));
}

// The families that fontconfig lists for this user.
std::string families(const scratch_home& h) {
  test::run_options o;
  o.args = {":", "family"};
  o.env = h.env();
  return test::run_program(test::find_program("fc-list"), o).output;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Install, FontconfigListsTheFamilyUntilItIsRemoved) {
  if (test::find_program("fc-list").empty()) GTEST_SKIP() << "no fontconfig (tools/install-deps)";
  scratch_home h;
  test::temp_dir src;
  const bytes font = exported_font(src, "probe.ttf");
  EXPECT_FALSE(has(families(h), family));
  const auto caches = [&h] {
    return test::file_exists(h.d.file("cache")) ? test::names_in(h.d.file("cache"))
                                                : std::vector<std::string>{};
  };
  const std::vector<std::string> before = caches();

  // As a user runs it: ptntool install in the font's folder.
  test::run_options o;
  o.cwd = src.path;
  o.env = h.env();
  o.args = {"install", "probe.ttf"};
  const test::run_result in = test::run_ptntool(o);
  EXPECT_EQ(in.status, 0) << in.errors;
  EXPECT_EQ(in.errors, "");
  EXPECT_EQ(in.output, "installed probe.ttf as " + h.fonts +
                           "/probe.ttf; programs started from now on find it through fontconfig\n");
  EXPECT_EQ(test::read_file(h.fonts + "/probe.ttf"), font);
  // fc-cache left its cache of the new folder.
  EXPECT_GT(caches().size(), before.size());
  EXPECT_TRUE(has(families(h), family)) << families(h);

  // The same font again changes nothing.
  EXPECT_EQ(run({{src.file("probe.ttf")}, "", false, false}).status, 0);
  EXPECT_EQ(test::names_in(h.fonts), std::vector<std::string>{"probe.ttf"});

  o.args = {"install", "--remove", "probe.ttf"};
  const test::run_result out = test::run_ptntool(o);
  EXPECT_EQ(out.status, 0) << out.errors;
  EXPECT_EQ(out.output, "removed " + h.fonts + "/probe.ttf\n");
  EXPECT_TRUE(test::names_in(h.fonts).empty());
  EXPECT_FALSE(has(families(h), family));
}

// Without XDG_DATA_HOME, or with a relative one, the fonts go to
// ~/.local/share/fonts.
TEST(Install, HomeFolderWhenXdgDataHomeIsNoAbsolutePath) {
  for (const char* data : {"", "relative/data"}) {
    SCOPED_TRACE(data);
    scratch_home h;
    if (*data) {
      ::setenv("XDG_DATA_HOME", data, 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    test::temp_dir src;
    const bytes font = exported_font(src, "probe.otb");
    EXPECT_EQ(run({{src.file("probe.otb")}, "", false, false}).status, 0);
    EXPECT_EQ(test::read_file(h.d.file(".local/share/fonts/probe.otb")), font);
    EXPECT_FALSE(test::file_exists(h.d.file("relative")));
  }
}

// Each refusal says why and leaves the fonts folder as it was.
TEST(Install, RefusalsChangeNothing) {
  scratch_home h;
  test::temp_dir src;
  const bytes font = exported_font(src, "probe.ttf");
  test::write_file(src.file("in.bdf"), test::to_bytes("STARTFONT 2.1\nnot a font at all\n"));
  const bytes other = test::to_bytes("an older font of the same name");
  struct row {
    const char* what;
    install_request r;
    bool installed_first;  // another probe.ttf is in the folder
    int status;
    std::string says;
  };
  const row rows[] = {
      {"a pattern file", {{src.file("in.ptn")}, "", false, false}, false, 1,
       "in.ptn: not a font that ptntool can install"},
      {"a damaged font", {{src.file("in.bdf")}, "", false, false}, false, 1,
       "in.bdf: FreeType cannot open it"},
      {"a file that is not there", {{src.file("none.ttf")}, "", false, false}, false, 2,
       "cannot read " + src.file("none.ttf") + ": No such file or directory"},
      {"another font of the name", {{src.file("probe.ttf")}, "", false, false}, true, 1,
       "/fonts/probe.ttf exists; give --force to replace it"},
      {"a typeface to link to", {{src.file("probe.ttf")}, "PMingLiU", false, false}, false, 2,
       "--for links an EUDC font to a Windows typeface; this system has none"},
      {"the removal of a font not installed", {{"probe.ttf"}, "", true, false}, false, 1,
       "probe.ttf is not installed: "},
      {"no file name", {{src.path + "/"}, "", false, false}, false, 2, "names no font file"},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir clean;
    ::setenv("XDG_DATA_HOME", clean.path.c_str(), 1);
    const std::string folder = clean.file("fonts");
    if (w.installed_first) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
      test::write_file(folder + "/probe.ttf", other);
    }
    const result r = run(w.r);
    EXPECT_EQ(r.status, w.status);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, w.says)) << r.err;
    if (w.installed_first) {
      EXPECT_EQ(test::read_file(folder + "/probe.ttf"), other);
      EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"probe.ttf"});
    } else {
      EXPECT_TRUE(test::names_in(clean.path).empty());
    }
  }
  // --force puts the new font over the other one.
  test::temp_dir clean;
  ::setenv("XDG_DATA_HOME", clean.path.c_str(), 1);
  ASSERT_EQ(::mkdir(clean.file("fonts").c_str(), 0755), 0);
  test::write_file(clean.file("fonts/probe.ttf"), other);
  EXPECT_EQ(run({{src.file("probe.ttf")}, "", false, true}).status, 0);
  EXPECT_EQ(test::read_file(clean.file("fonts/probe.ttf")), font);
}

}  // namespace
