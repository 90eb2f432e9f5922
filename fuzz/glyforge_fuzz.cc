// libFuzzer target: one whole run of glyforge per input.
//
// The input is split into the run's circumstances, an existing output file,
// an input file and the answers:
//   byte 0       flags: 1 /c, 2 /f NAME, 4 output file exists, 8 Chinese,
//                16 answers given raw (no file names added; the output
//                may then have any name, so only "o" is checked)
//   2 bytes      length of the output file (little-endian), then its bytes
//   2 bytes      length of the input file, then its bytes
//   the rest     answers: unless flag 16, the harness answers the two name
//                prompts itself and the rest supplies the other answers.
// Each run happens in the process's private directory, and every name the
// answers give stays in it: a '/' in them becomes '_', so no name is
// absolute or leads up; ".." alone names a directory, which no run writes.
// The run ends by the unwinding return of messages::quit, so the fuzzing
// process goes on. After the run
// the files are checked: a refused run leaves the output as it was, a
// completed one leaves a pattern file whose head agrees with its length,
// and no temporary file remains.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "messages/console.h"
#include "messages/messages.h"
#include "pattern/format.h"
#include "private_dir.h"

namespace {

using bytes = std::vector<std::uint8_t>;

struct reader {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t take16() {
    if (n < 2) {
      n = 0;
      return 0;
    }
    std::size_t v = p[0] | (p[1] << 8);
    p += 2;
    n -= 2;
    return v;
  }
  bytes take(std::size_t len) {
    if (len > n) len = n;
    bytes b(p, p + len);
    p += len;
    n -= len;
    return b;
  }
};

void write_file(const char* name, const bytes& b) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) fuzz::fail();
  if (!b.empty() && std::fwrite(b.data(), 1, b.size(), f) != b.size()) fuzz::fail();
  if (std::fclose(f) != 0) fuzz::fail();
}

bool read_file(const char* name, bytes& b) {
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  b.clear();
  std::uint8_t buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + got);
  std::fclose(f);
  return true;
}

void check_output(const bytes& out) {
  glyforge::pattern::head_buf head{};
  if (out.size() < head.size()) fuzz::fail();
  std::memcpy(head.data(), out.data(), head.size());
  glyforge::file_kind kind = glyforge::pattern::check_type(head);
  if (kind == glyforge::KIND_RAW) fuzz::fail();
  if (!glyforge::pattern::judge_head(head, out.size()).output()) fuzz::fail();
  if (kind == glyforge::KIND_CMEX && !glyforge::pattern::has_eten_marker(head)) fuzz::fail();
  if (glyforge::pattern::get32(head, glyforge::pattern::count_field) !=
      glyforge::pattern::get32(head, glyforge::pattern::count2_field))
    fuzz::fail();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "glyforge-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_private_dir("glyforge.tmp");

  reader r{data, size};
  std::uint8_t flags = r.n ? r.take(1)[0] : 0;
  bytes out_file = r.take(r.take16());
  bytes in_file = r.take(r.take16());
  bytes rest = r.take(r.n);
  std::replace(rest.begin(), rest.end(), std::uint8_t{'/'}, std::uint8_t{'_'});

  const bool out_exists = flags & 4;
  if (out_exists) write_file("o", out_file);
  write_file("i", in_file);

  std::string answers;
  if (flags & 16) {
    answers.assign(rest.begin(), rest.end());
  } else {
    // Output name, one answer (the key or the size), input name, the rest.
    auto nl = std::find(rest.begin(), rest.end(), '\n');
    answers = "o\n" + std::string(rest.begin(), nl) + "\ni\n";
    if (nl != rest.end()) answers.append(nl + 1, rest.end());
  }

  setenv("LANG", (flags & 8) ? "zh_TW.Big5" : "C", 1);
  std::vector<std::string> args = {"glyforge"};
  if (flags & 1) args.push_back("/c");
  if (flags & 2) args.push_back("/fFUZZ");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::FILE* in = fmemopen(answers.empty() ? nullptr : answers.data(), answers.size(), "r");
  if (!in) in = std::fopen("/dev/null", "r");
  std::FILE* sink = std::fopen("/dev/null", "w");
  glyforge::console::set_input(in);
  glyforge::messages::set_output(sink);
  int status = glyforge::driver::run(static_cast<int>(argv.size() - 1), argv.data());
  glyforge::console::set_input(stdin);
  glyforge::messages::set_output(stdout);
  std::fclose(in);
  std::fclose(sink);

  bytes after;
  bool out_now = read_file("o", after);
  if (status == 0) {
    // A declined question or an empty name leaves the file as it was.
    if (out_now && !(out_exists && after == out_file)) check_output(after);
  } else {
    // No run here can fill the index, and no write fails: a refusal is a
    // refusal during setup, which leaves the output as it was.
    if (out_now != out_exists) fuzz::fail();
    if (out_exists && after != out_file) fuzz::fail();
  }
  // A temporary file left behind is a fault; with raw answers the output
  // itself may bear such a name.
  if (fuzz::clear_private_dir("glyforge.tmp") && !(flags & 16)) fuzz::fail();
  return 0;
}
