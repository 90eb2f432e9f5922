// libFuzzer target: ptntool import of a PCF font.
//
// Input: byte 0 flags (1 --size 16 instead of 24, 2 --registry big5,
// 4 --cmex, 8 --keep-going, 64 --fit), then the font after its magic: the target writes the PCF
// magic before it, so that every run reaches FreeType's PCF reader.
#include <cstdint>
#include <string>

#include "harness.h"
#include "private_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::import_font(std::string("\1fcp", 4), data[0], data + 1, size - 1);
  return 0;
}
