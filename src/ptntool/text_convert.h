// Texts between Big5 and UTF-8 with a collection's own maps: a standard
// code goes through code page 950 (glibc's iconv, or Windows' own
// conversion, behind platform::converter), a user-defined code to the code
// point its map line names, or else to its private-use code point, and
// back. The text streams through in blocks; nothing here prints or opens a
// file: each step returns what happened, with the offset and line of a
// sequence it refuses.
#ifndef GLYFORGE_PTNTOOL_TEXT_CONVERT_H
#define GLYFORGE_PTNTOOL_TEXT_CONVERT_H

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "fonts/char_map.h"
#include "platform/platform.h"

namespace glyforge::ptntool {

enum class text_target { utf8, big5 };

// ---- The maps ----

// One pair of a map, where it stands: the map's number (from 0, in the
// order given) and its line (from 1).
struct text_pair {
  fonts::char_pick pick;
  std::size_t map = 0;
  std::size_t line = 0;
};

enum class text_map_error {
  none,
  bad_line,          // the line is no pair of the map format (form says why)
  standard_code,     // the code is no user-defined code
  code_twice,        // the code has another code point in an earlier line
  code_point_twice,  // to Big5: the code point has another code in an earlier line
};

struct text_map_fault {
  text_map_error what = text_map_error::none;
  fonts::map_error form = fonts::map_error::none;  // for bad_line
  text_pair at;     // the line refused (for bad_line only its map and line)
  text_pair other;  // the earlier line, for code_twice and code_point_twice
};

// The user-defined codes of every map, checked for the direction; a pair
// given twice alike is taken once.
class text_codes {
 public:
  // Adds the lines of one map's text; false, with fault, at a line refused.
  bool add_map(std::string_view text, std::size_t map, text_map_fault& fault);
  // After the last map: checks the pairs for the direction and builds the
  // tables; false, with fault, at the first line refused.
  bool finish(text_target to, text_map_fault& fault);

  // The code point of a user-defined code by the maps, 0 for none.
  std::uint32_t code_point_of(std::uint16_t code) const;
  // The user-defined code of a code point by the maps, 0 for none (the
  // first map line's when several codes share it).
  std::uint16_t code_of(std::uint32_t code_point) const;
  // The pairs, one a code, sorted by code point, after finish.
  std::span<const text_pair> pairs() const { return by_code_point_; }

 private:
  std::vector<text_pair> pairs_;          // as the maps give them
  std::vector<text_pair> by_code_point_;  // one a code, by code point, then map order
  std::vector<std::uint32_t> by_code_;    // by ETen position, 0 for none
};

// ---- Converting ----

enum class text_fault_kind {
  none,
  not_big5,      // bytes that are no Big5 code (a lead byte without a trail byte, 80, FF)
  no_character,  // a Big5 code that code page 950 has no character for
  big5_cut,      // the text ends after a lead byte
  bad_utf8,      // bytes that are no UTF-8 character
  utf8_cut,      // the text ends inside a UTF-8 character
  no_big5_code,  // a character that Big5 cannot hold
};

// A sequence refused: where it starts (a byte offset from 0 and a line from
// 1, lines ending at LF) and what it is.
struct text_fault {
  text_fault_kind kind = text_fault_kind::none;
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  std::array<std::uint8_t, 4> bytes{};  // the bytes refused, size of them
  std::size_t size = 0;
  std::uint32_t code_point = 0;  // for no_big5_code
};

struct text_counts {
  std::uint64_t characters = 0;   // read, each refused sequence as one
  std::uint64_t mapped = 0;       // user-defined codes that a map converted
  std::uint64_t private_use = 0;  // user-defined codes at their private-use code points
  std::uint64_t replaced = 0;     // refused sequences written as U+FFFD or ?
  bool bom_dropped = false;       // to Big5: the byte-order mark that began the text
};

struct text_settings {
  text_target to = text_target::utf8;
  bool replace = false;  // each refused sequence as U+FFFD (to UTF-8) or ? (to Big5)
  bool bom = false;      // to UTF-8: a byte-order mark first
};

// The input is read in blocks of this many bytes.
inline constexpr std::size_t text_block = 65536;

// The most bytes that n bytes of input become, in either direction (one
// byte as U+FFFD is three), with a byte-order mark.
constexpr std::size_t text_out_max(std::size_t n) { return 3 * n + 3; }

class text_converter {
 public:
  // codes must outlive the converter.
  text_converter(const text_codes& codes, const text_settings& s);
  text_converter(const text_converter&) = delete;
  text_converter& operator=(const text_converter&) = delete;

  // False when the system has no conversion for code page 950.
  bool ok() const { return conv_.ok(); }

  // Converts the next bytes of the text into out, which holds at least
  // text_out_max(in.size()) bytes: taken is how many of in were converted,
  // all but a character cut off at the end of in unless last says that the
  // text ends there; put is how many bytes of out were written. False at a
  // sequence refused (without replace): fault says which, and nothing
  // after it counts.
  bool convert(std::span<const std::uint8_t> in, bool last, std::span<std::uint8_t> out,
               std::size_t& taken, std::size_t& put);

  const text_counts& counts() const { return counts_; }
  const text_fault& fault() const { return fault_; }

 private:
  std::size_t to_utf8(const std::uint8_t* p, const std::uint8_t* end, bool last);
  std::size_t to_big5(const std::uint8_t* p, const std::uint8_t* end, bool last);
  bool flush(const std::uint8_t* from, const std::uint8_t* to);
  bool refuse(text_fault_kind kind, const std::uint8_t* at, std::size_t size,
              std::uint32_t code_point = 0);
  bool special(std::uint32_t cp) const;

  const text_codes& codes_;
  text_settings set_;
  platform::converter conv_;
  // To UTF-8: the bytes of each user-defined code by ETen position, their
  // number in the last byte, and whether a map gave them.
  std::vector<std::array<std::uint8_t, 5>> utf8_of_;
  std::vector<std::uint8_t> mapped_;
  // To Big5: one bit for each BMP code point that a map names or that is
  // the private-use code point of a user-defined code; whether any of them
  // is ASCII, and whether a map names any beyond the BMP.
  std::vector<std::uint64_t> special_;
  bool ascii_special_ = false;
  bool astral_special_ = false;
  bool failed_ = false;
  std::uint64_t offset_ = 0;  // of the block in the text
  std::uint64_t lines_ = 0;   // LFs before the block
  const std::uint8_t* block_ = nullptr;
  std::uint8_t* out_ = nullptr;
  std::uint8_t* out_end_ = nullptr;
  text_counts counts_;
  text_fault fault_;
};

// ---- Streams ----

enum class text_status {
  ok,
  refused,      // a sequence refused: the converter's fault says which
  read_error,   // reading failed (errno says why)
  write_error,  // the sink failed
  stopped,      // stop was set between two blocks
};

// Fills the buffer with the next bytes of the text: how many, 0 at its
// end, -1 on an error.
using text_source = std::function<long(std::span<std::uint8_t>)>;
// Takes converted bytes; false when they cannot be written.
using text_sink = std::function<bool(std::span<const std::uint8_t>)>;

// The whole text from source, converted block by block into sink, in
// buffers of a fixed size. A character cut in two between two blocks is
// converted whole. On a refusal nothing of its block reaches the sink.
text_status convert_text(text_converter& c, const text_source& source, const text_sink& sink,
                         const volatile std::sig_atomic_t* stop);

}  // namespace glyforge::ptntool

#endif
