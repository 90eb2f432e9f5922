// libFuzzer target: the ptntool commands that read a pattern file (or a
// raw ETen font file) and write nothing: list, show and check. Each input
// runs one command.
//
// Input:
//   byte 0       flags: 1 --raw 24, 2 --raw 15 (3: no --raw); 4 and 8 pick
//                the command: list, show, check (and check for 12); 16 the
//                start code as it stands rather than made a Big5 code (a
//                start code that is none is a usage error)
//   2 bytes      the start code of a raw file, and the code that show asks
//                for besides FA40 (little-endian)
//   the rest     the file
// Every command ends with a status of 0, 1 or 2, leaves the file as it was
// and makes no other.
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "private_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  const unsigned code = data[1] | (data[2] << 8);
  fuzz::clear_private_dir("");
  fuzz::write_file("f", data + 3, size - 3);

  const std::string start = fuzz::hex4(flags & 16 ? code : fuzz::big5_code(code));
  std::vector<std::string> args;
  switch ((flags >> 2) & 3) {
    case 0:
      args = {"list", "f"};
      break;
    case 1:
      args = {"show", "f", "FA40", fuzz::hex4(code)};
      break;
    default:
      args = {"check", "f"};
      break;
  }
  if ((flags & 3) == 1) args.insert(args.begin() + 1, {"--raw", "24", "--start", start});
  if ((flags & 3) == 2) args.insert(args.begin() + 1, {"--raw", "15", "--start", start});

  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) fuzz::fail();
  fuzz::run_ptntool(args, sink);

  fuzz::bytes after;
  if (!fuzz::read_file("f", after) || after != fuzz::bytes(data + 3, data + size)) fuzz::fail();
  if (!fuzz::only_files({"f"})) fuzz::fail();
  return 0;
}
