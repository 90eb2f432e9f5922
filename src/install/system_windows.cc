// Windows: the font goes into the user's own fonts folder
// (%LOCALAPPDATA%\Microsoft\Windows\Fonts) and is linked, for this user
// alone, as the end-user-defined-character font of code page 950: the
// value SystemDefaultEUDCFont of HKEY_CURRENT_USER\EUDC\950, which GDI
// reads for every typeface, or a value named by one typeface (PMingLiU),
// which it reads for that typeface alone. Each holds the font's full path.
// GDI draws a character it finds in no typeface's own glyphs, at a code
// point of the user-defined range of code page 950 (U+E000-U+F6B0), from
// the EUDC font; EnableEUDC has it load the links again.
#include <windows.h>

#include <ft2build.h>
#include FT_FONT_FORMATS_H

#include <cerrno>
#include <cstring>

#include "install/system.h"
#include "messages/catalog.h"

namespace glyforge::install::sys {

namespace {

constexpr wchar_t eudc_key[] = L"EUDC\\950";
constexpr wchar_t default_value[] = L"SystemDefaultEUDCFont";

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void set_errno(LONG e) {
  errno = e == ERROR_ACCESS_DENIED ? EACCES : e == ERROR_FILE_NOT_FOUND ? ENOENT : EIO;
}

std::wstring value_of(const std::string& face) { return face.empty() ? default_value : wide(face); }

// Opens the user's EUDC links of code page 950 for reading: true with key
// null where there are none yet, false with errno set where it cannot.
bool open_links(HKEY& key) {
  key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, eudc_key, 0, KEY_QUERY_VALUE, &key);
  if (opened == ERROR_SUCCESS) return true;
  key = nullptr;
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  set_errno(opened);
  return false;
}

}  // namespace

bool user_fonts_folder(std::string& folder, std::string& why) {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    why = catalog::tr("LOCALAPPDATA names no folder for this user's fonts");
    return false;
  }
  folder = narrow(std::wstring(buf, n)) + "\\Microsoft\\Windows\\Fonts";
  return true;
}

bool make_folder(const std::string& folder) {
  const std::wstring w = wide(folder);
  for (std::size_t at = 0; at <= w.size(); ++at) {
    if (at < w.size() && w[at] != L'\\' && w[at] != L'/') continue;
    const std::wstring part = w.substr(0, at);
    // A drive ("C:") and the root are there.
    if (part.empty() || (part.size() == 2 && part[1] == L':')) continue;
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      set_errno(static_cast<LONG>(GetLastError()));
      return false;
    }
  }
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string path_in(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

bool font_fits(FT_Face face, fonts::file_magic kind, std::string& why) {
  // GDI links TrueType fonts of one face, by their Unicode characters.
  const char* format = FT_Get_Font_Format(face);
  if (kind != fonts::file_magic::sfnt || !format || std::strcmp(format, "TrueType") != 0) {
    why = catalog::tr("Windows links a TrueType font as the EUDC font (ptntool export -o NAME.TTE)");
    return false;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)
    for (FT_ULong cp = 0xE000; cp <= 0xF6B0; ++cp)
      if (FT_Get_Char_Index(face, cp) != 0) return true;
  why = catalog::tr("no glyph at the private-use code point of a Big5 user-defined code, where "
                    "Windows looks for the EUDC characters");
  return false;
}

std::string link_name(const std::string& face) {
  return face.empty() ? std::string(catalog::tr("the EUDC font of code page 950"))
                      : catalog::format(catalog::tr("the EUDC font of code page 950 for %s"),
                                        face.c_str());
}

bool linked(const std::string& path, const std::string& face, link_state& state, std::string& other) {
  state = link_state::none;
  HKEY key;
  if (!open_links(key)) return false;
  if (!key) return true;
  const std::wstring name = value_of(face);
  DWORD type = 0, size = 0;
  LONG got = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  std::wstring value;
  if (got == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    value.resize(size / sizeof(wchar_t) + 1);
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    got = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                           &size);
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
  }
  RegCloseKey(key);
  if (got == ERROR_FILE_NOT_FOUND || (got == ERROR_SUCCESS && value.empty())) return true;
  if (got != ERROR_SUCCESS) {
    set_errno(got);
    return false;
  }
  const std::wstring mine = wide(path);
  if (CompareStringOrdinal(value.c_str(), -1, mine.c_str(), -1, TRUE) == CSTR_EQUAL) {
    state = link_state::this_one;
  } else {
    state = link_state::other;
    other = narrow(value);
  }
  return true;
}

bool link(const std::string& path, const std::string& face) {
  HKEY key;
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, eudc_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                           nullptr);
  if (r != ERROR_SUCCESS) {
    set_errno(r);
    return false;
  }
  const std::wstring w = wide(path);
  r = RegSetValueExW(key, value_of(face).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                     static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    set_errno(r);
    return false;
  }
  return true;
}

bool unlink(const std::string& face) {
  HKEY key;
  LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, eudc_key, 0, KEY_SET_VALUE, &key);
  if (r != ERROR_SUCCESS) {
    set_errno(r);
    return false;
  }
  r = RegDeleteValueW(key, value_of(face).c_str());
  RegCloseKey(key);
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) {
    set_errno(r);
    return false;
  }
  return true;
}

bool links_to(const std::string& path, std::vector<std::string>& faces) {
  faces.clear();
  HKEY key;
  if (!open_links(key)) return false;
  if (!key) return true;
  const std::wstring mine = wide(path);
  LONG r = ERROR_SUCCESS;
  for (DWORD i = 0;; ++i) {
    // A value name has at most 16383 characters; a path here at most 32767.
    std::wstring name(16384, L'\0'), value(32768, L'\0');
    DWORD name_n = static_cast<DWORD>(name.size());
    DWORD value_n = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    DWORD type = 0;
    r = RegEnumValueW(key, i, name.data(), &name_n, nullptr, &type,
                      reinterpret_cast<BYTE*>(value.data()), &value_n);
    if (r == ERROR_NO_MORE_ITEMS) {
      r = ERROR_SUCCESS;
      break;
    }
    if (r == ERROR_MORE_DATA) continue;  // no path of ours
    if (r != ERROR_SUCCESS) break;
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    name.resize(name_n);
    value.resize(value_n / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    if (CompareStringOrdinal(value.c_str(), -1, mine.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
    faces.push_back(CompareStringOrdinal(name.c_str(), -1, default_value, -1, TRUE) == CSTR_EQUAL
                        ? std::string()
                        : narrow(name));
  }
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    set_errno(r);
    return false;
  }
  return true;
}

bool announce(const std::string&, std::string& why) {
  // Wine's GDI draws no EUDC fonts, and its EnableEUDC ends the program
  // that calls it (an unimplemented stub): under Wine the link is all.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
    why = catalog::tr("Wine does not show EUDC fonts: the link is made for Windows");
    return false;
  }
  // EnableEUDC is gdi32's, undocumented in its headers; looked up, so that
  // a system without it still runs the program.
  using enable_eudc = BOOL(WINAPI*)(BOOL);
  HMODULE gdi = GetModuleHandleW(L"gdi32.dll");
  if (!gdi) gdi = LoadLibraryW(L"gdi32.dll");
  const auto enable =
      gdi ? reinterpret_cast<enable_eudc>(reinterpret_cast<void*>(GetProcAddress(gdi, "EnableEUDC")))
          : nullptr;
  if (!enable || !enable(FALSE) || !enable(TRUE)) {
    why = catalog::tr("Windows did not load the EUDC links again: programs started from now on show "
                      "the characters");
    return false;
  }
  return true;
}

const char* shows_where() {
  return catalog::marked("programs started from now on show its characters");
}

}  // namespace glyforge::install::sys
