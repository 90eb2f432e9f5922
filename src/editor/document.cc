/*
 * Keeps a pattern file in memory for editing and writes it back. Loading locks the file, checks
 * its head, walks its records into a glyph set and stores the file's exact bytes with a hash of
 * them. Saving proceeds only while the caller's version equals the document's and the file on disk
 * still has the loaded identity and bytes. After a replacement the document takes over the new
 * bytes, info and version, so the next save compares against what this one wrote.
 */
#include "editor/document.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "codes/codes.h"
#include "fonts/new_pattern.h"
#include "fonts/out_file.h"
#include "pattern/file.h"
#include "pattern/ink.h"
#include "pattern/reader.h"

namespace glyforge::editor {

namespace {

// ---- Reading ----

// The whole file, read through the descriptor that holds its lock.
bool read_all(const pattern::fd_file& f, std::uint64_t length, std::vector<std::uint8_t>& out) {
  out.assign(length, 0);
  std::size_t got = 0;
  if (!pattern::read_at(f, out.data(), out.size(), 0, got)) return false;
  // A file that grows or shrinks while locked is another program's doing.
  std::uint8_t more = 0;
  // Asks for one byte at offset length: for a file of 100 bytes that is offset 100, where an
  // unchanged file yields nothing and extra stays 0.
  std::size_t extra = 0;
  if (got != length || !pattern::read_at(f, &more, 1, length, extra) || extra != 0) {
    errno = EAGAIN;
    return false;
  }
  return true;
}

// The records that glyforge's index walks: as many as the count field says.
load_status read_glyphs(pattern::reader& in, document& doc, std::uint16_t& detail) {
  const std::uint32_t count = pattern::get32(in.head, pattern::count_field);
  const pattern::bitmap_layout layout = pattern::layout_of(in.itype, in.size);
  // One flag for each 16-bit code, on the heap because the table is large for a stack. As a
  // repeated code ends the walk, at most 65536 glyphs are ever stored.
  auto seen = std::make_unique<std::array<bool, 65536>>();
  seen->fill(false);
  fonts::glyph_set& set = *doc.glyphs;
  set.size = in.size;
  set.count = 0;
  pattern::input_glyph g;
  while (set.count < count) {
    switch (pattern::next_glyph(in, g)) {
      case pattern::next_status::glyph:
        break;
      case pattern::next_status::end:
        // The records ran out before the head's count was reached.
        return load_status::damaged;
      case pattern::next_status::error:
        return load_status::cannot_read;
    }
    // Set before the checks, so that a refusal for a shared or foreign code leaves the offending
    // code with the caller.
    detail = g.code;
    if ((*seen)[g.code]) return load_status::shared_code;
    // A CMEX file may hold user-defined codes only: 0xA440 is refused, its lead byte lying between
    // 0xA0 and 0xFA. Other kinds skip this test.
    if (doc.kind == KIND_CMEX && !codes::usr_code(g.code)) return load_status::foreign;
    (*seen)[g.code] = true;
    // The slot is filled in place and counted only once both ink and code are in it.
    fonts::ink_glyph& ink = set.glyphs[set.count];
    if (!pattern::ink_rows(layout, g.bitmap, ink.ink)) return load_status::damaged;
    ink.code = g.code;
    ++set.count;
  }
  return load_status::ok;
}

// ---- Locking ----

// The file's exclusive lock, taken at once: the same lock every glyforge
// run holds while it works on the file.
bool lock_file(const pattern::fd_file& f) { return pattern::lock_now(f); }

}  // namespace

// 64-bit FNV-1a: xor first, then multiply, wrapping modulo 2^64. Leading zeros are printed, so the
// text is 16 digits long for any input.
std::string version_of(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Builds a local document and moves it into doc at the very end, so a failed load leaves doc as it
// was; only detail changes.
load_status load_document(const std::string& path, document& doc, std::uint16_t& detail) {
  detail = 0;
  std::array<char, platform::path_max> real;
  if (!platform::real_path(path.c_str(), real.data(), real.size())) return load_status::cannot_read;
  auto in = std::make_unique<pattern::reader>();
  switch (pattern::open_input(*in, real.data())) {
    case pattern::open_status::ok:
      break;
    case pattern::open_status::not_regular:
      return load_status::not_regular;
    default:
      return load_status::cannot_read;
  }
  if (!lock_file(in->source)) return errno == EWOULDBLOCK ? load_status::in_use : load_status::cannot_read;
  // The name may have passed to another file between the open and the lock, which would leave the
  // lock on a file no longer reached by that name.
  if (!pattern::names_file(in->source, real.data())) return load_status::in_use;

  document d;
  d.name = path;
  d.path = real.data();
  if (!platform::info_of(in->source.fd, d.info)) return load_status::cannot_read;
  if (in->itype == KIND_RAW) return load_status::not_pattern;
  if (!pattern::judge_head(in->head, d.info.size).output()) return load_status::damaged;
  pattern::start_pattern(*in);
  d.kind = in->itype;
  d.size = in->size;
  std::copy_n(in->head.begin() + pattern::name_field, pattern::name_bytes, d.font_name.begin());
  d.glyphs = std::make_unique<fonts::glyph_set>();
  const load_status read = read_glyphs(*in, d, detail);
  if (read != load_status::ok) return read;
  if (!read_all(in->source, d.info.size, d.bytes)) return load_status::cannot_read;
  d.version = version_of(d.bytes);
  doc = std::move(d);
  return load_status::ok;
}

bool create_document(const std::string& path, file_kind kind, int size) {
  std::vector<std::uint8_t> bytes;
  if (fonts::make_pattern(kind, size, {}, nullptr, bytes) != fonts::pattern_status::ok) {
    errno = EINVAL;
    return false;
  }
  return fonts::write_new_file(path.c_str(), bytes, false) == fonts::write_status::ok;
}

save_status save_document(document& doc, std::span<const fonts::ink_glyph> glyphs,
                          const std::string& version) {
  // Checked before any file work: edits based on an older state must not overwrite a newer one.
  if (version != doc.version) return save_status::stale;

  // glyforge's bytes for a new file of these glyphs, under the old name.
  std::vector<std::uint8_t> bytes;
  if (fonts::make_pattern(doc.kind, doc.size, glyphs, nullptr, bytes) != fonts::pattern_status::ok)
    return save_status::bad_glyphs;
  // make_pattern was given no name, so the loaded name bytes are put back into the head.
  std::copy(doc.font_name.begin(), doc.font_name.end(), bytes.begin() + pattern::name_field);

  // The lock is held until the new file bears the name, and the new file
  // is locked from its making until then: a run that opens either finds
  // it locked, and one that opens the name afterwards finds what this save
  // wrote.
  pattern::fd_file f(platform::open_existing(doc.path.c_str(), platform::access::read));
  if (!f.is_open()) return errno == ENOENT ? save_status::changed : save_status::write_error;
  if (!lock_file(f)) return errno == EWOULDBLOCK ? save_status::in_use : save_status::write_error;
  platform::file_info now;
  if (!platform::info_of(f.fd, now) || !pattern::names_file(f, doc.path.c_str()))
    return save_status::changed;
  if (!now.regular || !platform::same_file(now.id, doc.info.id) || now.size != doc.bytes.size())
    return save_status::changed;
  std::vector<std::uint8_t> on_disk;
  if (!read_all(f, now.size, on_disk)) return save_status::changed;
  // Compares the bytes themselves, not their hashes.
  if (on_disk != doc.bytes) return save_status::changed;

  const fonts::replace_status put = fonts::replace_held_file(doc.path.c_str(), bytes, f, now);
  // With unsynced the new file is already in place, so the document must still be brought up to
  // date below.
  if (put != fonts::replace_status::ok && put != fonts::replace_status::unsynced)
    return save_status::write_error;
  // Saved because the calls below may overwrite errno, which the caller may want for an unsynced
  // result.
  const int why = errno;

  platform::file_info written;
  if (!platform::info_of(doc.path.c_str(), written)) written = now;
  doc.bytes = std::move(bytes);
  doc.info = written;
  doc.version = version_of(doc.bytes);
  auto& set = *doc.glyphs;
  set.count = static_cast<std::uint32_t>(glyphs.size());
  std::copy(glyphs.begin(), glyphs.end(), set.glyphs.begin());
  errno = why;
  return put == fonts::replace_status::ok ? save_status::ok : save_status::unsynced;
}

}  // namespace glyforge::editor
