// ptntool edit: a glyph editor in the browser for one pattern file.
#ifndef GLYFORGE_EDITOR_EDIT_H
#define GLYFORGE_EDITOR_EDIT_H

#include <cstdio>

#include "ptntool/args.h"

namespace glyforge::editor {

// Serves the editor of the file o.operands[0] (made first with --new) on
// 127.0.0.1 until Ctrl-C or the page's quit; returns the exit status.
int edit_command(const ptntool::options& o, std::FILE* out, std::FILE* err);

// False in a build without the web server, whose edit only says so.
bool edit_available();

}  // namespace glyforge::editor

#endif
