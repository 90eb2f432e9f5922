/*
 * Hands the arguments to the platform layer first, then exits with run's status.
 */
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  glyforge::platform::take_arguments(argc, argv);
  return glyforge::driver::run(argc, argv);
}
