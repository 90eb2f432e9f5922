/*
 * Makes text out of files fit for the console one character at a time. Both text functions share
 * the same walk: printable ASCII passes through, control bytes are escaped, and a longer character
 * goes through a converter by itself, so one that fails becomes an escape and the text after it
 * still comes out. They ask the platform for the codeset on each call and keep no state between
 * calls.
 */
#include "ptntool/charset.h"

#include <cstdio>
#include <cstdlib>

#include "fonts/face.h"
#include "platform/platform.h"

namespace glyforge::ptntool {

namespace {

void escape(std::string& out, std::uint8_t b) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[b >> 4];
  out += digits[b & 0xF];
}

// The loop stops at the first difference or at the end of a, and the last comparison then holds
// only when both strings ended together: "big5" against "BIG5-HKSCS" stops at 0 against '-' and is
// false. Folding by hand covers ASCII letters alone, whatever the locale.
bool same_letters(const char* a, const char* b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (; *a && lower(*a) == lower(*b); ++a, ++b) {
  }
  return lower(*a) == lower(*b);
}

// Codesets whose bytes are the file's own.
bool is_big5_codeset(const char* set) {
  for (const char* name : {"BIG5", "BIG5-HKSCS", "BIG5HKSCS", "CP950"})
    if (same_letters(set, name)) return true;
  return false;
}

struct converter {
  platform::converter cd;
  explicit converter(const char* to) : cd(to, "BIG5") {}
  bool ok() const { return cd.ok(); }

  // One two-byte character; false when the target lacks it.
  bool convert(const std::uint8_t* ch, std::string& out) {
    char in[2] = {static_cast<char>(ch[0]), static_cast<char>(ch[1])};
    char buf[16];
    char* ip = in;
    char* op = buf;
    std::size_t il = 2, ol = sizeof buf;
    // Each character starts from the initial shift state and is closed by finish below, so plain
    // ASCII or an escape can follow it in the output.
    cd.reset();
    if (cd.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return false;
    // Some targets need a closing shift sequence.
    if (cd.finish(&op, &ol) == static_cast<std::size_t>(-1)) return false;
    out.append(buf, static_cast<std::size_t>(op - buf));
    return true;
  }
};

}  // namespace

std::string console_text(std::span<const std::uint8_t> big5) {
  const char* set = platform::console_codeset();
  const bool same = is_big5_codeset(set);
  // On a Big5 console the converter only tests whether a pair is a character; the file's own two
  // bytes are then written, not the converted ones.
  converter conv(same ? "BIG5" : set);
  std::string out;
  for (std::size_t i = 0; i < big5.size();) {
    const std::uint8_t b = big5[i];
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        escape(out, b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    const bool pair = i + 1 < big5.size() && b >= 0x81 && b <= 0xFE;
    std::string ch;
    if (pair && conv.ok() && conv.convert(&big5[i], ch)) {
      out += same ? std::string(reinterpret_cast<const char*>(&big5[i]), 2) : ch;
      i += 2;
      continue;
    }
    // Only the lead byte is used up, so the byte after it is judged afresh: B0 20 gives \xB0 and a
    // space.
    escape(out, b);
    ++i;
  }
  return out;
}

std::string console_text_of_utf8(const std::string& utf8) {
  const char* set = platform::console_codeset();
  platform::converter cd(set, "UTF-8");
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<std::uint8_t>(utf8[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        escape(out, b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (len == 1 || i + len > utf8.size()) {
      escape(out, b);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits, 0x0F for three bytes: E4 B8 AD gives 4, 38 and
    // 2D, joined six bits at a time into 4E2D.
    std::uint32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    std::string ch(utf8, i, len);
    char buf[16];
    char* ip = ch.data();
    char* op = buf;
    std::size_t il = len, ol = sizeof buf;
    bool ok = cd.ok();
    if (ok) {
      cd.reset();
      ok = cd.convert(&ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0 &&
           cd.finish(&op, &ol) != static_cast<std::size_t>(-1);
    }
    if (ok) {
      out.append(buf, static_cast<std::size_t>(op - buf));
    } else {
      char u[12];
      std::snprintf(u, sizeof u, "\\u%04X", static_cast<unsigned>(cp));
      out += u;
    }
    i += len;
  }
  return out;
}

// An empty variable is passed over like an unset one; with none of them set the result is 0.
std::uint16_t console_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return fonts::language_of_locale(v);
  return 0;
}

}  // namespace glyforge::ptntool
