// libFuzzer target: ptntool import of a BDF font.
//
// Input: byte 0 flags (1 --size 16 instead of 24, 2 --registry big5,
// 4 --cmex, 8 --keep-going, 64 --fit), then the font after its first word: the target writes
// "STARTFONT" before it, so that every run reaches FreeType's BDF reader.
#include <cstdint>

#include "harness.h"
#include "private_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::import_font("STARTFONT", data[0], data + 1, size - 1);
  return 0;
}
