#include "ptntool/text_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "platform/platform.h"

namespace glyforge::ptntool {
namespace {

// ---- Helpers ----

text_codes codes_of(const std::vector<std::string>& maps, text_target to) {
  text_codes c;
  text_map_fault f;
  for (std::size_t i = 0; i < maps.size(); ++i) EXPECT_TRUE(c.add_map(maps[i], i, f)) << maps[i];
  EXPECT_TRUE(c.finish(to, f));
  return c;
}

struct result {
  text_status status = text_status::ok;
  std::string out;
  text_counts counts;
  text_fault fault;
};

// The whole of in through convert_text, handed over chunk bytes at a time
// (a pipe gives short reads; 0 for whole blocks).
result run(const std::string& in, const text_codes& codes, const text_settings& s,
           std::size_t chunk = 0) {
  text_converter c(codes, s);
  EXPECT_TRUE(c.ok());
  std::size_t at = 0;
  result r;
  const text_source source = [&](std::span<std::uint8_t> buf) -> long {
    std::size_t n = std::min(buf.size(), in.size() - at);
    if (chunk != 0) n = std::min(n, chunk);
    std::memcpy(buf.data(), in.data() + at, n);
    at += n;
    return static_cast<long>(n);
  };
  const text_sink sink = [&](std::span<const std::uint8_t> b) {
    r.out.append(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  };
  r.status = convert_text(c, source, sink, nullptr);
  r.counts = c.counts();
  r.fault = c.fault();
  return r;
}

text_settings to(text_target t, bool replace = false, bool bom = false) {
  text_settings s;
  s.to = t;
  s.replace = replace;
  s.bom = bom;
  return s;
}

// ---- Texts in both directions ----

// FA40 is 銶 (U+92B6), FA41 a character beyond the BMP; FA42 and 8140 have
// no map line.
const std::vector<std::string> collection = {"U+92B6 FA40\n# the rest\nU+20000 FA41\n"};

struct text_case {
  const char* name;
  std::string big5;
  std::string utf8;
  std::uint64_t characters, mapped, private_use;
};

TEST(TextConvert, SmallTextsBothWays) {
  const text_case cases[] = {
      {"empty", "", "", 0, 0, 0},
      {"ascii", "abc", "abc", 3, 0, 0},
      {"standard", "\xA4\x40\xA4\x41", "\xE4\xB8\x80\xE4\xB9\x99", 2, 0, 0},  // 一乙
      {"mapped", "x\xFA\x40y", "x\xE9\x8A\xB6y", 3, 1, 0},
      {"beyond BMP", "\xFA\x41", "\xF0\xA0\x80\x80", 1, 1, 0},
      {"unmapped area 1", "\xFA\x42", "\xEE\x80\x82", 1, 0, 1},          // U+E002
      {"unmapped area 3", "\x81\x40", "\xEE\xBA\xB8", 1, 0, 1},          // U+EEB8
      {"unmapped area 2 last", "\xA0\xFE", "\xEE\xBA\xB7", 1, 0, 1},     // U+EEB7
      {"CR LF", "a\r\n\xFA\x40\r\n", "a\r\n\xE9\x8A\xB6\r\n", 6, 1, 0},
      {"NUL", std::string("a\0b", 3), std::string("a\0b", 3), 3, 0, 0},
      {"mixed", "\xA4\x40\xFA\x40\x81\x40\xFA\x40\n",
       "\xE4\xB8\x80\xE9\x8A\xB6\xEE\xBA\xB8\xE9\x8A\xB6\n", 5, 2, 1},
  };
  const text_codes to_utf8 = codes_of(collection, text_target::utf8);
  const text_codes to_big5 = codes_of(collection, text_target::big5);
  for (const text_case& c : cases) {
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (chunk ? ", a byte a read" : ""));
      const result u = run(c.big5, to_utf8, to(text_target::utf8), chunk);
      EXPECT_EQ(u.status, text_status::ok);
      EXPECT_EQ(u.out, c.utf8);
      EXPECT_EQ(u.counts.characters, c.characters);
      EXPECT_EQ(u.counts.mapped, c.mapped);
      EXPECT_EQ(u.counts.private_use, c.private_use);
      const result b = run(c.utf8, to_big5, to(text_target::big5), chunk);
      EXPECT_EQ(b.status, text_status::ok);
      EXPECT_EQ(b.out, c.big5);
      EXPECT_EQ(b.counts.characters, c.characters);
      EXPECT_EQ(b.counts.mapped, c.mapped);
      EXPECT_EQ(b.counts.private_use, c.private_use);
    }
  }
}

TEST(TextConvert, ByteOrderMark) {
  const text_codes none_u = codes_of({}, text_target::utf8);
  const text_codes none_b = codes_of({}, text_target::big5);
  // Asked for, it comes first, once, also before an empty text.
  EXPECT_EQ(run("a\xA4\x40", none_u, to(text_target::utf8, false, true)).out,
            "\xEF\xBB\xBF" "a\xE4\xB8\x80");
  EXPECT_EQ(run("a\xA4\x40", none_u, to(text_target::utf8, false, true), 1).out,
            "\xEF\xBB\xBF" "a\xE4\xB8\x80");
  EXPECT_EQ(run("", none_u, to(text_target::utf8, false, true)).out, "\xEF\xBB\xBF");
  // To Big5 the mark that begins the text is dropped, and said so; it is
  // no character of the text.
  const result b = run("\xEF\xBB\xBF" "a\r\n", none_b, to(text_target::big5), 1);
  EXPECT_EQ(b.status, text_status::ok);
  EXPECT_EQ(b.out, "a\r\n");
  EXPECT_TRUE(b.counts.bom_dropped);
  EXPECT_EQ(b.counts.characters, 3u);
  EXPECT_FALSE(run("a", none_b, to(text_target::big5)).counts.bom_dropped);
  // Anywhere else U+FEFF is a character that Big5 cannot hold.
  const result mid = run("a\xEF\xBB\xBF", none_b, to(text_target::big5));
  EXPECT_EQ(mid.status, text_status::refused);
  EXPECT_EQ(mid.fault.kind, text_fault_kind::no_big5_code);
  EXPECT_EQ(mid.fault.code_point, 0xFEFFu);
}

// A private-use code point goes to its user-defined code also where a map
// names that code: it is the code's own fallback.
TEST(TextConvert, PrivateUseToBig5) {
  const text_codes c = codes_of(collection, text_target::big5);
  // U+E000, U+E002, and U+F6B1, a private-use code point of a standard code.
  const result r = run("\xEE\x80\x80\xEE\x80\x82\xEF\x9A\xB1", c, to(text_target::big5));
  EXPECT_EQ(r.status, text_status::ok);
  EXPECT_EQ(r.out, "\xFA\x40\xFA\x42\xC6\xA1");
  EXPECT_EQ(r.counts.private_use, 2u);
  EXPECT_EQ(r.counts.mapped, 0u);
}

// ---- Refusals ----

struct fault_case {
  const char* name;
  text_target to;
  std::string in;
  text_fault_kind kind;
  std::uint64_t offset, line;
  std::string bytes;          // the bytes refused
  std::string replaced;       // the whole output with --replace
  std::uint64_t replacements;
};

TEST(TextConvert, RefusalsWithOffsetAndLine) {
  const fault_case cases[] = {
      {"FF", text_target::utf8, "ab\xFF" "c", text_fault_kind::not_big5, 2, 1, "\xFF",
       "ab\xEF\xBF\xBD" "c", 1},
      {"80", text_target::utf8, "\x80", text_fault_kind::not_big5, 0, 1, "\x80", "\xEF\xBF\xBD", 1},
      // A lead byte whose next byte is no trail byte: the next byte stays.
      {"lead before LF", text_target::utf8, "a\n\xA4\n", text_fault_kind::not_big5, 2, 2, "\xA4",
       "a\n\xEF\xBF\xBD\n", 1},
      {"lead before lead", text_target::utf8, "\xA4\x81\x40", text_fault_kind::not_big5, 0, 1,
       "\xA4", "\xEF\xBF\xBD\xEE\xBA\xB8", 1},
      {"user lead before 7F", text_target::utf8, "\xFA\x7F", text_fault_kind::not_big5, 0, 1,
       "\xFA", "\xEF\xBF\xBD\x7F", 1},
      {"no character", text_target::utf8, "\n\n\xA4\x40\xA3\xC0z", text_fault_kind::no_character,
       4, 3, "\xA3\xC0", "\n\n\xE4\xB8\x80\xEF\xBF\xBD" "z", 1},
      {"cut lead", text_target::utf8, "a\nb\n\xA4", text_fault_kind::big5_cut, 4, 3, "\xA4",
       "a\nb\n\xEF\xBF\xBD", 1},
      {"two faults", text_target::utf8, "\xFF\xA3\xC0", text_fault_kind::not_big5, 0, 1, "\xFF",
       "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"stray continuation", text_target::big5, "a\x80", text_fault_kind::bad_utf8, 1, 1, "\x80",
       "a?", 1},
      {"overlong", text_target::big5, "\xC0\xAF", text_fault_kind::bad_utf8, 0, 1, "\xC0", "??", 2},
      {"surrogate", text_target::big5, "\n\xED\xA0\x80", text_fault_kind::bad_utf8, 1, 2, "\xED",
       "\n???", 3},
      {"cut short inside", text_target::big5, "\xE4\xB8" "a", text_fault_kind::bad_utf8, 0, 1,
       "\xE4\xB8", "?a", 1},
      {"cut at the end", text_target::big5, "a\n\xE4\xB8", text_fault_kind::utf8_cut, 2, 2,
       "\xE4\xB8", "a\n?", 1},
      {"past U+10FFFF", text_target::big5, "\xF4\x90\x80\x80", text_fault_kind::bad_utf8, 0, 1,
       "\xF4", "????", 4},
      {"emoji", text_target::big5, "\xA4\n\xF0\x9F\x98\x80.", text_fault_kind::bad_utf8, 0, 1,
       "\xA4", "?\n?.", 2},
      {"no Big5 code", text_target::big5, "x\n\xF0\x9F\x98\x80.", text_fault_kind::no_big5_code,
       2, 2, "\xF0\x9F\x98\x80", "x\n?.", 1},
      {"C1 control", text_target::big5, "\xC2\x80", text_fault_kind::no_big5_code, 0, 1,
       "\xC2\x80", "?", 1},
  };
  const text_codes cu = codes_of({}, text_target::utf8);
  const text_codes cb = codes_of({}, text_target::big5);
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.name);
    const text_codes& codes = c.to == text_target::utf8 ? cu : cb;
    const result r = run(c.in, codes, to(c.to));
    EXPECT_EQ(r.status, text_status::refused);
    EXPECT_EQ(r.fault.kind, c.kind);
    EXPECT_EQ(r.fault.offset, c.offset);
    EXPECT_EQ(r.fault.line, c.line);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.fault.bytes.data()), r.fault.size),
              c.bytes);
    const result rep = run(c.in, codes, to(c.to, true));
    EXPECT_EQ(rep.status, text_status::ok);
    EXPECT_EQ(rep.out, c.replaced);
    EXPECT_EQ(rep.counts.replaced, c.replacements);
  }
}

TEST(TextConvert, RefusedCharacterNamesItsCodePoint) {
  const result r = run("\xF0\x9F\x98\x80", codes_of({}, text_target::big5), to(text_target::big5));
  EXPECT_EQ(r.fault.code_point, 0x1F600u);
}

// The offset and line of a fault blocks away from the start count every
// block before it.
TEST(TextConvert, FaultPastTheFirstBlocks) {
  std::string in;
  while (in.size() < 3 * text_block) in += "\xA4\x40\xA4\x41\n";
  const std::uint64_t lines = static_cast<std::uint64_t>(std::count(in.begin(), in.end(), '\n'));
  const std::uint64_t offset = in.size();
  in += "ab\xFF";
  const result r = run(in, codes_of({}, text_target::utf8), to(text_target::utf8));
  EXPECT_EQ(r.status, text_status::refused);
  EXPECT_EQ(r.fault.offset, offset + 2);
  EXPECT_EQ(r.fault.line, lines + 1);
  EXPECT_GT(r.out.size(), 0u) << "the blocks before it went to the sink";
}

// ---- Blocks ----

// A two-byte code, a mapped user-defined code and a UTF-8 character each
// cut in two by the end of a block come out whole.
TEST(TextConvert, CodeSplitAcrossBlocks) {
  const text_codes cu = codes_of(collection, text_target::utf8);
  const text_codes cb = codes_of(collection, text_target::big5);
  for (const std::string& code : {std::string("\xA4\x40"), std::string("\xFA\x40"),
                                  std::string("\xFA\x41")}) {
    std::string big5(text_block - 1, 'a');
    big5 += code + "z";
    ASSERT_GT(big5.size(), text_block);
    const result u = run(big5, cu, to(text_target::utf8));
    ASSERT_EQ(u.status, text_status::ok);
    EXPECT_EQ(u.counts.characters, text_block + 1);
    const std::string tail = u.out.substr(text_block - 1);
    EXPECT_EQ(tail, code == "\xA4\x40" ? "\xE4\xB8\x80z"
                    : code == "\xFA\x40" ? "\xE9\x8A\xB6z" : "\xF0\xA0\x80\x80z");
    // And back, the UTF-8 character now cut at each of its bytes.
    for (std::size_t cut = 1; cut < tail.size() - 1; ++cut) {
      std::string utf8(text_block - cut, 'a');
      utf8 += tail;
      const result b = run(utf8, cb, to(text_target::big5));
      ASSERT_EQ(b.status, text_status::ok);
      EXPECT_EQ(b.out, std::string(text_block - cut, 'a') + code + "z");
    }
  }
}

// ---- Every code ----

// Every Big5 two-byte code once, ASCII first; each code that code page 950
// has no character for is refused as such.
TEST(TextConvert, EveryCodeRoundTrip) {
  std::string big5;
  for (int c = 0; c < 0x80; ++c) big5 += static_cast<char>(c);
  std::vector<std::uint16_t> held;
  platform::converter alone("UTF-8", "CP950");
  ASSERT_TRUE(alone.ok());
  // The character of each standard code, converted alone by the system.
  std::map<std::string, std::vector<std::uint16_t>> by_char;
  const text_codes none_u = codes_of({}, text_target::utf8);
  for (unsigned c = 0x8140; c <= codes::last_code; ++c) {
    const auto code = static_cast<std::uint16_t>(c);
    if (codes::big5_code(code) != 1) continue;
    const std::string two{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    if (codes::usr_code(code) == 1) {
      big5 += two;
      held.push_back(code);
      continue;
    }
    char in[2] = {two[0], two[1]};
    char out[8];
    char* ip = in;
    char* op = out;
    std::size_t il = 2, ol = sizeof out;
    alone.reset();
    if (alone.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
      const result r = run(two, none_u, to(text_target::utf8));
      EXPECT_EQ(r.status, text_status::refused) << std::hex << c;
      EXPECT_EQ(r.fault.kind, text_fault_kind::no_character) << std::hex << c;
      continue;
    }
    by_char[std::string(out, op)].push_back(code);
    big5 += two;
    held.push_back(code);
  }
  // The maps give a third of the user-defined codes characters beyond the
  // BMP, one to one; the rest go to their private-use code points.
  std::string map;
  std::uint32_t cp = 0x20000;
  for (unsigned c = 0x8E40; c <= 0xA0FE; c = codes::big5_inc_code(static_cast<std::uint16_t>(c)))
    map += fonts::map_line({cp++, static_cast<std::uint16_t>(c)}) + "\n";
  for (const auto& maps : {std::vector<std::string>{}, std::vector<std::string>{map}}) {
    SCOPED_TRACE(maps.empty() ? "no map" : "area 2 mapped");
    const result u = run(big5, codes_of(maps, text_target::utf8), to(text_target::utf8));
    ASSERT_EQ(u.status, text_status::ok);
    EXPECT_EQ(u.counts.characters, 0x80 + held.size());
    EXPECT_EQ(u.counts.mapped + u.counts.private_use, 5809u);
    EXPECT_EQ(u.counts.mapped, maps.empty() ? 0u : 2983u);
    const result b = run(u.out, codes_of(maps, text_target::big5), to(text_target::big5));
    ASSERT_EQ(b.status, text_status::ok);
    ASSERT_EQ(b.out.size(), big5.size());
    // Every code comes back as itself, but a code whose character code page
    // 950 gives another code as well comes back as the one it takes for it.
    for (std::size_t i = 0; i < held.size(); ++i) {
      const std::size_t at = 0x80 + 2 * i;
      const auto back = static_cast<std::uint16_t>(
          static_cast<std::uint8_t>(b.out[at]) << 8 | static_cast<std::uint8_t>(b.out[at + 1]));
      if (back == held[i]) continue;
      bool shared = false;
      for (const auto& [character, codes] : by_char)
        if (codes.size() > 1 && std::count(codes.begin(), codes.end(), held[i]) &&
            std::count(codes.begin(), codes.end(), back))
          shared = true;
      EXPECT_TRUE(shared) << std::hex << held[i] << " came back as " << back;
    }
    EXPECT_EQ(b.out.substr(0, 0x80), big5.substr(0, 0x80));
  }
}

// ---- Random texts ----

// Bytes that make every case of the scan: ASCII and LF, lead bytes of
// standard and user-defined codes, trail bytes on both sides of the gap,
// bytes that are neither, and A3 C0, a code without a character.
constexpr std::uint8_t alphabet[] = {'a',  '\n', 0xA4, 0xA3, 0xC0, 0xFA, 0x81, 0x8E, 0xC6,
                                     0xF9, 0x40, 0x7E, 0x7F, 0xA1, 0xFE, 0xFF, 0x80, 0x0D};

std::string random_bytes(std::uint32_t& seed, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += static_cast<char>(alphabet[(seed >> 16) % sizeof alphabet]);
  }
  return s;
}

// What --replace makes of a Big5 text, a character at a time: each
// standard code converted alone by the system, the rest by the rules.
std::string reference_utf8(const std::string& in, const text_codes& codes) {
  platform::converter alone("UTF-8", "CP950");
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(in[i]); };
  const auto trail = [](std::uint8_t t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE); };
  const std::string bad = "\xEF\xBF\xBD";
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const std::uint8_t b = byte(i);
    if (b < 0x80) {
      out += in[i++];
    } else if (b == 0x80 || b == 0xFF || i + 1 == in.size() || !trail(byte(i + 1))) {
      out += bad;
      ++i;
    } else {
      const auto code = static_cast<std::uint16_t>(b << 8 | byte(i + 1));
      if (codes::usr_code(code)) {
        std::uint32_t cp = codes.code_point_of(code);
        if (cp == 0) cp = codes::big2eten(code);
        std::uint8_t u[4];
        const std::size_t n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (n == 3) {
          u[0] = static_cast<std::uint8_t>(0xE0 | cp >> 12);
          u[1] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
          u[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        } else {
          u[0] = static_cast<std::uint8_t>(0xF0 | cp >> 18);
          u[1] = static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3F));
          u[2] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
          u[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        }
        out.append(reinterpret_cast<const char*>(u), n);
      } else {
        char two[2] = {in[i], in[i + 1]};
        char buf[8];
        char* ip = two;
        char* op = buf;
        std::size_t il = 2, ol = sizeof buf;
        alone.reset();
        if (alone.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1))
          out += bad;
        else
          out.append(buf, op);
      }
      i += 2;
    }
  }
  return out;
}

// A random valid text of whole characters: ASCII, CR LF, standard codes
// (C6A1 at a private-use code point of code page 950's own), mapped
// user-defined codes (one beyond the BMP) and unmapped ones.
std::string random_text(std::uint32_t& seed, std::size_t n) {
  static const char* const pieces[] = {"a",        "\r\n",     "\xA4\x40", "\xFA\x40", "\xFA\x41",
                                       "\xFA\x42", "\x81\x40", "\xC6\xA1", "\xF9\xD6", "\xA3\xE1",
                                       "\xA4\xFA", "\xFE\xFE", "~"};
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
  }
  return s;
}

// Random texts against the reference, whole and a few bytes a read; valid
// ones there and back.
TEST(TextConvert, RandomTextsAgainstACharacterAtATime) {
  const text_codes cu = codes_of(collection, text_target::utf8);
  const text_codes cb = codes_of(collection, text_target::big5);
  std::uint32_t seed = 34;
  for (int round = 0; round < 300; ++round) {
    const std::string in = random_bytes(seed, 1 + round % 97);
    SCOPED_TRACE(round);
    const std::string want = reference_utf8(in, cu);
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      const result r = run(in, cu, to(text_target::utf8, true), chunk);
      ASSERT_EQ(r.status, text_status::ok);
      ASSERT_EQ(r.out, want) << "a read of " << chunk;
    }
    const std::string valid = random_text(seed, 1 + round % 61);
    const result there = run(valid, cu, to(text_target::utf8));
    ASSERT_EQ(there.status, text_status::ok);
    EXPECT_EQ(there.out, reference_utf8(valid, cu));
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      const result back = run(there.out, cb, to(text_target::big5), chunk);
      ASSERT_EQ(back.status, text_status::ok);
      EXPECT_EQ(back.out, valid) << "a read of " << chunk;
    }
  }
}

// ---- Maps ----

struct map_case {
  const char* name;
  std::vector<std::string> maps;
  text_target to;
  text_map_error what;
  std::size_t map, line;              // of the line refused
  std::size_t other_map, other_line;  // of the earlier line
};

TEST(TextConvert, MapRefusals) {
  const map_case cases[] = {
      {"fine", {"U+92B6 FA40\nU+92B7 FA41\n"}, text_target::big5, text_map_error::none, 0, 0, 0, 0},
      {"same pair twice", {"U+92B6 FA40\n", "U+92B6 FA40\n"}, text_target::big5,
       text_map_error::none, 0, 0, 0, 0},
      {"code twice", {"# a map\nU+92B6 FA40\n\nU+92B7 FA40\n"}, text_target::utf8,
       text_map_error::code_twice, 0, 4, 0, 2},
      {"code twice across maps", {"U+92B6 FA40\n", "U+92B7 FA41\nU+92B8 FA40\n"},
       text_target::big5, text_map_error::code_twice, 1, 2, 0, 1},
      {"code twice by a range", {"U+92B6 FA41\nU+4E00-U+4E01 FA40\n"}, text_target::utf8,
       text_map_error::code_twice, 0, 2, 0, 1},
      {"code point twice to UTF-8", {"U+92B6 FA40\nU+92B6 FA41\n"}, text_target::utf8,
       text_map_error::none, 0, 0, 0, 0},
      {"code point twice to Big5", {"U+92B6 FA40\nU+3400 FA42\nU+92B6 FA41\n"}, text_target::big5,
       text_map_error::code_point_twice, 0, 3, 0, 1},
      {"first of two code points twice", {"U+3400 FA42\nU+92B6 FA40\nU+92B6 FA41\nU+3400 FA43\n"},
       text_target::big5, text_map_error::code_point_twice, 0, 3, 0, 2},
      {"standard code", {"U+92B6 FA40\r\nU+4E00 A440\r\n"}, text_target::utf8,
       text_map_error::standard_code, 0, 2, 0, 0},
      {"bad line", {"U+92B6 FA40\nU+92B6\n"}, text_target::utf8, text_map_error::bad_line, 0, 2,
       0, 0},
  };
  for (const map_case& c : cases) {
    SCOPED_TRACE(c.name);
    text_codes codes;
    text_map_fault f;
    bool ok = true;
    for (std::size_t i = 0; i < c.maps.size() && ok; ++i) ok = codes.add_map(c.maps[i], i, f);
    if (ok) ok = codes.finish(c.to, f);
    EXPECT_EQ(ok, c.what == text_map_error::none);
    EXPECT_EQ(f.what, c.what);
    if (c.what == text_map_error::none) continue;
    EXPECT_EQ(f.at.map, c.map);
    EXPECT_EQ(f.at.line, c.line);
    if (c.what == text_map_error::code_twice || c.what == text_map_error::code_point_twice) {
      EXPECT_EQ(f.other.map, c.other_map);
      EXPECT_EQ(f.other.line, c.other_line);
    }
  }
}

TEST(TextConvert, MapLookups) {
  const text_codes c = codes_of({"U+92B6 FA40\nU+20000-U+20001 8DFD\n"}, text_target::big5);
  EXPECT_EQ(c.code_point_of(0xFA40), 0x92B6u);
  EXPECT_EQ(c.code_point_of(0x8DFE), 0x20001u);
  EXPECT_EQ(c.code_point_of(0xFA41), 0u);
  EXPECT_EQ(c.code_point_of(0xA440), 0u);
  EXPECT_EQ(c.code_of(0x20000), 0x8DFDu);
  EXPECT_EQ(c.code_of(0x92B6), 0xFA40u);
  EXPECT_EQ(c.code_of(0x92B7), 0u);
}

// A map may name an ASCII character; to Big5 it then leaves the fast path.
TEST(TextConvert, MappedAsciiCharacter) {
  const text_codes cb = codes_of({"Z FA40\n"}, text_target::big5);
  const result r = run("aZb", cb, to(text_target::big5));
  EXPECT_EQ(r.out, "a\xFA\x40" "b");
  EXPECT_EQ(r.counts.mapped, 1u);
}

}  // namespace
}  // namespace glyforge::ptntool
