// ptntool's table of commands: each command's rows, usage and partners
// agree, and one option name means one kind of option in every command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ptntool/commands.h"

namespace {

using glyforge::ptntool::command;
using glyforge::ptntool::commands;
using glyforge::ptntool::find_option;
using glyforge::ptntool::option;

// The options that a usage line names: "--scale", "-o".
std::set<std::string> options_of_usage(const std::string& usage) {
  std::set<std::string> names;
  std::size_t at = 0;
  while ((at = usage.find('-', at)) != std::string::npos) {
    std::size_t end = at;
    while (end < usage.size() && usage[end] == '-') ++end;
    // Options are lower case; CODE[-CODE] is no option.
    const bool lead = at == 0 || usage[at - 1] == ' ' || usage[at - 1] == '[';
    if (!lead || end == usage.size() || usage[end] < 'a' || usage[end] > 'z') {
      at = end;
      continue;
    }
    while (end < usage.size() && (usage[end] == '-' || (usage[end] >= 'a' && usage[end] <= 'z')))
      ++end;
    names.insert(usage.substr(at, end - at));
    at = end;
  }
  return names;
}

TEST(CommandTable, UsageNamesExactlyTheRowsOfEachCommand) {
  for (const command* c : commands()) {
    SCOPED_TRACE(c->name);
    std::set<std::string> rows;
    for (const option& o : c->options) rows.insert(o.shown());
    EXPECT_EQ(options_of_usage(c->usage), rows) << c->usage;
    EXPECT_EQ(std::string(c->usage).rfind(std::string(c->name) + " ", 0), 0u) << c->usage;
  }
}

TEST(CommandTable, PartnersNameEachOther) {
  for (const command* c : commands())
    for (const option& o : c->options) {
      if (!o.partner) continue;
      SCOPED_TRACE(std::string(c->name) + " --" + o.name);
      const option* p = find_option(*c, o.partner);
      ASSERT_NE(p, nullptr);
      ASSERT_NE(p->partner, nullptr);
      EXPECT_STREQ(p->partner, o.name);
    }
}

// The parser knows every command's options by name, to refuse one that a
// command does not take: a name is a flag in every command or takes a
// value in every command, with one short letter.
TEST(CommandTable, AnOptionNameIsOneKindOfOptionInEveryCommand) {
  struct kind {
    bool valued;
    char letter;
    const char* where;
  };
  std::map<std::string, kind> seen;
  for (const command* c : commands())
    for (const option& o : c->options) {
      SCOPED_TRACE(std::string(c->name) + " --" + o.name);
      EXPECT_STRNE(o.name, "help");
      EXPECT_NE(o.letter, 'h');
      EXPECT_NE(o.take, nullptr);
      const kind k{o.value != nullptr, o.letter, c->name};
      const auto [it, fresh] = seen.emplace(o.name, k);
      if (fresh) continue;
      EXPECT_EQ(it->second.valued, k.valued) << "as in " << it->second.where;
      EXPECT_EQ(it->second.letter, k.letter) << "as in " << it->second.where;
    }
}

TEST(CommandTable, NamesAreFoundOnce) {
  std::set<std::string> names;
  for (const command* c : commands()) {
    EXPECT_TRUE(names.insert(c->name).second) << c->name;
    EXPECT_EQ(glyforge::ptntool::find_command(c->name), c);
    EXPECT_NE(c->main, nullptr) << c->name;
    EXPECT_LE(c->operands.least, c->operands.most) << c->name;
    EXPECT_NE(std::strlen(c->operands.wrong), 0u) << c->name;
  }
  EXPECT_EQ(glyforge::ptntool::find_command("lst"), nullptr);
}

// A command run on words (its name first): its status, and what it said on
// standard output and error together.
struct ran {
  int status;
  std::string said;
};
ran run_command(const command& c, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return {-1, "open_memstream failed"};
  glyforge::ptntool::command_run run;
  run.args = argv;
  run.out = out;
  run.err = out;
  const int status = c.main(c, run);
  std::fclose(out);
  ran r{status, std::string(text, size)};
  std::free(text);
  return r;
}

// A command of a test's own, with options of a part that the build lacks
// and of one that it has. Its options are read as any build reads them, so
// a usage error comes first; then an option given of a missing part is
// refused by name with status 2, and the command does not run.
struct probe_request {
  bool shiny = false;
  bool glow = false;
  bool plain = false;
  std::vector<std::string> operands;
};

bool never() { return false; }
bool always() { return true; }

constexpr option probe_options[] = {
    glyforge::ptntool::flag<&probe_request::shiny>("shiny", "a part this build lacks")
        .built_with(never, "it has no shine library"),
    glyforge::ptntool::flag<&probe_request::glow>("glow", "a part of the shine this build lacks")
        .built_with(never, "it has no shine library"),
    glyforge::ptntool::flag<&probe_request::plain>("plain", "a part this build has")
        .built_with(always, "it has no plain library"),
};

// Status 0 with --plain, 1 without: the run saw what was given.
int probe_run(const probe_request& r, std::FILE*, std::FILE*) { return r.plain ? 0 : 1; }

constexpr command probe_cmd =
    glyforge::ptntool::command_of<probe_request, glyforge::ptntool::no_check<probe_request>,
                                  probe_run>({
        .name = "probe",
        .usage = "probe [--shiny [--glow]] [--plain] FILE",
        .help = "Looks at FILE.\n",
        .options = probe_options,
        .operands = {1, 1, "probe takes one file"},
    });

TEST(CommandTable, AnOptionOfAPartTheBuildLacksSaysSo) {
  // The usage names only what the build has.
  const std::string usage = "usage: ptntool probe [--plain] FILE\n";
  const std::string lacks =
      "ptntool: probe --shiny is not available in this build: it has no shine library\n";
  struct row {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const row rows[] = {
      {{"probe", "--plain", "f"}, 0, ""},
      {{"probe", "f"}, 1, ""},
      {{"probe", "f", "--shiny"}, 2, lacks},
      {{"probe", "--shiny", "--plain", "f"}, 2, lacks},
      {{"probe", "--shiny"}, 2, "ptntool: probe takes one file\n" + usage},
      {{"probe", "--plain", "--bogus", "f"}, 2, "ptntool: unknown option '--bogus'\n" + usage},
  };
  for (const row& r : rows) {
    std::string trace;
    for (const auto& w : r.args) trace += w + " ";
    SCOPED_TRACE(trace);
    const ran got = run_command(probe_cmd, r.args);
    EXPECT_EQ(got.status, r.status);
    EXPECT_EQ(got.said, r.err);
  }
}

// A help lists only the options that the build has, in its usage line and
// among the options.
TEST(CommandTable, HelpListsOnlyWhatTheBuildHas) {
  const auto [status, said] = run_command(probe_cmd, {"probe", "-h"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said.rfind("usage: ptntool probe [--plain] FILE\n", 0), 0u) << said;
  EXPECT_NE(said.find("--plain"), std::string::npos) << said;
  EXPECT_EQ(said.find("--shiny"), std::string::npos) << said;
  EXPECT_EQ(said.find("--glow"), std::string::npos) << said;
}

// Two commands of a test's own with the same rows: one whose options mean
// something by where they stand among its operands, read in order with
// them, and one that reads them wherever they stand. The check keeps what
// the parser found and the run prints it: the operands in order, then
// each option with its value and the operands before it.
struct placed_request {
  std::vector<std::string> marks;
  bool loud = false;
  std::vector<std::string> operands;
  std::string seen;
};

bool mark_value(const char* value, std::vector<std::string>& marks, std::string&) {
  marks.emplace_back(value);
  return true;
}

constexpr option placed_options[] = {
    glyforge::ptntool::valued<&placed_request::marks, mark_value>("mark", "M", "a mark")
        .short_name('m'),
    glyforge::ptntool::flag<&placed_request::loud>("loud", "louder"),
};

bool keep_places(placed_request& r, const glyforge::ptntool::given& found, std::string&) {
  for (const auto& o : r.operands) r.seen += o + " ";
  r.seen += "|";
  std::size_t mark = 0;
  for (std::size_t i = 0; i < found.names.size(); ++i) {
    r.seen += " " + std::string(found.names[i]);
    if (found.names[i] == "mark") r.seen += "=" + r.marks.at(mark++);
    r.seen += "@" + std::to_string(found.operands_before.at(i));
  }
  return true;
}

int print_places(const placed_request& r, std::FILE* out, std::FILE*) {
  std::fputs(r.seen.c_str(), out);
  return 0;
}

constexpr command in_order_cmd =
    glyforge::ptntool::command_of<placed_request, keep_places, print_places>({
        .name = "placed",
        .usage = "placed [--loud] FILE [-m M]...",
        .help = "Prints where its options stand.\n",
        .options = placed_options,
        .operands = {1, 3, "it takes one to three files"},
        .in_order = true,
    });

constexpr command anywhere_cmd = [] {
  command c = in_order_cmd;
  c.name = "anywhere";
  c.in_order = false;
  return c;
}();

TEST(CommandTable, OptionsReadInOrderKnowTheirPlaceAmongTheOperands) {
  const std::string usage = "usage: ptntool placed [--loud] FILE [-m M]...\n";
  struct row {
    const command& c;
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  const row rows[] = {
      {in_order_cmd, {"--mark", "x", "a", "--loud", "b", "-m", "y", "c"}, 0,
       "a b c | mark=x@0 loud@1 mark=y@2"},
      {in_order_cmd, {"a", "--mark=b", "c", "-mz"}, 0, "a c | mark=b@1 mark=z@2"},
      // An option's value is no operand; after "--", every word is one.
      {in_order_cmd, {"a", "--mark", "b", "c"}, 0, "a c | mark=b@1"},
      {in_order_cmd, {"a", "-m", "b", "--", "--loud", "-m"}, 0, "a --loud -m | mark=b@1"},
      {in_order_cmd, {"-", "b"}, 0, "- b |"},
      // The operands are counted and the options refused as before.
      {in_order_cmd, {"--loud"}, 2, "ptntool: it takes one to three files\n" + usage},
      {in_order_cmd, {"a", "b", "c", "d", "--loud"}, 2, "ptntool: it takes one to three files\n" + usage},
      {in_order_cmd, {"a", "--bogus"}, 2, "ptntool: unknown option '--bogus'\n" + usage},
      {in_order_cmd, {"a", "-m"}, 2, "ptntool: option '-m' needs a value\n" + usage},
      // Another command reads its options wherever they stand, and counts
      // no place; its operands keep their order.
      {anywhere_cmd, {"--mark", "x", "a", "--loud", "b", "-m", "y", "c"}, 0,
       "a b c | mark=x@0 loud@0 mark=y@0"},
      {anywhere_cmd, {"a", "-m", "b", "--", "--loud", "-m"}, 0, "a --loud -m | mark=b@0"},
  };
  for (const row& r : rows) {
    std::vector<std::string> words = {r.c.name};
    words.insert(words.end(), r.args.begin(), r.args.end());
    std::string trace;
    for (const auto& w : words) trace += w + " ";
    SCOPED_TRACE(trace);
    const ran got = run_command(r.c, words);
    EXPECT_EQ(got.status, r.status);
    EXPECT_EQ(got.said, r.said);
  }
}

}  // namespace
