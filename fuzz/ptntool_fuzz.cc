// libFuzzer target: ptntool list, show, check, sheet and export on
// arbitrary bytes, and import of them as a font.
//
// Input layout:
//   byte 0       flags: 1 --raw 24, 2 --raw 15 (3: no --raw), 4 sheet at
//                scale 2 instead of 1, 8 import at size 16 instead of 24
//   2 bytes      the start code of a raw file, and the code that show asks
//                for besides FA40 (little-endian)
//   the rest     the file
// The file is written into a private directory; each command must end with
// a status of 0, 1 or 2 and leave the file as it was, and a sheet, export
// or import that succeeds must leave its output behind, one that fails none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ptntool/run.h"

namespace {

using bytes = std::vector<std::uint8_t>;

const std::string& work_dir() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/ptntool-fuzz.XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
  }
  return dir;
}

void write_file(const std::string& name, const std::uint8_t* p, std::size_t n) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) std::abort();
  if (n && std::fwrite(p, 1, n, f) != n) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

bytes read_file(const std::string& name) {
  bytes b;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) std::abort();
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
  if (status < 0 || status > 2) std::abort();
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool in_dir = chdir(work_dir().c_str()) == 0;
  if (!in_dir) std::abort();
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  const unsigned code = data[1] | (data[2] << 8);
  write_file("f", data + 3, size - 3);
  for (const char* out : {"o.png", "o.bdf", "o.ptn"}) unlink(out);

  std::vector<std::string> raw;
  if ((flags & 3) == 1) raw = {"--raw", "24", "--start", hex4(code)};
  if ((flags & 3) == 2) raw = {"--raw", "15", "--start", hex4(code)};
  const auto with = [&](std::vector<std::string> a) {
    a.insert(a.begin() + 1, raw.begin(), raw.end());
    return a;
  };

  std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) std::abort();
  run(with({"list", "f"}), sink);
  run(with({"show", "f", "FA40", hex4(code)}), sink);
  run(with({"check", "f"}), sink);
  const int sheet = run(with({"sheet", "f", "-o", "o.png", "--scale", flags & 4 ? "2" : "1"}), sink);
  const int exported = run(with({"export", "f", "-o", "o.bdf"}), sink);
  const int imported = run({"import", "f", "-o", "o.ptn", "--size", flags & 8 ? "16" : "24"}, sink);
  std::fclose(sink);

  // Nothing read is written; a sheet that succeeds leaves its image and no
  // temporary file.
  if (read_file("f") != bytes(data + 3, data + size)) std::abort();
  struct stat st;
  if ((sheet == 0) != (stat("o.png", &st) == 0)) std::abort();
  if (sheet == 0) {
    const bytes png = read_file("o.png");
    if (png.size() < 8 || std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8) != 0) std::abort();
  }
  if ((exported == 0) != (stat("o.bdf", &st) == 0)) std::abort();
  if ((imported == 0) != (stat("o.ptn", &st) == 0)) std::abort();
  return 0;
}
