#include "ptntool/text_convert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "codes/codes.h"
#include "fonts/ink.h"

namespace glyforge::ptntool {

namespace {

// ---- Constants ----

constexpr std::size_t usr_codes = codes::eten_last - codes::eten_first + 1;  // 5809
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
constexpr std::uint32_t bom = 0xFEFF;
constexpr std::array<std::uint8_t, 3> utf8_bom = {0xEF, 0xBB, 0xBF};
constexpr std::array<std::uint8_t, 3> utf8_replacement = {0xEF, 0xBF, 0xBD};

constexpr bool lead_byte(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool trail_byte(std::uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}
// What a byte can be in Big5, for the scan of a text: a trail byte that is
// also a lead byte of a standard code has both bits.
enum : std::uint8_t { other = 0, trail = 1, standard_lead = 2 };
constexpr std::array<std::uint8_t, 256> byte_class = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    const auto c = static_cast<std::uint8_t>(b);
    t[b] = static_cast<std::uint8_t>((trail_byte(c) ? trail : other) |
                                     (c >= 0xA1 && c <= 0xF9 ? standard_lead : other));
  }
  return t;
}();

// The lead bytes of the user-defined areas: 81..A0 and FA..FE.
constexpr bool usr_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0xA0) || b >= 0xFA; }

std::size_t usr_position(std::uint16_t code) {
  return static_cast<std::size_t>(codes::big2eten(code) - codes::eten_first);
}

// The UTF-8 bytes of a code point, their number.
std::size_t put_utf8(std::uint32_t cp, std::uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<std::uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | cp >> 6);
    out[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | cp >> 12);
    out[1] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | cp >> 18);
  out[1] = static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

// ---- UTF-8 reading ----

enum class utf8_read {
  ok,   // one whole character
  bad,  // size bytes that begin no character (the longest start that could)
  cut,  // size bytes that begin a character, and the input ends there
};

// The character at p, before end: its code point and size. Only the
// shortest form of a scalar value is a character (no surrogates, nothing
// past U+10FFFF); of a bad sequence, size is at least 1.
utf8_read read_utf8(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp,
                    std::size_t& size) {
  const std::uint8_t b = p[0];
  std::size_t n;
  std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (b < 0x80) {
    cp = b;
    size = 1;
    return utf8_read::ok;
  } else if (b < 0xC2) {
    size = 1;
    return utf8_read::bad;
  } else if (b < 0xE0) {
    n = 2, cp = b & 0x1Fu;
  } else if (b < 0xF0) {
    n = 3, cp = b & 0x0Fu;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b < 0xF5) {
    n = 4, cp = b & 0x07u;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    size = 1;
    return utf8_read::bad;
  }
  std::size_t i = 1;
  for (; i < n && p + i < end; ++i) {
    const std::uint8_t c = p[i];
    if (i == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) {
      size = i;
      return utf8_read::bad;
    }
    cp = cp << 6 | (c & 0x3Fu);
  }
  size = i;
  return i == n ? utf8_read::ok : utf8_read::cut;
}

}  // namespace

// ---- The maps ----

bool text_codes::add_map(std::string_view text, std::size_t map, text_map_fault& fault) {
  std::size_t line = 0;
  std::vector<fonts::char_pick> picks;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string_view one = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    picks.clear();
    std::size_t at = 0;
    if (const fonts::map_error e = fonts::parse_map(one, picks, at); e != fonts::map_error::none) {
      fault = {};
      fault.what = text_map_error::bad_line;
      fault.form = e;
      fault.at.map = map;
      fault.at.line = line;
      return false;
    }
    for (const fonts::char_pick& p : picks) {
      const text_pair pair{p, map, line};
      if (codes::usr_code(p.code) != 1) {
        fault = {};
        fault.what = text_map_error::standard_code;
        fault.at = pair;
        return false;
      }
      pairs_.push_back(pair);
    }
  }
  return true;
}

bool text_codes::finish(text_target to, text_map_fault& fault) {
  fault = {};
  // The first line of each code; a later line with another code point is
  // refused, one that says the same again is passed over.
  std::vector<std::size_t> first(usr_codes, none);
  std::vector<text_pair> kept;
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    const text_pair& p = pairs_[i];
    std::size_t& f = first[usr_position(p.pick.code)];
    if (f == none) {
      f = i;
      kept.push_back(p);
    } else if (pairs_[f].pick.code_point != p.pick.code_point) {
      fault.what = text_map_error::code_twice;
      fault.at = p;
      fault.other = pairs_[f];
      return false;
    }
  }
  // kept is in map order, so a stable sort leaves each code point's lines
  // in the order given.
  std::stable_sort(kept.begin(), kept.end(), [](const text_pair& a, const text_pair& b) {
    return a.pick.code_point < b.pick.code_point;
  });
  if (to == text_target::big5) {
    const auto order = [](const text_pair& p) { return std::pair{p.map, p.line}; };
    const text_pair* worst = nullptr;
    const text_pair* worst_other = nullptr;
    for (std::size_t i = 1; i < kept.size(); ++i) {
      if (kept[i].pick.code_point != kept[i - 1].pick.code_point) continue;
      // The first line of the code point is the one before the run.
      std::size_t head = i - 1;
      while (head > 0 && kept[head - 1].pick.code_point == kept[i].pick.code_point) --head;
      if (!worst || order(kept[i]) < order(*worst)) {
        worst = &kept[i];
        worst_other = &kept[head];
      }
    }
    if (worst) {
      fault.what = text_map_error::code_point_twice;
      fault.at = *worst;
      fault.other = *worst_other;
      return false;
    }
  }
  by_code_.assign(usr_codes, 0);
  for (const text_pair& p : kept) by_code_[usr_position(p.pick.code)] = p.pick.code_point;
  by_code_point_ = std::move(kept);
  return true;
}

std::uint32_t text_codes::code_point_of(std::uint16_t code) const {
  if (by_code_.empty() || codes::usr_code(code) != 1) return 0;
  return by_code_[usr_position(code)];
}

std::uint16_t text_codes::code_of(std::uint32_t code_point) const {
  const auto it = std::lower_bound(
      by_code_point_.begin(), by_code_point_.end(), code_point,
      [](const text_pair& p, std::uint32_t cp) { return p.pick.code_point < cp; });
  return it != by_code_point_.end() && it->pick.code_point == code_point ? it->pick.code : 0;
}

// ---- Converting ----

text_converter::text_converter(const text_codes& codes, const text_settings& s)
    : codes_(codes),
      set_(s),
      conv_(s.to == text_target::utf8 ? "UTF-8" : "CP950",
            s.to == text_target::utf8 ? "CP950" : "UTF-8") {
  if (s.to == text_target::utf8) {
    utf8_of_.resize(usr_codes);
    mapped_.resize(usr_codes);
    for (std::size_t i = 0; i < usr_codes; ++i) {
      const auto code = codes::eten2big(static_cast<std::uint16_t>(codes::eten_first + i));
      std::uint32_t cp = codes.code_point_of(code);
      mapped_[i] = cp != 0;
      if (cp == 0) cp = fonts::pua_of(code);
      utf8_of_[i][4] = static_cast<std::uint8_t>(put_utf8(cp, utf8_of_[i].data()));
    }
  } else {
    special_.assign(0x10000 / 64, 0);
    const auto mark = [this](std::uint32_t cp) { special_[cp >> 6] |= std::uint64_t{1} << (cp & 63); };
    for (std::uint32_t cp = codes::eten_first; cp <= codes::eten_last; ++cp) mark(cp);
    for (const text_pair& p : codes.pairs()) {
      if (p.pick.code_point < 0x10000) {
        mark(p.pick.code_point);
        if (p.pick.code_point < 0x80) ascii_special_ = true;
      } else {
        astral_special_ = true;
      }
    }
  }
}

bool text_converter::special(std::uint32_t cp) const {
  if (cp < 0x10000) return (special_[cp >> 6] >> (cp & 63) & 1) != 0;
  return astral_special_ && codes_.code_of(cp) != 0;
}

bool text_converter::convert(std::span<const std::uint8_t> in, bool last,
                             std::span<std::uint8_t> out, std::size_t& taken, std::size_t& put) {
  taken = put = 0;
  if (failed_) return false;
  block_ = in.data();
  out_ = out.data();
  out_end_ = out.data() + out.size();
  if (set_.bom && set_.to == text_target::utf8) {
    // Once, before the text's first byte.
    std::memcpy(out_, utf8_bom.data(), utf8_bom.size());
    out_ += utf8_bom.size();
    set_.bom = false;
  }
  const std::uint8_t* const end = in.data() + in.size();
  const std::size_t n = set_.to == text_target::utf8 ? to_utf8(in.data(), end, last)
                                                     : to_big5(in.data(), end, last);
  put = static_cast<std::size_t>(out_ - out.data());
  if (failed_) return false;
  taken = n;
  offset_ += n;
  lines_ += static_cast<std::uint64_t>(std::count(in.data(), in.data() + n, std::uint8_t{'\n'}));
  return true;
}

// The hot loop: a run of standard codes is handed to the system's
// conversion whole; only user-defined codes and faults break it.
std::size_t text_converter::to_utf8(const std::uint8_t* p, const std::uint8_t* end, bool last) {
  const std::uint8_t* const begin = p;
  const std::uint8_t* run = p;
  std::uint64_t chars = 0;
  while (p < end) {
    // ASCII and the standard codes, the bulk of a text, pass here.
    while (p + 1 < end) {
      if (p[0] < 0x80) {
        ++p;
        ++chars;
      } else if ((byte_class[p[0]] & standard_lead) && (byte_class[p[1]] & trail)) {
        p += 2;
        ++chars;
      } else {
        break;
      }
    }
    if (p == end) break;
    const std::uint8_t b = *p;
    if (b < 0x80) {
      ++p;
      ++chars;
      continue;
    }
    ++chars;
    if (!lead_byte(b)) {  // 80 and FF begin no Big5 code
      if (!flush(run, p) || !refuse(text_fault_kind::not_big5, p, 1)) return 0;
      run = ++p;
      continue;
    }
    if (p + 1 == end) {
      if (!last) {
        --chars;
        break;
      }
      if (!flush(run, p) || !refuse(text_fault_kind::big5_cut, p, 1)) return 0;
      run = ++p;
      continue;
    }
    const std::uint8_t t = p[1];
    if (!trail_byte(t)) {
      if (!flush(run, p) || !refuse(text_fault_kind::not_big5, p, 1)) return 0;
      run = ++p;
      continue;
    }
    if (usr_lead(b)) {
      if (!flush(run, p)) return 0;
      const std::size_t i = usr_position(static_cast<std::uint16_t>(b << 8 | t));
      const auto& u = utf8_of_[i];
      std::memcpy(out_, u.data(), 4);
      out_ += u[4];
      ++(mapped_[i] ? counts_.mapped : counts_.private_use);
      p += 2;
      run = p;
      continue;
    }
    p += 2;
  }
  if (!flush(run, p)) return 0;
  counts_.characters += chars;
  return static_cast<std::size_t>(p - begin);
}

std::size_t text_converter::to_big5(const std::uint8_t* p, const std::uint8_t* end, bool last) {
  const std::uint8_t* const begin = p;
  const std::uint8_t* run = p;
  std::uint64_t chars = 0;
  while (p < end) {
    const std::uint8_t b = *p;
    if (b < 0x80 && !ascii_special_) {
      ++p;
      ++chars;
      continue;
    }
    // A character of three bytes, as a Chinese text's are, that no map
    // names: no surrogate (ED) or overlong form (E0) to look at here.
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && p + 2 < end && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80) {
      const std::uint32_t c3 = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
      if (c3 != bom && !special(c3)) {
        p += 3;
        ++chars;
        continue;
      }
    }
    std::uint32_t cp = 0;
    std::size_t size = 0;
    const utf8_read r = read_utf8(p, end, cp, size);
    if (r == utf8_read::cut && !last) break;
    if (r != utf8_read::ok) {
      ++chars;
      if (!flush(run, p) ||
          !refuse(r == utf8_read::bad ? text_fault_kind::bad_utf8 : text_fault_kind::utf8_cut, p,
                  size))
        return 0;
      p += size;
      run = p;
      continue;
    }
    if (cp == bom && offset_ + static_cast<std::uint64_t>(p - block_) == 0) {
      // A byte-order mark says how the text is written, and Big5 has none.
      counts_.bom_dropped = true;
      p += size;
      run = p;
      continue;
    }
    ++chars;
    if (special(cp)) {
      if (!flush(run, p)) return 0;
      std::uint16_t code = codes_.code_of(cp);
      ++(code != 0 ? counts_.mapped : counts_.private_use);
      if (code == 0) code = fonts::big5_of_pua(cp);
      *out_++ = static_cast<std::uint8_t>(code >> 8);
      *out_++ = static_cast<std::uint8_t>(code & 0xFF);
      p += size;
      run = p;
      continue;
    }
    if (cp >= 0x80 && cp < 0xA0) {
      // Big5 has no C1 controls, though the system's table passes U+0080.
      if (!flush(run, p) || !refuse(text_fault_kind::no_big5_code, p, size, cp)) return 0;
      p += size;
      run = p;
      continue;
    }
    p += size;
  }
  if (!flush(run, p)) return 0;
  counts_.characters += chars;
  return static_cast<std::size_t>(p - begin);
}

// The run from..to, whole characters of standard codes, through the
// system's conversion; a character it has none for is refused or replaced.
bool text_converter::flush(const std::uint8_t* from, const std::uint8_t* to) {
  if (from == to) return true;
  char* ip = const_cast<char*>(reinterpret_cast<const char*>(from));
  std::size_t il = static_cast<std::size_t>(to - from);
  while (il > 0) {
    char* op = reinterpret_cast<char*>(out_);
    std::size_t ol = static_cast<std::size_t>(out_end_ - out_);
    const std::size_t r = conv_.convert(&ip, &il, &op, &ol);
    out_ = reinterpret_cast<std::uint8_t*>(op);
    if (r != static_cast<std::size_t>(-1)) break;
    const auto* at = reinterpret_cast<const std::uint8_t*>(ip);
    if (errno == E2BIG) {
      // Cannot happen: out holds text_out_max of the input, more than any
      // conversion of code page 950 makes of it. Stop rather than loop.
      failed_ = true;
      return false;
    }
    conv_.reset();
    std::size_t size = 1;
    std::uint32_t cp = 0;
    text_fault_kind kind;
    if (set_.to == text_target::utf8) {
      // The scan let through whole two-byte codes and single bytes only.
      if (lead_byte(at[0]) && il >= 2) {
        kind = text_fault_kind::no_character;
        size = 2;
      } else {
        kind = text_fault_kind::not_big5;
      }
    } else {
      kind = text_fault_kind::no_big5_code;
      if (read_utf8(at, at + il, cp, size) != utf8_read::ok) size = 1;
    }
    if (!refuse(kind, at, size, cp)) return false;
    ip += size;
    il -= size;
  }
  return true;
}

bool text_converter::refuse(text_fault_kind kind, const std::uint8_t* at, std::size_t size,
                            std::uint32_t code_point) {
  if (set_.replace) {
    ++counts_.replaced;
    if (set_.to == text_target::utf8) {
      std::memcpy(out_, utf8_replacement.data(), utf8_replacement.size());
      out_ += utf8_replacement.size();
    } else {
      *out_++ = '?';
    }
    return true;
  }
  failed_ = true;
  fault_.kind = kind;
  fault_.offset = offset_ + static_cast<std::uint64_t>(at - block_);
  fault_.line = lines_ + 1 + static_cast<std::uint64_t>(std::count(block_, at, std::uint8_t{'\n'}));
  fault_.size = std::min(size, fault_.bytes.size());
  std::copy_n(at, fault_.size, fault_.bytes.begin());
  fault_.code_point = code_point;
  return false;
}

// ---- Streams ----

text_status convert_text(text_converter& c, const text_source& source, const text_sink& sink,
                         const volatile std::sig_atomic_t* stop) {
  // A block and the few bytes of a character cut off at the end of the last.
  constexpr std::size_t held_max = 4;
  std::vector<std::uint8_t> in(text_block + held_max);
  std::vector<std::uint8_t> out(text_out_max(in.size()));
  std::size_t held = 0;
  for (;;) {
    if (stop && *stop != 0) return text_status::stopped;
    const long got = source(std::span<std::uint8_t>(in.data() + held, text_block));
    if (got < 0) return text_status::read_error;
    const bool last = got == 0;
    const std::size_t n = held + static_cast<std::size_t>(got);
    std::size_t taken = 0, put = 0;
    if (!c.convert(std::span<const std::uint8_t>(in.data(), n), last, out, taken, put))
      return text_status::refused;
    if (put > 0 && !sink(std::span<const std::uint8_t>(out.data(), put)))
      return text_status::write_error;
    if (last) return text_status::ok;
    held = n - taken;
    std::memmove(in.data(), in.data() + taken, held);
  }
}

}  // namespace glyforge::ptntool
