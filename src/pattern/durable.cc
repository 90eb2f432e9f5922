#include "pattern/durable.h"

#include <cerrno>
#include <cstring>

namespace glyforge::pattern {

namespace {

int failure() { return errno != 0 ? errno : EIO; }

bool stopped(const volatile std::sig_atomic_t* stop) { return stop && *stop != 0; }

bool tmp_name(const char* target, tmp_name_buf& tmp) {
  const std::size_t dir = platform::dir_prefix(target);
  if (dir + sizeof tmp_prefix + 6 > tmp.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(tmp.data(), target, dir);
  std::memcpy(tmp.data() + dir, tmp_prefix, sizeof tmp_prefix - 1);
  std::memcpy(tmp.data() + dir + sizeof tmp_prefix - 1, "XXXXXX", 7);
  return true;
}

// Gives the temporary file up: closed, then removed (Windows removes no
// file that is open); errno stays the failure's.
durable_status give_up(durable_file& d, durable_status why) {
  const int saved = failure();
  d.file.close();
  if (d.made) platform::remove(d.tmp.data());
  d.made = false;
  errno = saved;
  return why;
}

}  // namespace

durable_file::~durable_file() {
  if (!made || placed) return;
  const int saved = errno;
  file.close();
  platform::remove(tmp.data());
  errno = saved;
}

durable_status begin_durable(durable_file& d, const char* target, bool lock) {
  d.target = target;
  d.made = d.placed = false;
  if (!tmp_name(target, d.tmp)) return durable_status::cannot_create;
  d.file = fd_file(platform::create_temp(d.tmp.data()));
  if (!d.file.is_open()) return durable_status::cannot_create;
  d.made = true;
  errno = 0;
  if (lock && !lock_now(d.file)) return give_up(d, durable_status::cannot_create);
  return durable_status::ok;
}

durable_status put_in_place(durable_file& d, const put_options& o) {
  errno = 0;
  if (o.sync_before && !platform::sync(d.file.fd)) return give_up(d, durable_status::write_error);
  // A file put there by something else than this run is not replaced.
  if (o.still_names && !names_file(*o.still_names, d.target)) {
    errno = EBUSY;
    return give_up(d, durable_status::write_error);
  }
  // One step: the name is never removed first, so a failure leaves it.
  if (stopped(o.stop)) return give_up(d, durable_status::stopped);
  const bool moved = o.how == placement::replace ? platform::replace(d.tmp.data(), d.target, o.held)
                                                 : platform::place_new(d.tmp.data(), d.target);
  if (!moved) {
    const bool taken = o.how == placement::create && errno == EEXIST;
    return give_up(d, taken ? durable_status::exists : durable_status::write_error);
  }
  d.placed = true;
  // Until its directory is on disk, the name may still lead to the old
  // file after a crash.
  errno = 0;
  bool synced = o.sync_before || platform::sync(d.file.fd);
  if (synced) synced = sync_dir_of(d.target);
  const int saved = failure();
  if (!d.file.close()) synced = false;
  else errno = saved;
  return synced ? durable_status::ok : durable_status::unsynced;
}

durable_status write_durable(const char* target, std::span<const std::uint8_t> data,
                             placement how, const volatile std::sig_atomic_t* stop) {
  if (how == placement::create && platform::name_exists(target)) {
    errno = EEXIST;
    return durable_status::exists;
  }
  durable_file d;
  const durable_status begun = begin_durable(d, target, false);
  if (begun != durable_status::ok) return begun;
  errno = 0;
  if (!platform::give_new_file_mode(d.file.fd)) return give_up(d, durable_status::cannot_create);
  if (!write_at(d.file, data.data(), data.size(), 0)) return give_up(d, durable_status::write_error);
  put_options o;
  o.how = how;
  o.stop = stop;
  const durable_status put = put_in_place(d, o);
  // A new name that may not survive a crash is taken back: the call fails
  // and leaves nothing. A replaced file cannot be given back.
  if (put == durable_status::unsynced && how == placement::create) {
    const int saved = errno;
    platform::remove(target);
    errno = saved;
  }
  return put;
}

}  // namespace glyforge::pattern
