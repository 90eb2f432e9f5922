/*
 * Exercises the parsers that turn text into picks, each pairing a Unicode code point with a Big5
 * code. One test feeds single arguments to parse_char_pick, another feeds whole maps to parse_map,
 * and both check that results are appended to the caller's vector and that a refusal adds nothing.
 * The range test leans on the Big5 counting functions from codes, so both sides must agree on what
 * the next code is. The last tests write picks out with map_line and read them back, then look for
 * duplicates within a list.
 */
#include "fonts/char_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/codes.h"

namespace glyforge::fonts {
namespace {

struct pick_case {
  const char* text;  // what --char is given
  map_error error;
  // What the parse must add, in order; empty for each refused text.
  std::vector<char_pick> picks;
};

TEST(CharMap, CharPicks) {
  // In "==FA40" the first sign is the character and the second the separator. U+D700-U+E000 and
  // U+FFF0-U+10010 have acceptable ends, so they are refused for what lies between them. U+10FFFF
  // is accepted: the refusal of FFFE and FFFF does not extend to that plane's last code point.
  const pick_case cases[] = {
      {"U+92B6=FA40", map_error::none, {{0x92B6, 0xFA40}}},
      {"u+92b6=fa40", map_error::none, {{0x92B6, 0xFA40}}},
      {"\xE4\xB8\x9F=FA41", map_error::none, {{0x4E1F, 0xFA41}}},          // 丟
      {"\xF0\xA0\x80\x80=8140", map_error::none, {{0x20000, 0x8140}}},     // U+20000
      {"U+20000=FA40", map_error::none, {{0x20000, 0xFA40}}},
      {"U+10FFFF=FA40", map_error::none, {{0x10FFFF, 0xFA40}}},
      {"A=A440", map_error::none, {{0x41, 0xA440}}},
      {"==FA40", map_error::none, {{0x3D, 0xFA40}}},
      // A range counts codes as glyforge does, over the trail gap.
      {"U+20000-U+20002=FA7D",
       map_error::none,
       {{0x20000, 0xFA7D}, {0x20001, 0xFA7E}, {0x20002, 0xFAA1}}},
      {"U+4E00-U+4E01=FEFD", map_error::none, {{0x4E00, 0xFEFD}, {0x4E01, 0xFEFE}}},
      {"U+4E00-U+4E02=FEFD", map_error::past_last_code, {}},
      {"U+20000-U+2FFFF=8140", map_error::past_last_code, {}},
      {"U+4E01-U+4E00=FA40", map_error::bad_range, {}},
      // No font maps the surrogates, U+FFFE or U+FFFF, one by one or in a range.
      {"U+FFFD=FA40", map_error::none, {{0xFFFD, 0xFA40}}},
      {"U+FFFF=FA40", map_error::not_character, {}},
      {"U+FFFE=FA40", map_error::not_character, {}},
      {"\xEF\xBF\xBF=FA40", map_error::not_character, {}},  // U+FFFF as itself
      {"U+D800=FA40", map_error::not_character, {}},
      {"U+DFFF=FA40", map_error::not_character, {}},
      {"U+D700-U+E000=FA40", map_error::not_character, {}},
      {"U+FFF0-U+10010=FA40", map_error::not_character, {}},
      {"U+FFFD-U+FFFE=FA40", map_error::not_character, {}},
      {"U+D7FE-U+D7FF=FA40", map_error::none, {{0xD7FE, 0xFA40}, {0xD7FF, 0xFA41}}},
      {"U+92B6", map_error::bad_form, {}},
      {"=FA40", map_error::bad_form, {}},
      {"U+92B6=", map_error::bad_code, {}},
      {"U+92B6=FA7F", map_error::bad_code, {}},  // the trail gap
      {"U+92B6=8040", map_error::bad_code, {}},  // no lead byte
      {"U+92B6=FA4", map_error::bad_code, {}},
      {"U+92B6=FA40 ", map_error::bad_code, {}},
      {"U+110000=FA40", map_error::bad_source, {}},
      {"U+92=FA40", map_error::bad_source, {}},
      {"U+1234567=FA40", map_error::bad_source, {}},
      {"AB=FA40", map_error::bad_source, {}},
      {"\xC0\x81=FA40", map_error::bad_source, {}},        // overlong
      {"\xE4\xB8=FA40", map_error::bad_source, {}},        // cut short
      {"\xED\xA0\x80=FA40", map_error::bad_source, {}},    // a surrogate
      {" =FA40", map_error::bad_source, {}},
  };
  for (const pick_case& c : cases) {
    // The seed pick shows that parsing appends instead of replacing, and that an error leaves
    // earlier picks in place.
    std::vector<char_pick> out = {{1, 0xA440}};
    EXPECT_EQ(parse_char_pick(c.text, out), c.error) << c.text;
    std::vector<char_pick> want = {{1, 0xA440}};
    want.insert(want.end(), c.picks.begin(), c.picks.end());
    // Must stop the test on a mismatch, since the loop below indexes out by the size of want.
    ASSERT_EQ(out.size(), want.size()) << c.text;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(out[i].code_point, want[i].code_point) << c.text << " pick " << i;
      EXPECT_EQ(out[i].code, want[i].code) << c.text << " pick " << i;
    }
  }
}

TEST(CharMap, RangeCodesAreConsecutiveBig5Codes) {
  std::vector<char_pick> out;
  ASSERT_EQ(parse_char_pick("U+3400-U+3500=8140", out), map_error::none);
  // Both ends count: 0x3500 - 0x3400 + 1 = 257. Lead byte 81 holds 157 codes, so the remaining 100
  // run on into lead byte 82 and end at 82C5, crossing the trail gap twice.
  ASSERT_EQ(out.size(), 0x101u);
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i].code_point, out[i - 1].code_point + 1);
    EXPECT_EQ(out[i].code, codes::big5_inc_code(out[i - 1].code));
    // Checked apart from the step above, because big5_inc_code also counts on past FEFE, out of
    // the table.
    EXPECT_EQ(codes::big5_code(out[i].code), 1);
  }
}

TEST(CharMap, MapFiles) {
  std::vector<char_pick> out;
  // A nonzero start proves that success itself sets the line to 0.
  std::size_t line = 99;
  const std::string text =
      "# names of people\n"
      "U+92B6 FA40\n"
      "\n"
      "  \xE4\xB8\x9F\tFA41   # the character itself\r\n"
      "# U+4E00 FA42 runner-up 0.812\n"
      "U+20000-U+20001 FA42\n"
      "U+0023 FA44";
  ASSERT_EQ(parse_map(text, out, line), map_error::none);
  EXPECT_EQ(line, 0u);
  // Four lines carry picks and the range gives two, making five; the commented-out FA42 line adds
  // none.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].code_point, 0x92B6u);
  EXPECT_EQ(out[0].code, 0xFA40);
  EXPECT_EQ(out[1].code_point, 0x4E1Fu);
  EXPECT_EQ(out[1].code, 0xFA41);
  EXPECT_EQ(out[3].code_point, 0x20001u);
  EXPECT_EQ(out[3].code, 0xFA43);
  EXPECT_EQ(out[4].code_point, 0x23u);

  const struct {
    const char* text;
    map_error error;
    std::size_t line;
  } bad[] = {
      {"U+92B6 FA40\nU+92B7\n", map_error::bad_form, 2},
      {"U+92B6 FA40 FA41\n", map_error::bad_form, 1},
      {"U+92B6=FA40\n", map_error::bad_form, 1},
      {"\n\n# x\nU+92B6 FA7F\n", map_error::bad_code, 4},
      {"U+92B6 FA40\nxyz FA41\n", map_error::bad_source, 2},
      {"U+92B6 FA40\n# x\nU+FFFF FA41\n", map_error::not_character, 3},
      {"U+FFF0-U+FFFF FA41\n", map_error::not_character, 1},
  };
  for (const auto& b : bad) {
    // In the first case a good line precedes the bad one, yet its pick must not be kept either.
    std::vector<char_pick> kept = {{1, 0xA440}};
    EXPECT_EQ(parse_map(b.text, kept, line), b.error) << b.text;
    EXPECT_EQ(line, b.line) << b.text;
    EXPECT_EQ(kept.size(), 1u) << "a refused map adds nothing: " << b.text;
  }
}

TEST(CharMap, LinesReadBack) {
  const std::vector<char_pick> picks = {{0x92B6, 0xFA40}, {0x20000, 0xFA41}, {0x10FFFF, 0xC6A1}};
  std::string text;
  for (const char_pick& p : picks) text += map_line(p) + "\n";
  EXPECT_EQ(text, "U+92B6 FA40\nU+20000 FA41\nU+10FFFF C6A1\n");
  std::vector<char_pick> back;
  std::size_t line = 0;
  ASSERT_EQ(parse_map(text, back, line), map_error::none);
  ASSERT_EQ(back.size(), picks.size());
  for (std::size_t i = 0; i < picks.size(); ++i) {
    EXPECT_EQ(back[i].code_point, picks[i].code_point);
    EXPECT_EQ(back[i].code, picks[i].code);
  }
  // Short code points are padded to four digits.
  EXPECT_EQ(code_point_text(0x41), "U+0041");
}

TEST(CharMap, SharedCodesAndCodePoints) {
  const std::vector<char_pick> distinct = {{1, 0xFA40}, {2, 0xFA41}, {3, 0xFA42}};
  // With no duplicate the result is the list's size, one past the last index.
  EXPECT_EQ(first_shared_code(distinct), distinct.size());
  EXPECT_EQ(first_shared_code_point(distinct), distinct.size());
  // The later of two picks is the one named.
  const std::vector<char_pick> twice = {{5, 0xFA42}, {1, 0xFA40}, {2, 0xFA41}, {5, 0xFA40}};
  // Index 3 repeats code FA40 from index 1 and code point 5 from index 0, so both searches name
  // it.
  EXPECT_EQ(first_shared_code(twice), 3u);
  EXPECT_EQ(first_shared_code_point(twice), 3u);
  // For an empty list 0 means none shared, so a result has to be compared with the size, not with
  // zero.
  EXPECT_EQ(first_shared_code({}), 0u);
}

}  // namespace
}  // namespace glyforge::fonts
