/*
 * Examines pattern and raw font files and prints a line for each finding: its byte offset, what is
 * there and what glyforge makes of it. For each file the library's verdict is taken first; then
 * the head is checked, and the records are walked only when the head allows it, or at once for a
 * raw file, which has no head to check. A checker carries the verdict through these steps and
 * gathers what was found, from which the summary line and the file's status are made. The command
 * ends with the highest status of its files.
 */
#include "ptntool/check.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "pattern/format.h"
#include "ptntool/code_map.h"
#include "ptntool/code_text.h"
#include "ptntool/input.h"
#include "ptntool/verdict.h"

namespace glyforge::ptntool {

namespace {

// What a finding means for the file's status.
enum class weight {
  refusal,      // glyforge refuses the file
  unreachable,  // a glyph or bytes that no run finds
  note,         // glyforge copes with it
};

struct checker {
  // A reference, so the name must outlive the checker.
  const std::string& name;
  std::FILE* out;
  verdict v;
  unsigned long long count = 0;
  // Set by each finding that is more than a note; it turns the file's status into 1.
  bool serious = false;
  // Lets check_file see whether a refusal by the library has been explained by at least one
  // finding.
  bool refusal_said = false;

  void say(std::uint64_t offset, const std::string& what, const std::string& effect, weight w) {
    std::fprintf(out, "%s: %" PRIu64 ": %s; %s\n", name.c_str(), offset, what.c_str(),
                 effect.c_str());
    ++count;
    if (w != weight::note) serious = true;
    if (w == weight::refusal) refusal_said = true;
  }

  // A finding that is one of glyforge's reasons to refuse the file as an
  // output; whether it does is the library's answer.
  void refused(std::uint64_t offset, const std::string& what) {
    // The words follow the verdict, not the caller: a wrong count in a file that the library still
    // accepts as output is printed as a note and leaves the status at 0.
    if (v.output)
      say(offset, what, "glyforge takes the file all the same", weight::note);
    else
      say(offset, what, "glyforge refuses the file", weight::refusal);
  }
};

std::string num(std::uint64_t v) { return std::to_string(v); }

// Cuts the first two digits off hex4's text, so it relies on hex4 padding to four: 0A comes from
// 000A.
std::string hex2(std::uint8_t b) { return hex4(b).substr(2); }

// Bytes as text: printable ASCII as itself, anything else as \xHH.
std::string shown(const std::uint8_t* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    // The quote and the backslash are escaped too, because the caller puts the text between quotes
    // and a backslash in it should always mean an escape.
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\')
      s += static_cast<char>(p[i]);
    else
      s += "\\x" + hex2(p[i]);
  }
  return s;
}

// ---- Head ----

std::string records(std::uint64_t n) { return num(n) + (n == 1 ? " record" : " records"); }

// The findings of a pattern file's head. True when its glyph size and
// bitmap size agree, so that its records can be walked.
bool check_head(checker& c, const pattern::reader& in) {
  // Each limit as the library judges it; this only puts it into words.
  const pattern::head_verdict v = pattern::judge_head(in.head, in.length);
  const std::uint32_t count = v.count;
  const std::uint32_t count2 = pattern::get32(in.head, pattern::count2_field);

  if (!v.whole_head)
    c.refused(0, "file of " + num(in.length) + " bytes, shorter than its 256-byte head");

  // What the file holds can be counted only when the bitmap size is right, since that gives the
  // record length; hence bitmap_ok stands before each use of held. A count of 10 over 8 held
  // records gives "count field says 10 records, the file holds 8".
  if (!v.count_ok || (v.bitmap_ok && !v.records_ok)) {
    std::string what = "count field says " + records(count);
    if (!v.count_ok) what += ", more than " + num(pattern::max_records);
    if (v.bitmap_ok && count != v.held) what += ", the file holds " + num(v.held);
    c.refused(pattern::count_field, what);
  } else if (v.bitmap_ok && count < v.held) {
    // The opposite case, such as a count of 8 over 10 held records, is no reason to refuse the
    // file, but the last two glyphs are lost to it.
    c.say(pattern::count_field, "count field says " + records(count) + ", the file holds " + num(v.held),
          "glyforge does not index the records after them and overwrites them",
          weight::unreachable);
  }

  // The glyph size is judged before the bitmap size because the right bitmap size is computed from
  // it; a bad glyph size gives one finding, not two.
  if (!v.size_ok)
    c.refused(pattern::size_field,
              "glyph size " + num(v.size) + " is outside 16 to 64, records not examined");
  else if (!v.bitmap_ok)
    c.refused(pattern::bitmap_field, "bitmap size " + num(v.bitmap) + ", where glyph size " +
                                         num(v.size) + " takes " +
                                         num(pattern::bitmap_size(v.kind, v.size)) +
                                         ", records not examined");

  // The length test leaves out files that end before the second count does, where there is no such
  // field to compare.
  if (count2 != count && in.length >= pattern::count2_field + 4)
    c.say(pattern::count2_field,
          "second count field says " + num(count2) + ", the first " + num(count),
          "glyforge ignores it and writes both when it extends the file", weight::note);
  return v.bitmap_ok;
}

// ---- Records ----

struct record_state {
  // UINT64_MAX stands for a code not seen yet, so that offset 0 can be a real position.
  code_map<std::uint64_t, UINT64_MAX> seen;  // offset of each code's first record
  bool order_said = false;
  bool have_prev = false;
  std::uint16_t prev = 0;
  // Index of the record being checked, from 0.
  std::uint64_t k = 0;
};

struct fault {
  std::string what, effect;  // none when what is empty
};

// A code that no Big5 text reaches, or that keeps glyforge from extending
// the file (effect empty: the caller says).
fault code_fault(const pattern::reader& in, const pattern::input_glyph& g) {
  // The tests depend on the kind of file. Raw and CWIN files need just a Big5 code, a file with
  // the ETen marker needs an ETen code, and the rest need a Big5 code inside the user-defined
  // areas. An empty fault means that the code passed.
  const std::string unreached = "no Big5 text reaches it";
  if (in.itype == KIND_RAW) {
    if (codes::big5_code(g.code)) return {};
    return {"code " + hex4(g.code) + " is not a Big5 code", unreached};
  }
  if (in.itype == KIND_CWIN) {
    if (codes::big5_code(g.stored)) return {};
    return {"stored code " + hex4(g.stored) + " is not a Big5 code", unreached};
  }
  if (in.eten) {
    if (codes::eten_code(g.stored)) return {};
    return {"stored code " + hex4(g.stored) + " is no ETen code of the user-defined areas",
            "glyforge takes it for " + hex4(g.code)};
  }
  // Tested before the general cases below, so that an ETen code gets the message that points to
  // the marker.
  if (codes::eten_code(g.stored))
    return {"stored code " + hex4(g.stored) + " is an ETen code, in a file without the ETen marker",
            ""};
  if (!codes::big5_code(g.stored)) return {"stored code " + hex4(g.stored) + " is not a Big5 code", ""};
  if (!codes::usr_code(g.stored))
    return {"code " + hex4(g.stored) + " lies outside the user-defined areas", ""};
  return {};
}

void check_record(checker& c, const pattern::reader& in, const pattern::input_glyph& g,
                  record_state& st) {
  if (g.mark[0] != 0x01 || g.mark[1] != 0x00)
    c.say(g.offset, "record head begins " + hex2(g.mark[0]) + " " + hex2(g.mark[1]) + ", not 01 00",
          "glyforge ignores it", weight::note);

  const fault f = code_fault(in, g);
  if (!f.what.empty()) {
    // In a CMEX file without the marker glyforge indexes the counted
    // records and refuses the file for such a code.
    const std::uint32_t count = pattern::get32(in.head, pattern::count_field);
    // With a count of 8, records 0 to 7 go through refused, while record 8, the ninth, is merely
    // reported as not indexed. This holds because st.k is raised only at the end of the function.
    if (!f.effect.empty())
      c.say(g.offset, f.what, f.effect, weight::unreachable);
    else if (st.k < count)
      c.refused(g.offset, f.what);
    else
      c.say(g.offset, f.what, "glyforge does not index it", weight::unreachable);
  }

  // The lookup uses the code the glyph is found by, not the stored one, so two records whose
  // stored codes lead to the same code are duplicates. The first offset is kept, and a third copy
  // is reported against it as well.
  const std::uint64_t first = st.seen.get(g.code);
  if (first != UINT64_MAX)
    c.say(g.offset, "code " + hex4(g.code) + " held twice, at " + num(first) + " and " + num(g.offset),
          "glyforge finds only the first", weight::unreachable);
  else
    st.seen.at(g.code) = g.offset;

  // Each record is compared with the one just before it, and only the first step backwards in a
  // file is reported. Equal codes pass here, as they are already reported as held twice.
  if (in.itype == KIND_CWIN && st.have_prev && g.stored < st.prev && !st.order_said) {
    c.say(g.offset, "records out of code order, " + hex4(g.stored) + " after " + hex4(st.prev),
          "glyforge puts them into code order when it extends the file", weight::note);
    st.order_said = true;
  }
  st.prev = g.stored;
  st.have_prev = true;
  ++st.k;
}

// False on a read error, said on err.
bool check_records(checker& c, pattern::reader& in, std::FILE* err) {
  record_state st;
  pattern::input_glyph g;
  pattern::next_status s;
  while ((s = pattern::next_glyph(in, g)) == pattern::next_status::glyph) check_record(c, in, g, st);
  // A read error ends the check before the findings about the file's end, which would speak of
  // records that were not examined.
  if (s == pattern::next_status::error) {
    std::fprintf(err, "ptntool: %s: %s\n", c.name.c_str(), std::strerror(errno));
    return false;
  }
  const std::uint64_t first = pattern::first_glyph_at(in), record = pattern::glyph_bytes(in);
  const std::uint64_t held = pattern::glyphs_from(in, first);
  const std::uint64_t past = pattern::glyphs_past_last(in);
  if (past != 0)
    c.say(first + (held - past) * record, past_last_text(past), "glyforge stops there",
          weight::unreachable);
  // With the first glyph at 256 and records of 40 bytes, a file of 670 bytes holds 10 whole
  // records; they end at 656, and the 14 bytes left over are the tail. If two of the ten were past
  // the last code, the finding above would stand at 256 + 8 * 40 = 576.
  const std::uint64_t end = first + held * record;
  if (end < in.length) {
    const std::uint64_t tail = in.length - end;
    if (in.itype == KIND_RAW)
      c.say(end, num(tail) + " bytes after the last whole glyph", "glyforge never reads them",
            weight::unreachable);
    else
      c.say(end, "record cut short, " + num(tail) + " of " + num(record) + " bytes",
            "glyforge never reads it", weight::unreachable);
  }
  return true;
}

// ---- One file ----

std::string summary(const verdict& v, bool raw) {
  // A file read as raw is described as input only; its output verdict plays no part here or in the
  // status.
  if (raw) return v.input ? "glyforge takes it as input" : "glyforge refuses it as input";
  if (!v.output && !v.input) return "glyforge refuses it as output and as input";
  return std::string("glyforge ") + (v.output ? "extends it as output" : "refuses it as output") +
         (v.input ? " and takes it as input" : " and refuses it as input");
}

int check_file(const std::string& name, const raw_input& reading, std::FILE* out, std::FILE* err) {
  auto in = new_reader();
  const opened how = open_file(*in, name, reading, err);
  if (how == opened::failed) return 2;
  checker c{name, out, judge(*in)};

  bool read_ok = true;
  if (how == opened::no_magic) {
    // The magic's eight bytes can be quoted only when the file is long enough to have them; a
    // shorter file gets its length in the message instead.
    const std::string what =
        in->length < pattern::magic_field + 8
            ? "no pattern magic in a file of " + num(in->length) + " bytes"
            : "no pattern magic, bytes 2 to 9 hold \"" +
                  shown(in->head.data() + pattern::magic_field, 8) + "\"";
    c.say(pattern::magic_field, what,
          "glyforge refuses it as output and reads it as raw glyphs (--raw checks it so)",
          weight::refusal);
  } else {
    const bool walk = how == opened::raw || check_head(c, *in);
    if (walk) read_ok = check_records(c, *in, err);
  }
  const bool raw = how == opened::raw;
  // A safety net: when the library refuses the file as output and no finding has said so, the
  // report still has a line to explain the status.
  if (!raw && !c.v.output && !c.refusal_said)
    c.say(0, "glyforge refuses the file for a reason not named here", "glyforge refuses the file",
          weight::refusal);
  std::fprintf(out, "%s: %llu finding%s; %s\n", name.c_str(), c.count, c.count == 1 ? "" : "s",
               summary(c.v, raw).c_str());
  // A read error outranks the findings, though the summary above has still been printed with those
  // made up to then.
  if (!read_ok) return 2;
  return c.serious || (!raw && !c.v.output) ? 1 : 0;
}

}  // namespace

int check_command(const check_request& o, std::FILE* out, std::FILE* err) {
  int status = 0;
  for (const auto& name : o.operands) {
    // A file that fails does not stop the others: statuses of 0, 2 and 1 end in 2.
    const int s = check_file(name, o.raw, out, err);
    if (s > status) status = s;
  }
  return status;
}

}  // namespace glyforge::ptntool
