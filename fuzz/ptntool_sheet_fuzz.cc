// libFuzzer target: ptntool sheet, the code chart of a pattern file (or a
// raw ETen font file) as a PNG image.
//
// Input:
//   byte 0       flags: 1 --raw 24, 2 --raw 15 (3: no --raw), 4 scale 2
//                instead of 1 (for a single chart: scale and pages are
//                apart in the code, and a page at scale 2 for each of
//                twenty lead bytes is megapixels that only slow the
//                fuzzing), 8 --pages, 16 the start code as it stands
//                rather than made a Big5 code, 32 --from the code, 64 --to
//                the code; with --pages the range spans at most two lead
//                bytes, the code's and the next (or, with --to alone, the
//                one before): every page is drawn by the same code, and a
//                page for each of forty lead bytes of a file of one-byte
//                records is ten megapixels that only slow the fuzzing
//   2 bytes      the start code of a raw file, and the code of --from or
//                --to (little-endian)
//   the rest     the file
// The sheet ends with a status of 0, 1 or 2 and leaves the file as it was;
// one that succeeds leaves its PNG image (with --pages, one for each lead
// byte, o-XX.png), one that fails nothing.
#include <cstdint>
#include <cstring>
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
  const bool scale2 = (flags & 4) && !(flags & 8);
  std::vector<std::string> args = {"sheet", "f", "-o", "o.png", "--scale", scale2 ? "2" : "1"};
  if (flags & 8) args.push_back("--pages");
  const unsigned lead = code >> 8;
  const unsigned next = lead < 0xFF ? lead + 1 : lead, before = lead > 0 ? lead - 1 : lead;
  std::string from, to;
  if (flags & 32) from = fuzz::hex4(code);
  if (flags & 64) to = fuzz::hex4(code);
  if ((flags & 8) && from.empty()) from = fuzz::hex4((flags & 64 ? before : lead) << 8);
  if ((flags & 8) && to.empty()) to = fuzz::hex4(next << 8 | 0xFF);
  if (!from.empty()) args.insert(args.end(), {"--from", from});
  if (!to.empty()) args.insert(args.end(), {"--to", to});
  if ((flags & 3) == 1) args.insert(args.begin() + 1, {"--raw", "24", "--start", start});
  if ((flags & 3) == 2) args.insert(args.begin() + 1, {"--raw", "15", "--start", start});

  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) fuzz::fail();
  const int status = fuzz::run_ptntool(args, sink);

  fuzz::bytes after;
  if (!fuzz::read_file("f", after) || after != fuzz::bytes(data + 3, data + size)) fuzz::fail();
  // Every image is a PNG image, and there is one only when the sheet
  // succeeded; without --pages it is o.png.
  const std::vector<std::string> images = fuzz::other_files({"f"});
  if (status != 0 && !images.empty()) fuzz::fail();
  if (status == 0 && !(flags & 8) && images != std::vector<std::string>{"o.png"}) fuzz::fail();
  for (const std::string& name : images) {
    const bool paged = name.size() == 8 && name.compare(0, 2, "o-") == 0 &&
                       name.compare(4, 4, ".png") == 0;
    fuzz::bytes png;
    if (!(name == "o.png" || ((flags & 8) && paged)) || !fuzz::read_file(name.c_str(), png) ||
        png.size() < 8 || std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8) != 0)
      fuzz::fail();
  }
  return 0;
}
