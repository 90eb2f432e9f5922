// The editor's web server: the built-in page and the API of one pattern
// file, on 127.0.0.1 only, to requests that carry the session's token.
//
//   GET  /?token=T         the page
//   GET  /api/file         the file: kind, size, version and glyphs
//   POST /api/save         replace the file with the page's glyphs
//   POST /api/import       one character of a font, as a glyph of the file's size
//   POST /api/quit         end the session
//
// The API takes the token in the X-Glyforge-Token header (or the token
// query parameter). Every request must name the server itself in its Host
// header, and a POST that comes from a page must come from this server's
// own origin: other sites and DNS rebinding get 403.
#ifndef GLYFORGE_EDITOR_SERVER_H
#define GLYFORGE_EDITOR_SERVER_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "editor/document.h"

namespace glyforge::editor {

// Largest request body: a save of max_records glyphs of size 64 as hex,
// however it is sent. A compressed body is refused.
inline constexpr std::size_t max_body = 8u << 20;

// A request's head and body must arrive within this time of its first
// byte, or its connection is closed.
inline constexpr std::chrono::seconds request_deadline{5};

struct server;

struct server_deleter {
  void operator()(server* s) const;
};
using server_ptr = std::unique_ptr<server, server_deleter>;

// A server for doc, bound to 127.0.0.1:port (a free port for 0); null when
// it cannot bind (errno may tell why).
server_ptr make_server(document doc, const std::string& token, int port);

// The port the server is bound to.
int port_of(const server& s);

// The page's address with the token.
std::string url_of(const server& s);

// Serves until stop_server is called, the page asks to quit, or a stop
// request (SIGINT, SIGTERM, SIGHUP) comes; requests under way are
// finished first. False when serving failed for another reason.
bool serve(server& s);

// Ends serve from another thread, also when asked before it listens.
void stop_server(server& s);

// True when serve ended because the page asked it to.
bool quit_asked(const server& s);

// The answers to the requests in request, the bytes a client sent on one
// connection, as the server sends them back: the API without a socket,
// for its fuzz target.
std::string answer_requests(server& s, std::string_view request);

// A random token: 32 hex digits of the system's random source.
bool make_token(std::string& token);

}  // namespace glyforge::editor

#endif
