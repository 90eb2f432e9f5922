# Builds the editor's page into a C++ source: editor.html with the style
# sheet and the script that it links put inline, as the bytes of one array.
#   cmake -DPAGE_DIR=src/editor/page -DOUT=page_data.cc -P embed-page.cmake
file(READ ${PAGE_DIR}/editor.html html)
file(READ ${PAGE_DIR}/editor.css css)
file(READ ${PAGE_DIR}/editor.js js)
set(css_link "<link rel=\"stylesheet\" href=\"editor.css\">")
set(js_link "<script src=\"editor.js\"></script>")
string(FIND "${html}" "${css_link}" css_at)
string(FIND "${html}" "${js_link}" js_at)
if(css_at EQUAL -1 OR js_at EQUAL -1)
  message(FATAL_ERROR "editor.html must link editor.css and editor.js as ${css_link} and ${js_link}")
endif()
string(REPLACE "${css_link}" "<style>\n${css}</style>" html "${html}")
string(REPLACE "${js_link}" "<script>\n${js}</script>" html "${html}")
file(WRITE ${OUT}.page "${html}")
file(READ ${OUT}.page hex HEX)
file(REMOVE ${OUT}.page)
string(LENGTH "${hex}" hex_length)
math(EXPR length "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new
"// Made by cmake/embed-page.cmake from src/editor/page/; do not edit.
#include \"editor/page.h\"

namespace glyforge::editor {

namespace {

const unsigned char page[${length}] = {
${bytes}};

}  // namespace

std::string_view page_html() { return {reinterpret_cast<const char*>(page), sizeof page}; }

}  // namespace glyforge::editor
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
