#include "ptntool/input.h"

#include <cerrno>
#include <cstring>

#include "pattern/format.h"
#include "platform/platform.h"

namespace glyforge::ptntool {

std::unique_ptr<pattern::reader> new_reader() { return std::make_unique<pattern::reader>(); }

opened open_file(pattern::reader& in, const std::string& name, const options& o, std::FILE* err) {
  switch (pattern::open_input(in, name.c_str())) {
    case pattern::open_status::ok:
      break;
    case pattern::open_status::not_regular:
      std::fprintf(err, "ptntool: %s: not a regular file\n", name.c_str());
      return opened::failed;
    default:
      std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
      return opened::failed;
  }
  if (in.itype == KIND_RAW) {
    if (o.raw_cell == 0) return opened::no_magic;
    pattern::start_raw(in, o.raw_cell, o.start);
    return opened::raw;
  }
  // The reader holds one bitmap of at most max_bitmap bytes; records of
  // no bitmap at all are no glyphs.
  const std::uint32_t bitmap = pattern::get32(in.head, pattern::bitmap_field);
  if (bitmap == 0 || bitmap > pattern::max_bitmap) return opened::damaged;
  pattern::start_pattern(in);
  return opened::pattern;
}

bool open_for_reading(pattern::reader& in, const std::string& name, const options& o,
                      std::FILE* err, bool drawn) {
  const char* n = name.c_str();
  switch (open_file(in, name, o, err)) {
    case opened::failed:
      return false;
    case opened::no_magic:
      std::fprintf(err,
                   "ptntool: %s: no pattern magic; give --raw 24 or --raw 15 and --start CODE "
                   "to read it as a raw ETen font file\n",
                   n);
      return false;
    case opened::damaged:
      std::fprintf(err,
                   "ptntool: %s: bitmap size %u is outside 1 to %u; 'ptntool check' tells "
                   "what is wrong\n",
                   n, static_cast<unsigned>(pattern::get32(in.head, pattern::bitmap_field)),
                   static_cast<unsigned>(pattern::max_bitmap));
      return false;
    case opened::raw:
      return true;
    case opened::pattern:
      break;
  }
  if (drawn && !pattern::glyph_size_ok(in.size)) {
    std::fprintf(err,
                 "ptntool: %s: glyph size %u is outside 16 to 64; 'ptntool check' tells what "
                 "is wrong\n",
                 n, static_cast<unsigned>(in.size));
    return false;
  }
  return true;
}

std::string past_last_text(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " glyph past FEFE is" : " glyphs past FEFE are") +
         " not numbered";
}

void say_past_last(const pattern::reader& in, const std::string& name, std::FILE* err) {
  const std::uint64_t n = pattern::glyphs_past_last(in);
  if (n == 0) return;
  std::fprintf(err, "ptntool: %s: %s; glyforge stops there\n", name.c_str(),
               past_last_text(n).c_str());
}

namespace {

bool same_id(const platform::file_info& a, const std::string& target) {
  platform::file_info b;
  return platform::info_of(target.c_str(), b) && platform::same_file(a.id, b.id);
}

}  // namespace

bool same_file(int fd, const std::string& target) {
  platform::file_info a;
  return platform::info_of(fd, a) && same_id(a, target);
}

bool same_file(const std::string& path, const std::string& target) {
  platform::file_info a;
  return platform::info_of(path.c_str(), a) && same_id(a, target);
}

}  // namespace glyforge::ptntool
