#include "pattern/writer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>

#include "platform/platform.h"

namespace glyforge::pattern {

namespace {

int failure() { return errno != 0 ? errno : EIO; }

// ---- Write block ----

// Writes the records that wait. When the write fails part way, the
// appended records that did not reach the file whole leave the index, so
// the count written back covers only whole records.
bool flush(output& out) {
  if (out.pending == 0) return true;
  std::size_t written = 0;
  errno = 0;
  const bool ok = write_at(out.target, out.block.data(), out.pending, out.pending_at, written);
  if (!ok) {
    out.error = failure();
    out.failed = true;
    glyph_index& ix = out.index;
    const std::uint64_t end = out.pending_at + written;
    std::uint32_t k = ix.number - out.pending_new;
    while (k < ix.number && ix.code_off[k + 1] <= end) ++k;
    for (std::uint32_t j = k; j < ix.number; ++j) ix.first[ix.code_num[j]] = 0;
    out.added -= ix.number - k;
    ix.number = k;  // code_off[k] is where the first of them began
  }
  out.pending = 0;
  out.pending_new = 0;
  return ok;
}

// Writes the stored code of every indexed record: the ETen code, or with
// eten false the Big5 code. False at the first write that fails; done is
// how many records took theirs.
bool write_heads(const output& out, bool eten, std::uint32_t upto, std::uint32_t& done) {
  const glyph_index& ix = out.index;
  for (done = 0; done < upto; ++done) {
    std::array<std::uint8_t, 2> c;
    put16(c, 0, stored_code(ix.code_num[done], eten));
    if (!write_at(out.target, c.data(), c.size(), std::uint64_t{ix.code_off[done]} + 2))
      return false;
  }
  return true;
}

// Flushes the file to disk and closes it; a new file's directory too, so
// that its name survives a crash.
bool sync_and_close(output& out) {
  errno = 0;
  bool ok = platform::sync(out.target.fd);
  if (!out.target.close()) ok = false;
  if (ok && !out.exists && !sync_dir_of(out.t_file)) ok = false;
  if (!ok) out.error = failure();
  return ok;
}

}  // namespace

// ---- Opening ----

outcome open_output(output& out, const char* t_file, bool cmex_only,
                    const font_name_buf* font_name) {
  out.t_file = t_file;
  out.exists = false;
  clear_index(out.index);
  fd_file f(platform::open_existing(t_file, platform::access::update));
  if (!f.is_open()) {
    out.error = errno;
    if (errno != ENOENT) return outcome::cannot_update;
    // A new file: its directory must let this process add a name.
    std::array<char, platform::path_max> dir;
    if (!dir_of(t_file, dir.data(), dir.size()) || !platform::can_add_name(dir.data())) {
      out.error = errno;
      return outcome::cannot_create;
    }
    return outcome::ok;
  }

  platform::file_info st;
  if (!platform::info_of(f.fd, st)) {
    out.error = errno;
    return outcome::cannot_update;
  }
  if (!st.regular) {
    out.error = EINVAL;  // a FIFO or a device
    return outcome::cannot_update;
  }
  head_buf head{};
  std::size_t got = 0;
  if (!platform::set_blocking(f.fd) || !read_at(f, head.data(), head.size(), 0, got)) {
    out.error = errno;
    return outcome::cannot_update;
  }
  const std::uint64_t length = st.size;

  const file_kind kind = check_type(head);
  if (cmex_only && kind != KIND_CMEX) return outcome::not_cmex;
  if (kind == KIND_RAW) return outcome::not_pattern;
  if (!output_head_ok(head, kind, length)) return outcome::damaged;
  out.otype = kind;
  out.size = get16(head, size_field);
  out.ofsize = get32(head, bitmap_field);
  out.etencode = kind == KIND_CMEX && has_eten_marker(head) ? 1 : 0;
  out.big5_heads = kind == KIND_CMEX && !out.etencode;
  if (!read_index(f, head, kind, out.index)) return outcome::damaged;
  // Its records store Big5 codes; the run gives them their ETen codes,
  // which exist only inside the user-defined areas.
  if (out.big5_heads && !codes_in_areas(out.index)) return outcome::foreign;

  out.header = existing_header(head, font_name);
  out.target = std::move(f);
  out.exists = true;
  return outcome::ok;
}

void new_output(output& out, file_kind otype, std::uint16_t size,
                const font_name_buf& font_name) {
  out.exists = false;
  out.otype = otype;
  out.size = size;
  out.ofsize = bitmap_size(otype, size);
  out.header = new_header(otype, size, font_name);
  out.etencode = 0;
  out.big5_heads = false;
  clear_index(out.index);
}

outcome create_output(output& out) {
  if (out.exists) return outcome::ok;
  // Exclusive: a file that appeared since setup looked is not overwritten.
  fd_file f(platform::create_new(out.t_file));
  if (!f.is_open()) {
    out.error = errno;
    return outcome::cannot_create;
  }
  // Until the run finishes, the head is the working header and the
  // trailer block without the marker.
  head_buf head;
  std::copy(out.header.begin(), out.header.end(), head.begin());
  std::copy(right_template.begin(), right_template.end(), head.begin() + header_bytes);
  errno = 0;
  if (!write_at(f, head.data(), head.size(), 0)) {
    out.error = failure();
    f.close();
    platform::remove(out.t_file);
    return outcome::write_error;
  }
  out.target = std::move(f);
  return outcome::ok;
}

// ---- Records ----

outcome place_glyph(output& out, std::uint16_t code, std::span<const std::uint8_t> bitmap) {
  if (!holds_code(out.otype, code)) {
    ++out.dropped;
    return outcome::ok;
  }
  glyph_index& ix = out.index;
  const std::uint32_t i = ix.first[code] == 0 ? ix.number : ix.first[code] - 1u;
  const bool append = i == ix.number;
  if (append && ix.number >= max_records) return outcome::full;

  const std::uint64_t at = ix.code_off[i];
  const std::size_t length = record_head_bytes + bitmap.size();
  assert(length <= record_head_bytes + max_bitmap);
  if (out.pending > 0 &&
      (at != out.pending_at + out.pending || out.pending + length > out.block.size()) &&
      !flush(out))
    return outcome::write_error;
  if (out.pending == 0) out.pending_at = at;

  // A CMEX file without the marker keeps Big5 codes until finish_output
  // turns every head into its ETen code at once.
  const std::span<std::uint8_t> r(out.block.data() + out.pending, length);
  r[0] = 0x01;
  r[1] = 0x00;
  put16(r, 2, stored_code(code, out.otype == KIND_CMEX && !out.big5_heads));
  std::copy(bitmap.begin(), bitmap.end(), r.begin() + record_head_bytes);
  out.pending += length;

  if (append) {
    ix.first[code] = static_cast<std::uint16_t>(ix.number + 1);
    ix.code_num[ix.number] = code;
    ++ix.number;
    ix.code_off[ix.number] = static_cast<std::uint32_t>(at + length);
    ++out.pending_new;
    ++out.added;
  } else {
    ++out.replaced;
  }
  return outcome::ok;
}

// ---- Finishing ----

outcome finish_output(output& out) {
  bool ok = flush(out);
  const glyph_index& ix = out.index;
  // The header goes back even after a failed write: it counts the records
  // that are on disk whole, so a later run can extend the file.
  put32(out.header, count2_field, ix.number);
  put32(out.header, count_field, ix.number);
  const header_buf right = trailer(out.otype);
  head_buf head;
  std::copy(out.header.begin(), out.header.end(), head.begin());
  std::copy(right.begin(), right.end(), head.begin() + header_bytes);
  std::size_t head_length = head.size();

  // A CMEX file without the marker holds Big5 codes: every head takes its
  // ETen code before the marker goes in, so no later run misreads one. If a
  // head cannot be written, those already changed go back to Big5 and the
  // file keeps its own trailer block, without the marker.
  errno = 0;
  if (out.big5_heads) {
    std::uint32_t done = 0, undone = 0;
    if (!write_heads(out, true, ix.number, done)) {
      ok = false;
      out.error = failure();
      write_heads(out, false, done, undone);
      head_length = header_bytes;
    }
  }
  if (!write_at(out.target, head.data(), head_length, 0)) {
    ok = false;
    out.error = failure();
  }
  if (!ok) out.failed = true;

  // A CWIN file out of code order is rewritten through a file of its own,
  // flushed before it replaces the output; the output itself then needs no
  // flush unless the rewrite fails.
  out.unsorted = out.otype == KIND_CWIN && !out.failed && code_order(ix, out.order);
  if (!out.unsorted && !sync_and_close(out)) ok = false;
  return ok ? outcome::ok : outcome::write_error;
}

outcome sort_output(output& out) {
  if (!out.unsorted) return outcome::ok;
  out.unsorted = false;
  errno = 0;
  switch (rewrite_in_order(out.target, out.t_file, out.index, out.ofsize, out.order, out.exists,
                           out.stop)) {
    case rewrite_result::done:
      out.target.close();  // the file it names is gone
      return outcome::ok;
    case rewrite_result::unsynced:
      out.error = failure();
      out.target.close();
      return outcome::write_error;
    case rewrite_result::failed:
      break;
  }
  out.error = failure();
  return sync_and_close(out) ? outcome::sort_error : outcome::write_error;
}

}  // namespace glyforge::pattern
