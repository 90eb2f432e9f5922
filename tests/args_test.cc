// ptntool's table of commands: each command's rows, usage and partners
// agree, and one option name means one kind of option in every command.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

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

}  // namespace
