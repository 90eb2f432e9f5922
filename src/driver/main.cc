#include "driver/run.h"

int main(int argc, char** argv) { return glyforge::driver::run(argc, argv); }
