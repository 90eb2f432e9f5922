#include "pattern/sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codes/codes.h"
#include "platform/platform.h"

namespace glyforge::pattern {

namespace {

// Temporary name beside the output, whose real path is at most PATH_MAX
// bytes: its directory and "glyforge.tmp" followed by six characters of
// its own.
constexpr char tmp_prefix[] = "glyforge.tmp";
using tmp_buf = std::array<char, platform::path_max + sizeof tmp_prefix + 8>;

bool tmp_name(const char* t_file, tmp_buf& tmp) {
  const std::size_t dir = platform::dir_prefix(t_file);
  if (dir + sizeof tmp_prefix + 6 > tmp.size()) return false;
  std::memcpy(tmp.data(), t_file, dir);
  std::memcpy(tmp.data() + dir, tmp_prefix, sizeof tmp_prefix - 1);
  std::memcpy(tmp.data() + dir + sizeof tmp_prefix - 1, "XXXXXX", 7);
  return true;
}

// The unsorted file is read through a window of many records, placed so
// that a run of records in either direction is served by one read; the
// sorted file is written strictly in order through a block of its own.
constexpr std::size_t read_window = 256 * 1024;
constexpr std::size_t write_block = 64 * 1024;

struct window {
  std::uint64_t at = 0;
  std::size_t fill = 0;
  std::array<std::uint8_t, read_window> buf;
};

// The record of length n at off, out of the window; a window that does not
// hold it is read anew, beginning at the record or, when the next record
// lies before it, ending with it. Null on a read error or a short file.
const std::uint8_t* fetch(const fd_file& in, window& w, std::uint64_t off, std::size_t n,
                          bool backwards) {
  if (off >= w.at && off + n <= w.at + w.fill) return w.buf.data() + (off - w.at);
  std::uint64_t start = off;
  if (backwards) start = off + n > read_window ? off + n - read_window : 0;
  std::size_t got = 0;
  w.at = start;
  w.fill = 0;
  if (!read_at(in, w.buf.data(), w.buf.size(), start, got)) return nullptr;
  w.fill = got;
  if (off + n > start + got) return nullptr;
  return w.buf.data() + (off - start);
}

bool stopped(const volatile std::sig_atomic_t* stop) { return stop && *stop != 0; }

bool copy_in_order(const fd_file& in, const fd_file& out, const rewrite_job& job) {
  const glyph_index& ix = job.index;
  const std::uint32_t record = record_head_bytes + job.ofsize;
  window w;
  std::array<std::uint8_t, write_block> buf;
  std::copy(job.head.begin(), job.head.end(), buf.begin());
  std::size_t fill = head_bytes;
  std::uint64_t pos = 0;
  for (std::uint32_t i = 0; i < ix.number; ++i) {
    if (fill + record > buf.size()) {
      if (stopped(job.stop) || !write_at(out, buf.data(), fill, pos)) return false;
      pos += fill;
      fill = 0;
    }
    const std::uint16_t k = job.order[i];
    const std::uint32_t off = ix.code_off[k];
    const bool backwards = i + 1 < ix.number && ix.code_off[job.order[i + 1]] < off;
    const std::uint8_t* r = fetch(in, w, off, record, backwards);
    if (!r) return false;
    const std::span<std::uint8_t> to(buf.data() + fill, record);
    std::copy_n(r, record, to.begin());
    if (job.eten_heads) put_stored_code(to, stored_code(ix.code_num[k], true));
    fill += record;
  }
  return write_at(out, buf.data(), fill, pos);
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
  const char* t_file = real.data();
  platform::file_info st;
  if (!platform::info_of(source.fd, st)) return rewrite_result::failed;

  tmp_buf tmp;
  if (!tmp_name(t_file, tmp)) return rewrite_result::failed;
  // Created exclusively: never through an existing file or link.
  fd_file out(platform::create_temp(tmp.data()));
  if (!out.is_open()) return rewrite_result::failed;

  bool ok = lock_now(out) && copy_in_order(source, out, job);
  if (ok && job.keep_until_synced) ok = platform::sync(out.fd);
  if (ok) ok = platform::keep_owner_and_mode(out.fd, st);
  // A file put there by something else than a run of glyforge is not
  // replaced by this one.
  if (ok && !names_file(source, t_file)) {
    errno = EBUSY;
    ok = false;
  }
  // One step: the output is never removed first, so a failure leaves it.
  if (ok && stopped(job.stop)) ok = false;
  if (ok) ok = platform::replace(tmp.data(), t_file, source.fd);
  if (!ok) {
    const int saved = errno;
    out.close();
    platform::remove(tmp.data());
    errno = saved;
    return rewrite_result::failed;
  }
  // A file that nothing needs to be kept of is flushed after the rename,
  // which the same flush then carries to disk. Until its directory is on
  // disk, the new name may still point to the old file after a crash.
  bool synced = job.keep_until_synced || platform::sync(out.fd);
  if (synced) synced = sync_dir_of(t_file);
  if (!out.close()) synced = false;
  return synced ? rewrite_result::done : rewrite_result::unsynced;
}

}  // namespace glyforge::pattern
