// ptntool list on a font file: what each face of it holds for an import.
#ifndef GLYFORGE_PTNTOOL_FONT_LIST_H
#define GLYFORGE_PTNTOOL_FONT_LIST_H

#include <cstdio>
#include <string>
#include <vector>

namespace glyforge::fonts {
struct strike_size;  // fonts/face.h, in the builds with FreeType
}

namespace glyforge::ptntool {

// When the file name names a font (by its first bytes, also gzipped),
// prints for each face its family and style, its number of glyphs, its
// bitmap strikes, whether it has outlines, and how many of its characters
// sit at private-use code points and at code points that code page 950
// maps to Big5; true with the command's status in status. False for a
// file that is no font, which list reads as a pattern file.
bool list_font(const std::string& name, std::FILE* out, std::FILE* err, int& status);

// "16, 24 pixels", a strike of other rows than pixels per em with its rows
// ("17 pixels (16 rows)"), or "none".
std::string strikes_text(const std::vector<fonts::strike_size>& strikes);

}  // namespace glyforge::ptntool

#endif
