#include "editor/server.h"

#include <httplib.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "codes/codes.h"
#include "editor/font_glyph.h"
#include "editor/page.h"
#include "platform/platform.h"

namespace glyforge::editor {

using json = nlohmann::json;

namespace {

// httplib's server with connections of its own: each request has a short
// deadline for its head and body, and every wait for a client ends as soon
// as the server stops, so that a few slow or idle clients can neither hold
// the workers nor keep a stop request waiting.
struct http_server : httplib::Server {
  std::atomic<bool> stopping{false};
  bool process_and_close_socket(socket_t sock) override;
  std::string answer(std::string_view request);
  // httplib listens with a backlog of 5: the sixth of a burst of
  // connections waits a second for the system to take it again.
  void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }
};

}  // namespace

struct server {
  http_server http;
  std::mutex doc_lock;  // requests run on several threads; one at a time reads or saves
  document doc;
  std::string token;
  // The port really bound, which differs from the one asked for when that was 0. The Host and
  // Origin checks and the printed address are built from it.
  int port = 0;
  // Set by a request's thread and polled by the watcher thread in serve.
  std::atomic<bool> quit{false};
};

namespace {

// ---- Constants ----

constexpr char host_v4[] = "127.0.0.1";
constexpr char token_header[] = "X-Glyforge-Token";
// Enough workers that a handful of idle or slow connections, each held
// for at most request_deadline, leave the page's own requests room.
constexpr int worker_threads = 32;
// A kept-alive connection waits this long for its next request; the
// browser opens a new one after that.
constexpr auto keep_alive_wait = std::chrono::seconds(1);
constexpr std::size_t keep_alive_requests = 100;
// How often a wait for a client looks whether the server is stopping.
constexpr int wait_slice_ms = 50;
// After the last answer, what the client still sends is read and dropped
// for at most this long, so that it reads the answer before the close.
constexpr auto linger = std::chrono::milliseconds(500);

// The page runs its own inline script and style, talks only to this
// server and cannot be framed by another site.
constexpr char page_policy[] =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// ---- Sockets ----

// The few socket calls whose form differs on Windows (httplib.h brings
// the system's socket headers there).
#ifdef _WIN32
using poll_entry = WSAPOLLFD;
int poll_one(poll_entry& p, int ms) { return ::WSAPoll(&p, 1, ms); }
bool interrupted() { return false; }
ssize_t receive(socket_t s, char* b, std::size_t n) { return ::recv(s, b, static_cast<int>(n), 0); }
ssize_t transmit(socket_t s, const char* b, std::size_t n) {
  return ::send(s, b, static_cast<int>(n), 0);
}
void end_writes(socket_t s) { ::shutdown(s, SD_SEND); }
void close_socket(socket_t s) { ::closesocket(s); }
#else
using poll_entry = pollfd;
int poll_one(poll_entry& p, int ms) { return ::poll(&p, 1, ms); }
bool interrupted() { return errno == EINTR; }
ssize_t receive(socket_t s, char* b, std::size_t n) { return ::recv(s, b, n, 0); }
// A client gone away is an error of the write, not SIGPIPE.
ssize_t transmit(socket_t s, const char* b, std::size_t n) { return ::send(s, b, n, MSG_NOSIGNAL); }
void end_writes(socket_t s) { ::shutdown(s, SHUT_WR); }
void close_socket(socket_t s) { ::close(s); }
#endif

// ---- Connections ----

using clock = std::chrono::steady_clock;

// Set for the connection on this worker's thread when an answer refuses
// its request: a body left unread would be taken for the next request.
thread_local bool close_after_answer = false;

// One client's connection. Every read and write waits at most until its
// deadline, and not at all once the server is stopping; reads are buffered.
class connection final : public httplib::Stream {
 public:
  connection(socket_t sock, const std::atomic<bool>& stopping) : sock_(sock), stopping_(stopping) {}

  void set_deadline(clock::time_point d) { deadline_ = d; }

  bool is_readable() const override { return start_ < end_ || wait(POLLIN); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (!wait(POLLIN)) return -1;
      ssize_t got;
      do got = receive(sock_, buf_.data(), buf_.size());
      while (got < 0 && interrupted());
      if (got <= 0) return got;
      start_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, end_ - start_);
    std::memcpy(ptr, buf_.data() + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      if (!wait(POLLOUT)) return -1;
      ssize_t put;
      do put = transmit(sock_, ptr + done, size - done);
      while (put < 0 && interrupted());
      if (put < 0) return -1;
      done += static_cast<std::size_t>(put);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

  // Reads what the client still sends until it closes, for at most d.
  void drain(clock::duration d) {
    deadline_ = clock::now() + d;
    while (wait(POLLIN) && receive(sock_, buf_.data(), buf_.size()) > 0) {
    }
  }

 private:
  // True when the socket is ready for events before the deadline and
  // before the server stops. A write that can go at once still goes while
  // it stops: the answer to a save under way.
  bool wait(short events) const {
    for (bool first = true;; first = false) {
      if (!first || events != POLLOUT)
        if (stopping_) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock::now());
      if (left.count() <= 0 && !first) return false;
      poll_entry p{sock_, events, 0};
      const int ms = first ? 0 : static_cast<int>(std::min<long long>(left.count(), wait_slice_ms));
      const int r = poll_one(p, ms);
      if (r > 0) return true;
      if (r < 0 && !interrupted()) return false;
    }
  }

  template <typename F>
  void address(F get, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ip.clear();
    port = 0;
    if (get(sock_, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.ss_family != AF_INET) return;
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) ip = text;
    port = ntohs(v4.sin_port);
  }

  socket_t sock_;
  const std::atomic<bool>& stopping_;
  clock::time_point deadline_ = clock::now();
  std::array<char, 16384> buf_{};
  std::size_t start_ = 0, end_ = 0;
};

// A connection of bytes given whole, whose answers are kept.
class bytes_stream final : public httplib::Stream {
 public:
  explicit bytes_stream(std::string_view in) : in_(in) {}
  bool is_readable() const override { return at_ < in_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, in_.size() - at_);
    std::memcpy(ptr, in_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 1;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  std::string out;

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

std::string http_server::answer(std::string_view request) {
  bytes_stream c(request);
  for (std::size_t n = 0; n < keep_alive_requests && c.is_readable(); ++n) {
    close_after_answer = false;
    bool closed = false;
    if (!process_request(c, n + 1 == keep_alive_requests, closed, nullptr) || closed ||
        close_after_answer)
      break;
  }
  return std::move(c.out);
}

bool http_server::process_and_close_socket(socket_t sock) {
  bool ok = true;
  {
    connection c(sock, stopping);
    for (std::size_t n = 0; n < keep_alive_requests; ++n) {
      c.set_deadline(clock::now() + keep_alive_wait);
      if (!c.is_readable()) break;
      // From the first byte of a request its head and body have
      // request_deadline to arrive.
      c.set_deadline(clock::now() + request_deadline);
      close_after_answer = false;
      bool closed = false;
      ok = process_request(c, n + 1 == keep_alive_requests, closed, nullptr);
      if (!ok || closed || close_after_answer || stopping) break;
    }
    end_writes(sock);
    if (!stopping) c.drain(linger);
  }
  close_socket(sock);
  return ok;
}

// ---- Answers ----

void answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // File paths and font names may hold bytes that are not UTF-8. The default handler would throw
  // on them; replace puts U+FFFD in their place, so an answer still goes out.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// reason, when given, names the refusal for the page, which says it in
// its own language from reason and the fields of detail (a code, the
// system's reason); message says it in English.
void refuse(httplib::Response& res, int status, const std::string& message,
            const char* reason = nullptr, const json& detail = json::object()) {
  close_after_answer = true;
  json body{{"error", message}};
  if (reason) body["reason"] = reason;
  for (const auto& [k, v] : detail.items()) body[k] = v;
  answer(res, status, body);
}

// The symbolic names of the errors a read or a write of a file meets most,
// which the page words in its language; any other is said as the system
// says it, in English.
constexpr std::pair<int, const char*> error_names[] = {
    {ENOENT, "ENOENT"}, {EACCES, "EACCES"}, {EPERM, "EPERM"},   {EISDIR, "EISDIR"},
    {ENOTDIR, "ENOTDIR"}, {ELOOP, "ELOOP"}, {ENAMETOOLONG, "ENAMETOOLONG"}, {ENOSPC, "ENOSPC"},
    {EROFS, "EROFS"},   {EIO, "EIO"},       {EFBIG, "EFBIG"},
#ifdef EDQUOT  // Windows' C runtime has no disk quotas
    {EDQUOT, "EDQUOT"},
#endif
};

// The system's reason for errno e, for refuse's detail.
json system_reason(int e) {
  json d{{"system", std::strerror(e)}};
  for (const auto& [code, name] : error_names)
    if (code == e) d["errno"] = name;
  return d;
}

// ---- Hex text ----

std::string hex_of(std::span<const std::uint8_t> b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (std::uint8_t v : b) {
    s.push_back(digits[v >> 4]);
    s.push_back(digits[v & 15]);
  }
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text must have exactly two digits for each byte of out, in either case. On a bad digit the
// bytes before it are already written, so callers must drop out when this returns false.
bool bytes_of_hex(std::string_view s, std::span<std::uint8_t> out) {
  if (s.size() != out.size() * 2) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(s[2 * i]), lo = hex_value(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string code_text(std::uint16_t code) {
  char t[5];
  std::snprintf(t, sizeof t, "%04X", static_cast<unsigned>(code));
  return t;
}

// Takes exactly four hex digits: "A440" gives the bytes A4 and 40 and so 0xA440, while "440" is
// refused. code is left alone on failure.
bool parse_code(std::string_view s, std::uint16_t& code) {
  std::array<std::uint8_t, 2> b{};
  if (!bytes_of_hex(s, b)) return false;
  code = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
  return true;
}

// ---- The file ----

std::string kind_name(file_kind k) { return k == KIND_CMEX ? "CMEX" : "CWIN"; }

// The font name field as text: Big5 to UTF-8, without its padding.
std::string font_name_text(const document& doc) {
  std::size_t n = doc.font_name.size();
  while (n > 0 && (doc.font_name[n - 1] == 0 || doc.font_name[n - 1] == ' ')) --n;
  std::string in(doc.font_name.begin(), doc.font_name.begin() + static_cast<std::ptrdiff_t>(n));
  // The loop above trims only the end. A NUL that remains further in ends the name, and the bytes
  // after it are dropped.
  if (const std::size_t nul = in.find('\0'); nul != std::string::npos) in.resize(nul);
  platform::converter conv("UTF-8", "BIG5");
  if (!conv.ok()) return in;
  // A UTF-8 character takes at most four bytes, so four for each input byte leaves room enough.
  // convert lowers ol by what it writes, so the size less ol is the length of the text.
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  if (conv.convert(&ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return in;
  out.resize(out.size() - ol);
  return out;
}

// Reads the whole document, so the caller must hold doc_lock. For each glyph only the bytes that
// this glyph size uses are sent, which is the length parse_glyphs expects back. name is cut to its
// last part, "a/b" giving "b", while path stays whole.
json file_json(const document& doc) {
  const std::size_t n = fonts::ink_bytes(doc.size);
  json glyphs = json::array();
  for (const fonts::ink_glyph& g : doc.glyphs->view())
    glyphs.push_back({{"code", code_text(g.code)}, {"ink", hex_of({g.ink.data(), n})}});
  const std::size_t slash = doc.name.find_last_of('/');
  return json{{"name", slash == std::string::npos ? doc.name : doc.name.substr(slash + 1)},
              {"path", doc.path},
              {"kind", kind_name(doc.kind)},
              {"size", doc.size},
              {"font_name", font_name_text(doc)},
              {"version", doc.version},
              {"glyphs", std::move(glyphs)}};
}

// Why a load was refused, in English, and as refuse's reason and detail.
struct refusal {
  std::string why;
  const char* reason = nullptr;
  json detail = json::object();
};

refusal load_error(load_status s, std::uint16_t detail) {
  switch (s) {
    case load_status::ok:
      break;
    case load_status::cannot_read: {
      const int e = errno;
      return {std::string("the file cannot be read: ") + std::strerror(e), "unreadable", system_reason(e)};
    }
    case load_status::not_regular:
      return {"the file is not a regular file", "not_regular"};
    case load_status::in_use:
      return {"the file is in use by another run; try again when it has finished", "in_use"};
    case load_status::not_pattern:
      return {"the file is no longer a CWIN or CMEX pattern file", "not_pattern"};
    case load_status::damaged:
      return {"the file's head or records are damaged; 'ptntool check' tells what is wrong", "damaged"};
    case load_status::shared_code:
      return {"code " + code_text(detail) + " is held by two records; 'ptntool check' tells more",
              "shared_code", json{{"code", code_text(detail)}}};
    case load_status::foreign:
      return {"code " + code_text(detail) + " lies outside the user-defined areas", "foreign",
              json{{"code", code_text(detail)}}};
  }
  return {};
}

void get_file(server& s, httplib::Response& res) {
  std::lock_guard<std::mutex> hold(s.doc_lock);
  // Every load reads the file again: the page's reload after a refused save.
  document fresh;
  std::uint16_t detail = 0;
  const load_status st = load_document(s.doc.name, fresh, detail);
  if (st != load_status::ok) {
    const refusal no = load_error(st, detail);
    return refuse(res, 409, no.why, no.reason, no.detail);
  }
  s.doc = std::move(fresh);
  answer(res, 200, file_json(s.doc));
}

// ---- Requests ----

// The body of a POST, read here and not by httplib, so that a body sent in
// chunks counts toward max_body as one of a given length does; httplib
// checks only the length given. Compressed bodies never get this far (see
// check_request).
bool read_body(const httplib::ContentReader& reader, httplib::Response& res, std::string& text) {
  bool over = false;
  const bool read = reader([&](const char* data, std::size_t n) {
    if (n > max_body - text.size()) {
      over = true;
      return false;
    }
    text.append(data, n);
    return true;
  });
  if (over || res.status == 413) {
    refuse(res, 413, "the request body is larger than " + std::to_string(max_body) + " bytes",
           "too_large_body", json{{"most", max_body}});
    return false;
  }
  if (!read) {
    refuse(res, 400, "the request body did not arrive whole", "bad_request");
    return false;
  }
  return true;
}

bool parse_body(const httplib::Request& req, const httplib::ContentReader& reader,
                httplib::Response& res, json& body) {
  const std::string type = req.get_header_value("Content-Type");
  if (type.rfind("application/json", 0) != 0) {
    refuse(res, 400, "the body must be JSON (Content-Type: application/json)");
    return false;
  }
  std::string text;
  if (!read_body(reader, res, text)) return false;
  body = json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    refuse(res, 400, "the body is not a JSON object");
    return false;
  }
  return true;
}

// The glyphs of a save: codes the file's kind holds, each once, ink of the
// file's glyph size with its padding bits clear.
bool parse_glyphs(const json& list, const document& doc, std::vector<fonts::ink_glyph>& out,
                  refusal& no) {
  std::string& why = no.why;
  if (!list.is_array()) {
    why = "glyphs must be a list";
    no.reason = "bad_request";
    return false;
  }
  if (list.size() > pattern::max_records) {
    why = "a pattern file holds at most " + std::to_string(pattern::max_records) + " glyphs";
    no.reason = "too_many";
    no.detail = {{"most", pattern::max_records}};
    return false;
  }
  const std::size_t row = fonts::row_bytes(doc.size);
  const std::size_t n = fonts::ink_bytes(doc.size);
  const auto pad = static_cast<std::uint8_t>(0xFF << (row * 8 - static_cast<std::size_t>(doc.size)));
  auto seen = std::make_unique<std::array<bool, 65536>>();
  seen->fill(false);
  out.clear();
  out.reserve(list.size());
  for (const json& g : list) {
    fonts::ink_glyph ink;
    if (!g.is_object() || !g.contains("code") || !g["code"].is_string() || !g.contains("ink") ||
        !g["ink"].is_string()) {
      why = "each glyph needs a code and ink";
      no.reason = "bad_request";
      return false;
    }
    const std::string code = g["code"].get<std::string>();
    no.detail = {{"code", code}};
    if (!parse_code(code, ink.code) || !codes::big5_code(ink.code)) {
      why = "'" + code + "' is not a Big5 code";
      no.reason = "not_big5";
      return false;
    }
    if (!pattern::holds_code(doc.kind, ink.code)) {
      why = "a CMEX file holds only user-defined codes, not " + code;
      no.reason = "not_for_cmex";
      return false;
    }
    if ((*seen)[ink.code]) {
      why = "code " + code + " given twice";
      no.reason = "twice";
      return false;
    }
    (*seen)[ink.code] = true;
    if (!bytes_of_hex(g["ink"].get<std::string>(), {ink.ink.data(), n})) {
      why = "the ink of " + code + " is not " + std::to_string(n) + " bytes in hex";
      no.reason = "bad_ink";
      return false;
    }
    for (std::size_t r = 0; r < static_cast<std::size_t>(doc.size); ++r)
      ink.ink[r * row + row - 1] &= pad;
    // The rows a file does not store would be dropped without a word.
    const std::size_t unstored =
        row * pattern::first_stored_row(doc.kind, static_cast<std::uint32_t>(doc.size));
    if (std::any_of(ink.ink.begin(), ink.ink.begin() + static_cast<std::ptrdiff_t>(unstored),
                    [](std::uint8_t b) { return b != 0; })) {
      why = "the glyph of " + code + " has ink in the top row, which a CMEX file of size 16 does not store";
      no.reason = "top_row";
      return false;
    }
    out.push_back(ink);
  }
  return true;
}

void post_save(server& s, const httplib::Request& req, const httplib::ContentReader& reader,
               httplib::Response& res) {
  json body;
  if (!parse_body(req, reader, res, body)) return;
  if (!body.contains("version") || !body["version"].is_string() || !body.contains("glyphs"))
    return refuse(res, 400, "a save needs the version the page loaded and the glyphs");
  std::lock_guard<std::mutex> hold(s.doc_lock);
  std::vector<fonts::ink_glyph> glyphs;
  refusal no;
  if (!parse_glyphs(body["glyphs"], s.doc, glyphs, no)) return refuse(res, 400, no.why, no.reason, no.detail);
  switch (save_document(s.doc, glyphs, body["version"].get<std::string>())) {
    case save_status::ok:
      return answer(res, 200, json{{"version", s.doc.version}, {"saved", glyphs.size()}});
    case save_status::unsynced:
      // The new file bears the name: the save is done, and the page's
      // glyphs are what the file holds.
      return answer(res, 200, json{{"version", s.doc.version},
                                   {"saved", glyphs.size()},
                                   {"warning", std::string("the file is saved, but its directory "
                                                           "could not be flushed to disk (") +
                                                   std::strerror(errno) +
                                                   "); a crash before the system writes it may "
                                                   "bring the old file back"},
                                   {"reason", "unsynced"}});
    case save_status::stale:
      return refuse(res, 409, "the page holds an older copy of the file than the last one read or saved; reload it", "stale");
    case save_status::changed:
      return refuse(res, 409, "the file changed on disk since the page loaded it; reload it", "changed");
    case save_status::in_use:
      return refuse(res, 409, "the file is in use by another run; try again when it has finished", "in_use");
    case save_status::bad_glyphs:
      return refuse(res, 400, "the glyphs do not fit the file", "bad_glyphs");
    case save_status::write_error:
      break;
  }
  const int e = errno;
  refuse(res, 500, std::string("the file could not be written, and is as it was: ") + std::strerror(e),
         "write_error", system_reason(e));
}

void post_import(server& s, const httplib::Request& req, const httplib::ContentReader& reader,
                 httplib::Response& res) {
  json body;
  if (!parse_body(req, reader, res, body)) return;
  if (!body.contains("font") || !body["font"].is_string() || !body.contains("char") ||
      !body["char"].is_string())
    return refuse(res, 400, "an import needs a font file and a character", "need_font");
  if (body.contains("face") && (!body["face"].is_number_integer() || body["face"].get<long long>() < 0 ||
                                body["face"].get<long long>() > 0xFFFF))
    return refuse(res, 400, "face must be the number of a face of the font, from 0", "bad_request");
  font_glyph_request request;
  {
    std::lock_guard<std::mutex> hold(s.doc_lock);
    request.size = s.doc.size;
    request.kind = s.doc.kind;
  }
  request.font = body["font"].get<std::string>();
  request.ch = body["char"].get<std::string>();
  request.face = body.contains("face") ? body["face"].get<int>() : 0;
  if (request.font.empty() || request.font.find('\0') != std::string::npos)
    return refuse(res, 400, "no font file given", "need_font");
  font_glyph g;
  font_glyph_refusal no;
  if (glyph_from_font(request, g, no) != font_glyph_status::ok) {
    json detail = no.error != 0 ? system_reason(no.error) : json::object();
    if (no.faces != 0) detail["faces"] = no.faces;
    return refuse(res, 400, no.why, no.reason, detail);
  }
  char cp[16];
  std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(g.code_point));
  answer(res, 200, json{{"code_point", cp},
                        {"ink", hex_of({g.ink.data(), fonts::ink_bytes(request.size)})},
                        {"from_strike", g.from_strike}});
}

// The faces of a font file, for the page to offer: a collection has more
// than one.
void get_faces(const httplib::Request& req, httplib::Response& res) {
  const std::string font = req.get_param_value("font");
  if (font.empty() || font.find('\0') != std::string::npos)
    return refuse(res, 400, "no font file given", "need_font");
  std::vector<font_face_name> faces;
  switch (faces_of_font(font, faces)) {
    case font_glyph_status::ok:
      break;
    case font_glyph_status::cannot_read: {
      const int e = errno;
      return refuse(res, 400, std::string("the font file cannot be read: ") + std::strerror(e),
                    "font_unreadable", system_reason(e));
    }
    default:
      return refuse(res, 400, "not a font that FreeType can open", "not_a_font");
  }
  json list = json::array();
  for (const font_face_name& f : faces) list.push_back({{"family", f.family}, {"style", f.style}});
  answer(res, 200, json{{"faces", std::move(list)}});
}

// ---- Checks before any route ----

bool same_text(std::string_view a, std::string_view b) {
  // Time independent of where they differ.
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  // Each differing byte leaves a bit set in diff, and the loop runs to the end whatever it finds,
  // so diff is 0 only for equal texts.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool own_host(const server& s, const std::string& host) {
  const std::string port = ":" + std::to_string(s.port);
  return host == host_v4 + port || host == "localhost" + port;
}

bool own_origin(const server& s, const std::string& origin) {
  const std::string port = ":" + std::to_string(s.port);
  // The brackets make host_v4 + port a std::string first; two character arrays cannot be added.
  return origin == "http://" + (host_v4 + port) || origin == "http://localhost" + port;
}

httplib::Server::HandlerResponse check_request(server& s, const httplib::Request& req,
                                               httplib::Response& res) {
  using hr = httplib::Server::HandlerResponse;
  // A page of another site that reaches this port through a name of its
  // own (DNS rebinding) sends that name.
  if (!own_host(s, req.get_header_value("Host"))) {
    refuse(res, 403, "the Host header does not name this server");
    return hr::Handled;
  }
  std::string token = req.get_header_value(token_header);
  if (token.empty()) token = req.get_param_value("token");
  if (token.empty() || !same_text(token, s.token)) {
    refuse(res, 403, "the request lacks this session's token; open the address that ptntool printed");
    return hr::Handled;
  }
  if (req.method != "GET" && req.has_header("Origin") && !own_origin(s, req.get_header_value("Origin"))) {
    refuse(res, 403, "a write from another site's page");
    return hr::Handled;
  }
  // Refused here, before httplib reads a body: for any other method or
  // path httplib would read one whole, whatever its size.
  if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
    refuse(res, 405, "this server takes GET and POST only");
    return hr::Handled;
  }
  if (req.method == "POST" && req.path != "/api/save" && req.path != "/api/import" &&
      req.path != "/api/quit") {
    refuse(res, 404, "no such page: this server serves its page and one file");
    return hr::Handled;
  }
  // httplib would inflate a compressed body without a limit on what it
  // makes; the page never sends one.
  const std::string encoding = req.get_header_value("Content-Encoding");
  if (!encoding.empty() && encoding != "identity") {
    refuse(res, 415, "a compressed request body is not taken; send it as it is");
    return hr::Handled;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  return hr::Unhandled;
}

void add_routes(server& s) {
  s.http.set_pre_routing_handler(
      [&s](const httplib::Request& req, httplib::Response& res) { return check_request(s, req, res); });
  s.http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy", page_policy);
    res.set_header("X-Frame-Options", "DENY");
    const std::string_view page = page_html();
    res.set_content(page.data(), page.size(), "text/html; charset=utf-8");
  });
  s.http.Get("/api/file", [&s](const httplib::Request&, httplib::Response& res) { get_file(s, res); });
  s.http.Get("/api/faces", [](const httplib::Request& req, httplib::Response& res) { get_faces(req, res); });
  using reading = const httplib::ContentReader&;
  s.http.Post("/api/save", [&s](const httplib::Request& req, httplib::Response& res, reading r) {
    post_save(s, req, r, res);
  });
  s.http.Post("/api/import", [&s](const httplib::Request& req, httplib::Response& res, reading r) {
    post_import(s, req, r, res);
  });
  s.http.Post("/api/quit", [&s](const httplib::Request&, httplib::Response& res, reading r) {
    std::string ignored;
    if (!read_body(r, res, ignored)) return;
    s.quit = true;
    answer(res, 200, json{{"ok", true}});
  });
  s.http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    switch (res.status) {
      case 404:
        return refuse(res, 404, "no such page: this server serves its page and one file");
      case 413:
        return refuse(res, 413, "the request body is larger than " + std::to_string(max_body) + " bytes",
                      "too_large_body", json{{"most", max_body}});
      case 400:
        return refuse(res, 400, "the request is not one this server takes (a POST needs a Content-Length)");
      default:
        return refuse(res, res.status, "refused");
    }
  });
  s.http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    refuse(res, 500, "the request failed inside the server", "server_failed");
  });
}

}  // namespace

void server_deleter::operator()(server* s) const { delete s; }

server_ptr make_server(document doc, const std::string& token, int port) {
  server_ptr s(new server);
  s->doc = std::move(doc);
  s->token = token;
  s->http.new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
  s->http.set_payload_max_length(max_body);
  // A connection the browser keeps open holds up the end of the session
  // by at most this long.
  s->http.set_keep_alive_timeout(1);
  // httplib's own options would share the port (SO_REUSEPORT) with any
  // other program that asks for it, which could then take the page's
  // requests, token and all. SO_REUSEADDR lets a port be taken again soon
  // after a session ends, never by two listeners at once. Windows'
  // SO_REUSEADDR would let another program bind the same port over ours:
  // there the port is held for this server alone (SO_EXCLUSIVEADDRUSE).
  s->http.set_socket_options([](socket_t sock) {
    const int yes = 1;
#ifdef _WIN32
    ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof yes);
#else
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  add_routes(*s);
  if (port == 0) {
    s->port = s->http.bind_to_any_port(host_v4);
    if (s->port <= 0) return nullptr;
  } else {
    if (!s->http.bind_to_port(host_v4, port)) return nullptr;
    s->port = port;
  }
  s->http.widen_backlog();
  return s;
}

int port_of(const server& s) { return s.port; }

std::string url_of(const server& s) {
  return "http://" + std::string(host_v4) + ":" + std::to_string(s.port) + "/?token=" + s.token;
}

bool serve(server& s) {
  std::atomic<bool> done{false};
  // listen blocks in accept; a watcher ends it on a stop request or quit,
  // once it listens: httplib's stop does nothing before then, and a stop
  // asked that early would be lost.
  std::thread watcher([&] {
    while (!done) {
      if (platform::stop_signal != 0 || s.quit) s.http.stopping = true;
      if (s.http.stopping && s.http.is_running()) {
        s.http.stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const bool ok = s.http.listen_after_bind();
  done = true;
  watcher.join();
  return ok || platform::stop_signal != 0 || s.quit || s.http.stopping;
}

void stop_server(server& s) { s.http.stopping = true; }

bool quit_asked(const server& s) { return s.quit; }

std::string answer_requests(server& s, std::string_view request) { return s.http.answer(request); }

// Sixteen random bytes become 32 hex digits, which need no escaping in the address. token is
// unchanged when no random bytes can be had.
bool make_token(std::string& token) {
  std::array<std::uint8_t, 16> b{};
  if (!platform::random_bytes(b.data(), b.size())) return false;
  token = hex_of(b);
  return true;
}

}  // namespace glyforge::editor
