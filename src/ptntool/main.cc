#include <clocale>
#include <cstdio>

#include "messages/catalog.h"
#include "platform/platform.h"
#include "ptntool/run.h"

int main(int argc, char** argv) {
  // The font name is shown in the console's codeset.
  std::setlocale(LC_ALL, "");
  glyforge::platform::init_console();
  glyforge::platform::take_arguments(argc, argv);
  glyforge::platform::begin_output_relay();
  // The language and the codeset of ptntool's texts.
  glyforge::catalog::begin();
  glyforge::platform::set_text_codeset(glyforge::platform::console_codeset());
  int status = glyforge::ptntool::run(argc, argv, stdout, stderr);
  if (!glyforge::platform::end_output_relay() && status == 0) {
    std::fputs(glyforge::catalog::tr("ptntool: cannot write the standard output\n"), stderr);
    status = 1;
  }
  return status;
}
