// libFuzzer target: the ptntool commands that read pattern files (or raw
// ETen font files) and write nothing: list, show, check and diff. Each
// input runs one command.
//
// Input:
//   byte 0       flags: 1 --raw 24, 2 --raw 15 (3: no --raw); 4 and 8 pick
//                the command: list, show, check, diff; 16 the start code
//                as it stands rather than made a Big5 code (a start code
//                that is none is a usage error); 32 diff --show
//   2 bytes      the start code of a raw file, and the code that show asks
//                for besides FA40 (little-endian)
//   the rest     the file; for diff, 2 bytes of the length of the first
//                file (little-endian), the first file, then the second
// Every command ends with a status of 0, 1 or 2, leaves the files as they
// were and makes no other.
#include <algorithm>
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
  const std::uint8_t* file = data + 3;
  std::size_t file_size = size - 3;
  const int cmd = (flags >> 2) & 3;
  fuzz::bytes second;
  if (cmd == 3) {
    // Two files: the first of the length given, the second the rest.
    if (file_size < 2) return 0;
    const std::size_t first = std::min<std::size_t>(file[0] | (file[1] << 8), file_size - 2);
    second.assign(file + 2 + first, file + file_size);
    fuzz::write_file("g", second);
    file += 2;
    file_size = first;
  }
  fuzz::write_file("f", file, file_size);

  const std::string start = fuzz::hex4(flags & 16 ? code : fuzz::big5_code(code));
  std::vector<std::string> args;
  switch (cmd) {
    case 0:
      args = {"list", "f"};
      break;
    case 1:
      args = {"show", "f", "FA40", fuzz::hex4(code)};
      break;
    case 2:
      args = {"check", "f"};
      break;
    default:
      args = {"diff", "f", "g"};
      if (flags & 32) args.insert(args.begin() + 1, "--show");
      break;
  }
  if ((flags & 3) == 1) args.insert(args.begin() + 1, {"--raw", "24", "--start", start});
  if ((flags & 3) == 2) args.insert(args.begin() + 1, {"--raw", "15", "--start", start});

  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) fuzz::fail();
  fuzz::run_ptntool(args, sink);

  fuzz::bytes after;
  if (!fuzz::read_file("f", after) || after != fuzz::bytes(file, file + file_size)) fuzz::fail();
  if (cmd == 3 && (!fuzz::read_file("g", after) || after != second)) fuzz::fail();
  if (!fuzz::only_files({"f", "g"})) fuzz::fail();
  return 0;
}
