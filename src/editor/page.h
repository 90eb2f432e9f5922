// The editor's page: src/editor/page/editor.html with its style sheet and
// script put inline, built into the program (cmake/embed-page.cmake).
#ifndef GLYFORGE_EDITOR_PAGE_H
#define GLYFORGE_EDITOR_PAGE_H

#include <string_view>

namespace glyforge::editor {

std::string_view page_html();

}  // namespace glyforge::editor

#endif
