// libFuzzer target: ptntool import of an sfnt font (TrueType, OpenType
// with CFF outlines, bitmap-only OTB, collections).
//
// Input: byte 0 flags (1 --size 16 instead of 24, 2 --registry big5,
// 4 --cmex, 8 --keep-going, 64 --fit; bits 16 and 32 pick the sfnt version the target writes before
// the rest: 00010000, OTTO, true or ttcf), then the font after its version.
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
  static const std::string versions[] = {std::string("\0\1\0\0", 4), "OTTO", "true", "ttcf"};
  fuzz::import_font(versions[(data[0] >> 4) & 3], data[0], data + 1, size - 1);
  return 0;
}
