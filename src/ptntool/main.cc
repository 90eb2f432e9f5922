#include <clocale>
#include <cstdio>

#include "platform/platform.h"
#include "ptntool/run.h"

int main(int argc, char** argv) {
  // The font name is shown in the console's codeset.
  std::setlocale(LC_ALL, "");
  glyforge::platform::init_console();
  glyforge::platform::take_arguments(argc, argv);
  glyforge::platform::begin_console_relay();
  glyforge::platform::set_text_codeset(glyforge::platform::console_codeset());
  const int status = glyforge::ptntool::run(argc, argv, stdout, stderr);
  glyforge::platform::end_console_relay();
  return status;
}
