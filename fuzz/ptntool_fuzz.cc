// libFuzzer target: ptntool list, show, check, sheet and export on
// arbitrary bytes, and import of them as a font.
//
// Input layout:
//   byte 0       flags: 1 --raw 24, 2 --raw 15 (3: no --raw), 4 sheet at
//                scale 2 instead of 1, 8 import at size 16 instead of 24,
//                16 the start code as it stands rather than made a Big5
//                code (a start code that is none is a usage error)
//   2 bytes      the start code of a raw file, and the code that show asks
//                for besides FA40 (little-endian)
//   the rest     the file
// The file is written into the process's private directory; each command
// must end with a status of 0, 1 or 2 and leave the file as it was, and a
// sheet, export or import that succeeds must leave its output behind, one
// that fails none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "private_dir.h"
#include "ptntool/run.h"

namespace {

using bytes = std::vector<std::uint8_t>;

void write_file(const std::string& name, const std::uint8_t* p, std::size_t n) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) fuzz::fail();
  if (n && std::fwrite(p, 1, n, f) != n) fuzz::fail();
  if (std::fclose(f) != 0) fuzz::fail();
}

bytes read_file(const std::string& name) {
  bytes b;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) fuzz::fail();
  std::uint8_t buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + got);
  std::fclose(f);
  return b;
}

std::string hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

int run(std::vector<std::string> args, std::FILE* sink) {
  args.insert(args.begin(), "ptntool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = glyforge::ptntool::run(static_cast<int>(args.size()), argv.data(), sink, sink);
  if (status < 0 || status > 2) fuzz::fail();
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  const unsigned code = data[1] | (data[2] << 8);
  write_file("f", data + 3, size - 3);
  for (const char* out : {"o.png", "o.bdf", "o.ptn"}) unlink(out);

  // Most runs start from a Big5 code, so that the raw paths are reached.
  const unsigned trail = (code & 0xFF) % 157;
  const unsigned big5 = (0x81 + (code >> 8) % 0x7E) << 8 | (trail < 63 ? 0x40 + trail : 0x62 + trail);
  const std::string start = hex4(flags & 16 ? code : big5);
  std::vector<std::string> raw;
  if ((flags & 3) == 1) raw = {"--raw", "24", "--start", start};
  if ((flags & 3) == 2) raw = {"--raw", "15", "--start", start};
  const auto with = [&](std::vector<std::string> a) {
    a.insert(a.begin() + 1, raw.begin(), raw.end());
    return a;
  };

  std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) fuzz::fail();
  run(with({"list", "f"}), sink);
  run(with({"show", "f", "FA40", hex4(code)}), sink);
  run(with({"check", "f"}), sink);
  const int sheet = run(with({"sheet", "f", "-o", "o.png", "--scale", flags & 4 ? "2" : "1"}), sink);
  const int exported = run(with({"export", "f", "-o", "o.bdf"}), sink);
  const int imported = run({"import", "f", "-o", "o.ptn", "--size", flags & 8 ? "16" : "24"}, sink);
  std::fclose(sink);

  // Nothing read is written; a sheet that succeeds leaves its image and no
  // temporary file.
  if (read_file("f") != bytes(data + 3, data + size)) fuzz::fail();
  struct stat st;
  if ((sheet == 0) != (stat("o.png", &st) == 0)) fuzz::fail();
  if (sheet == 0) {
    const bytes png = read_file("o.png");
    if (png.size() < 8 || std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8) != 0) fuzz::fail();
  }
  if ((exported == 0) != (stat("o.bdf", &st) == 0)) fuzz::fail();
  if ((imported == 0) != (stat("o.ptn", &st) == 0)) fuzz::fail();
  return 0;
}
