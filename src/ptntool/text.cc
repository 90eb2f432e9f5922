#include "ptntool/text.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "codes/codes.h"
#include "fonts/char_map.h"
#include "fonts/cp950.h"
#include "pattern/durable.h"
#include "platform/platform.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

// No map of the 5809 user-defined codes is anywhere near this long.
constexpr std::size_t max_map_bytes = 16u << 20;

using file_ptr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool is_stdio(const std::string& name) { return name.empty() || name == "-"; }

std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 0xF];
  }
  return s;
}

std::string code_text(std::uint16_t code) { return fonts::code_point_text(code).substr(2); }

// ---- The maps ----

// The whole text of a map file; false, said on err, when it cannot be read
// (status 2) or is too long to be one (status 1).
bool read_map_file(const std::string& path, std::string& text, std::FILE* err, int& status) {
  file_ptr f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    std::fprintf(err, "ptntool: %s: %s\n", path.c_str(), std::strerror(errno));
    status = 2;
    return false;
  }
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, f.get())) > 0 && text.size() <= max_map_bytes)
    text.append(block, got);
  if (std::ferror(f.get())) {
    std::fprintf(err, "ptntool: %s: %s\n", path.c_str(), std::strerror(errno));
    status = 2;
    return false;
  }
  if (text.size() > max_map_bytes) {
    std::fprintf(err, "ptntool: %s: larger than %zu MiB; no map of Big5 codes is that long\n",
                 path.c_str(), max_map_bytes >> 20);
    status = 1;
    return false;
  }
  return true;
}

void say_map_fault(const text_request& r, const text_map_fault& f, std::FILE* err) {
  const char* at = r.maps[f.at.map].c_str();
  const char* other = r.maps[f.other.map].c_str();
  switch (f.what) {
    case text_map_error::none:
      break;
    case text_map_error::bad_line:
      std::fprintf(err, "ptntool: %s: line %zu: %s\n", at, f.at.line, fonts::map_error_text(f.form));
      break;
    case text_map_error::standard_code:
      std::fprintf(err,
                   "ptntool: %s: line %zu: %s is a standard code; the standard codes of a text go "
                   "through code page 950\n",
                   at, f.at.line, code_text(f.at.pick.code).c_str());
      break;
    case text_map_error::code_twice:
      std::fprintf(err, "ptntool: %s: line %zu: %s is %s already, at %s line %zu\n", at, f.at.line,
                   code_text(f.at.pick.code).c_str(),
                   fonts::code_point_text(f.other.pick.code_point).c_str(), other, f.other.line);
      break;
    case text_map_error::code_point_twice:
      std::fprintf(err,
                   "ptntool: %s: line %zu: %s goes to %s already, at %s line %zu; to Big5 a "
                   "character needs one code\n",
                   at, f.at.line, fonts::code_point_text(f.at.pick.code_point).c_str(),
                   code_text(f.other.pick.code).c_str(), other, f.other.line);
      break;
  }
}

// The maps of the request, checked for its direction; -1 when they are
// fine, else the status, said on err.
int read_maps(const text_request& r, text_codes& codes, std::FILE* err) {
  text_map_fault fault;
  for (std::size_t i = 0; i < r.maps.size(); ++i) {
    std::string text;
    int status = 0;
    if (!read_map_file(r.maps[i], text, err, status)) return status;
    if (!codes.add_map(text, i, fault)) {
      say_map_fault(r, fault, err);
      return 1;
    }
  }
  if (!codes.finish(r.to, fault)) {
    say_map_fault(r, fault, err);
    return 1;
  }
  return -1;
}

// To Big5 a character that a map names goes to the map's code, also where
// Big5 has it as a standard code: a text that holds that standard code does
// not come back as it was. Said once, with the first such line.
void say_shadowed(const text_request& r, const text_codes& codes, std::FILE* err) {
  const text_pair* first = nullptr;
  std::uint16_t first_standard = 0;
  std::size_t n = 0;
  for (const text_pair& p : codes.pairs()) {
    const std::uint16_t standard = fonts::big5_of_code_point(p.pick.code_point);
    if (standard == 0 || codes::usr_code(standard) == 1) continue;
    ++n;
    if (!first || std::pair{p.map, p.line} < std::pair{first->map, first->line}) {
      first = &p;
      first_standard = standard;
    }
  }
  if (!first) return;
  std::fprintf(err,
               "ptntool: %s: line %zu: %s is also the standard code %s; to Big5 it goes to %s%s\n",
               r.maps[first->map].c_str(), first->line,
               fonts::code_point_text(first->pick.code_point).c_str(),
               code_text(first_standard).c_str(), code_text(first->pick.code).c_str(),
               n > 1 ? (", as do " + std::to_string(n - 1) + " more characters of the maps").c_str()
                     : "");
}

// ---- Messages ----

void say_fault(const std::string& name, const text_request& r, const text_fault& f,
               std::FILE* err) {
  const std::string bytes = hex_bytes(f.bytes.data(), f.size);
  std::string what;
  switch (f.kind) {
    case text_fault_kind::none:
      what = "the conversion failed";
      break;
    case text_fault_kind::not_big5:
      what = f.size == 1 && f.bytes[0] >= 0x81 && f.bytes[0] <= 0xFE
                 ? bytes + " is a lead byte without its trail byte"
                 : bytes + " is no Big5 byte";
      break;
    case text_fault_kind::no_character:
      what = bytes + " is a Big5 code that code page 950 has no character for";
      break;
    case text_fault_kind::big5_cut:
      what = "the text ends after the lead byte " + bytes;
      break;
    case text_fault_kind::bad_utf8:
      what = bytes + " is not UTF-8";
      break;
    case text_fault_kind::utf8_cut:
      what = "the text ends inside the UTF-8 character " + bytes;
      break;
    case text_fault_kind::no_big5_code:
      what = fonts::code_point_text(f.code_point) + " (" + bytes + ") is a character Big5 cannot hold";
      break;
  }
  std::fprintf(err, "ptntool: %s: line %llu, byte %llu: %s; nothing written (--replace writes %s for it)\n",
               name.c_str(), static_cast<unsigned long long>(f.line),
               static_cast<unsigned long long>(f.offset), what.c_str(),
               r.to == text_target::utf8 ? "U+FFFD" : "?");
}

void say_summary(const std::string& name, const text_request& r, const text_counts& c,
                 std::FILE* err) {
  const auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  if (r.to == text_target::utf8)
    std::fprintf(err,
                 "%s: %llu character%s, %llu user-defined code%s mapped, %llu left at private use, "
                 "%llu replaced\n",
                 name.c_str(), n(c.characters), c.characters == 1 ? "" : "s", n(c.mapped),
                 c.mapped == 1 ? "" : "s", n(c.private_use), n(c.replaced));
  else
    std::fprintf(err,
                 "%s: %llu character%s, %llu mapped to user-defined codes, %llu from private use, "
                 "%llu replaced%s\n",
                 name.c_str(), n(c.characters), c.characters == 1 ? "" : "s", n(c.mapped),
                 n(c.private_use), n(c.replaced), c.bom_dropped ? ", byte-order mark dropped" : "");
}

// ---- The output ----

// Where the converted text goes until it is whole: the temporary file of
// the durable writer for OUT, or for standard output a temporary file
// that is copied out at the end.
struct text_out {
  std::optional<pattern::durable_file> file;  // removed unless put in place
  std::uint64_t size = 0;
  file_ptr spool{nullptr, std::fclose};

  bool write(std::span<const std::uint8_t> b) {
    if (spool) return std::fwrite(b.data(), 1, b.size(), spool.get()) == b.size();
    if (!pattern::write_at(file->file, b.data(), b.size(), size)) return false;
    size += b.size();
    return true;
  }
};

// The spooled text to out; false when a read or a write fails.
bool copy_out(std::FILE* spool, std::FILE* out) {
  if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) return false;
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, spool)) > 0)
    if (std::fwrite(block, 1, got, out) != got) return false;
  return !std::ferror(spool) && std::fflush(out) == 0;
}

// A stop request that came during the conversion ends the process by it,
// now that nothing of the output is left.
void end_if_stopped() {
  const int sig = platform::stop_signal;
  platform::unwatch_stops();
  if (sig != 0) {
    std::raise(sig);
    std::_Exit(128 + sig);  // a stop that the C library cannot raise (Windows' SIGHUP)
  }
}

}  // namespace

int text_command(const text_request& r, std::FILE* out, std::FILE* err) {
  const bool to_file = !is_stdio(r.out);
  const std::string file = r.operands.empty() ? "" : r.operands[0];
  const std::string name = is_stdio(file) ? "standard input" : file;
  std::FILE* in = stdin;
  if (to_file) {
    if (!is_stdio(file) && same_file(file, r.out)) {
      std::fprintf(err, "ptntool: %s is the file read; ptntool never writes to it\n", r.out.c_str());
      return 2;
    }
    if (!r.force && platform::name_exists(r.out.c_str())) {
      std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", r.out.c_str());
      return 1;
    }
  }
  text_codes codes;
  if (const int s = read_maps(r, codes, err); s >= 0) return s;
  if (r.to == text_target::big5 && !r.quiet) say_shadowed(r, codes, err);

  file_ptr opened(nullptr, std::fclose);
  if (!is_stdio(file)) {
    opened.reset(std::fopen(file.c_str(), "rb"));
    if (!opened) {
      std::fprintf(err, "ptntool: %s: %s\n", file.c_str(), std::strerror(errno));
      return 2;
    }
    in = opened.get();
  }
  text_settings s;
  s.to = r.to;
  s.replace = r.replace;
  s.bom = r.bom;
  text_converter conv(codes, s);
  if (!conv.ok()) {
    std::fprintf(err, "ptntool: this system has no conversion for code page 950: %s\n",
                 std::strerror(errno));
    return 2;
  }

  text_out o;
  const char* shown_out = to_file ? r.out.c_str() : "the standard output";
  if (to_file) {
    // A stop request from here on removes the temporary file first.
    platform::watch_stops();
    o.file.emplace();
    if (pattern::begin_durable(*o.file, r.out.c_str(), false) != pattern::durable_status::ok ||
        !platform::give_new_file_mode(o.file->file.fd)) {
      std::fprintf(err, "ptntool: cannot write %s: %s\n", shown_out, std::strerror(errno));
      o.file.reset();
      end_if_stopped();
      return 2;
    }
  } else {
    o.spool.reset(platform::temp_stream());
    if (!o.spool) {
      std::fprintf(err, "ptntool: no temporary file for the standard output: %s; give -o OUT\n",
                   std::strerror(errno));
      return 2;
    }
  }

  // Reads of the descriptor, not of the stream, which would wait for a
  // whole block: a stop request is seen between two reads of a pipe.
  const int in_fd = fileno(in);
  const text_source source = [in_fd](std::span<std::uint8_t> b) -> long {
    for (;;) {
      const std::int64_t got = platform::read_some(in_fd, b.data(), b.size());
      if (got < 0 && errno == EINTR && platform::stop_signal == 0) continue;
      return static_cast<long>(got);
    }
  };
  const text_sink sink = [&o](std::span<const std::uint8_t> b) { return o.write(b); };
  const text_status st =
      convert_text(conv, source, sink, to_file ? &platform::stop_signal : nullptr);
  const int saved = errno;
  // A stop request breaks off a read that waits: the run was stopped.
  const bool stopped = to_file && platform::stop_signal != 0;
  int status = 0;
  switch (stopped ? text_status::stopped : st) {
    case text_status::ok:
      break;
    case text_status::refused:
      say_fault(name, r, conv.fault(), err);
      status = 1;
      break;
    case text_status::read_error:
      std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(saved));
      status = 2;
      break;
    case text_status::write_error:
      std::fprintf(err, "ptntool: cannot write %s: %s\n", shown_out, std::strerror(saved));
      status = 2;
      break;
    case text_status::stopped:
      break;
  }
  if (to_file) {
    if (status == 0 && st == text_status::ok && !stopped) {
      pattern::put_options po;
      po.how = r.force ? pattern::placement::replace : pattern::placement::create;
      po.stop = &platform::stop_signal;
      switch (pattern::put_in_place(*o.file, po)) {
        case pattern::durable_status::ok:
          break;
        case pattern::durable_status::exists:
          std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", shown_out);
          status = 1;
          break;
        case pattern::durable_status::stopped:
          break;  // ended by the signal below, with nothing left

        case pattern::durable_status::unsynced:
          // A new name that may not survive a crash is taken back.
          if (!r.force) {
            const int e = errno;
            platform::remove(r.out.c_str());
            errno = e;
          }
          [[fallthrough]];
        default:
          std::fprintf(err, "ptntool: cannot write %s: %s\n", shown_out, std::strerror(errno));
          status = 2;
          break;
      }
    }
    o.file.reset();
    end_if_stopped();
  } else if (status == 0) {
    if (!copy_out(o.spool.get(), out)) {
      std::fprintf(err, "ptntool: cannot write the standard output: %s\n", std::strerror(errno));
      return 2;
    }
  }
  if (status == 0 && !r.quiet) say_summary(name, r, conv.counts(), err);
  return status;
}

}  // namespace glyforge::ptntool
