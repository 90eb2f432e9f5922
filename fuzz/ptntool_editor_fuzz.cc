// libFuzzer target: the editor's HTTP and JSON API, its requests handed to
// the server's handlers without a socket.
//
// Input: the bytes a client sends on one connection, in which "@T" stands
// for the session's token, "@H" for the server's host and port and "@V"
// for the version of the file as the target writes it before each run: a
// CWIN file of glyph size 24 and three glyphs, e.ptn, and beside it a font
// of the same glyphs for imports, f.ttf. Every answer is one of success or
// of the client's fault (2xx or 4xx), never a failure inside the server;
// the file is afterwards one that glyforge takes as its output and the
// editor loads again, and nothing else is left beside the two files.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/document.h"
#include "editor/server.h"
#include "fonts/ink.h"
#include "fonts/new_pattern.h"
#include "fonts/sfnt_export.h"
#include "harness.h"
#include "private_dir.h"

namespace {

namespace editor = glyforge::editor;
namespace fonts = glyforge::fonts;

constexpr char token[] = "0123456789abcdef0123456789abcdef";

fuzz::bytes original;
editor::server_ptr server;
std::string host, version;

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

void start() {
  std::vector<fonts::ink_glyph> glyphs(3);
  for (int i = 0; i < 3; ++i) {
    glyphs[static_cast<std::size_t>(i)].code = static_cast<std::uint16_t>(0xFA40 + i);
    for (int x = 0; x < 24; ++x) fonts::put_ink(glyphs[static_cast<std::size_t>(i)].ink, 24, 4 + 6 * i, x);
  }
  if (fonts::make_pattern(glyforge::KIND_CWIN, 24, glyphs, nullptr, original) != fonts::pattern_status::ok)
    fuzz::fail();
  fuzz::write_file("e.ptn", original);
  std::vector<std::uint8_t> font;
  fonts::sfnt_report report;
  if (fonts::make_sfnt(glyphs, 24, {}, font, report) != fonts::sfnt_status::ok) fuzz::fail();
  fuzz::write_file("f.ttf", font);
  editor::document doc;
  std::uint16_t detail = 0;
  if (editor::load_document("e.ptn", doc, detail) != editor::load_status::ok) fuzz::fail();
  version = doc.version;
  server = editor::make_server(std::move(doc), token, 0);
  if (!server) fuzz::fail();
  host = "127.0.0.1:" + std::to_string(editor::port_of(*server));
}

// The status of each answer in out, which holds them one after another.
void check_answers(const std::string& out) {
  for (std::size_t at = out.find("HTTP/1.1 "); at != std::string::npos;
       at = out.find("HTTP/1.1 ", at + 1)) {
    if (at != 0 && out.compare(at - 2, 2, "\r\n") != 0) continue;  // inside a body
    const char c = out[at + 9];
    if (c != '2' && c != '4') fuzz::fail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_private_dir(argc, argv, "ptntool-fuzz");
  start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // After a save, the file as it was, read again by the server. (Each
  // read of the file costs a glyph set of 2 MB; most runs save nothing.)
  static bool saved = false;
  if (saved) {
    fuzz::write_file("e.ptn", original);
    const std::string reload = "GET /api/file HTTP/1.1\r\nHost: " + host +
                               "\r\nX-Glyforge-Token: " + token + "\r\n\r\n";
    if (editor::answer_requests(*server, reload).rfind("HTTP/1.1 200", 0) != 0) fuzz::fail();
  }

  std::string request(reinterpret_cast<const char*>(data), size);
  replace_all(request, "@T", token);
  replace_all(request, "@H", host);
  replace_all(request, "@V", version);
  check_answers(editor::answer_requests(*server, request));

  fuzz::bytes after;
  if (!fuzz::read_file("e.ptn", after)) fuzz::fail();
  saved = after != original;
  if (saved) {
    fuzz::check_pattern_file(after);
    editor::document doc;
    std::uint16_t detail = 0;
    if (editor::load_document("e.ptn", doc, detail) != editor::load_status::ok) fuzz::fail();
  }
  if (!fuzz::only_files({"e.ptn", "f.ttf"})) fuzz::fail();
  return 0;
}
