// End-to-end runs of ptntool text: the built program on Big5 and UTF-8
// documents, from files and standard input, and the bytes it leaves.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "fonts/char_map.h"
#include "platform/platform.h"
#include "support.h"

namespace {

namespace codes = glyforge::codes;
namespace fonts = glyforge::fonts;
namespace platform = glyforge::platform;

using test::bytes;
using test::outcome;

void put(const test::temp_dir& d, const std::string& name, const std::string& s) {
  test::write_file(d.file(name), test::to_bytes(s));
}

std::string got(const test::temp_dir& d, const std::string& name) {
  return test::to_string(test::read_file(d.file(name)));
}

// Prepends "text" to args, so an empty args runs the plain Big5 to UTF-8 conversion. The run's
// directory is d, so names in args such as ours.map are relative to it. Output and errors come
// back apart, which lets tests compare each alone.
outcome text_stdin(const test::temp_dir& d, const std::vector<std::string>& args,
                   const std::string& input) {
  test::run_options o;
  o.args = {"text"};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.input = input;
  o.cwd = d.path;
  const test::run_result r = test::run_ptntool(o);
  return {r.status, r.output, r.errors};
}

// FA40 is 銶, FA41 a character beyond the BMP; FA42 and 8140 are in no map.
constexpr char collection[] = "# ours\nU+92B6 FA40\n\xF0\xA0\x80\x80 FA41\n";

// ---- Both directions ----

struct doc_case {
  const char* name;
  // Each string is the input of one direction and the expected output of the other, so a row must
  // hold codes that survive the round trip exactly.
  std::string big5, utf8;
  const char* summary;  // to UTF-8
};

// Each row runs four ways: file to file and standard input to standard output, in both directions.
// The second file run reads what the first one wrote, so it only makes sense once the first has
// passed, hence the ASSERT on status.
TEST(PtntoolText, DocumentsBothWays) {
  // The private-use row spells out the fallback for user-defined codes without a map line: FA42
  // becomes EE 80 82, which is U+E002, 8140 becomes U+EEB8 and 8E40 becomes U+E311. In the CR LF
  // row the carriage returns and line feeds count as characters too: a, CR, LF, the mapped one,
  // CR, LF make 6.
  const doc_case cases[] = {
      {"empty", "", "", "0 characters, 0 user-defined codes mapped, 0 left at private use, 0 replaced"},
      {"mapped and standard", "\xA4\x40\xFA\x40", "\xE4\xB8\x80\xE9\x8A\xB6",
       "2 characters, 1 user-defined code mapped, 0 left at private use, 0 replaced"},
      {"beyond the BMP", "\xFA\x41.", "\xF0\xA0\x80\x80.",
       "2 characters, 1 user-defined code mapped, 0 left at private use, 0 replaced"},
      {"private use", "\xFA\x42\x81\x40\x8E\x40", "\xEE\x80\x82\xEE\xBA\xB8\xEE\x8C\x91",
       "3 characters, 0 user-defined codes mapped, 3 left at private use, 0 replaced"},
      {"CR LF", "a\r\n\xFA\x40\r\n", "a\r\n\xE9\x8A\xB6\r\n",
       "6 characters, 1 user-defined code mapped, 0 left at private use, 0 replaced"},
  };
  test::temp_dir d;
  put(d, "ours.map", collection);
  for (const doc_case& c : cases) {
    SCOPED_TRACE(c.name);
    put(d, "doc.txt", c.big5);
    const outcome u = test::ptntool(d, {"text", "--map", "ours.map", "-o", "doc.utf8", "doc.txt"});
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(u.out, "");
    EXPECT_EQ(got(d, "doc.utf8"), c.utf8);
    // With -o the summary goes to standard error, led by the input name as given; standard output
    // stays empty. The exact comparison also proves that no other message was printed.
    EXPECT_EQ(u.err, std::string("doc.txt: ") + c.summary + "\n");
    const outcome b = test::ptntool(
        d, {"text", "--to", "big5", "--map", "ours.map", "-o", "doc.back", "doc.utf8"});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(got(d, "doc.back"), c.big5);
    // Standard input to standard output, the same bytes.
    const outcome s = text_stdin(d, {"--map", "ours.map", "--quiet"}, c.big5);
    // This run names no input at all, while the next one gives "-"; both must read standard input.
    // Here --quiet drops the summary, so the errors must be empty.
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, c.utf8);
    EXPECT_EQ(s.err, "");
    const outcome t = text_stdin(d, {"--to", "big5", "--map", "ours.map", "-"}, c.utf8);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, c.big5);
    // An existing OUT is refused without --force, so both results must go before the next row
    // writes to the same names.
    for (const char* f : {"doc.utf8", "doc.back"}) std::remove(d.file(f).c_str());
  }
}

TEST(PtntoolText, ByteOrderMark) {
  test::temp_dir d;
  // The mark stands in a literal of its own because a hex escape takes every hex digit that
  // follows: "\xBFa" would read the letter a as part of the escape.
  EXPECT_EQ(text_stdin(d, {"--bom", "--quiet"}, "a\xA4\x40").out, "\xEF\xBB\xBF" "a\xE4\xB8\x80");
  const outcome b = text_stdin(d, {"--to", "big5"}, "\xEF\xBB\xBF" "a\r\n");
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.out, "a\r\n");
  EXPECT_NE(b.err.find("byte-order mark dropped"), std::string::npos) << b.err;
  // Big5 has no byte-order mark, so --bom with --to big5 is a usage error: status 2, not the 1 of
  // a refused text, and no output.
  const outcome no = text_stdin(d, {"--to", "big5", "--bom"}, "a");
  EXPECT_EQ(no.status, 2);
  EXPECT_EQ(no.out, "");
}

// ---- Refusals ----

struct refusal_case {
  const char* name;
  std::vector<std::string> args;
  std::string in;
  const char* said;  // the message, from "line"
  // Counts show how much one replacement covers. After A4 without a trail byte both line feeds
  // survive, giving 3 characters with 1 replaced; A3 C0 A3 C1 are two replacements; the cut E4 B8
  // is a single one.
  const char* replaced_summary;
};

// Each row runs three times: to a file, which must be refused; from standard input behind a long
// valid start, also refused; and to a file with --replace, which must succeed.
TEST(PtntoolText, RefusedTextsWriteNothing) {
  const refusal_case cases[] = {
      {"no Big5 byte", {}, "ab\n\xFF",
       "line 2, byte 3: FF is no Big5 byte; nothing written (--replace writes U+FFFD for it)",
       "4 characters, 0 user-defined codes mapped, 0 left at private use, 1 replaced"},
      {"lead without trail", {}, "\xA4\n\n",
       "line 1, byte 0: A4 is a lead byte without its trail byte; nothing written",
       "3 characters, 0 user-defined codes mapped, 0 left at private use, 1 replaced"},
      {"no character", {}, "\n\n\xA3\xC0\xA3\xC1",
       "line 3, byte 2: A3 C0 is a Big5 code that code page 950 has no character for",
       "4 characters, 0 user-defined codes mapped, 0 left at private use, 2 replaced"},
      {"cut lead", {}, "a\xFA",
       "line 1, byte 1: the text ends after the lead byte FA",
       "2 characters, 0 user-defined codes mapped, 0 left at private use, 1 replaced"},
      {"invalid UTF-8", {"--to", "big5"}, "x\n\xC3(",
       "line 2, byte 2: C3 is not UTF-8; nothing written (--replace writes ? for it)",
       "4 characters, 0 mapped to user-defined codes, 0 from private use, 1 replaced"},
      {"UTF-8 cut", {"--to", "big5"}, "\xE4\xB8",
       "line 1, byte 0: the text ends inside the UTF-8 character E4 B8",
       "1 character, 0 mapped to user-defined codes, 0 from private use, 1 replaced"},
      {"no Big5 code", {"--to", "big5"}, "\xE4\xB8\x80\xF0\x9F\x98\x80",
       "line 1, byte 3: U+1F600 (F0 9F 98 80) is a character Big5 cannot hold",
       "2 characters, 0 mapped to user-defined codes, 0 from private use, 1 replaced"},
  };
  test::temp_dir d;
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    put(d, "in.txt", c.in);
    std::vector<std::string> args = {"text"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> to_file = args;
    to_file.insert(to_file.end(), {"-o", "out.txt", "in.txt"});
    // Taken after in.txt is written and before the run, so any name that the refused run adds or
    // leaves behind makes the lists differ.
    const std::vector<std::string> before = test::names_in(d.path);
    const outcome r = test::ptntool(d, to_file);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("ptntool: in.txt: ") + c.said), std::string::npos) << r.err;
    EXPECT_EQ(test::names_in(d.path), before) << "no OUT and no temporary file";
    // To standard output nothing at all, though a whole block came first.
    const std::string big(70000, 'a');
    const outcome s = text_stdin(d, c.args, big + c.in);
    // The 70000 letters in front move the byte offset away from the one in c.said, so only the
    // status and the empty output are checked here.
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, "");
    // With --replace each sequence is written and counted.
    to_file.insert(to_file.begin() + 1, "--replace");
    // The option was inserted at index 1, just behind "text", so the rest of the command is the
    // same as in the refused run.
    const outcome rep = test::ptntool(d, to_file);
    EXPECT_EQ(rep.status, 0) << rep.err;
    EXPECT_EQ(rep.err, std::string("in.txt: ") + c.replaced_summary + "\n");
    // The next row takes its list of names and runs without --force, so out.txt must not be there.
    std::remove(d.file("out.txt").c_str());
  }
}

struct map_refusal {
  const char* name;
  std::vector<std::string> args;
  // Must match from the very first character of the errors, unlike the refusals of texts, which
  // are searched for anywhere.
  const char* said;
};

TEST(PtntoolText, MapsItRefuses) {
  test::temp_dir d;
  put(d, "a.map", "U+92B6 FA40\nU+92B7 FA41\n");
  put(d, "twice.map", "U+3400 FA42\nU+92B8 FA40\n");
  put(d, "same.map", "# the same character as a.map's FA40\n\nU+92B6 FA43\n");
  put(d, "std.map", "U+92B6 FA40\nU+4E00 A440\n");
  put(d, "bad.map", "U+92B6 FA40\nU+92B6 FAxx\n");
  put(d, "doc.txt", "\xFA\x40");
  const map_refusal cases[] = {
      {"a code twice", {"--map", "a.map", "--map", "twice.map"},
       "ptntool: twice.map: line 2: FA40 is U+92B6 already, at a.map line 1"},
      {"a code point twice, to Big5", {"--to", "big5", "--map", "a.map", "--map", "same.map"},
       "ptntool: same.map: line 3: U+92B6 goes to FA40 already, at a.map line 1"},
      {"a standard code", {"--map", "std.map"},
       "ptntool: std.map: line 2: A440 is a standard code"},
      {"no map line", {"--map", "bad.map"}, "ptntool: bad.map: line 2: "},
  };
  for (const map_refusal& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"text"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "out.txt", "doc.txt"});
    const outcome r = test::ptntool(d, args);
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    EXPECT_FALSE(test::file_exists(d.file("out.txt")));
  }
  // To UTF-8 two codes may share a character.
  const outcome u = test::ptntool(d, {"text", "--map", "a.map", "--map", "same.map", "doc.txt"});
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(u.out, "\xE9\x8A\xB6");
  // A map file that cannot be opened gives status 2, while a map refused for its content gives 1.
  const outcome missing = test::ptntool(d, {"text", "--map", "none.map", "doc.txt"});
  EXPECT_EQ(missing.status, 2);
}

// A map line whose character Big5 has as a standard code sends it to the
// user-defined code on the way back, and the run says so.
TEST(PtntoolText, MapOfAStandardCharacterIsNamedToBig5) {
  test::temp_dir d;
  // Two of these characters, U+4E00 and U+4E01, are standard in Big5. The message names the first
  // and counts the other as "1 more"; U+20000 has no standard code and is not counted.
  put(d, "m.map", "U+20000 FA40\nU+4E00 FA41\nU+4E01 FA42\n");
  const outcome r =
      text_stdin(d, {"--to", "big5", "--map", "m.map"}, "\xE4\xB8\x80");  // 一, Big5 A440
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\xFA\x41");
  EXPECT_NE(r.err.find("m.map: line 2: U+4E00 is also the standard code A440; to Big5 it goes to "
                       "FA41, as do 1 more characters"),
            std::string::npos)
      << r.err;
}

// ---- Files ----

TEST(PtntoolText, ExistingOutputNeedsForce) {
  test::temp_dir d;
  put(d, "doc.txt", "\xA4\x40");
  put(d, "out.txt", "keep");
  const outcome r = test::ptntool(d, {"text", "-o", "out.txt", "doc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ptntool: out.txt exists; give --force to replace it\n");
  EXPECT_EQ(got(d, "out.txt"), "keep");
  const outcome f = test::ptntool(d, {"text", "--force", "--quiet", "-o", "out.txt", "doc.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(got(d, "out.txt"), "\xE4\xB8\x80");
  // Even --force does not allow the input as its own output; the document must stay as it was.
  const outcome self = test::ptntool(d, {"text", "--force", "-o", "doc.txt", "doc.txt"});
  EXPECT_EQ(self.status, 2);
  EXPECT_EQ(got(d, "doc.txt"), "\xA4\x40");
  // The input cannot be opened, and the run must not leave an empty x.txt behind.
  const outcome none = test::ptntool(d, {"text", "-o", "x.txt", "missing.txt"});
  EXPECT_EQ(none.status, 2);
  EXPECT_FALSE(test::file_exists(d.file("x.txt")));
}

TEST(PtntoolText, StandardOutputThatCannotBeWritten) {
  SKIP_ON_WINDOWS("/dev/full");
  test::temp_dir d;
  put(d, "doc.txt", "\xA4\x40");
  test::run_options o;
  o.args = {"text", "doc.txt"};
  o.cwd = d.path;
  // Writes to this device fail as if the disk were full, so the error shows although the
  // conversion itself is good.
  o.stdout_path = "/dev/full";
  const test::run_result r = test::run_ptntool(o);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("cannot write the standard output"), std::string::npos) << r.errors;
}

// Stopped while it waits for more of its standard input, a run to OUT
// leaves neither OUT nor its temporary file, and ends by the signal.
TEST(PtntoolText, StopLeavesNothing) {
  SKIP_ON_WINDOWS("POSIX signals");
  test::temp_dir d;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The pipe becomes the child's standard input. The child then closes its spare descriptors,
      // which leaves the parent as the only holder of the write end.
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      // _exit ends the child without running the test program's exit handlers. Codes 126 and 127
      // are normal exits, so a failed start cannot pass for an end by signal.
      if (chdir(d.path.c_str()) != 0) _exit(126);
      execl(PTNTOOL_BINARY, PTNTOOL_BINARY, "text", "-o", "out.txt", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    const std::string block(100000, 'a');
    // More than a Linux pipe holds by default (65536 bytes), so this write returns only after the
    // child has begun to read. The write end stays open, so the child sees no end of its input.
    ASSERT_EQ(write(in[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
    bool begun = false;
    for (int i = 0; i < 5000 && !begun; ++i) {
      // Nothing was put in this directory, so any name in it comes from the child. The signal is
      // sent only after one shows; sent earlier, it could strike before there was a temporary file
      // to clean up. The loop gives up after 5000 looks, 1 ms apart.
      begun = !test::names_in(d.path).empty();
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(begun) << "no temporary file appeared";
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Closed only after the child has ended: an earlier close would be the end of the text, and
    // the run could finish out.txt normally.
    close(in[1]);
    // The process must die of the signal itself; an exit with a status such as 130 would not
    // count.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{});
  }
}

// A file of several blocks: a mapped code cut in two by the end of the
// first block of the read, and characters on either side.
TEST(PtntoolText, CodeAcrossTheBlocksOfALargeFile) {
  test::temp_dir d;
  put(d, "ours.map", collection);
  // FA lies at offset 65535, the last byte of the first 65536, and its trail byte 40 opens the
  // next block. FA41 ends the file at offset 135537, in the third block.
  std::string big5 = std::string(65535, 'a') + "\xFA\x40" + std::string(70000, 'b') + "\xFA\x41";
  put(d, "doc.txt", big5);
  const outcome u =
      test::ptntool(d, {"text", "--quiet", "--map", "ours.map", "-o", "doc.utf8", "doc.txt"});
  ASSERT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(got(d, "doc.utf8"), std::string(65535, 'a') + "\xE9\x8A\xB6" + std::string(70000, 'b') +
                                    "\xF0\xA0\x80\x80");
  // On the way back the cut falls inside a character again: E9 is at offset 65535 and 8A B6 follow
  // in the next block.
  const outcome b = test::ptntool(
      d, {"text", "--quiet", "--to", "big5", "--map", "ours.map", "-o", "doc.back", "doc.utf8"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(got(d, "doc.back"), big5);
}

// Every Big5 code that code page 950 or the user-defined areas give a
// character, once, goes there and back, a third of the user-defined codes
// through a map and the rest at private use. A code whose character code
// page 950 also gives another code comes back as the code it takes for it.
TEST(PtntoolText, EveryCodeThereAndBack) {
  // The target comes first: this converts code page 950 to UTF-8, apart from ptntool, to learn
  // which standard codes have a character.
  platform::converter alone("UTF-8", "CP950");
  ASSERT_TRUE(alone.ok());
  std::string big5;
  // Two-byte codes in the order they are written to the document, so that held[i] can be compared
  // with the i-th code that comes back.
  std::vector<std::uint16_t> held;
  // Filled with standard codes only; a character with more than one code in its list is one whose
  // code may change on the way back.
  std::map<std::string, std::vector<std::uint16_t>> by_char;
  // Bytes 01 to 7F, 127 in all, so the two-byte codes begin at offset 0x7F.
  for (int c = 0x01; c < 0x80; ++c) big5 += static_cast<char>(c);
  for (unsigned c = 0x8140; c <= codes::last_code; ++c) {
    const auto code = static_cast<std::uint16_t>(c);
    if (codes::big5_code(code) != 1) continue;
    char in[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    // User-defined codes skip the converter and are all kept; a standard code that fails to
    // convert is left out of the document.
    if (codes::usr_code(code) != 1) {
      char out[8];
      char* ip = in;
      char* op = out;
      std::size_t il = 2, ol = sizeof out;
      alone.reset();
      if (alone.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) continue;
      by_char[std::string(out, op)].push_back(code);
    }
    big5.append(in, 2);
    held.push_back(code);
  }
  std::string map;
  std::uint32_t cp = 0x20000;
  // Lead bytes 81 to 8D are 13 rows of 157 codes, 2041 in all. Each gets its own character from
  // U+20000 up, outside the BMP and so outside code page 950, which keeps the way back
  // unambiguous.
  for (unsigned c = 0x8140; c <= 0x8DFE; c = codes::big5_inc_code(static_cast<std::uint16_t>(c)))
    map += fonts::map_line({cp++, static_cast<std::uint16_t>(c)}) + "\n";
  test::temp_dir d;
  put(d, "area3.map", map);
  put(d, "every.txt", big5);
  const outcome u = test::ptntool(d, {"text", "--map", "area3.map", "-o", "every.utf8", "every.txt"});
  ASSERT_EQ(u.status, 0) << u.err;
  // The unmapped rest is 24 rows of 157 codes, which makes 3768.
  EXPECT_NE(u.err.find(" 2041 user-defined codes mapped, 3768 left at private use, 0 replaced"),
            std::string::npos)
      << u.err;
  const outcome b = test::ptntool(
      d, {"text", "--to", "big5", "--map", "area3.map", "-o", "every.back", "every.utf8"});
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string back = got(d, "every.back");
  // Every two-byte code must return as two bytes; otherwise the offsets computed below would not
  // line up.
  ASSERT_EQ(back.size(), big5.size());
  EXPECT_EQ(back.substr(0, 0x7F), big5.substr(0, 0x7F));
  for (std::size_t i = 0; i < held.size(); ++i) {
    const std::size_t at = 0x7F + 2 * i;
    // The casts to uint8_t matter where char is signed: a byte such as FA would extend to a
    // negative number and spoil the code.
    const auto code = static_cast<std::uint16_t>(static_cast<std::uint8_t>(back[at]) << 8 |
                                                 static_cast<std::uint8_t>(back[at + 1]));
    // A different code passes only if by_char lists both under one character. User-defined codes
    // are never in by_char, so they must come back unchanged.
    if (code == held[i]) continue;
    bool shared = false;
    for (const auto& [ch, codes_of_ch] : by_char)
      shared = shared || (std::count(codes_of_ch.begin(), codes_of_ch.end(), held[i]) &&
                          std::count(codes_of_ch.begin(), codes_of_ch.end(), code));
    EXPECT_TRUE(shared) << std::hex << held[i] << " came back as " << code;
  }
}

}  // namespace
