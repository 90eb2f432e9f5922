// ptntool: shows and checks what pattern files hold, and moves their glyphs
// to and from fonts. It never writes to the files it reads.
#ifndef GLYFORGE_PTNTOOL_RUN_H
#define GLYFORGE_PTNTOOL_RUN_H

#include <cstdio>

namespace glyforge::ptntool {

// One whole run of the command line; returns the exit status. Results go
// to out, messages to err. A failed write to out is an error, status 2; after
// a command that made its output file, which stays, status 1.
int run(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace glyforge::ptntool

#endif
