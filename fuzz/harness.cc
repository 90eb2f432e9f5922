/*
 * Lays out input files in the current directory, runs the ptntool code in this process and
 * compares what is left on disk with what must hold. The file names are relative, so
 * enter_private_dir has to come before the work here. A broken expectation goes to fail(), which
 * does not return, so later steps can rely on earlier checks. import_font joins most of the
 * pieces: it empties the directory, imports the font it wrote, then reads back and judges the
 * files.
 */
#include "harness.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "fonts/import.h"
#include "fonts/new_pattern.h"
#include "pattern/format.h"
#include "pattern/reader.h"
#include "private_dir.h"
#include "ptntool/run.h"

namespace fuzz {

// ---- Files ----

void write_file(const char* name, const std::uint8_t* p, std::size_t n) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) fail();
  // The test of n skips fwrite for an empty file, whose vector may hand over a null pointer.
  if (n && std::fwrite(p, 1, n, f) != n) fail();
  // Buffered bytes may reach the file only here, so a failed close counts as a failed write.
  if (std::fclose(f) != 0) fail();
}

void write_file(const char* name, const bytes& b) { write_file(name, b.data(), b.size()); }

bool read_file(const char* name, bytes& b) {
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  // Cleared only after the open succeeded: when that fails, b keeps its old contents and callers
  // must look at the result.
  b.clear();
  std::uint8_t buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + got);
  std::fclose(f);
  return true;
}

bool exists(const char* name) {
  struct stat st;
  return stat(name, &st) == 0;
}

std::vector<std::string> other_files(std::initializer_list<const char*> names) {
  DIR* d = opendir(".");
  if (!d) fail();
  std::vector<std::string> others;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    bool known = false;
    for (const char* k : names) known = known || std::strcmp(n, k) == 0;
    if (!known) others.push_back(n);
  }
  closedir(d);
  std::sort(others.begin(), others.end());
  return others;
}

bool only_files(std::initializer_list<const char*> names) { return other_files(names).empty(); }

// ---- Pattern files ----

void check_pattern_file(const bytes& b) {
  namespace pattern = glyforge::pattern;
  pattern::head_buf head{};
  // The length comes first, as the copy below reads a full head from b.
  if (b.size() < head.size()) fail();
  std::memcpy(head.data(), b.data(), head.size());
  const glyforge::file_kind kind = pattern::check_type(head);
  if (kind == glyforge::KIND_RAW) fail();
  if (!pattern::judge_head(head, b.size()).output()) fail();
  if (kind == glyforge::KIND_CMEX && !pattern::has_eten_marker(head)) fail();
  if (pattern::get32(head, pattern::count_field) != pattern::get32(head, pattern::count2_field))
    fail();
}

std::map<std::uint16_t, bytes> single_records(const char* name) {
  namespace pattern = glyforge::pattern;
  std::map<std::uint16_t, bytes> once;
  static pattern::reader in;  // a block buffer of its own, kept between runs
  if (pattern::open_input(in, name) != pattern::open_status::ok || in.itype == glyforge::KIND_RAW)
    return once;
  const std::uint32_t bitmap = pattern::get32(in.head, pattern::bitmap_field);
  if (bitmap == 0 || bitmap > pattern::max_bitmap) return once;
  pattern::start_pattern(in);
  // Only the records the head counts: glyforge writes over any behind them.
  std::uint32_t counted = pattern::get32(in.head, pattern::count_field);
  // Counts each code after its top bit is set, so a file with 7A40 and FA40 holds FA40 twice. The
  // first bitmap goes into once, and the loop at the end drops the codes seen more than once.
  std::map<std::uint16_t, int> seen;
  pattern::input_glyph g;
  while (counted-- > 0 && pattern::next_glyph(in, g) == pattern::next_status::glyph) {
    // glyforge takes a code below 0x8000 as the code with its top bit set.
    const std::uint16_t code = g.code < 0x8000 ? static_cast<std::uint16_t>(g.code + 0x8000) : g.code;
    if (++seen[code] == 1) once[code] = bytes(g.bitmap.begin(), g.bitmap.end());
  }
  in.source.close();
  for (const auto& [code, n] : seen)
    if (n > 1) once.erase(code);
  return once;
}

// ---- ptntool ----

int run_ptntool(std::vector<std::string> args, std::FILE* sink) {
  args.insert(args.begin(), "ptntool");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so the program name goes in before they are taken
  // and args stays unchanged until the run ends.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status =
      glyforge::ptntool::run(static_cast<int>(args.size()), argv.data(), sink, sink);
  if (status < 0 || status > 2) fail();
  return status;
}

std::uint16_t big5_code(unsigned v) {
  const unsigned trail = (v & 0xFF) % 157;
  // The 157 trail values fall into 40..7E (63 of them) and A1..FE (94). For v = 7E3F the low byte
  // is 63, giving the trail 0x62 + 63 = A1, and the high byte 7E wraps to 0, giving the lead 81:
  // the code is 81A1.
  return static_cast<std::uint16_t>((0x81 + ((v >> 8) & 0xFF) % 0x7E) << 8 |
                                    (trail < 63 ? 0x40 + trail : 0x62 + trail));
}

std::string hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

void import_font(const std::string& magic, std::uint8_t flags, const std::uint8_t* data,
                 std::size_t size) {
  namespace fonts = glyforge::fonts;
  bytes font(magic.begin(), magic.end());
  font.insert(font.end(), data, data + size);
  // Clears first, so that an o.ptn from an earlier input cannot pass for the output of this one.
  clear_private_dir("");
  write_file("f", font);

  // The import of ptntool's command, into one glyph set kept between runs:
  // the command's own set is allocated (and cleared) for each run, which
  // would cost more than the import of a small font.
  static const auto set = std::make_unique<fonts::glyph_set>();
  // Flags of 0x45, for example, have bits 1, 4 and 64 set: a CMEX file at size 16 with fit on,
  // keep_going off and the registry left at its default.
  const glyforge::file_kind kind = flags & 4 ? glyforge::KIND_CMEX : glyforge::KIND_CWIN;
  fonts::import_options io;
  io.size = flags & 1 ? 16 : 24;
  if (flags & 2) io.reg = fonts::registry::big5;
  io.kind = kind;
  io.keep_going = flags & 8;
  io.fit = flags & 64;
  fonts::import_report report;
  int ft_error = 0;
  bool made = false;
  if (fonts::import_font("f", io, *set, report, &ft_error) == fonts::import_status::ok) {
    // The import yields only glyphs that make a pattern file.
    const fonts::pattern_status s = fonts::write_pattern("o.ptn", false, kind, set->size, set->view());
    if (s != fonts::pattern_status::ok) fail();
    made = true;
  }

  bytes after;
  if (!read_file("f", after) || after != font) fail();
  if (made != exists("o.ptn")) fail();
  if (made) {
    bytes out;
    if (!read_file("o.ptn", out)) fail();
    check_pattern_file(out);
  }
  if (!only_files({"f", "o.ptn"})) fail();
}

}  // namespace fuzz
