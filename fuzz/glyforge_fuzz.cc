// libFuzzer target: one whole run of glyforge per input.
//
// The input is split into the run's circumstances, an existing output file,
// an input file and the answers:
//   byte 0       flags: 1 /c, 2 /f NAME, 4 output file exists, 8 Chinese,
//                16 answers given raw (no file names added; the output
//                may then have any name, so only "o" is checked),
//                32 a SIGHUP comes as soon as the run says something
//                during its file work (the rewrite's "Wait....Sorting")
//   2 bytes      length of the output file (little-endian), then its bytes
//   2 bytes      length of the input file, then its bytes
//   the rest     answers: unless flag 16, the harness answers the two name
//                prompts itself and the rest supplies the other answers.
// Each run happens in the process's private directory, and every name the
// answers give stays in it: a '/' in them becomes '_', so no name is
// absolute or leads up; ".." alone names a directory, which no run writes.
// The run ends by the unwinding return of messages::quit, so the fuzzing
// process goes on. After the run the files are checked:
// - a completed run leaves a pattern file whose head agrees with its length;
// - a run that stops on purpose with the file finished (the codes reached
//   FEFE, the output is full, a stop signal came) leaves such a file too,
//   and a later run accepts it and extends it, every record it held kept;
// - any other run that fails was refused, and left the output as it was;
// - no temporary file remains.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "harness.h"
#include "messages/console.h"
#include "messages/messages.h"
#include "private_dir.h"

namespace {

using fuzz::bytes;
using glyforge::messages::msg;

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

// What a run says, kept; with hup, the first thing it says while it
// watches for stop signals (its own handler in place of the harness's)
// brings a SIGHUP, as a closed terminal would.
struct said_text {
  std::string text;
  bool hup = false;
};

extern "C" void harness_hup(int) {}

ssize_t keep_said(void* cookie, const char* buf, std::size_t n) {
  said_text& s = *static_cast<said_text*>(cookie);
  s.text.append(buf, n);
  if (s.hup) {
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != harness_hup) {
      s.hup = false;
      raise(SIGHUP);
    }
  }
  return static_cast<ssize_t>(n);
}

// One whole run with the answers and the arguments; what it said is kept
// in said.
int run_glyforge(const std::string& answers, std::vector<std::string> args, std::string& said,
                 bool hup = false) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string copy = answers;
  std::FILE* in = copy.empty() ? std::fopen("/dev/null", "r") : fmemopen(copy.data(), copy.size(), "r");
  said_text kept;
  kept.hup = hup;
  std::FILE* sink = fopencookie(&kept, "w", {nullptr, keep_said, nullptr, nullptr});
  if (!in || !sink) fuzz::fail();
  struct sigaction harness {}, before {};
  harness.sa_handler = harness_hup;
  sigemptyset(&harness.sa_mask);
  sigaction(SIGHUP, &harness, &before);
  glyforge::console::set_input(in);
  glyforge::messages::set_output(sink);
  const int status = glyforge::driver::run(static_cast<int>(argv.size() - 1), argv.data());
  glyforge::console::set_input(stdin);
  glyforge::messages::set_output(stdout);
  std::fclose(in);
  std::fclose(sink);
  sigaction(SIGHUP, &before, nullptr);
  said = kept.text;
  return status;
}

// True when the run said m (its text up to its first argument), in the
// language it talked.
bool said_it(const std::string& said, msg m) {
  std::string_view t = glyforge::messages::text(m, glyforge::messages::language());
  t = t.substr(0, t.find('%'));
  return said.find(t) != std::string::npos;
}

// A run that ends non-zero on purpose, with the file finished with what
// fit.
bool stopped_on_purpose(int status, const std::string& said) {
  return status > 128 || said_it(said, msg::codes_end) || said_it(said, msg::output_full);
}

// The file a run finished is one that a later run takes and extends with
// the glyphs of a raw file at FA40 (and FA41, for a file of 15x15 raw
// cells); every record it held under a code of its own is still there,
// bitmap for bitmap.
void check_extends(const bytes& file) {
  fuzz::check_pattern_file(file);
  const auto before = fuzz::single_records("o");
  fuzz::write_file("i2", bytes(72, 0x5A));
  setenv("LANG", "C", 1);
  std::string said;
  const int status = run_glyforge("o\ny\ni2\nFA40\n", {"glyforge"}, said);
  if (status != 0 && !(status == 1 && said_it(said, msg::output_full))) fuzz::fail();
  bytes after;
  if (!fuzz::read_file("o", after)) fuzz::fail();
  fuzz::check_pattern_file(after);
  const auto now = fuzz::single_records("o");
  for (const auto& [code, bitmap] : before) {
    if (code == 0xFA40 || code == 0xFA41) continue;
    const auto it = now.find(code);
    if (it == now.end() || it->second != bitmap) fuzz::fail();
  }
  std::remove("i2");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "glyforge-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_private_dir("");

  reader r{data, size};
  std::uint8_t flags = r.n ? r.take(1)[0] : 0;
  bytes out_file = r.take(r.take16());
  bytes in_file = r.take(r.take16());
  bytes rest = r.take(r.n);
  std::replace(rest.begin(), rest.end(), std::uint8_t{'/'}, std::uint8_t{'_'});

  const bool out_exists = flags & 4;
  if (out_exists) fuzz::write_file("o", out_file);
  fuzz::write_file("i", in_file);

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
  std::string said;
  const int status = run_glyforge(answers, args, said, flags & 32);

  bytes after;
  const bool out_now = fuzz::read_file("o", after);
  // A temporary file left behind is a fault; with raw answers the output
  // itself may bear any name.
  if (!(flags & 16) && !fuzz::only_files({"o", "i"})) fuzz::fail();
  if (status == 0) {
    // A declined question or an empty name leaves the file as it was.
    if (out_now && !(out_exists && after == out_file)) fuzz::check_pattern_file(after);
  } else if (stopped_on_purpose(status, said)) {
    // A new file that kept no record is removed; an existing one never is.
    // A file the run did not change (a stop before its first write, or
    // with raw answers another output) is as it was.
    if (out_now && !(out_exists && after == out_file))
      check_extends(after);
    else if (out_exists && !out_now)
      fuzz::fail();
  } else {
    // No write fails here: any other failure is a refusal during setup,
    // which leaves the output as it was.
    if (out_now != out_exists) fuzz::fail();
    if (out_exists && after != out_file) fuzz::fail();
  }
  return 0;
}
