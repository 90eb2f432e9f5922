/*
 * Turns the arguments of one command into a filled request and a status, working from the option
 * rows of the command tables, and prints usage and help from the same rows. parse_options feeds
 * getopt_long, passes values to the take function of the matching row, then checks partners,
 * operand count and needed options. A status of -1 means go on, while 0 after help and 2 after an
 * error end the run. say_unavailable looks up the options that parse_options recorded, so it has
 * to come after it. Rows that the build lacks are still parsed, but left out of the help.
 */
#include "ptntool/args.h"

#include <getopt.h>

#include <cstring>

#include "codes/codes.h"
#include "platform/platform.h"
#include "ptntool/code_text.h"
#include "ptntool/commands.h"

#ifndef GLYFORGE_VERSION
// Used when the build passes no version of its own; --version then prints "ptntool unknown".
#define GLYFORGE_VERSION "unknown"
#endif

namespace glyforge::ptntool {

namespace {

// A number of one to digits decimal digits.
bool digits_value(const char* s, std::size_t digits, int& value) {
  const std::size_t n = std::strlen(s);
  if (n == 0 || n > digits) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  value = v;
  return true;
}

// Refusing the empty name here is what lets map_value read an empty string as "not given yet".
bool file_name(const char* value, std::string& name, std::string& error, const char* option) {
  if (*value == '\0') return refuse(error, format(tr("%s takes a file name"), option));
  name = value;
  return true;
}

// The commands of the table (in its order) whose rows name the option.
std::string takers_of(std::string_view name) {
  std::vector<const char*> takers;
  for (const command* c : commands())
    if (find_option(*c, name)) takers.push_back(c->name);
  std::string text;
  for (std::size_t i = 0; i < takers.size(); ++i) {
    // The last name is joined by "and", the earlier ones by commas: "a", "a and b", "a, b and c".
    if (i > 0) text += i + 1 == takers.size() ? tr(" and ") : ", ";
    text += takers[i];
  }
  return text;
}

// What a command says to an option of other commands that it does not take.
std::string not_taken(const command& c, const option& o) {
  const std::string name = o.shown();
  if (c.reads_no_raw && (std::strcmp(o.name, "raw") == 0 || std::strcmp(o.name, "start") == 0))
    return format(tr("%s; it takes no %s"), tr(c.reads_no_raw), name.c_str());
  std::size_t n = 0;
  for (const command* other : commands()) n += find_option(*other, o.name) != nullptr;
  return format(n == 1 ? tr("only %s takes %s") : tr("only %s take %s"), takers_of(o.name).c_str(),
                name.c_str());
}

// The options of the command and of every other, once each by name, as
// getopt_long takes them: an option of another command is known, and
// refused by name.
struct known_options {
  // Pointers into the commands' own option rows, which must outlive this struct. The index differs
  // from the one in table, where "help" comes first.
  std::vector<const option*> rows;  // val - first_val indexes it
  std::vector<::option> table;

  // The first row added under a name wins, and with it the question of whether the option takes a
  // value.
  void add(const option& o) {
    for (const option* r : rows)
      if (std::strcmp(r->name, o.name) == 0) return;
    table.push_back(
        {o.name, o.value ? required_argument : no_argument, nullptr, first_val + int(rows.size())});
    rows.push_back(&o);
  }
  // Above every character value, so the result for a long option can't be mistaken for a letter,
  // for ':' or '?', or for the 1 that marks an operand.
  static constexpr int first_val = 256;
};

known_options known(const command& c) {
  known_options k;
  k.table.push_back({"help", no_argument, nullptr, 'h'});
  // The command's own rows go in before the others, so that where two commands share a name, this
  // command's form decides whether a value is required.
  for (const option& o : c.options) k.add(o);
  for (const command* other : commands())
    for (const option& o : other->options) k.add(o);
  // getopt_long finds the end of the table by this all-zero row; nothing may be added behind it.
  k.table.push_back({nullptr, 0, nullptr, 0});
  return k;
}

// An option that this build has.
bool built(const option& o) { return !o.built || o.built(); }

// The command's usage without the bracketed groups of the options that
// this build lacks ("[--sheet OUT.png [--scale N]]" without a PNG
// library): a help names only what the build has.
std::string usage_of(const command& c) {
  std::string u = c.usage;
  for (const option& o : c.options) {
    if (built(o)) continue;
    const std::string group = std::string("[--") + o.name;
    for (std::size_t at; (at = u.find(group)) != std::string::npos;) {
      // The name has to end here, at a space or a bracket; otherwise an option whose name merely
      // begins another's would remove the wrong group.
      const char after = at + group.size() < u.size() ? u[at + group.size()] : '\0';
      if (after != ' ' && after != ']') break;
      // Brackets are counted so that nested groups go too. In "[--sheet OUT.png [--scale N]]"
      // depth runs 1, 2, 1, 0, and the erase ends at the last bracket.
      std::size_t end = at, depth = 0;
      for (; end < u.size(); ++end) {
        if (u[end] == '[') ++depth;
        if (u[end] == ']' && --depth == 0) break;
      }
      // A group that is never closed stays as it is; going on would find the same place again
      // without end.
      if (end == u.size()) break;
      // The space before the group goes with it, so that "x [--a] y" becomes "x y" with a single
      // space.
      const std::size_t from = at > 0 && u[at - 1] == ' ' ? at - 1 : at;
      u.erase(from, end + 1 - from);
    }
  }
  return u;
}

void print_usage(std::FILE* f, const command& c) {
  std::fprintf(f, tr("usage: ptntool %s\n"), usage_of(c).c_str());
}

constexpr const char* help_help = marked("  -h, --help            this help\n");
constexpr const char* code_help = marked(
    "CODE is four hex digits of a Big5 code (FA40) or a private-use code point\n"
    "(U+E000).\n");

// Columns a text takes on the console: a character outside ASCII, Chinese
// in the texts of a translation, takes two, in UTF-8 as in Big5.
std::size_t columns(std::string_view text) {
  const bool utf8 = std::strcmp(catalog::text_codeset(), "UTF-8") == 0;
  std::size_t n = 0;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // In Big5 each byte counts one, which makes two for a two-byte character. In UTF-8 the lead
    // byte counts two and the bytes after it nothing: two Chinese characters are 6 bytes but 4
    // columns.
    if (b < 0x80 || !utf8)
      n += 1;
    else if (b >= 0xC0)
      n += 2;
  }
  return n;
}

// "  -o, --output OUT.png  the image to write", the help's lines behind the
// names from column 24.
void print_option(std::FILE* f, const option& o) {
  std::string names =
      o.letter ? std::string("-") + o.letter + ", --" + o.name : std::string("--") + o.name;
  if (o.value) names += std::string(" ") + o.value;
  std::string_view help = tr(o.help);
  bool first = true;
  // The body runs once even for an empty help text, so the names are printed in any case. A
  // newline at the end of the text adds no blank line.
  do {
    const std::size_t end = help.find('\n');
    const std::string_view line = help.substr(0, end);
    // Two spaces, 21 for the names and one more make the 24 columns of the indent. Names of 22 or
    // more get a line of their own, and the help starts below them.
    if (first && names.size() <= 21)
      std::fprintf(f, "  %-21s %.*s\n", names.c_str(), int(line.size()), line.data());
    else if (first)
      std::fprintf(f, "  %s\n%24s%.*s\n", names.c_str(), "", int(line.size()), line.data());
    else
      std::fprintf(f, "%24s%.*s\n", "", int(line.size()), line.data());
    first = false;
    help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
  } while (!help.empty());
}

}  // namespace

// ---- Values ----

bool output_value(const char* value, std::string& name, std::string& error) {
  return file_name(value, name, error, "-o");
}

bool sheet_value(const char* value, std::string& name, std::string& error) {
  return file_name(value, name, error, "--sheet");
}

bool map_value(const char* value, std::string& name, std::string& error) {
  if (!name.empty()) return refuse(error, tr("--map is given once"));
  return file_name(value, name, error, "--map");
}

bool scale_value(const char* s, int& scale, std::string& error) {
  // Exactly one character is allowed, so "08" is refused as well as "0" and "9".
  if (std::strlen(s) != 1 || s[0] < '1' || s[0] > '8')
    return refuse(error, format(tr("--scale takes 1 to 8, not '%s'"), s));
  scale = s[0] - '0';
  return true;
}

// Any number of at most three digits; the command says which sizes it takes.
bool size_value(const char* s, int& size, std::string& error) {
  if (digits_value(s, 3, size)) return true;
  return refuse(error, format(tr("--size takes a glyph size, 16 to 64, not '%s'"), s));
}

bool face_value(const char* s, int& face, std::string& error) {
  if (digits_value(s, 3, face)) return true;
  return refuse(error, format(tr("--face takes a face number from 0, not '%s'"), s));
}

bool registry_value(const char* s, fonts::registry& reg, std::string& error) {
  if (std::strcmp(s, "unicode") == 0) {
    reg = fonts::registry::unicode;
    return true;
  }
  if (std::strcmp(s, "big5") == 0) {
    reg = fonts::registry::big5;
    return true;
  }
  return refuse(error, format(tr("--registry takes unicode or big5, not '%s'"), s));
}

bool raw_cell_value(const char* s, raw_input& raw, std::string& error) {
  if (std::strcmp(s, "24") != 0 && std::strcmp(s, "15") != 0)
    return refuse(error, format(tr("--raw takes 24 or 15, not '%s'"), s));
  // The comparison above leaves only "24" and "15", so the first character is enough to tell them
  // apart.
  raw.cell = s[0] == '2' ? 24 : 15;
  return true;
}

bool raw_start_value(const char* s, raw_input& raw, std::string& error) {
  // The code goes straight into raw.start before the Big5 check, so after a refusal raw may hold
  // the refused code and isn't to be used.
  if (!code_value("--start", s, raw.start, error)) return false;
  // glyforge numbers raw glyphs only from a code that Big5 text holds.
  if (codes::big5_code(raw.start)) return true;
  return refuse(error, format(tr("--start takes a Big5 two-byte code (first byte 81 to FE, second "
                                 "byte 40 to 7E or A1 to FE), not '%s'"),
                              s));
}

bool code_value(const char* option_name, const char* s, std::uint16_t& code, std::string& error) {
  if (parse_code(s, code)) return true;
  return refuse(error, format(tr("%s takes a code such as FA40 or U+E000, not '%s'"), option_name, s));
}

// ---- Commands ----

std::string option::shown() const {
  return letter ? std::string("-") + letter : std::string("--") + name;
}

// Looks for the long name, whichever form the user typed: parse_options records the row's name, so
// "-o" is found as "output".
bool given::has(std::string_view name) const {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

bool available(const command& c) { return !c.built || c.built(); }

bool reads_raw(const command& c) { return find_option(c, "raw") != nullptr; }

// The pointer leads into the command's own rows; null means that the command doesn't take the
// option.
const option* find_option(const command& c, std::string_view name) {
  for (const option& o : c.options)
    if (name == o.name) return &o;
  return nullptr;
}

// Returns 2 so that callers can report and leave in one statement.
int usage_error(const command& c, const std::string& error, std::FILE* err) {
  std::fprintf(err, "ptntool: %s\n", error.c_str());
  print_usage(err, c);
  return 2;
}

// The command itself is checked before its options, so a command missing from the build is named
// rather than one of its options. Returns -1 when nothing asked for is missing.
int say_unavailable(const command& c, const given& found, std::FILE* err) {
  if (!available(c)) {
    std::fprintf(err, tr("ptntool: %s is not available in this build: %s\n"), c.name, tr(c.lacks));
    return 2;
  }
  for (const option& o : c.options)
    if (o.built && !o.built() && found.has(o.name)) {
      std::fprintf(err, tr("ptntool: %s %s is not available in this build: %s\n"), c.name,
                   o.shown().c_str(), tr(o.lacks));
      return 2;
    }
  return -1;
}

void before_output(const command& c) {
  if (c.makes_output) platform::ignore_broken_pipe();
}

int parse_options(const command& c, void* request, command_run& run,
                  std::vector<std::string>& operands) {
  const known_options k = known(c);
  // "-" first: getopt_long hands each operand over in its place, as the
  // value of option 1, instead of moving the operands behind the options.
  std::string letters = c.in_order ? "-:h" : ":h";
  for (const option& o : c.options)
    if (o.letter) {
      letters += o.letter;
      if (o.value) letters += ':';
    }
  const int argc = int(run.args.size());
  char* const* av = run.args.data();
  // Silences getopt_long's own messages; errors are reported through usage_error instead.
  opterr = 0;
  optind = 0;  // glibc: start afresh, also on a second call in one process
  int ch;
  std::string error;
  while ((ch = getopt_long(argc, av, letters.c_str(), k.table.data(), nullptr)) != -1) {
    // Happens only with in_order; otherwise the operands are collected after the loop.
    if (ch == 1) {
      operands.emplace_back(optarg);
      continue;
    }
    // Help ends the parse at once: what follows it isn't checked, but an error before it is
    // reported first.
    if (ch == 'h') {
      print_help(run.out, c);
      return 0;
    }
    if (ch == ':')
      return usage_error(c, format(tr("option '%s' needs a value"), av[optind - 1]), run.err);
    const option* row = nullptr;
    // Negative for letters. For a long option it is the index into rows: 258 gives 2.
    const int known_at = ch - known_options::first_val;
    if (known_at >= 0 && std::size_t(known_at) < k.rows.size()) {
      const option* any = k.rows[std::size_t(known_at)];
      // The row in k may belong to another command, so the name is looked up again among this
      // command's own rows.
      row = find_option(c, any->name);
      if (!row) return usage_error(c, not_taken(c, *any), run.err);
    } else if (ch != '?') {
      for (const option& o : c.options)
        if (o.letter == ch) row = &o;
    }
    if (!row) {
      // optopt holds the unknown letter; it is 0 for an unknown long option, where the whole word
      // is shown instead.
      if (optopt != 0)
        return usage_error(c, format(tr("unknown option '-%c'"), optopt), run.err);
      return usage_error(c, format(tr("unknown option '%s'"), av[optind - 1]), run.err);
    }
    // request is untyped here, so the caller must pass the type that this command's take functions
    // expect.
    if (!row->take(request, row->value ? optarg : nullptr, error))
      return usage_error(c, error, run.err);
    run.found.names.emplace_back(row->name);
    // Kept in step with names, one entry for each option taken. With in_order it tells where the
    // option stood: 1 for an option after the first operand. Without it the operands aren't
    // collected yet, so it says nothing of position.
    run.found.operands_before.push_back(operands.size());
  }
  for (const option& o : c.options)
    if (o.partner && run.found.has(o.name) != run.found.has(o.partner))
      return usage_error(c, format(tr("%s and --%s go together"), o.shown().c_str(), o.partner),
                         run.err);
  // Without in_order getopt_long has moved the operands to the end by now, and optind is the first
  // of them. With in_order only the words behind a "--" are left.
  for (int i = optind; i < argc; ++i) operands.emplace_back(av[i]);
  const std::size_t n = operands.size();
  if (n < c.operands.least || n > c.operands.most)
    return usage_error(c, tr(c.operands.wrong), run.err);
  for (const option& o : c.options)
    if (o.needed && !run.found.has(o.name))
      return usage_error(c,
                         format(tr("%s needs %s"), c.name,
                                (o.value ? o.shown() + " " + o.value : o.shown()).c_str()),
                         run.err);
  return -1;
}

// ---- Usage and help ----

void print_help(std::FILE* f, const command& c) {
  std::fprintf(f, tr("usage: ptntool %s\n\n%s\nOptions:\n"), usage_of(c).c_str(), tr(c.help));
  // The same test as in usage_of, so the usage line and the list of options agree.
  for (const option& o : c.options)
    if (built(o)) print_option(f, o);
  std::fputs(tr(help_help), f);
  if (reads_raw(c)) std::fputs(tr(code_help), f);
}

void print_program_usage(std::FILE* f) {
  const std::string usage = tr("usage:");
  // Blanks as wide as the word on the console, not in bytes, so the later lines stay aligned when
  // the word is translated.
  const std::string under(columns(usage), ' ');
  const std::string* lead = &usage;
  for (const command* c : commands()) {
    if (!available(*c)) continue;
    std::fprintf(f, "%s ptntool %s\n", lead->c_str(), usage_of(*c).c_str());
    // From the second printed line on; a command skipped above doesn't use up the "usage:".
    lead = &under;
  }
  std::fprintf(f, "%s ptntool --help | --version\n", lead->c_str());
}

void print_program_help(std::FILE* f) {
  std::fputs(
      tr("ptntool shows and checks what a Big5 user-defined-character pattern file\n"
         "(CWIN or CMEX) or a raw ETen font file holds, and moves its glyphs to and\n"
         "from the fonts of today. It never changes the files it reads; only edit,\n"
         "the glyph editor in the browser, saves the one file it edits.\n\n"),
      f);
  print_program_usage(f);
  std::fputs(tr("\nCommands:\n"), f);
  for (const command* c : commands())
    if (available(*c)) std::fprintf(f, "  %-7s %s\n", c->name, tr(c->summary));
  // The readers' options, from the first command that takes them; the
  // commands of the build that read no pattern or raw file are named.
  std::string but;
  const command* reader = nullptr;
  for (const command* c : commands()) {
    if (!available(*c)) continue;
    if (reads_raw(*c)) {
      if (!reader) reader = c;
    } else {
      if (!but.empty()) but += tr(" and ");
      but += c->name;
    }
  }
  if (but.empty())
    std::fputs(tr("\nOptions of every command:\n"), f);
  else
    std::fprintf(f, tr("\nOptions of every command but %s:\n"), but.c_str());
  // Without any reader in the build these two are left out. A command that has a raw row must have
  // a start row as well, since both results are dereferenced.
  if (reader) {
    print_option(f, *find_option(*reader, "raw"));
    print_option(f, *find_option(*reader, "start"));
  }
  std::fputs(tr(help_help), f);
  std::fputs(tr(code_help), f);
  std::fputs(tr("\n'ptntool COMMAND --help' describes a command.\n"), f);
}

void print_version(std::FILE* f) { std::fprintf(f, "ptntool %s\n", GLYFORGE_VERSION); }

}  // namespace glyforge::ptntool
