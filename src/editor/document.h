// The one pattern file that an editor session works on: what it held when
// it was read, and its replacement by an edited glyph set.
#ifndef GLYFORGE_EDITOR_DOCUMENT_H
#define GLYFORGE_EDITOR_DOCUMENT_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fonts/ink.h"
#include "pattern/format.h"
#include "pattern/kind.h"
#include "platform/platform.h"

namespace glyforge::editor {

struct document {
  std::string name;     // as the user gave it
  std::string path;     // the file behind that name (links resolved), which a save replaces
  file_kind kind = KIND_CWIN;
  int size = 0;         // glyph size, 16..64
  std::array<std::uint8_t, pattern::name_bytes> font_name{};  // the header's field, kept
  std::unique_ptr<fonts::glyph_set> glyphs;  // in file order, one glyph a code
  // The file as this session last read or wrote it: its bytes and which
  // file it was. A save goes ahead only while the name still leads to the
  // same bytes.
  std::vector<std::uint8_t> bytes;
  platform::file_info info;
  std::string version;  // names bytes: changes whenever they do
};

enum class load_status {
  ok,
  cannot_read,  // errno says why
  not_regular,
  in_use,       // another run holds the file's lock
  not_pattern,  // no CWIN or CMEX magic
  damaged,      // a head glyforge refuses as its output; 'ptntool check' tells why
  shared_code,  // a code held by two records; detail is the code
  foreign,      // CMEX: a code outside the user-defined areas; detail is the code
};

// Reads the pattern file path into doc, under the file's lock so that no
// run changes it meanwhile. detail is a code for the statuses that name one.
load_status load_document(const std::string& path, document& doc, std::uint16_t& detail);

// Makes a new pattern file of the kind and size, holding no glyph, at
// path, which must not exist; errno says why it failed.
bool create_document(const std::string& path, file_kind kind, int size);

enum class save_status {
  ok,
  stale,          // the page's copy is not the one this session read last
  changed,        // the file on disk is not what this session read or wrote
  in_use,         // another run holds the file's lock
  bad_glyphs,     // a code twice, or one the kind cannot hold
  write_error,    // errno says why; the file is as it was
  unsynced,       // saved, but its directory could not be flushed (errno says
                  // why): a crash before the system writes it may bring the
                  // old file back
};

// Replaces the file with one of the glyphs given (ink glyphs of doc.size),
// as glyforge would make it, keeping the font name field: under the file's
// exclusive lock, and only when the file is still what doc says and
// version is doc's version. After ok or unsynced, doc describes the new
// file.
save_status save_document(document& doc, std::span<const fonts::ink_glyph> glyphs,
                          const std::string& version);

// The 64-bit FNV-1a hash of the bytes, as 16 hex digits: the version.
std::string version_of(std::span<const std::uint8_t> bytes);

}  // namespace glyforge::editor

#endif
