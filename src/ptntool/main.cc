#include <clocale>
#include <cstdio>

#include "ptntool/run.h"

int main(int argc, char** argv) {
  // The font name is shown in the console's codeset.
  std::setlocale(LC_ALL, "");
  return glyforge::ptntool::run(argc, argv, stdout, stderr);
}
