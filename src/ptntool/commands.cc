/*
 * Holds one array of pointers to the command descriptions and serves both the listing and the
 * lookup by name from it. A command left out of the array can be neither listed nor found.
 */
#include "ptntool/commands.h"

namespace glyforge::ptntool {

namespace {

constexpr const command* table[] = {
    &list_cmd,   &show_cmd, &check_cmd, &sheet_cmd, &export_cmd,
    &import_cmd, &diff_cmd, &edit_cmd,  &match_cmd, &install_cmd, &text_cmd,
};

}  // namespace

std::span<const command* const> commands() { return table; }

const command* find_command(std::string_view name) {
  // An exact, case-sensitive match in table order.
  for (const command* c : table)
    if (name == c->name) return c;
  return nullptr;
}

}  // namespace glyforge::ptntool
