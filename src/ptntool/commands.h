// The table of ptntool's commands: the one place that lists them, in the
// order the usage and the help show them. Each command is described in its
// own unit, NAME_args.cc.
#ifndef GLYFORGE_PTNTOOL_COMMANDS_H
#define GLYFORGE_PTNTOOL_COMMANDS_H

#include <span>
#include <string_view>

#include "ptntool/args.h"

namespace glyforge::ptntool {

extern const command list_cmd;
extern const command show_cmd;
extern const command check_cmd;
extern const command sheet_cmd;
extern const command export_cmd;
extern const command import_cmd;
extern const command diff_cmd;
extern const command edit_cmd;
extern const command match_cmd;
extern const command install_cmd;
extern const command text_cmd;

std::span<const command* const> commands();

// The command of that name, of any build; nullptr for none.
const command* find_command(std::string_view name);

}  // namespace glyforge::ptntool

#endif
