// The platform on Windows (64-bit, built with mingw-w64).
//
// Names are kept in UTF-8: the arguments come from the wide command line,
// a line typed at the console is read as wide characters, and a line from
// a pipe or file is taken in the run's codeset. They go to the wide calls,
// so that names over MAX_PATH work through the \\?\ form, and are
// converted into the run's codeset only where a message shows them. Handles become C
// runtime descriptors, in binary mode, so that the units above keep one
// int for a file on both systems.
// rand_s, the C runtime's call of the system's random source.
#define _CRT_RAND_S
#include <windows.h>
#include <shellapi.h>

#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace glyforge::platform {

namespace {

// Windows lacks these; the numbers are Linux's, so that a stop request
// means the same on both.

// ---- Errors ----

int errno_of(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

void set_errno() { errno = errno_of(GetLastError()); }

// ---- Names ----

bool absolute(const std::wstring& w) {
  return (w.size() >= 3 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/')) ||
         (w.size() >= 2 && (w[0] == L'\\' || w[0] == L'/') && (w[1] == L'\\' || w[1] == L'/'));
}

// The wide form of a name; a long one (MAX_PATH or more, less room for the
// 8.3 name a directory may need) made absolute behind \\?\, the only form
// in which Windows takes it. Empty (errno set) when the bytes are no
// UTF-8.
std::wstring wide_name(const char* name) {
  const int n = static_cast<int>(std::strlen(name));
  if (n == 0) {
    errno = ENOENT;
    return {};
  }
  const int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, n, nullptr, 0);
  if (wn <= 0) {
    errno = EINVAL;
    return {};
  }
  std::wstring w(static_cast<std::size_t>(wn), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, n, w.data(), wn);
  if (w.size() < MAX_PATH - 12 || w.rfind(L"\\\\?\\", 0) == 0) return w;

  // The \\?\ form is taken literally: no '/', no "." or "..", so the name
  // is made whole first.
  const DWORD full = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (full == 0) {
    set_errno();
    return {};
  }
  std::wstring f(full, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), full, f.data(), nullptr);
  if (got == 0 || got >= full) {
    set_errno();
    return {};
  }
  f.resize(got);
  if (!absolute(f)) return w;
  if (f[0] == L'\\' && f[1] == L'\\') return L"\\\\?\\UNC\\" + f.substr(2);
  return L"\\\\?\\" + f;
}

// ---- Handles ----

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A descriptor for the handle, which it then owns; -1 (the handle closed)
// when the runtime has no room for one.
int descriptor(HANDLE h, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

// Every share mode: another program reading the file does not make this
// one fail, and the rewrite may put a new file in place of one held open.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool attributes(const std::wstring& w, DWORD& attr) {
  attr = GetFileAttributesW(w.c_str());
  return attr != INVALID_FILE_ATTRIBUTES;
}

// The reason a name was not found: ENOTDIR when what stands for one of
// its directories is a file, as POSIX tells it; ENOENT otherwise.
int not_found(const std::wstring& w) {
  std::size_t end = w.size();
  while (end > 0) {
    const std::size_t sep = w.find_last_of(L"\\/", end - 1);
    if (sep == std::wstring::npos || sep == 0) break;
    DWORD attr;
    if (attributes(w.substr(0, sep), attr))
      return attr & FILE_ATTRIBUTE_DIRECTORY ? ENOENT : ENOTDIR;
    end = sep;
  }
  return ENOENT;
}

// errno for the failure of a call on the name w.
void set_errno(const std::wstring& w) {
  const DWORD e = GetLastError();
  errno = e == ERROR_PATH_NOT_FOUND ? not_found(w) : errno_of(e);
}

}  // namespace

// ---- File names ----

bool is_separator(char c) { return c == '/' || c == '\\'; }

// In UTF-8 no byte of a character above ASCII is a separator.
std::size_t dir_prefix(const char* path) {
  std::size_t n = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i)
    if (is_separator(path[i]) || (i == 1 && path[i] == ':')) n = i + 1;
  return n;
}

bool dir_of(const char* path, char* dir, std::size_t size) {
  std::size_t n = dir_prefix(path);
  const char* from = path;
  if (n == 0) {
    from = ".";
    n = 1;
  } else {
    // The separator goes, unless it is the root's ("\\", "C:\\"); a bare
    // drive ("C:") is that drive's working directory.
    const bool drive = n >= 2 && path[1] == ':';
    const std::size_t root = drive ? 3 : 1;
    if (is_separator(path[n - 1]) && n > root) --n;
  }
  if (n + 1 > size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(dir, from, n);
  dir[n] = '\0';
  return true;
}

// ---- Descriptors ----

int open_existing(const char* name, access a) {
  const std::wstring w = wide_name(name);
  if (w.empty()) return -1;
  const DWORD want = a == access::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Directories open only with backup semantics; the caller then finds one.
  HANDLE h = CreateFileW(w.c_str(), want, share_all, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    DWORD attr;
    if (e == ERROR_ACCESS_DENIED && attributes(w, attr) && (attr & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
    } else {
      SetLastError(e);
      set_errno(w);
    }
    return -1;
  }
  if (a == access::update) {
    BY_HANDLE_FILE_INFORMATION fi;
    if (GetFileInformationByHandle(h, &fi) && (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(h);
      errno = EISDIR;
      return -1;
    }
  }
  return descriptor(h, a == access::read ? _O_RDONLY : _O_RDWR);
}

int create_new(const char* name) {
  const std::wstring w = wide_name(name);
  if (w.empty()) return -1;
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno(w);
    return -1;
  }
  return descriptor(h, _O_RDWR);
}

int create_temp(char* tmpl) {
  const std::size_t n = std::strlen(tmpl);
  if (n < 6 || std::strcmp(tmpl + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t v = seed;
    for (std::size_t i = 0; i < 6; ++i) {
      tmpl[n - 6 + i] = letters[v % 36];
      v /= 36;
    }
    const int fd = create_new(tmpl);
    if (fd >= 0 || errno != EEXIST) return fd;
    seed = seed * 6364136223846793005u + 1442695040888963407u;
  }
  errno = EEXIST;
  return -1;
}

namespace {
void unlock_name(int fd);
}  // namespace

bool close(int fd) {
  unlock_name(fd);
  return _close(fd) == 0;
}

std::int64_t read_at(int fd, void* buf, std::size_t n, std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD ask = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!ReadFile(handle_of(fd), buf, ask, &got, &o)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    set_errno();
    return -1;
  }
  return got;
}

std::int64_t read_some(int fd, void* buf, std::size_t n) {
  const DWORD ask = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!ReadFile(handle_of(fd), buf, ask, &got, nullptr)) {
    // A pipe whose writer has closed it has ended.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
    set_errno();
    return -1;
  }
  return got;
}

std::int64_t write_at(int fd, const void* buf, std::size_t n, std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD ask = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD put = 0;
  if (!WriteFile(handle_of(fd), buf, ask, &put, &o)) {
    set_errno();
    return -1;
  }
  return put;
}

bool same_file(const file_id& a, const file_id& b) {
  return a.device == b.device && a.inode == b.inode;
}

namespace {

bool info_of_handle(HANDLE h, file_info& info) {
  BY_HANDLE_FILE_INFORMATION fi;
  if (!GetFileInformationByHandle(h, &fi)) {
    // A pipe or a console: no file at all.
    if (GetFileType(h) != FILE_TYPE_DISK && GetFileType(h) != FILE_TYPE_UNKNOWN) {
      info = file_info{};
      return true;
    }
    set_errno();
    return false;
  }
  info = file_info{};
  info.directory = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.directory && GetFileType(h) == FILE_TYPE_DISK;
  info.size = (std::uint64_t{fi.nFileSizeHigh} << 32) | fi.nFileSizeLow;
  info.id = {fi.dwVolumeSerialNumber, (std::uint64_t{fi.nFileIndexHigh} << 32) | fi.nFileIndexLow};
  return true;
}

}  // namespace

bool info_of(int fd, file_info& info) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return info_of_handle(h, info);
}

bool info_of(const char* name, file_info& info) {
  const std::wstring w = wide_name(name);
  if (w.empty()) return false;
  HANDLE h = CreateFileW(w.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno(w);
    return false;
  }
  const bool ok = info_of_handle(h, info);
  CloseHandle(h);
  return ok;
}

bool set_blocking(int) { return true; }

bool sync(int fd) {
  if (FlushFileBuffers(handle_of(fd))) return true;
  set_errno();
  return false;
}

bool sync_data(int fd) { return sync(fd); }

bool sync_directory(const char*) { return true; }

bool can_add_name(const char* dir) {
  const std::wstring w = wide_name(dir);
  if (w.empty()) return false;
  DWORD attr;
  if (!attributes(w, attr)) {
    set_errno(w);
    return false;
  }
  if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = ENOTDIR;
    return false;
  }
  // What may be added to a directory is its access list's to say, read by
  // the system as it creates: a new empty file that goes with its handle
  // asks it, and leaves nothing behind.
  std::wstring probe = w;
  if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  for (unsigned n = 0; n < 16; ++n) {
    wchar_t tail[48];
    swprintf(tail, 48, L".glyforge-%lx-%x.tmp", GetCurrentProcessId(), n);
    HANDLE h = CreateFileW((probe + tail).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      set_errno();
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

bool remove(const char* name) {
  const std::wstring w = wide_name(name);
  if (w.empty()) return false;
  if (DeleteFileW(w.c_str())) return true;
  set_errno();
  return false;
}

// The rewrite keeps the name as it was given: a link on Windows is rare,
// and its target name might not fit the console's code page.
bool real_path(const char* name, char* buf, std::size_t size) {
  const std::size_t n = std::strlen(name);
  if (n + 1 > size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(buf, name, n + 1);
  return true;
}

// Windows files carry no permission bits; a new file inherits its
// directory's access rules, as the file it replaces did.
bool keep_owner_and_mode(int, const file_info&) { return true; }

bool give_new_file_mode(int) { return true; }

namespace {

// A move onto a name that another process holds open fails while it does
// (Windows cannot replace an open file). A run that finds the output in use
// holds it for a moment only, so the move is tried again for a while.
bool move_replacing(const std::wstring& from, const std::wstring& to) {
  for (int tries = 0;; ++tries) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD e = GetLastError();
    if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || tries >= 200) {
      SetLastError(e);
      return false;
    }
    Sleep(10);
  }
}

}  // namespace

// The lock on to stays: it is the name's (lock_exclusive), not the handle's,
// so no other run gets in while held is closed for the move.
bool replace(const char* from, const char* to, int held) {
  const std::wstring wf = wide_name(from);
  if (wf.empty()) return false;
  const std::wstring wt = wide_name(to);
  if (wt.empty()) return false;
  if (held >= 0) _close(held);
  const bool moved = move_replacing(wf, wt);
  const int saved = errno_of(GetLastError());
  if (held >= 0) {
    // The lowest free descriptor is held's own again; _dup2 makes sure.
    const int fd = open_existing(to, access::update);
    if (fd < 0) return false;
    if (fd != held) {
      const bool same = _dup2(fd, held) == 0;
      _close(fd);
      if (!same) return false;
    }
  }
  if (moved) return true;
  errno = saved;
  return false;
}

bool place_new(const char* from, const char* to) {
  const std::wstring wf = wide_name(from);
  if (wf.empty()) return false;
  const std::wstring wt = wide_name(to);
  if (wt.empty()) return false;
  if (MoveFileExW(wf.c_str(), wt.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  set_errno(wt);
  return false;
}

bool name_exists(const char* name) {
  const std::wstring w = wide_name(name);
  DWORD attr;
  return !w.empty() && attributes(w, attr);
}

unsigned long process_id() { return GetCurrentProcessId(); }

namespace {

// Windows locks are mandatory for the bytes they cover; this one covers a
// byte far past any pattern file, so that it keeps other runs out without
// keeping a reader from the records.
constexpr DWORD lock_low = 0xFFFFFFFE, lock_high = 0x7FFFFFFF;

bool lock_byte(HANDLE h) {
  OVERLAPPED o{};
  o.Offset = lock_low;
  o.OffsetHigh = lock_high;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o) != 0;
}

void unlock_byte(HANDLE h) {
  OVERLAPPED o{};
  o.Offset = lock_low;
  o.OffsetHigh = lock_high;
  UnlockFileEx(h, 0, 1, 0, &o);
}

// A byte-range lock lives with its handle, and the rewrite must close the
// handle on the old file to put the new one at its name. So the lock is
// also held on the name: a named mutex for the file's full name, owned by
// the run from its lock to the close of that descriptor (or its end),
// through the move. A run that gets the byte of the old file in that moment
// still finds the name taken.
struct name_lock {
  int fd = -1;
  std::uint64_t key = 0;
  HANDLE mutex = nullptr;
};
std::array<name_lock, 8> name_locks;

// FNV-1a over the full name in upper case: Windows names ignore case.
bool name_key(HANDLE h, std::uint64_t& key) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), 0);
  if (n >= path.size()) {
    path.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  if (n == 0 || n >= path.size()) return false;
  path.resize(n);
  LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.data(), static_cast<int>(n), path.data(),
               static_cast<int>(n));
  key = 14695981039346656037u;
  for (wchar_t c : path) {
    key ^= static_cast<std::uint16_t>(c);
    key *= 1099511628211u;
  }
  return true;
}

HANDLE name_mutex(std::uint64_t key) {
  wchar_t name[64];
  for (const wchar_t* space : {L"Global", L"Local"}) {
    swprintf(name, 64, L"%ls\\glyforge-output-%016llx", space,
             static_cast<unsigned long long>(key));
    HANDLE m = CreateMutexW(nullptr, FALSE, name);
    if (m) return m;
  }
  return nullptr;
}

lock_result lock_name(int fd, HANDLE h) {
  name_lock* slot = nullptr;
  for (name_lock& l : name_locks)
    if (l.fd < 0 && !slot) slot = &l;
  std::uint64_t key = 0;
  if (!slot || !name_key(h, key)) {
    errno = slot ? errno_of(GetLastError()) : EMFILE;
    return lock_result::error;
  }
  // A mutex is its owner's again and again: this process holding the name
  // through another descriptor counts as busy, as a second flock would.
  for (const name_lock& l : name_locks)
    if (l.fd >= 0 && l.key == key) return lock_result::busy;
  HANDLE m = name_mutex(key);
  if (!m) {
    set_errno();
    return lock_result::error;
  }
  const DWORD w = WaitForSingleObject(m, 0);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    CloseHandle(m);
    if (w == WAIT_TIMEOUT) return lock_result::busy;
    set_errno();
    return lock_result::error;
  }
  *slot = {fd, key, m};
  return lock_result::ok;
}

void unlock_name(int fd) {
  for (name_lock& l : name_locks) {
    if (l.fd != fd) continue;
    ReleaseMutex(l.mutex);
    CloseHandle(l.mutex);
    l = name_lock{};
  }
}

}  // namespace

lock_result lock_exclusive(int fd) {
  HANDLE h = handle_of(fd);
  if (!lock_byte(h)) {
    const DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return lock_result::busy;
    errno = errno_of(e);
    return lock_result::error;
  }
  const lock_result r = lock_name(fd, h);
  if (r != lock_result::ok) unlock_byte(h);
  return r;
}

// A reader's lock: the same byte, shared, and no name lock. Readers keep
// each other company and keep a writer out while they read.
lock_result lock_shared(int fd) {
  OVERLAPPED o{};
  o.Offset = lock_low;
  o.OffsetHigh = lock_high;
  if (LockFileEx(handle_of(fd), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) return lock_result::ok;
  const DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return lock_result::busy;
  errno = errno_of(e);
  return lock_result::error;
}

std::FILE* stream_of(int fd, const char* mode) { return _fdopen(fd, mode); }

std::FILE* temp_stream() {
  std::array<wchar_t, MAX_PATH + 1> dir{};
  std::array<wchar_t, MAX_PATH + 1> name{};
  const DWORD n = GetTempPathW(static_cast<DWORD>(dir.size()), dir.data());
  if (n == 0 || n >= dir.size() || GetTempFileNameW(dir.data(), L"ptn", 0, name.data()) == 0) {
    set_errno();
    return nullptr;
  }
  // GetTempFileNameW made the file; this opens it to be deleted on close.
  HANDLE h = CreateFileW(name.data(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno();
    DeleteFileW(name.data());
    return nullptr;
  }
  const int fd = descriptor(h, _O_RDWR);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "w+b");
  if (!f) _close(fd);
  return f;
}

// ---- Console ----

namespace {

// A Ctrl-C or Ctrl-Break before watch_stops (at a prompt) ends the run as
// SIGINT's default does on POSIX: at once, with 128 + 2; closing the
// console as SIGHUP's, with 128 + 1. A line read at the console that the
// key cut short waits for this.
BOOL WINAPI on_control_default(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ExitProcess(128 + sig_int);
    case CTRL_CLOSE_EVENT:
      ExitProcess(128 + sig_hup);
    default:
      return FALSE;
  }
}

// True when this process is the only one on its console: Windows made the
// console for it (it was started from Explorer), and the console goes with
// it. Under Wine started from a Unix terminal it is alone on its console
// too, but that console is the terminal, which stays.
bool own_console() {
  DWORD ids[2];
  if (GetConsoleProcessList(ids, 2) != 1) return false;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
}

// A window that closes with the program would take its last words with it.
void wait_before_closing() {
  if (!own_console()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode, put;
  static constexpr wchar_t text[] = L"\r\nPress any key to close this window.";
  if (GetConsoleMode(out, &mode)) WriteConsoleW(out, text, DWORD{sizeof text / sizeof text[0] - 1}, &put, nullptr);
  (void)_getwch();
}

}  // namespace

void init_console() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleCtrlHandler(on_control_default, TRUE);
  static bool waits = false;
  if (!waits && own_console()) waits = std::atexit(wait_before_closing) == 0;
}


namespace {

// The console input behind f, or null.
HANDLE console_input(std::FILE* f) {
  const int fd = _fileno(f);
  if (fd < 0) return nullptr;
  HANDLE h = handle_of(fd);
  DWORD mode;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

// Ctrl-C as a key for the life of the object, as on a raw terminal.
struct raw_console {
  HANDLE h;
  DWORD saved = 0;
  bool on = false;
  explicit raw_console(HANDLE h_) : h(h_) {
    if (GetConsoleMode(h, &saved))
      on = SetConsoleMode(h, saved & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  }
  ~raw_console() {
    if (on) SetConsoleMode(h, saved);
  }
  raw_console(const raw_console&) = delete;
  raw_console& operator=(const raw_console&) = delete;
};

}  // namespace

namespace {
// The console behind a stream that the output relay passes on, or null.
HANDLE relayed_console(std::FILE* f);
}  // namespace

bool is_terminal(std::FILE* f) {
  if (relayed_console(f)) return true;
  const int fd = _fileno(f);
  if (fd < 0) return false;
  DWORD mode;
  HANDLE h = handle_of(fd);
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

unsigned terminal_columns(std::FILE* f) {
  const int fd = _fileno(f);
  if (fd < 0) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE h = relayed_console(f) ? relayed_console(f) : handle_of(fd);
  if (h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) return 0;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? static_cast<unsigned>(width) : 0;
}

// _getwch gives a key without a character as 0 or 0xE0 followed by its
// scan code, and any character whole. A character above ASCII stands for
// itself as 0x80: the question takes only y and Y.
key_status read_terminal_key(std::FILE* f, unsigned char& key) {
  HANDLE h = console_input(f);
  if (!h) return key_status::not_terminal;
  raw_console raw(h);
  const wint_t c = _getwch();
  if (c == WEOF) return key_status::end;
  if (c == 0 || c == 0xE0) {
    if (_kbhit()) (void)_getwch();
    key = 0;
    return key_status::ok;
  }
  // The second half of a character beyond the BMP.
  if (c >= 0xD800 && c < 0xDC00 && _kbhit()) (void)_getwch();
  key = c < 0x80 ? static_cast<unsigned char>(c) : 0x80;
  return key_status::ok;
}

bool write_error_output(std::string_view s) {
  while (!s.empty()) {
    const unsigned ask = s.size() > 0x10000 ? 0x10000u : static_cast<unsigned>(s.size());
    const int n = _write(_fileno(stderr), s.data(), ask);
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

unsigned console_code_page() { return GetConsoleOutputCP(); }

namespace {

// The codeset that the first non-empty of LC_ALL, LC_CTYPE and LANG names
// (language[_territory][.codeset][@modifier]), into buf; false when none
// names one.
bool locale_codeset(char* buf, std::size_t size) {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    const char* dot = std::strchr(value, '.');
    if (!dot) return false;
    std::size_t n = std::strcspn(dot + 1, "@");
    if (n == 0 || n + 1 > size) return false;
    std::memcpy(buf, dot + 1, n);
    buf[n] = '\0';
    return true;
  }
  return false;
}

}  // namespace

bool relaying_utf8();

const char* console_codeset() {
  if (relaying_utf8()) return "UTF-8";
  static char name[32];
  if (locale_codeset(name, sizeof name)) return name;
  const UINT cp = GetConsoleOutputCP();
  if (cp == CP_UTF8) return "UTF-8";
  std::snprintf(name, sizeof name, "CP%u", cp != 0 ? cp : GetACP());
  return name;
}

// ---- Codesets ----

namespace {

// s without '-' and '_', in lower case, compared with name.
bool names(const char* s, const char* name) {
  for (;; ++s) {
    if (*s == '-' || *s == '_') continue;
    char c = *s;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *name) return false;
    if (c == '\0') return true;
    ++name;
  }
}

// Windows's number for UTF-32BE, which its conversion calls do not take:
// it is made here from UTF-16, as a target only.
constexpr UINT utf32be = 12001;

UINT code_page(const char* set) {
  if (names(set, "utf32be") || names(set, "ucs4be") || names(set, "ucs4")) return utf32be;
  if (names(set, "big5") || names(set, "big5hkscs") || names(set, "cp950")) return 950;
  if (names(set, "utf8")) return CP_UTF8;
  if (names(set, "ansix3.41968") || names(set, "ascii") || names(set, "usascii")) return 20127;
  if (names(set, "iso88591") || names(set, "latin1")) return 28591;
  if ((set[0] == 'C' || set[0] == 'c') && (set[1] == 'P' || set[1] == 'p') && set[2] >= '1' &&
      set[2] <= '9') {
    char* end = nullptr;
    const unsigned long n = std::strtoul(set + 2, &end, 10);
    if (*end == '\0' && n < 65536 && IsValidCodePage(static_cast<UINT>(n))) return static_cast<UINT>(n);
  }
  return 0;
}

// Bytes of the character that starts at p in the code page: 0 when p
// holds no whole character of it (fewer than n bytes).
std::size_t char_length(UINT cp, const unsigned char* p, std::size_t n) {
  if (cp == CP_UTF8) {
    const std::size_t len = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    return len <= n ? len : 0;
  }
  if (p[0] >= 0x80 && IsDBCSLeadByteEx(cp, p[0])) return n >= 2 ? 2 : 0;
  return 1;
}

}  // namespace

converter::converter(const char* to, const char* from) : from_(code_page(from)), to_(code_page(to)) {}

converter::~converter() = default;

bool converter::ok() const { return from_ != 0 && from_ != utf32be && to_ != 0; }

void converter::reset() {}

// One character at a time, so that a failure stops behind the last whole
// one as iconv's does.
std::size_t converter::convert(char** in, std::size_t* in_left, char** out,
                               std::size_t* out_left) {
  if (!ok()) {
    errno = EBADF;
    return static_cast<std::size_t>(-1);
  }
  if (!in || !*in) return 0;
  while (*in_left > 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(*in);
    const std::size_t len = char_length(from_, p, *in_left);
    if (len == 0) {
      errno = EINVAL;
      return static_cast<std::size_t>(-1);
    }
    const int ilen = static_cast<int>(len);
    wchar_t w[4];
    const int wn = MultiByteToWideChar(from_, MB_ERR_INVALID_CHARS, *in, ilen, w, 4);
    char back[8];
    BOOL back_defaulted = FALSE;
    // A character that the code page cannot give back at all is one it
    // does not hold, though it came out as the default character. One that
    // comes back as another code (Big5 A2CC and A451 are both U+5341) is
    // held, as glibc's BIG5 holds it.
    if (wn <= 0 ||
        (from_ != CP_UTF8 &&
         (WideCharToMultiByte(from_, WC_NO_BEST_FIT_CHARS, w, wn, back, sizeof back, nullptr,
                              &back_defaulted) <= 0 ||
          back_defaulted))) {
      errno = EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    char buf[8];
    BOOL defaulted = FALSE;
    const bool utf8 = to_ == CP_UTF8;
    int bn = 0;
    if (to_ == utf32be) {
      for (int i = 0; i < wn && bn + 4 <= static_cast<int>(sizeof buf); ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(w[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wn) {
          c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(w[++i]) - 0xDC00);
        }
        for (int k = 3; k >= 0; --k) buf[bn++] = static_cast<char>((c >> (8 * k)) & 0xFF);
      }
    } else {
      bn = WideCharToMultiByte(to_, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, w, wn, buf, sizeof buf,
                               nullptr, utf8 ? nullptr : &defaulted);
    }
    if (bn <= 0 || defaulted) {
      errno = EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    if (static_cast<std::size_t>(bn) > *out_left) {
      errno = E2BIG;
      return static_cast<std::size_t>(-1);
    }
    std::memcpy(*out, buf, static_cast<std::size_t>(bn));
    *out += bn;
    *out_left -= static_cast<std::size_t>(bn);
    *in += len;
    *in_left -= len;
  }
  return 0;
}

std::size_t converter::finish(char**, std::size_t*) {
  if (ok()) return 0;
  errno = EBADF;
  return static_cast<std::size_t>(-1);
}

// ---- Text of the run ----

namespace {

// The run's text codeset as a code page; 0 until set_text_codeset.
UINT text_cp = 0;

UINT text_code_page() {
  if (text_cp != 0) return text_cp;
  const UINT cp = GetConsoleOutputCP();
  return cp != 0 ? cp : GetACP();
}

std::wstring wide_of(UINT cp, std::string_view s, DWORD flags) {
  if (s.empty()) return {};
  const int n = static_cast<int>(s.size());
  const int wn = MultiByteToWideChar(cp, flags, s.data(), n, nullptr, 0);
  if (wn <= 0) return {};
  std::wstring w(static_cast<std::size_t>(wn), L'\0');
  MultiByteToWideChar(cp, flags, s.data(), n, w.data(), wn);
  return w;
}

std::string bytes_of(UINT cp, const std::wstring& w) {
  if (w.empty()) return {};
  const int n = static_cast<int>(w.size());
  const bool utf8 = cp == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int bn = WideCharToMultiByte(cp, flags, w.data(), n, nullptr, 0, utf8 ? nullptr : "?", nullptr);
  if (bn <= 0) return {};
  std::string b(static_cast<std::size_t>(bn), '\0');
  WideCharToMultiByte(cp, flags, w.data(), n, b.data(), bn, utf8 ? nullptr : "?", nullptr);
  return b;
}

HANDLE console_output(std::FILE* f) {
  const int fd = _fileno(f);
  if (fd < 0) return nullptr;
  HANDLE h = handle_of(fd);
  DWORD mode;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

}  // namespace

// The C runtime's own split of the wide command line, as wmain gets it.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand, int* info);

void take_arguments(int& argc, char**& argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  int n = 0;
  wchar_t** w = nullptr;
  wchar_t** env = nullptr;
  int info = 0;
  if (__wgetmainargs(&n, &w, &env, 0, &info) != 0 || !w) return;
  args.clear();
  for (int i = 0; i < n; ++i) {
    const std::wstring one(w[i]);
    args.push_back(one.empty() ? std::string() : bytes_of(CP_UTF8, one));
  }
  pointers.clear();
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = n;
  argv = pointers.data();
}

bool names_utf8() { return true; }

void set_text_codeset(const char* codeset) {
  const UINT cp = code_page(codeset);
  text_cp = cp == utf32be ? 0 : cp;
}

std::string shown_text(std::string_view s) {
  bool plain = true;
  for (char c : s) plain = plain && static_cast<unsigned char>(c) < 0x80;
  if (plain) return std::string(s);
  const std::wstring w = wide_of(CP_UTF8, s, MB_ERR_INVALID_CHARS);
  if (w.empty()) {
    // No UTF-8: bytes that a pipe gave in some other codeset.
    std::string b(s);
    for (char& c : b)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return b;
  }
  return bytes_of(text_code_page(), w);
}

bool write_text(std::FILE* f, std::string_view s) {
  HANDLE h = console_output(f);
  if (!h) {
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), f) != s.size()) return false;
    return std::fflush(f) == 0;
  }
  if (std::fflush(f) != 0) return false;
  const std::wstring w = wide_of(text_code_page(), s, 0);
  std::size_t done = 0;
  while (done < w.size()) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(w.size() - done, 0x4000));
    DWORD put = 0;
    if (!WriteConsoleW(h, w.data() + done, ask, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

key_status read_console_line(std::FILE* f, std::string& line) {
  HANDLE h = console_input(f);
  if (!h) return key_status::not_terminal;
  std::wstring w;
  for (;;) {
    wchar_t buf[256];
    DWORD got = 0;
    if (!ReadConsoleW(h, buf, 256, &got, nullptr) || got == 0) {
      // A Ctrl-C ends the read before its handler ends the process.
      Sleep(500);
      if (w.empty()) return key_status::end;
      break;
    }
    w.append(buf, got);
    if (w.back() == L'\n') break;
  }
  if (!w.empty() && w.back() == L'\n') w.pop_back();
  if (!w.empty() && w.back() == L'\r') w.pop_back();
  // Ctrl-Z at the start of a line is the end of the input.
  if (!w.empty() && w[0] == 0x1A) return key_status::end;
  line = bytes_of(CP_UTF8, w);
  return key_status::ok;
}

void name_from_bytes(char* name, std::size_t size) {
  const std::string_view s(name);
  const UINT cp = text_code_page();
  if (cp == CP_UTF8) return;
  bool plain = true;
  for (char c : s) plain = plain && static_cast<unsigned char>(c) < 0x80;
  if (plain) return;
  const std::wstring w = wide_of(cp, s, MB_ERR_INVALID_CHARS);
  if (w.empty()) return;
  const std::string u = bytes_of(CP_UTF8, w);
  if (u.empty() || u.size() >= size) return;
  std::memcpy(name, u.c_str(), u.size() + 1);
}

namespace {

struct relay {
  std::FILE* stream = nullptr;
  HANDLE console = nullptr;  // a handle of its own on the console
  HANDLE from = nullptr;     // the pipe's read end
  HANDLE thread = nullptr;
  bool failed = false;       // a write to the console failed
};
std::array<relay, 2> relays;

// While standard output goes through the relay, the program writes UTF-8
// (console_codeset says so), names and all, and the console is given every
// character of it.
bool relayed_utf8 = false;

// Bytes in front of the first character cut short at the end.
std::size_t whole_chars(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len =
        char_length(CP_UTF8, reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
    if (len == 0) break;
    i += len;
  }
  return i;
}

DWORD WINAPI pass_on(void* arg) {
  relay& r = *static_cast<relay*>(arg);
  std::string pending;
  char buf[4096];
  DWORD got = 0;
  for (;;) {
    const bool more = ReadFile(r.from, buf, sizeof buf, &got, nullptr) && got > 0;
    if (more) pending.append(buf, got);
    const std::size_t n = more ? whole_chars(pending) : pending.size();
    const std::wstring w = wide_of(CP_UTF8, std::string_view(pending.data(), n), 0);
    DWORD put = 0;
    for (std::size_t done = 0; !r.failed && done < w.size(); done += put)
      r.failed = !WriteConsoleW(r.console, w.data() + done, static_cast<DWORD>(w.size() - done),
                                &put, nullptr) ||
                 put == 0;
    pending.erase(0, n);
    if (!more) return 0;
  }
}

}  // namespace

void begin_output_relay() {
  std::FILE* streams[2] = {stdout, stderr};
  for (std::size_t i = 0; i < relays.size(); ++i) {
    relay& r = relays[i];
    HANDLE console = console_output(streams[i]);
    if (!console) continue;
    HANDLE self = GetCurrentProcess();
    HANDLE to = nullptr;
    if (!DuplicateHandle(self, console, self, &r.console, 0, FALSE, DUPLICATE_SAME_ACCESS)) continue;
    if (!CreatePipe(&r.from, &to, nullptr, 0)) {
      CloseHandle(r.console);
      r = relay{};
      continue;
    }
    std::fflush(streams[i]);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(to), _O_BINARY);
    r.thread = fd >= 0 ? CreateThread(nullptr, 0, pass_on, &r, 0, nullptr) : nullptr;
    if (!r.thread || _dup2(fd, _fileno(streams[i])) != 0) {
      if (fd >= 0)
        _close(fd);
      else
        CloseHandle(to);
      if (r.thread) {
        WaitForSingleObject(r.thread, INFINITE);
        CloseHandle(r.thread);
      }
      CloseHandle(r.from);
      CloseHandle(r.console);
      r = relay{};
      continue;
    }
    _close(fd);
    r.stream = streams[i];
  }
  relayed_utf8 = relays[0].stream != nullptr;
  if (relayed_utf8) text_cp = CP_UTF8;
}

bool relaying_utf8() { return relayed_utf8; }

namespace {
HANDLE relayed_console(std::FILE* f) {
  for (const relay& r : relays)
    if (r.stream && r.stream == f) return r.console;
  return nullptr;
}
}  // namespace

// The console goes back under the stream's descriptor, which closes the
// pipe: the thread passes on what is left and ends.
bool end_output_relay() {
  bool ok = true;
  for (relay& r : relays) {
    if (!r.stream) continue;
    std::fflush(r.stream);
    HANDLE self = GetCurrentProcess();
    HANDLE back = nullptr;
    int fd = -1;
    if (DuplicateHandle(self, r.console, self, &back, 0, FALSE, DUPLICATE_SAME_ACCESS))
      fd = _open_osfhandle(reinterpret_cast<intptr_t>(back), _O_BINARY);
    if (fd < 0 || _dup2(fd, _fileno(r.stream)) != 0) _close(_fileno(r.stream));
    if (fd >= 0) _close(fd);
    WaitForSingleObject(r.thread, INFINITE);
    if (r.failed && &r == &relays[0]) ok = false;
    CloseHandle(r.thread);
    CloseHandle(r.from);
    CloseHandle(r.console);
    r = relay{};
  }
  relayed_utf8 = false;
  return ok;
}

// ---- Signals ----

// Writes to a closed pipe fail with EPIPE on Windows already.
void ignore_broken_pipe() {}

namespace {

// The control handler runs on a thread of its own; the note is one int,
// set once from 0.
void note(int sig) {
  if (stop_signal == 0) stop_signal = sig;
}

BOOL WINAPI on_control(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      note(sig_int);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      note(sig_hup);
      return TRUE;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      note(sig_term);
      return TRUE;
    default:
      return FALSE;
  }
}

extern "C" void on_signal(int) {
  note(sig_term);
  std::signal(SIGTERM, on_signal);
}

bool control_caught = false;
bool term_caught = false;
void (*saved_term)(int) = SIG_DFL;

}  // namespace

void watch_stops() {
  stop_signal = 0;
  control_caught = SetConsoleCtrlHandler(on_control, TRUE) != 0;
  saved_term = std::signal(SIGTERM, on_signal);
  term_caught = saved_term != SIG_ERR;
  // A SIGTERM the process was started to ignore stays ignored.
  if (saved_term == SIG_IGN) {
    std::signal(SIGTERM, SIG_IGN);
    term_caught = false;
  }
}

void unwatch_stops() {
  if (control_caught) SetConsoleCtrlHandler(on_control, FALSE);
  if (term_caught) std::signal(SIGTERM, saved_term);
  control_caught = term_caught = false;
}


// ---- Browser ----

bool random_bytes(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    unsigned int r = 0;
    if (rand_s(&r) != 0) return false;
    const std::size_t k = n < sizeof r ? n : sizeof r;
    std::memcpy(p, &r, k);
    p += k;
    n -= k;
  }
  return true;
}

bool open_in_browser(const char* url) {
  // The address is handed to the shell as a document to open, which
  // starts the user's browser; it is ours, an http address on 127.0.0.1.
  const std::wstring w = wide_of(CP_UTF8, url, MB_ERR_INVALID_CHARS);
  if (w.empty()) {
    errno = EINVAL;
    return false;
  }
  const auto done = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (done <= 32) {
    errno = ENOENT;
    return false;
  }
  return true;
}

const char* browser_opener() { return "the browser"; }

}  // namespace glyforge::platform
