// New pattern files from ink glyphs, held against the files that glyforge
// itself creates from the shipped glyphs.
#include "fonts/new_pattern.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "codes/codes.h"
#include "fonts/load.h"
#include "support.h"

using namespace glyforge;

namespace {

// start_pattern has to run between opening the file and reading its glyphs. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value, so after a failure a set still
// comes back and the caller has to look at its count.
std::unique_ptr<fonts::glyph_set> load(const std::string& path) {
  pattern::reader in;
  EXPECT_EQ(pattern::open_input(in, path.c_str()), pattern::open_status::ok);
  pattern::start_pattern(in);
  auto set = std::make_unique<fonts::glyph_set>();
  EXPECT_EQ(fonts::load_glyphs(in, *set), fonts::load_status::ok);
  return set;
}

// The pairs are row and column, counted from 0, in a glyph of n by n dots. An empty list puts no
// ink.
fonts::ink_glyph glyph(std::uint16_t code, int n, std::initializer_list<std::pair<int, int>> ink) {
  fonts::ink_glyph g;
  g.code = code;
  for (auto [r, c] : ink) fonts::put_ink(g.ink, n, r, c);
  return g;
}

struct made {
  const char* what;
  bool cmex;
  int size;
  // The Big5 code of the first glyph in hex digits, passed to glyforge as text.
  const char* start;
  const char* font_name;  // glyforge's /f, "" for none
};

// Sizes with and without padding bits, CMEX 16 with its 15 stored rows,
// standard Big5 codes in a CWIN file, the three user-defined areas.
constexpr made cases[] = {
    {"cwin16", false, 16, "FA40", ""},   {"cmex16", true, 16, "8DF0", ""},
    {"cwin17", false, 17, "8140", ""},   {"cmex20", true, 20, "FB40", ""},
    {"cwin24", false, 24, "A440", ""},   {"cmex24", true, 24, "FA40", ""},
    {"cwin25", false, 25, "9F40", ""},   {"cmex32", true, 32, "8E40", ""},
    {"cwin64", false, 64, "FA40", ""},   {"cmex64", true, 64, "8140", ""},
    {"cwin24f", false, 24, "FA40", "Ab"}, {"cmex24f", true, 24, "FA40", "Ab"},
    {"cmex16f", true, 16, "FA40", "TwelveBytes!"},
};

// Each file made by glyforge is read back into glyphs and built again from them, so a difference
// in the header, the order, the padding or the codes shows as a differing byte.
TEST(new_pattern, equals_glyforge_byte_for_byte) {
  test::temp_dir dir;
  for (const made& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    if (c.cmex) args.push_back("/c");
    if (*c.font_name) args.insert(args.end(), {"/f", c.font_name});
    const test::bytes file = test::glyforge_pattern(args, c.size, test::shipped_raw(c.size), c.start);
    const std::string path = dir.file(std::string(c.what) + ".ptn");
    test::write_file(path, file);
    auto set = load(path);
    // With no glyphs loaded, the comparison below would say nothing about how they are stored.
    ASSERT_GT(set->count, 0u);
    // The braces fill the buffer with zeros, so "Ab" is followed by zeros. The name is copied
    // without its closing zero, which lets one of twelve characters fit.
    pattern::font_name_buf name{};
    std::copy_n(c.font_name, std::char_traits<char>::length(c.font_name), name.begin());
    std::vector<std::uint8_t> out;
    ASSERT_EQ(fonts::make_pattern(c.cmex ? KIND_CMEX : KIND_CWIN, c.size, set->view(),
                                  *c.font_name ? &name : nullptr, out),
              fonts::pattern_status::ok);
    EXPECT_EQ(out, file);
  }
}

TEST(new_pattern, later_glyph_of_a_code_replaces_it_in_place) {
  // Three glyphs but two codes: FA41 comes first and last, with different ink, so order and
  // replacement can be told apart.
  const std::vector<fonts::ink_glyph> in = {glyph(0xFA41, 24, {{0, 0}}), glyph(0xFA40, 24, {{1, 1}}),
                                            glyph(0xFA41, 24, {{2, 2}})};
  std::vector<std::uint8_t> out;
  // CWIN: code order; CMEX: the given order, the replacement in its place.
  ASSERT_EQ(fonts::make_pattern(KIND_CWIN, 24, in, nullptr, out), fonts::pattern_status::ok);
  test::file_glyphs cwin = test::read_pattern(out);
  ASSERT_EQ(cwin.glyphs.size(), 2u);
  EXPECT_EQ(cwin.glyphs[0].code, 0xFA40);
  EXPECT_EQ(cwin.glyphs[1].code, 0xFA41);
  EXPECT_TRUE(cwin.glyphs[1].at(24, 2, 2));
  // The dot of the first FA41 is gone, so the later glyph takes its place and is not merged with
  // it.
  EXPECT_FALSE(cwin.glyphs[1].at(24, 0, 0));
  // Both 32-bit fields hold 2, the number of codes kept and not the three glyphs given.
  EXPECT_EQ(test::get32(out, 12), 2u);
  EXPECT_EQ(test::get32(out, 82), 2u);

  ASSERT_EQ(fonts::make_pattern(KIND_CMEX, 24, in, nullptr, out), fonts::pattern_status::ok);
  test::file_glyphs cmex = test::read_pattern(out);
  ASSERT_EQ(cmex.glyphs.size(), 2u);
  // FA41 stays in front because it was given first, though its ink is now that of the third glyph.
  EXPECT_EQ(cmex.glyphs[0].code, 0xFA41);
  EXPECT_EQ(test::get16(out, 256 + 2), 0xE001);  // its ETen code
  EXPECT_TRUE(cmex.glyphs[0].at(24, 2, 2));
  EXPECT_EQ(cmex.glyphs[1].code, 0xFA40);
}

TEST(new_pattern, refusals) {
  std::vector<std::uint8_t> out;
  const std::vector<fonts::ink_glyph> one = {glyph(0xFA40, 24, {})};
  const std::vector<fonts::ink_glyph> standard = {glyph(0xA440, 24, {})};
  // 15 and 65 lie one step outside the sizes accepted, 16 to 64.
  EXPECT_EQ(fonts::make_pattern(KIND_CWIN, 15, one, nullptr, out), fonts::pattern_status::bad_size);
  EXPECT_EQ(fonts::make_pattern(KIND_CMEX, 65, one, nullptr, out), fonts::pattern_status::bad_size);
  EXPECT_EQ(fonts::make_pattern(KIND_RAW, 24, one, nullptr, out), fonts::pattern_status::bad_kind);
  EXPECT_EQ(fonts::make_pattern(KIND_CMEX, 24, standard, nullptr, out),
            fonts::pattern_status::not_user_defined);
  // The same glyph that CMEX refused: only the kind has changed, so the refusal belongs to CMEX
  // and not to the code.
  EXPECT_EQ(fonts::make_pattern(KIND_CWIN, 24, standard, nullptr, out), fonts::pattern_status::ok);

  // max_records distinct codes fit, one more does not; repeats do not count.
  std::vector<fonts::ink_glyph> many;
  std::uint16_t code = 0x8140;
  // The codes are stepped by big5_inc_code because second bytes have gaps: after 7E comes A1. When
  // the loop ends, code is the first one not used, which the last case below needs.
  for (std::uint32_t i = 0; i < pattern::max_records; ++i, code = codes::big5_inc_code(code))
    many.push_back(glyph(code, 16, {}));
  // The list is now one longer than max_records but has no new code, so it must still fit.
  many.push_back(many.front());
  EXPECT_EQ(fonts::make_pattern(KIND_CMEX, 16, many, nullptr, out), fonts::pattern_status::ok);
  EXPECT_EQ(test::get32(out, 12), pattern::max_records);
  many.push_back(glyph(code, 16, {}));
  EXPECT_EQ(fonts::make_pattern(KIND_CMEX, 16, many, nullptr, out), fonts::pattern_status::too_many);
  // out held the file of the call before, so being empty shows that a refusal clears it.
  EXPECT_TRUE(out.empty());
}

// ---- Writing the file ----

TEST(new_pattern, write_refuses_an_existing_file_unless_forced) {
  test::temp_dir dir;
  const std::string out = dir.file("out.ptn");
  const std::vector<fonts::ink_glyph> one = {glyph(0xFA40, 24, {{3, 4}})};
  // The bytes from make_pattern are the measure here: write_pattern must put the same ones on
  // disk.
  std::vector<std::uint8_t> expected;
  ASSERT_EQ(fonts::make_pattern(KIND_CWIN, 24, one, nullptr, expected), fonts::pattern_status::ok);

  test::write_file(out, test::to_bytes("keep"));
  EXPECT_EQ(fonts::write_pattern(out.c_str(), false, KIND_CWIN, 24, one),
            fonts::pattern_status::exists);
  EXPECT_EQ(test::read_file(out), test::to_bytes("keep"));
  EXPECT_EQ(fonts::write_pattern(out.c_str(), true, KIND_CWIN, 24, one), fonts::pattern_status::ok);
  EXPECT_EQ(test::read_file(out), expected);

  // A dangling link is a name that exists, too.
  const std::string link = dir.file("link.ptn");
  // A test for the file that follows the link would find nothing and then create its target. The
  // name itself has to count, and "nowhere" must not appear.
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), link.c_str()), 0);
  EXPECT_EQ(fonts::write_pattern(link.c_str(), false, KIND_CWIN, 24, one),
            fonts::pattern_status::exists);
  EXPECT_FALSE(test::file_exists(dir.file("nowhere")));

  const std::string fresh = dir.file("new.ptn");
  EXPECT_EQ(fonts::write_pattern(fresh.c_str(), false, KIND_CWIN, 24, one),
            fonts::pattern_status::ok);
  EXPECT_EQ(test::read_file(fresh), expected);
  // The full list of names also shows that no temporary file is left in the directory.
  EXPECT_EQ(test::names_in(dir.path), (std::vector<std::string>{"link.ptn", "new.ptn", "out.ptn"}));
}

TEST(new_pattern, write_failures_leave_nothing_behind) {
  test::temp_dir dir;
  const std::vector<fonts::ink_glyph> one = {glyph(0xFA40, 64, {{63, 63}})};
  const std::string missing = dir.file("no/such/dir.ptn");
  EXPECT_EQ(fonts::write_pattern(missing.c_str(), false, KIND_CWIN, 64, one),
            fonts::pattern_status::cannot_create);

  // A full disk, in a child whose file size limit stops the write; forced
  // over an existing file, which stays as it was.
  for (bool force : {false, true}) {
    SCOPED_TRACE(force);
    const std::string out = dir.file("out.ptn");
    if (force) test::write_file(out, test::to_bytes("keep"));
    // The size limit and the ignored signal belong to a whole process, so they are set in a child
    // and the test itself goes on without them.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored
      // the write fails with an error, and write_pattern can return its status.
      std::signal(SIGXFSZ, SIG_IGN);
      // The limit is 100 bytes, while the dots of one 64 by 64 glyph alone take 512, so the write
      // cannot complete.
      struct rlimit rl = {100, 100};
      setrlimit(RLIMIT_FSIZE, &rl);
      // _exit skips the destructors and the exit handlers, so the child does not remove the
      // directory the parent still uses. The status travels as the exit code.
      _exit(static_cast<int>(fonts::write_pattern(out.c_str(), force, KIND_CWIN, 64, one)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(fonts::pattern_status::write_error));
    if (force) {
      // The old content must survive a forced write that fails, so the file may not be emptied
      // before the new one is complete.
      EXPECT_EQ(test::read_file(out), test::to_bytes("keep"));
      EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"out.ptn"});
    } else {
      EXPECT_TRUE(test::names_in(dir.path).empty());
    }
  }
}

}  // namespace
