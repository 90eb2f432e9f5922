#include "pattern/sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codes/codes.h"
#include "pattern/durable.h"
#include "platform/platform.h"

namespace glyforge::pattern {

namespace {

// The unsorted file is read through a window of many records, placed so
// that a run of records in either direction is served by one read.
struct window {
  std::span<std::uint8_t, rewrite_window> buf;
  std::uint64_t at = 0;
  std::size_t fill = 0;
};

// The record of length n at off, out of the window; a window that does not
// hold it is read anew, beginning at the record or, when the next record
// lies before it, ending with it. Null on a read error or a short file.
const std::uint8_t* fetch(const fd_file& in, window& w, std::uint64_t off, std::size_t n,
                          bool backwards) {
  if (off >= w.at && off + n <= w.at + w.fill) return w.buf.data() + (off - w.at);
  std::uint64_t start = off;
  if (backwards) start = off + n > rewrite_window ? off + n - rewrite_window : 0;
  std::size_t got = 0;
  w.at = start;
  w.fill = 0;
  if (!read_at(in, w.buf.data(), w.buf.size(), start, got)) return nullptr;
  w.fill = got;
  if (off + n > start + got) return nullptr;
  return w.buf.data() + (off - start);
}

bool stopped(const volatile std::sig_atomic_t* stop) { return stop && *stop != 0; }

// The sorted file, strictly in order: bytes go into the piece, and each
// piece that fills goes out whole.
struct sorted_out {
  const fd_file& out;
  std::span<std::uint8_t, rewrite_piece> piece;
  const volatile std::sig_atomic_t* stop;
  std::size_t fill = 0;
  std::uint64_t pos = 0;  // of piece[0], a multiple of rewrite_piece

  bool put(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const std::size_t take = std::min(n, piece.size() - fill);
      std::copy_n(p, take, piece.begin() + static_cast<std::ptrdiff_t>(fill));
      fill += take;
      p += take;
      n -= take;
      if (fill == piece.size()) {
        if (stopped(stop) || !write_at(out, piece.data(), fill, pos)) return false;
        pos += fill;
        fill = 0;
      }
    }
    return true;
  }
  bool finish() { return fill == 0 || write_at(out, piece.data(), fill, pos); }
};

bool copy_in_order(const fd_file& in, const fd_file& out, const rewrite_job& job) {
  const glyph_index& ix = job.index;
  const std::uint32_t record = record_head_bytes + job.ofsize;
  window w{job.window};
  sorted_out to{out, job.piece, job.stop};
  if (!to.put(job.head.data(), job.head.size())) return false;
  for (std::uint32_t i = 0; i < ix.number; ++i) {
    const std::uint16_t k = job.order[i];
    const std::uint32_t off = ix.code_off[k];
    const bool backwards = i + 1 < ix.number && ix.code_off[job.order[i + 1]] < off;
    const std::uint8_t* r = fetch(in, w, off, record, backwards);
    if (!r) return false;
    std::array<std::uint8_t, record_head_bytes> head;
    std::copy_n(r, head.size(), head.begin());
    if (job.eten_heads) put_stored_code(head, stored_code(ix.code_num[k], true));
    if (!to.put(head.data(), head.size()) || !to.put(r + head.size(), job.ofsize)) return false;
  }
  return to.finish();
}

}  // namespace

bool code_order(const glyph_index& index, order_buf& order) {
  return pattern::code_order(
      std::span<const std::uint16_t>(index.code_num.data(), std::min(index.number, max_records)), order);
}

rewrite_result rewrite_in_order(const fd_file& source, const char* name, const rewrite_job& job) {
  if (job.index.number > max_records || job.ofsize > max_bitmap || stopped(job.stop))
    return rewrite_result::failed;
  // The rewrite replaces the file itself: when the name is a symbolic link,
  // the file behind it, not the link.
  std::array<char, platform::path_max> real;
  if (!platform::real_path(name, real.data(), real.size())) return rewrite_result::failed;
  platform::file_info st;
  if (!platform::info_of(source.fd, st)) return rewrite_result::failed;

  // Locked like the output until it is on disk, so that no other run takes
  // the new file before.
  durable_file d;
  if (begin_durable(d, real.data(), true) != durable_status::ok) return rewrite_result::failed;
  if (!copy_in_order(source, d.file, job) || !platform::keep_owner_and_mode(d.file.fd, st))
    return rewrite_result::failed;
  put_options o;
  o.how = placement::replace;
  o.sync_before = job.keep_until_synced;
  o.held = source.fd;
  o.still_names = &source;
  o.stop = job.stop;
  switch (put_in_place(d, o)) {
    case durable_status::ok:
      return rewrite_result::done;
    case durable_status::unsynced:
      return rewrite_result::unsynced;
    default:
      return rewrite_result::failed;
  }
}

}  // namespace glyforge::pattern
