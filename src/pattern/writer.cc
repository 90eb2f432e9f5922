#include "pattern/writer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>

#include "platform/platform.h"

namespace glyforge::pattern {

namespace {

int failure() { return errno != 0 ? errno : EIO; }

// ---- Write block ----

// Puts the n waiting records of the block, of length bytes each, into
// the order that to gives: slot s goes to slot to[s]. Each swap puts one
// record in its place, so at most n - 1 swaps and no second buffer.
void put_in_order(std::span<std::uint8_t> block, std::span<std::uint16_t> to, std::size_t n,
                  std::size_t length) {
  for (std::size_t s = 0; s < n; ++s) {
    while (to[s] != s) {
      const std::size_t t = to[s];
      std::swap_ranges(block.begin() + static_cast<std::ptrdiff_t>(s * length),
                       block.begin() + static_cast<std::ptrdiff_t>((s + 1) * length),
                       block.begin() + static_cast<std::ptrdiff_t>(t * length));
      std::swap(to[s], to[t]);
    }
  }
}

// Writes the records that wait, in offset order: the block is put into
// index order, then each run of neighbouring records goes out in one call,
// but for its appends, which go out in pieces that end at multiples of
// append_piece. Unless all must go, the appends past the last such
// multiple keep waiting, the record it cuts with them: the next piece
// begins where this one ended. The first failure ends the flush. The
// appends are the last positions of the index and so the end of the last
// run: those that did not reach the file whole leave the index, so the
// count written back covers only whole records.
bool flush(output& out, record_writer& w, bool all) {
  if (w.pending == 0) return true;
  glyph_index& ix = out.index;
  const std::size_t n = w.record_bytes;
  std::array<std::uint16_t, block_records> to;
  std::uint16_t rank = 0;
  bool in_order = true;
  for (std::uint32_t k = w.low; k <= w.high; ++k) {
    if (w.slot_of[k] == 0) continue;
    to[w.slot_of[k] - 1u] = rank;
    in_order = in_order && w.slot_of[k] == rank + 1u;
    ++rank;
  }
  if (!in_order) put_in_order(w.block, to, w.pending, n);

  const std::uint32_t first_new = ix.number - w.pending_new;
  bool ok = true;
  std::uint64_t end = 0;           // where the bytes written reach
  std::size_t from = 0;            // in the block, of the run
  std::uint32_t kept = ix.number;  // the first record that keeps waiting
  std::uint64_t cut = 0;           // where the bytes that keep waiting begin
  for (std::uint32_t k = w.low; ok && k <= w.high;) {
    if (w.slot_of[k] == 0) {
      ++k;
      continue;
    }
    std::uint32_t e = k + 1;
    while (e <= w.high && w.slot_of[e] != 0 && ix.code_off[e] == ix.code_off[e - 1] + n) ++e;
    const std::uint64_t run_at = ix.code_off[k];
    std::uint64_t at = run_at;
    std::uint64_t stop = run_at + std::size_t{e - k} * n;
    if (k == w.part_at && w.part_done != 0) at += w.part_done;
    // Where the appends of the run begin (stop for none).
    const std::uint64_t news =
        e > first_new ? std::max<std::uint64_t>(at, ix.code_off[std::max(k, first_new)]) : stop;
    if (!all && e == ix.number && news < stop) {
      const std::uint64_t last = stop / append_piece * append_piece;
      if (last > news && last < stop) {
        kept = k + static_cast<std::uint32_t>((last - run_at) / n);
        cut = last;
        stop = last;
      }
    }
    while (ok && at < stop) {
      std::uint64_t piece_end = stop;
      if (stop > news)
        piece_end = std::min(stop, (std::max(at, news) / append_piece + 1) * append_piece);
      std::size_t written = 0;
      errno = 0;
      ++w.writes;
      ok = write_at(out.target, w.block.data() + from + static_cast<std::size_t>(at - run_at),
                    static_cast<std::size_t>(piece_end - at), at, written);
      end = at + written;
      at = piece_end;
    }
    from += std::size_t{e - k} * n;
    k = e;
  }
  std::fill(w.slot_of.begin() + w.low, w.slot_of.begin() + w.high + 1, std::uint16_t{0});
  w.part_done = 0;
  if (!ok) {
    out.error = failure();
    w.failed = true;
    std::uint32_t k = first_new;
    while (k < ix.number && ix.code_off[k + 1] <= end) ++k;
    for (std::uint32_t j = k; j < ix.number; ++j) ix.first[ix.code_num[j]] = 0;
    w.added -= ix.number - k;
    ix.number = k;  // code_off[k] is where the first of them began
    w.pending = 0;
    w.pending_new = 0;
    return false;
  }
  // The records that keep waiting are the last of the block, in order:
  // they move to its front.
  const std::uint32_t left = ix.number - kept;
  if (left != 0) {
    const std::size_t kept_from = (w.pending - left) * n;
    if (kept_from != 0)
      std::copy(w.block.begin() + static_cast<std::ptrdiff_t>(kept_from),
                w.block.begin() + static_cast<std::ptrdiff_t>(w.pending * n), w.block.begin());
    for (std::uint32_t j = 0; j < left; ++j) w.slot_of[kept + j] = static_cast<std::uint16_t>(j + 1);
    w.low = kept;
    w.high = ix.number - 1;
    w.part_at = kept;
    w.part_done = static_cast<std::uint32_t>(cut - ix.code_off[kept]);
  }
  w.pending = left;
  w.pending_new = left;
  return true;
}

// Flushes the file to disk and closes it; a new file's directory too, so
// that its name survives a crash. The lock goes with the close, last.
bool sync_and_close(output& out) {
  errno = 0;
  bool ok = platform::sync(out.target.fd);
  if (ok && !out.exists && !sync_dir_of(out.t_file)) ok = false;
  if (!out.target.close()) ok = false;
  if (!ok) out.error = failure();
  return ok;
}

// Removes the new file that this run made, while it still holds the lock
// and the name is still that file's.
void discard(output& out) {
  const bool ours = names_file(out.target, out.t_file);
  // Windows removes no file that is open.
  out.target.close();
  if (ours) platform::remove(out.t_file);
}

// The head of a file as the run leaves it: the working header with both
// counts, and the trailer block of its kind.
head_buf finished_head(const output& out) {
  head_buf head;
  const header_buf right = trailer(out.otype);
  std::copy(out.header.begin(), out.header.end(), head.begin());
  std::copy(right.begin(), right.end(), head.begin() + header_bytes);
  return head;
}

}  // namespace

// ---- Opening ----

outcome examine_output(const fd_file& f, std::span<const std::uint8_t, head_bytes> head,
                       std::uint64_t length, bool cmex_only, glyph_index& index) {
  const head_verdict v = judge_head(head, length);
  if (cmex_only && v.kind != KIND_CMEX) return outcome::not_cmex;
  if (v.kind == KIND_RAW) return outcome::not_pattern;
  if (!v.output()) return outcome::damaged;
  if (!read_index(f, head, v.kind, index)) return outcome::damaged;
  // Its records store Big5 codes; the run gives them their ETen codes,
  // which exist only inside the user-defined areas.
  if (v.kind == KIND_CMEX && !has_eten_marker(head) && !codes_in_areas(index))
    return outcome::foreign;
  return outcome::ok;
}

outcome open_output(output& out, const char* t_file, bool cmex_only,
                    const font_name_buf* font_name) {
  out.t_file = t_file;
  out.exists = false;
  clear_index(out.index);
  // A FIFO or a device is not even opened: an open could block or act on
  // it. A directory is refused by the open itself.
  platform::file_info st;
  if (platform::info_of(t_file, st) && !st.regular && !st.directory) return outcome::not_regular;
  fd_file f(platform::open_existing(t_file, platform::access::update));
  if (!f.is_open()) {
    out.error = errno;
    if (errno != ENOENT) return outcome::cannot_update;
    // A new file: its directory must let this process add a name.
    std::array<char, platform::path_max> dir;
    if (!platform::dir_of(t_file, dir.data(), dir.size()) || !platform::can_add_name(dir.data())) {
      out.error = errno;
      return outcome::cannot_create;
    }
    return outcome::ok;
  }

  if (!platform::info_of(f.fd, st)) {
    out.error = errno;
    return outcome::cannot_update;
  }
  if (!st.regular) return outcome::not_regular;
  // One run at a time: the lock is held until the file is finished. A run
  // that rewrote the file before this one locked it has put another file
  // at its name; this descriptor then holds the old one.
  if (!lock_now(f)) {
    out.error = errno;
    return errno == EWOULDBLOCK ? outcome::in_use : outcome::cannot_update;
  }
  if (!names_file(f, t_file)) return outcome::in_use;
  head_buf head{};
  std::size_t got = 0;
  if (!platform::set_blocking(f.fd) || !read_at(f, head.data(), head.size(), 0, got)) {
    out.error = errno;
    return outcome::cannot_update;
  }
  const outcome found = examine_output(f, head, st.size, cmex_only, out.index);
  if (found != outcome::ok) return found;
  const file_kind kind = check_type(head);
  out.otype = kind;
  out.size = get16(head, size_field);
  out.ofsize = get32(head, bitmap_field);
  out.big5_heads = kind == KIND_CMEX && !has_eten_marker(head);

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
  out.big5_heads = false;
  clear_index(out.index);
}

outcome create_output(output& out, record_writer& w) {
  w.added = w.replaced = w.dropped = 0;
  w.failed = false;
  w.writes = 0;
  w.pending = 0;
  w.pending_new = 0;
  w.part_done = 0;
  w.slot_of.fill(0);
  w.on_disk = out.index.number;
  if (out.exists) return outcome::ok;
  // Exclusive: a file that appeared since setup looked is not overwritten.
  fd_file f(platform::create_new(out.t_file));
  if (!f.is_open()) {
    out.error = errno;
    // Another run made it first; a dangling symbolic link is no run's.
    platform::file_info st;
    if (errno == EEXIST && platform::info_of(out.t_file, st)) return outcome::in_use;
    return outcome::cannot_create;
  }
  // Another run may open the file between its creation and the lock; it
  // finds no head to take and refuses it, and this run lets it go.
  if (!lock_now(f)) {
    out.error = errno;
    const bool busy = errno == EWOULDBLOCK;
    if (names_file(f, out.t_file)) {
      f.close();
      platform::remove(out.t_file);
    }
    return busy ? outcome::in_use : outcome::cannot_create;
  }
  // Until the run finishes, the head counts no record, and the trailer
  // block is without the marker.
  head_buf head;
  std::copy(out.header.begin(), out.header.end(), head.begin());
  std::copy(right_template.begin(), right_template.end(), head.begin() + header_bytes);
  put32(head, count_field, 0);
  put32(head, count2_field, 0);
  errno = 0;
  if (!write_at(f, head.data(), head.size(), 0)) {
    out.error = failure();
    f.close();
    platform::remove(out.t_file);
    return outcome::write_error;
  }
  w.on_disk = 0;
  out.target = std::move(f);
  return outcome::ok;
}

// ---- Records ----

outcome place_glyph(output& out, record_writer& w, std::uint16_t code,
                    std::span<const std::uint8_t> bitmap) {
  if (!holds_code(out.otype, code)) {
    ++w.dropped;
    return outcome::ok;
  }
  glyph_index& ix = out.index;
  const std::uint32_t i = ix.first[code] == 0 ? ix.number : ix.first[code] - 1u;
  const bool append = i == ix.number;
  if (append && ix.number >= max_records) return outcome::full;

  const std::uint64_t at = ix.code_off[i];
  const std::size_t length = record_head_bytes + bitmap.size();
  assert(length >= shortest_record && length <= record_head_bytes + max_bitmap);
  // Every record of a file has one length; a block holds whole records.
  if (w.pending > 0 && length != w.record_bytes && !flush(out, w, true)) return outcome::write_error;
  if (w.slot_of[i] == 0) {
    const std::size_t room = std::min(write_block / length, block_records);
    if (w.pending == room && !flush(out, w, false)) return outcome::write_error;
    if (w.pending == 0) {
      w.record_bytes = static_cast<std::uint32_t>(length);
      w.low = w.high = i;
    }
    w.slot_of[i] = static_cast<std::uint16_t>(++w.pending);
    w.low = std::min(w.low, i);
    w.high = std::max(w.high, i);
  } else if (i == w.part_at) {
    w.part_done = 0;  // the part on disk is of the glyph this one replaces
  }

  // A CMEX file without the marker keeps Big5 codes until the rewrite
  // turns every head into its ETen code at once.
  put_record(std::span<std::uint8_t>(w.block.data() + (w.slot_of[i] - 1u) * length, length),
             stored_code(code, out.otype == KIND_CMEX && !out.big5_heads), bitmap);

  if (append) {
    ix.first[code] = static_cast<std::uint16_t>(ix.number + 1);
    ix.code_num[ix.number] = code;
    ++ix.number;
    ix.code_off[ix.number] = static_cast<std::uint32_t>(at + length);
    ++w.pending_new;
    ++w.added;
  } else {
    ++w.replaced;
  }
  return outcome::ok;
}

// ---- Finishing ----

outcome finish_output(output& out, record_writer& w, bool run_failed, rewrite& needed) {
  bool ok = flush(out, w, true);
  const glyph_index& ix = out.index;
  put32(out.header, count2_field, ix.number);
  put32(out.header, count_field, ix.number);

  // A CWIN file out of code order is rewritten through a file of its own,
  // and so is a CMEX file without the marker, whose heads take their ETen
  // codes in the copy; the output keeps its Big5 codes and its own trailer
  // block until the copy replaces it.
  order_buf order;
  needed = rewrite::none;
  if (out.otype == KIND_CWIN && !w.failed && code_order(ix, order)) needed = rewrite::code_order;
  if (out.big5_heads && !w.failed) needed = rewrite::eten_codes;
  const head_buf head = finished_head(out);
  const std::size_t head_length = out.big5_heads ? header_bytes : head_bytes;

  // The header goes back even after a failed write: it counts the records
  // that are on disk whole, so a later run can extend the file. Records
  // appended reach the disk before a header that counts them; a new file
  // that the rewrite replaces has nothing to keep.
  errno = 0;
  const bool replaced = !out.exists && needed == rewrite::code_order;
  if (ix.number > w.on_disk && !replaced && !platform::sync_data(out.target.fd)) {
    ok = false;
    out.error = failure();
  } else if (!write_at(out.target, head.data(), head_length, 0)) {
    ok = false;
    out.error = failure();
  } else {
    w.on_disk = ix.number;
  }
  if (!ok) {
    w.failed = true;
    needed = rewrite::none;
  }

  // A new file that a failed run leaves without a counted record is of no
  // use to anyone; a run that succeeds keeps its file, even an empty one.
  if (!out.exists && w.on_disk == 0 && (w.failed || run_failed)) {
    discard(out);
    return ok ? outcome::ok : outcome::write_error;
  }
  if (needed == rewrite::none && !sync_and_close(out)) ok = false;
  return ok ? outcome::ok : outcome::write_error;
}

outcome sort_output(output& out, record_writer& w, std::span<std::uint8_t, rewrite_piece> piece,
                    rewrite needed, const volatile std::sig_atomic_t* stop) {
  if (needed == rewrite::none) return outcome::ok;
  const bool eten = needed == rewrite::eten_codes;
  // A CMEX file keeps its file order.
  order_buf order;
  if (eten)
    for (std::uint32_t k = 0; k < out.index.number; ++k) order[k] = static_cast<std::uint16_t>(k);
  else
    code_order(out.index, order);
  const head_buf head = finished_head(out);
  const rewrite_job job{head, out.index, out.ofsize, order, w.block, piece, eten, out.exists, stop};
  errno = 0;
  switch (rewrite_in_order(out.target, out.t_file, job)) {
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
  if (!sync_and_close(out)) return outcome::write_error;
  // Unsorted, a CWIN file is complete; a CMEX file without its ETen codes
  // is not what the run was to make.
  return eten ? outcome::write_error : outcome::sort_error;
}

}  // namespace glyforge::pattern
