// The command line: ptntool COMMAND [options] OPERAND...
//
// A command is described once (a `command`: its name, summary, usage, help,
// option table and operand count) in its own unit, NAME_args.cc, and the
// table of commands (commands.h) lists them. One parser reads a command's
// arguments into that command's own request (list_request, edit_request,
// ...) from its option table; an option the command does not take is a
// usage error said here, once, for every command.
#ifndef GLYFORGE_PTNTOOL_ARGS_H
#define GLYFORGE_PTNTOOL_ARGS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/bdf.h"
#include "messages/catalog.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

// ptntool's texts in the run's language (messages/catalog.h).
using catalog::format;
using catalog::marked;
using catalog::tr;
using catalog::trn;

// ---- Options ----

// Takes an option's value (nullptr for a flag) into the request; false with
// error, the whole message, when the value is not one the option takes.
using take_fn = bool (*)(void* request, const char* value, std::string& error);

// A row of a command's option table.
struct option {
  const char* name = "";        // the long name without "--": "scale"
  char letter = 0;              // 'o' for -o, 0 for none
  const char* value = nullptr;  // the value's name in the help, "N"; nullptr for a flag
  const char* help = "";        // its help, '\n' between lines
  take_fn take = nullptr;
  const void* owner = nullptr;    // the request the row fills (request_tag)
  const char* partner = nullptr;  // an option it goes with: both or neither
  bool needed = false;            // a run without it is a usage error
  bool (*built)() = nullptr;      // nullptr: in every build
  const char* lacks = "";         // what a build without it lacks: "it has no PNG library"

  constexpr option required() const {
    option o = *this;
    o.needed = true;
    return o;
  }
  constexpr option with(const char* other) const {
    option o = *this;
    o.partner = other;
    return o;
  }
  // An option of a part that a build may lack: such a build says so.
  constexpr option built_with(bool (*part)(), const char* without) const {
    option o = *this;
    o.built = part;
    o.lacks = without;
    return o;
  }
  constexpr option short_name(char c) const {
    option o = *this;
    o.letter = c;
    return o;
  }
  // "-o" for a row with a letter, else "--name".
  std::string shown() const;
};

// One address for each request type: a row names the request it fills.
template <class R>
inline constexpr char request_tag = 0;

template <auto field>
struct field_of;
template <class R, class T, T R::*field>
struct field_of<field> {
  using request = R;
  using type = T;
};
template <auto field>
using request_of = typename field_of<field>::request;

template <auto field>
bool take_flag(void* r, const char*, std::string&) {
  static_cast<request_of<field>*>(r)->*field = true;
  return true;
}

// parse(value, field, error): checks the value and fills the field.
template <auto field, auto parse>
bool take_value(void* r, const char* value, std::string& error) {
  return parse(value, static_cast<request_of<field>*>(r)->*field, error);
}

// --name: sets the bool field.
template <auto field>
constexpr option flag(const char* name, const char* help) {
  return {.name = name,
          .help = help,
          .take = take_flag<field>,
          .owner = &request_tag<request_of<field>>};
}

// --name VALUE, taken by parse.
template <auto field, auto parse>
constexpr option valued(const char* name, const char* value, const char* help) {
  return {.name = name,
          .value = value,
          .help = help,
          .take = take_value<field, parse>,
          .owner = &request_tag<request_of<field>>};
}

// Says why a value or a run is refused: error = text; false.
inline bool refuse(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// ---- Values: each says what its option takes when the value is wrong ----

bool output_value(const char* value, std::string& name, std::string& error);  // -o
bool sheet_value(const char* value, std::string& name, std::string& error);   // --sheet
bool map_value(const char* value, std::string& name, std::string& error);     // --map
bool scale_value(const char* value, int& scale, std::string& error);
bool size_value(const char* value, int& size, std::string& error);
bool face_value(const char* value, int& face, std::string& error);
bool registry_value(const char* value, fonts::registry& reg, std::string& error);
bool raw_cell_value(const char* value, raw_input& raw, std::string& error);
bool raw_start_value(const char* value, raw_input& raw, std::string& error);
// A code such as FA40 or U+E000, for the option named (with its dashes).
bool code_value(const char* option_name, const char* value, std::uint16_t& code,
                std::string& error);

// ---- The options that several commands take, declared once ----
// The help line is the command's: the same option says what it does there.

// --raw 24|15 --start CODE: a file without a pattern magic read as a raw
// ETen font file of that cell, its first glyph at CODE.
template <auto field>
constexpr option raw_option =
    valued<field, raw_cell_value>("raw", "24|15",
                                  marked("read a file without a pattern magic as a raw ETen font\n"
                                         "file of 24x24 or 15x15 glyphs"))
        .with("start");
template <auto field>
constexpr option start_option =
    valued<field, raw_start_value>("start", "CODE", marked("the code of the raw file's first glyph"))
        .with("raw");

// -o, --output FILE: the file the command makes; it needs one.
template <auto field>
constexpr option output_option(const char* value, const char* help) {
  return valued<field, output_value>("output", value, help).short_name('o').required();
}

template <auto field>
constexpr option force_option(const char* help) {
  return flag<field>("force", help);
}

template <auto field>
constexpr option map_option(const char* help) {
  return valued<field, map_value>("map", "FILE", help);
}

template <auto field>
constexpr option face_option(const char* help) {
  return valued<field, face_value>("face", "K", help);
}

template <auto field>
constexpr option scale_option(const char* help) {
  return valued<field, scale_value>("scale", "N", help);
}

template <auto field>
constexpr option size_option(const char* help) {
  return valued<field, size_value>("size", "N", help);
}

template <auto field>
constexpr option sheet_option(const char* help) {
  return valued<field, sheet_value>("sheet", "OUT.png", help);
}

template <auto field>
constexpr option cmex_option(const char* help) {
  return flag<field>("cmex", help);
}

template <auto field>
constexpr option ascii_option(const char* help) {
  return flag<field>("ascii", help);
}

template <auto field>
constexpr option invert_option(const char* help) {
  return flag<field>("invert", help);
}

template <auto field>
constexpr option registry_option(const char* help) {
  return valued<field, registry_value>("registry", "R", help);
}

// ---- Commands ----

// The options given to a run, by name, in order.
struct given {
  std::vector<std::string_view> names;
  // For each of names, how many operands stand before it: the place of the
  // option among the operands for a command that reads them in order
  // (command::in_order); 0 for every option of another command.
  std::vector<std::size_t> operands_before;
  bool has(std::string_view name) const;
};

struct command;

// A run of a command: its arguments (those behind its name, the command's
// name first as getopt's program name), its results to out and messages
// to err.
struct command_run {
  std::span<char* const> args;
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
  given found;
  // The output a command has made whole, which stays when standard output
  // then fails; "" for the commands that make none.
  std::string made;
};

using main_fn = int (*)(const command& c, command_run& run);

// The operands of a command: how many, and what to say to another count
// (after "ptntool: ").
struct operand_count {
  std::size_t least = 0;
  std::size_t most = 0;
  const char* wrong = "";
};

inline constexpr std::size_t any_number = ~std::size_t(0);

struct command {
  const char* name = "";
  const char* summary = "";  // its line under "Commands:"
  const char* usage = "";    // behind "usage: ptntool "
  const char* help = "";     // what it does, between the usage and the options
  std::span<const option> options;
  operand_count operands;
  // A command that reads no pattern or raw file says why it takes no --raw
  // ("import reads fonts"); nullptr for the readers.
  const char* reads_no_raw = nullptr;
  bool (*built)() = nullptr;  // nullptr: in every build
  const char* lacks = "";     // what a build without it lacks: "it has no PNG library"
  bool makes_output = false;  // leaves an output file
  // Its options mean something by where they stand among the operands
  // (match: a --face after a font is that font's), so they are read in
  // order with them; any other command reads them wherever they stand.
  bool in_order = false;
  main_fn main = nullptr;
};

bool available(const command& c);
// Takes --raw and --start, and so codes.
bool reads_raw(const command& c);
const option* find_option(const command& c, std::string_view name);

// Parses the run's arguments into request: -1 to go on, else the status the
// run ends with (0 after the help, 2 after a usage error, both said).
int parse_options(const command& c, void* request, command_run& run,
                  std::vector<std::string>& operands);

// A usage error of c: says error and c's usage on err; status 2.
int usage_error(const command& c, const std::string& error, std::FILE* err);

// A run whose command, or an option given, is of a part that the build
// lacks: says so; 2. Else -1. The options are read first, as any build
// reads them, so that its help and its usage errors are the same.
int say_unavailable(const command& c, const given& found, std::FILE* err);

// Before a command that makes an output file runs: a reader gone from
// standard output must not end it before it has said how that went.
void before_output(const command& c);

// The checks of a command after its options: those that go together and
// their values against each other; false with error to refuse the run.
template <class R>
using check_fn = bool (*)(R& request, const given& found, std::string& error);

template <class R>
bool no_check(R&, const given&, std::string&) {
  return true;
}

template <class R>
using run_fn = int (*)(const R& request, std::FILE* out, std::FILE* err);

template <class R, check_fn<R> check, run_fn<R> run>
int main_of(const command& c, command_run& cr) {
  R r;
  if (const int s = parse_options(c, &r, cr, r.operands); s >= 0) return s;
  std::string error;
  if (!check(r, cr.found, error)) return usage_error(c, error, cr.err);
  if (const int s = say_unavailable(c, cr.found, cr.err); s >= 0) return s;
  if constexpr (requires { r.out; }) cr.made = r.out;
  before_output(c);
  return run(r, cr.out, cr.err);
}

// The command that fills R, checks it and runs it. Its rows are checked
// when it compiles: each must fill an R.
template <class R, check_fn<R> check, run_fn<R> run>
consteval command command_of(command c) {
  for (const option& o : c.options)
    if (o.owner != &request_tag<R>) throw "an option row fills the request of another command";
  c.main = main_of<R, check, run>;
  return c;
}

// ---- Usage and help ----

void print_help(std::FILE* f, const command& c);
void print_program_help(std::FILE* f);
// The usage of every command of the build.
void print_program_usage(std::FILE* f);
void print_version(std::FILE* f);

}  // namespace glyforge::ptntool

#endif
