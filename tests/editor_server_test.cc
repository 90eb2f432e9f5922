// The editor's server in this process, asked through httplib's client: the
// refusals of its API, saves that land byte for byte, and saves that meet
// another run on the file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "editor/document.h"
#include "editor/server.h"
#include "fonts/new_pattern.h"
#include "support.h"

namespace {

using glyforge::editor::document;
using json = nlohmann::json;
using test::bytes;

// Passed to make_server as the token it expects. The table of refusals uses near misses of it: one
// of the same length that differs in the last digit, and one cut to its first 16 digits.
constexpr char token[] = "0123456789abcdef0123456789abcdef";

// A server of the file path, serving on a thread of its own.
struct running {
  // Declared before thread, so it is destroyed after it: members go in reverse order, and the
  // thread uses *server for as long as it runs.
  glyforge::editor::server_ptr server;
  std::thread thread;
  int port = 0;

  // Uses EXPECT rather than ASSERT because a gtest ASSERT returns from the function it stands in,
  // which a constructor does not allow. Port 0 leaves the choice of a port to the system, so the
  // real one is read back with port_of before any client needs it.
  explicit running(const std::string& path) {
    document doc;
    std::uint16_t detail = 0;
    EXPECT_EQ(glyforge::editor::load_document(path, doc, detail), glyforge::editor::load_status::ok);
    server = glyforge::editor::make_server(std::move(doc), token, 0);
    EXPECT_TRUE(server);
    port = glyforge::editor::port_of(*server);
    // The lambda holds this, so the object must stay where it was built until the thread is
    // joined.
    thread = std::thread([this] { glyforge::editor::serve(*server); });
  }
  // Stopping comes first because join waits for serve to return. Leaving out the join would end
  // the process, as a std::thread may not be destroyed while it is joinable.
  ~running() {
    glyforge::editor::stop_server(*server);
    thread.join();
  }
  // A copy would share neither the thread nor the address that the thread captured. Declaring the
  // copy operations deleted also means that no move is generated.
  running(const running&) = delete;
  running& operator=(const running&) = delete;

  // The value for a Host header written by hand, as the raw requests below need it. httplib's
  // client fills in its own unless a test passes one.
  std::string host() const { return "127.0.0.1:" + std::to_string(port); }

  // Makes a new client on each call, so that tests share a connection only where they keep the
  // returned client. The timeouts are in seconds, and a server that hangs fails the test instead
  // of blocking it.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
  }

  // Takes the headers by value and adds to that copy, so a caller can pass an Origin or Host of
  // its own along with the token.
  httplib::Headers with_token(httplib::Headers h = {}) const {
    h.emplace("X-Glyforge-Token", token);
    return h;
  }

  // Loads the file as the page does. The answer's version field is what a later save must send
  // back, so a test that wants a current copy calls this again after a save has landed.
  json file() const {
    auto res = client().Get("/api/file", with_token());
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body);
  }

  // Gives back the raw result without checking it, since many callers expect a refusal. Headers in
  // h are sent beside the token.
  httplib::Result save(const json& body, httplib::Headers h = {}) const {
    return client().Post("/api/save", with_token(std::move(h)), body.dump(), "application/json");
  }
};

// Builds a pattern file of 40 glyphs by running glyforge on the start of the shipped raw font. A
// raw glyph takes 72 bytes at size 24 (24 rows of 3 bytes) and 30 at size 16 (15 rows of 2 bytes),
// so the input is 2880 or 1200 bytes. Tests call it again to get the original bytes for
// comparison, which relies on equal arguments giving equal files.
bytes fixture(int size = 24, const std::vector<std::string>& args = {}) {
  return test::glyforge_pattern(args, size, test::slice(test::shipped_raw(size), 0,
                                                        (size == 16 ? 30 : 72) * 40));
}

// The page's save: the file's glyphs with code's ink replaced (or added).
json save_of(const json& file, const std::string& code, const std::string& ink) {
  json glyphs = json::array();
  bool found = false;
  for (const json& g : file["glyphs"]) {
    // The glyph is replaced at its own place in the list, so indexes into the result match those
    // of the loaded file. The tests that erase or look up by index depend on this.
    if (g["code"] == code) {
      glyphs.push_back({{"code", code}, {"ink", ink}});
      found = true;
    } else {
      glyphs.push_back(g);
    }
  }
  // A new code goes to the end whatever its value. Code order is not needed in the request: the
  // save test sends 8140 last and finds it first in the file.
  if (!found) glyphs.push_back({{"code", code}, {"ink", ink}});
  // The version is carried over from the loaded copy untouched. Calling this with an old copy is
  // therefore how a test makes a stale save.
  return json{{"version", file["version"]}, {"glyphs", glyphs}};
}

// A 24x24 glyph of one row of ink, row r.
std::string row_ink(int r) {
  // Six hex digits are 24 pixels, so the result is 24 * 6 = 144 digits, or 72 bytes of ink. An r
  // outside 0 to 23 would give a blank glyph.
  std::string s;
  for (int y = 0; y < 24; ++y) s += y == r ? "ffffff" : "000000";
  return s;
}

// The file that glyforge makes of these glyphs, as a test reads it.
std::vector<bool> ink_of(const bytes& f, std::uint16_t code) {
  // Pixel x of row y stands at y * size + x in the result. A code that the file lacks gives an
  // empty vector, which the race test uses to tell whether a glyph is there, so check for that
  // before indexing.
  for (const test::file_glyph& g : test::read_pattern(f).glyphs)
    if (g.code == code) return g.ink;
  return {};
}

// Parsing is told not to throw, and an answer that is not an object with an error field comes back
// as its plain body. The caller's search for a phrase then fails with the text shown rather than
// with an exception.
std::string error_of(const httplib::Result& r) {
  const json j = json::parse(r->body, nullptr, false);
  return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : r->body;
}

// ---- Refusals ----

struct refusal {
  const char* name;
  // Only "GET" is compared for; a row with anything else here is sent as a POST.
  const char* method;
  const char* path;
  std::vector<std::pair<std::string, std::string>> headers;  // "{port}" and "{token}" filled in
  std::string body;
  // Used for POST rows only; GET rows leave it empty, as they do the body.
  const char* type;
  int status;
  // A piece of the error text, not the whole, so that wording around it can change.
  const char* says;
};

// Replaces every "{port}" but only the first "{token}". The table is written with these marks
// because the port differs from run to run: with port 40000, "evil.example:{port}" becomes
// "evil.example:40000".
std::string fill(std::string s, const running& r) {
  for (;;) {
    // The search starts at the front again after each replacement. It ends because the digits put
    // in can never form another mark.
    const auto p = s.find("{port}");
    if (p == std::string::npos) break;
    s.replace(p, 6, std::to_string(r.port));
  }
  const auto t = s.find("{token}");
  if (t != std::string::npos) s.replace(t, 7, token);
  return s;
}

TEST(EditorApi, RefusalsSayWhyAndWriteNothing) {
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  // The bytes on disk before any request. Each row compares against them, so the row that caused a
  // write is the one that fails.
  const bytes before = test::read_file(path);
  running r(path);
  // The current version goes into the rows that test something else about a save; otherwise an old
  // version could be the reason for their refusal.
  const std::string version = r.file()["version"];
  const std::string good = json{{"version", version}, {"glyphs", json::array()}}.dump();
  // One byte past the limit, the smallest body that must be refused for its size. It is made of
  // spaces, so the expected 413 has to come from the length and not from the 400 given for bad
  // JSON.
  const std::string big(glyforge::editor::max_body + 1, ' ');
  const std::string tok = "{token}";
  const std::vector<refusal> table = {
      {"no token", "GET", "/api/file", {}, "", "", 403, "token"},
      {"no token for the page", "GET", "/", {}, "", "", 403, "token"},
      {"a wrong token", "GET", "/api/file", {{"X-Glyforge-Token", "0123456789abcdef0123456789abcdee"}}, "", "", 403, "token"},
      {"a wrong token in the address", "GET", "/?token=00", {}, "", "", 403, "token"},
      {"a token cut short", "GET", "/api/file", {{"X-Glyforge-Token", "0123456789abcdef"}}, "", "", 403, "token"},
      {"a save without a token", "POST", "/api/save", {}, good, "application/json", 403, "token"},
      {"another host name (DNS rebinding)", "GET", "/api/file", {{"X-Glyforge-Token", tok}, {"Host", "evil.example:{port}"}}, "", "", 403, "Host"},
      {"another port", "GET", "/api/file", {{"X-Glyforge-Token", tok}, {"Host", "127.0.0.1:1"}}, "", "", 403, "Host"},
      {"no port in the host", "GET", "/", {{"X-Glyforge-Token", tok}, {"Host", "127.0.0.1"}}, "", "", 403, "Host"},
      {"a save from another site", "POST", "/api/save", {{"X-Glyforge-Token", tok}, {"Origin", "http://evil.example"}}, good, "application/json", 403, "another site"},
      {"a save from this port on another name", "POST", "/api/save", {{"X-Glyforge-Token", tok}, {"Origin", "http://evil.example:{port}"}}, good, "application/json", 403, "another site"},
      {"a quit from another site", "POST", "/api/quit", {{"X-Glyforge-Token", tok}, {"Origin", "http://evil.example"}}, "{}", "application/json", 403, "another site"},
      {"a body past the limit", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, big, "application/json", 413, "larger than"},
      {"not JSON by its type", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, good, "text/plain", 400, "JSON"},
      {"not JSON", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, "{\"version\":", "application/json", 400, "not a JSON object"},
      {"no version", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, "{\"glyphs\":[]}", "application/json", 400, "version"},
      {"a code that is no Big5 code", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, "{\"version\":\"" + version + "\",\"glyphs\":[{\"code\":\"FA7F\",\"ink\":\"" + row_ink(0) + "\"}]}", "application/json", 400, "not a Big5 code"},
      {"a code that is no hex", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, "{\"version\":\"" + version + "\",\"glyphs\":[{\"code\":\"../x\",\"ink\":\"" + row_ink(0) + "\"}]}", "application/json", 400, "not a Big5 code"},
      {"a code twice", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, "{\"version\":\"" + version + "\",\"glyphs\":[{\"code\":\"FA40\",\"ink\":\"" + row_ink(0) + "\"},{\"code\":\"FA40\",\"ink\":\"" + row_ink(1) + "\"}]}", "application/json", 400, "twice"},
      {"ink of another size", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, "{\"version\":\"" + version + "\",\"glyphs\":[{\"code\":\"FA40\",\"ink\":\"ffff\"}]}", "application/json", 400, "72 bytes"},
      {"an older version", "POST", "/api/save", {{"X-Glyforge-Token", tok}}, "{\"version\":\"0000000000000000\",\"glyphs\":[]}", "application/json", 409, "older copy"},
      {"a path of the file system", "GET", "/etc/passwd", {{"X-Glyforge-Token", tok}}, "", "", 404, "no such page"},
      {"the file's own name", "GET", "/my.ptn", {{"X-Glyforge-Token", tok}}, "", "", 404, "no such page"},
      {"a path up and out", "GET", "/api/../../my.ptn", {{"X-Glyforge-Token", tok}}, "", "", 404, "no such page"},
      {"an import of a font that is not there", "POST", "/api/import", {{"X-Glyforge-Token", tok}}, "{\"font\":\"" + d.file("none.ttf") + "\",\"char\":\"U+E000\"}", "application/json", 400, "No such file"},
      {"an import of a file that is no font", "POST", "/api/import", {{"X-Glyforge-Token", tok}}, "{\"font\":\"" + path + "\",\"char\":\"U+E000\"}", "application/json", 400, "not a font"},
      {"an import of two characters", "POST", "/api/import", {{"X-Glyforge-Token", tok}}, "{\"font\":\"" + path + "\",\"char\":\"ab\"}", "application/json", 400, "not one character"},
      {"an import without a font", "POST", "/api/import", {{"X-Glyforge-Token", tok}}, "{\"char\":\"U+E000\"}", "application/json", 400, "font file"},
  };
  for (const refusal& row : table) {
    SCOPED_TRACE(row.name);
    // Built from the row alone, without with_token, since a missing or wrong token is what several
    // rows test.
    httplib::Headers h;
    for (const auto& [k, v] : row.headers) h.emplace(k, fill(v, r));
    // A new client for each row, so a connection that the server closed on refusing one request
    // has no effect on the next.
    httplib::Client c = r.client();
    const httplib::Result res = std::string(row.method) == "GET"
                                    ? c.Get(row.path, h)
                                    : c.Post(row.path, h, row.body, row.type);
    // Some answer must arrive even where the body was too large to be taken; a dropped connection
    // would leave nothing to read the status from.
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, row.status) << res->body;
    EXPECT_NE(error_of(res).find(row.says), std::string::npos) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(test::read_file(path), before);
  }
  // Looks at the whole directory, because a temporary or backup file left behind would not show in
  // the file's own bytes.
  EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"my.ptn"});
  // The quit sent from another site was in the table, so this shows that it was refused before it
  // took effect.
  EXPECT_FALSE(glyforge::editor::quit_asked(*r.server));
}

TEST(EditorApi, PageAndFileWithTheTokenOnTheServersOwnNames) {
  test::temp_dir d;
  test::write_file(d.file("my.ptn"), fixture());
  running r(d.file("my.ptn"));
  // Both names must work with the real port after them. The table of refusals covers the opposite:
  // the right name with port 1 or with none.
  for (const std::string host : {"127.0.0.1:", "localhost:"}) {
    SCOPED_TRACE(host);
    // The token travels in the address here, as a browser opening the page cannot add a header of
    // its own.
    auto page = r.client().Get(std::string("/?token=") + token, {{"Host", host + std::to_string(r.port)}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("data-role=\"editor\""), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  }
  // The page links nothing outside itself.
  auto page = r.client().Get(std::string("/?token=") + token);
  // The last two patterns catch paths from the server's root and also addresses that start with
  // two slashes and leave out the scheme.
  for (const char* outside : {"http://", "https://", "src=\"/", "href=\"/"})
    EXPECT_EQ(page->body.find(outside), std::string::npos) << outside;
  const json f = r.file();
  EXPECT_EQ(f["kind"], "CWIN");
  EXPECT_EQ(f["size"], 24);
  // The 40 glyphs that fixture() takes from the raw font, numbered from FA40.
  EXPECT_EQ(f["glyphs"].size(), 40u);
  EXPECT_EQ(f["glyphs"][0]["code"], "FA40");
  EXPECT_EQ(f["font_name"], "細明體");
}

// ---- Clients of their own ----

using steady = std::chrono::steady_clock;

// A connection to the server that sends what the test says, when it says.
struct raw_client {
  // Owned by this object and closed in its destructor, hence no copies. It is -1 when connecting
  // failed, so tests check it before sending.
  int fd = -1;
  explicit raw_client(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~raw_client() {
    if (fd >= 0) ::close(fd);
  }
  raw_client(const raw_client&) = delete;
  raw_client& operator=(const raw_client&) = delete;

  // Text that goes out only in part counts as a failure. MSG_NOSIGNAL turns a write to a closed
  // connection into an error return; without it SIGPIPE would end the whole test process.
  bool send(const std::string& text) const {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // True once the server has closed the connection (or reset it).
  bool closed() const {
    // Never waits: with nothing to read the connection counts as open. Bytes that are waiting are
    // read and dropped, and that call returns false, so a close that follows an answer is seen
    // only by a later call. A recv of 0 is an orderly close, and an error other than EAGAIN is a
    // reset.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char b[4096];
    const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
  }
  // Sends head and then body, stopping early when the server answers,
  // and reads the answer until the server closes; 10 s at most.
  std::string exchange(const std::string& head, const std::string& body) const {
    std::string answer;
    std::size_t sent = 0;
    const std::string all = head + body;
    const auto end = steady::now() + std::chrono::seconds(10);
    while (steady::now() < end) {
      // Asks about writing only while something is left to send. A socket with room is always
      // writable, so asking later would make poll return at once and the loop spin.
      pollfd p{fd, static_cast<short>(POLLIN | (sent < all.size() ? POLLOUT : 0)), 0};
      // Wakes every 100 ms even when nothing happens, so that the 10 s limit is checked.
      if (::poll(&p, 1, 100) <= 0) continue;
      // Reading goes before writing, so an answer that comes in the middle of a large body is
      // noticed before more of the body is sent.
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        char b[65536];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) break;
        answer.append(b, static_cast<std::size_t>(n));
        sent = all.size();  // the server has answered: the rest is not sent
      } else if (p.revents & POLLOUT) {
        // At most 64 KiB a turn and without blocking: a blocking send could get stuck on a server
        // that has stopped reading, and its answer would go unread. A partial send just moves sent
        // forward.
        const ssize_t n = ::send(fd, all.data() + sent, std::min<std::size_t>(all.size() - sent, 65536),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        // A failed send ends the sending but not the loop, since the server may have answered
        // before it closed its side.
        if (n < 0 && errno != EAGAIN) sent = all.size();
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
    }
    return answer;
  }
};

// The status of an HTTP answer, 0 for none.
int status_of(const std::string& answer) {
  // The prefix "HTTP/1.1 " is 9 characters long, so the number starts there, and atoi stops at the
  // space behind it: "HTTP/1.1 413 ..." gives 413. An rfind from position 0 matches at the start
  // only.
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// Writes the body in HTTP's chunked form, with each piece's length in hex before it and a chunk of
// length 0 at the end. The 13 bytes of {"glyphs":[]} go out as a length line "d", the text, and
// the closing chunk; a full piece has the length line "10000". An empty body gives the closing
// chunk alone.
std::string chunked(const std::string& body) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += 65536) {
    const std::string part = body.substr(at, 65536);
    // Large enough: a piece is at most 65536 bytes, so its line is 5 hex digits, the line end and
    // the terminating NUL, 8 bytes in all.
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

std::string gzip_of(const std::string& text) {
  z_stream z{};
  // 15 is zlib's largest window, and adding 16 asks for a gzip header and trailer in place of the
  // zlib ones, which is what Content-Encoding: gzip means.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the worst case for this stream, so a single deflate call with Z_FINISH is
  // enough and must report the end of the stream. The string is cut to the real length afterwards.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// ---- Limits ----

// Every way of sending a body meets the one limit, and a compressed body
// is refused before anything inflates it; nothing is written either way.
TEST(EditorApi, BodyLimitsHoldForChunksAndCompression) {
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  const bytes before = test::read_file(path);
  running r(path);
  // A full MiB past the limit, so that chunked sending has to be stopped by the amount received:
  // no header of such a request tells the total.
  const std::string over(glyforge::editor::max_body + (1u << 20), ' ');
  // Valid JSON that lacks only the version. The 400 about the version therefore shows that a
  // chunked body was put together and parsed, and the 415 for its gzip form shows that compression
  // is judged first.
  const std::string no_version = "{\"glyphs\":[]}";
  struct row {
    const char* what;
    std::string path, headers, body;
    int status;
    const char* says;
  };
  const std::string json_type = "Content-Type: application/json\r\n";
  const std::string chunks = json_type + "Transfer-Encoding: chunked\r\n";
  const std::string gzip = json_type + "Content-Encoding: gzip\r\n";
  // The rows also fix which refusal wins when several apply: an unknown page gives 404 and a wrong
  // method 405 even with a body past the limit, and a compressed body gives 415 though it would
  // inflate past the limit.
  const row rows[] = {
      {"a save in chunks is read whole", "/api/save", chunks, chunked(no_version), 400, "version"},
      {"a save in chunks past the limit", "/api/save", chunks, chunked(over), 413, "larger than"},
      {"an import in chunks past the limit", "/api/import", chunks, chunked(over), 413, "larger than"},
      {"a quit in chunks past the limit", "/api/quit", chunks, chunked(over), 413, "larger than"},
      {"chunks to no page", "/api/nothing", chunks, chunked(over), 404, "no such page"},
      {"a length past the limit", "/api/save",
       json_type + "Content-Length: " + std::to_string(over.size()) + "\r\n", over, 413, "larger than"},
      {"a gzip body of 64 MiB", "/api/save",
       gzip + "Content-Length: " + std::to_string(gzip_of(std::string(64u << 20, ' ')).size()) + "\r\n",
       gzip_of(std::string(64u << 20, ' ')), 415, "compressed"},
      {"a small gzip save", "/api/save",
       gzip + "Content-Length: " + std::to_string(gzip_of(no_version).size()) + "\r\n",
       gzip_of(no_version), 415, "compressed"},
      {"a gzip body in chunks", "/api/save", chunks + "Content-Encoding: gzip\r\n",
       chunked(gzip_of(over)), 415, "compressed"},
      {"a put", "/api/save", chunks, chunked(over), 405, "GET and POST"},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    raw_client c(r.port);
    ASSERT_GE(c.fd, 0);
    // The method hangs on the row's name, so renaming the row "a put" without changing this line
    // would send it as a POST.
    const std::string method = std::string(w.what) == "a put" ? "PUT" : "POST";
    // Each line in w.headers brings its own line end, so the last one added here is the blank line
    // that closes the head.
    const std::string answer = c.exchange(method + " " + w.path + " HTTP/1.1\r\nHost: " + r.host() +
                                              "\r\nX-Glyforge-Token: " + token + "\r\n" + w.headers +
                                              "\r\n",
                                          w.body);
    EXPECT_EQ(status_of(answer), w.status) << answer.substr(0, 300);
    EXPECT_NE(answer.find(w.says), std::string::npos) << answer.substr(0, 300);
    EXPECT_EQ(test::read_file(path), before);
  }
  EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"my.ptn"});
  EXPECT_FALSE(glyforge::editor::quit_asked(*r.server));
}

// Clients that send a request's head a line at a time, or nothing, hold
// no worker the page needs: its request is answered at once, and each slow
// connection is closed once its request's deadline has passed.
TEST(EditorApi, SlowClientsNeitherStarveThePageNorStayPastTheirDeadline) {
  test::temp_dir d;
  test::write_file(d.file("my.ptn"), fixture());
  running r(d.file("my.ptn"));
  std::vector<std::unique_ptr<raw_client>> slow;
  // Taken before the first connection opens, so the times measured from it are slightly longer
  // than the server's own count for a connection.
  const auto start = steady::now();
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<raw_client>(r.port));
    ASSERT_GE(slow.back()->fd, 0);
    // A request line and one header without the blank line that ends a head, so the server cannot
    // treat the request as complete.
    ASSERT_TRUE(slow.back()->send("GET /api/file HTTP/1.1\r\nHost: " + r.host() + "\r\n"));
  }
  std::vector<std::unique_ptr<raw_client>> idle;
  // These connect and send nothing at all. With the eight above, twelve connections are open when
  // the page asks for the file.
  for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<raw_client>(r.port));
  ::usleep(300000);

  const auto asked = steady::now();
  auto res = r.client().Get("/api/file", r.with_token());
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // One second leaves room for a busy machine, yet is too short for an answer that had to wait for
  // a slow connection to reach the deadline.
  EXPECT_LT(steady::now() - asked, std::chrono::seconds(1));

  // A header line from each slow client every 250 ms, until the server
  // closes it.
  const auto limit = glyforge::editor::request_deadline + std::chrono::seconds(1);
  // The largest duration marks a connection that is still open. If one is never closed the mark
  // stays, and the upper bound below fails for it.
  std::vector<steady::duration> closed_after(slow.size(), steady::duration::max());
  int line = 0;
  // Goes on for 2 s past the latest allowed close, so a late close is recorded with its time,
  // while a server that never closes cannot keep the test running.
  while (steady::now() - start < limit + std::chrono::seconds(2)) {
    bool open = false;
    for (std::size_t i = 0; i < slow.size(); ++i) {
      if (closed_after[i] != steady::duration::max()) continue;
      // Asks for a close first and sends only if there was none. A send that fails counts as a
      // close too, since the server may close between the two calls.
      if (slow[i]->closed() || !slow[i]->send("X-Line-" + std::to_string(line) + ": x\r\n"))
        closed_after[i] = steady::now() - start;
      else
        open = true;
    }
    if (!open) break;
    ++line;
    ::usleep(250000);
  }
  for (std::size_t i = 0; i < slow.size(); ++i) {
    SCOPED_TRACE(i);
    // A header line arrives about every 250 ms, so a limit on silence alone would never run out.
    // Closing within a second of the deadline shows that the time is counted for the request as a
    // whole.
    EXPECT_LT(closed_after[i], limit);
    // Closing much too early would be wrong as well; the 300 ms are slack for timing.
    EXPECT_GE(closed_after[i], glyforge::editor::request_deadline - std::chrono::milliseconds(300));
  }
  // closed() is asked once for each, so it holds only if no answer bytes are waiting ahead of the
  // close.
  for (const auto& c : idle) EXPECT_TRUE(c->closed());
}

// The API without a socket, as its fuzz target drives it: the answers to
// the requests a connection sent, one after another, as the socket's.
TEST(EditorApi, AnswersToTheBytesOfAConnection) {
  test::temp_dir d;
  test::write_file(d.file("my.ptn"), fixture());
  running r(d.file("my.ptn"));
  // Shared by both full requests, so that the rows differ in the request and not in the host or
  // token.
  const std::string head = "Host: " + r.host() + "\r\nX-Glyforge-Token: " + token + "\r\n";
  const std::string file = "GET /api/file HTTP/1.1\r\n" + head + "\r\n";
  const std::string stale_body = "{\"version\":\"0000000000000000\",\"glyphs\":[]}";
  const std::string stale = "POST /api/save HTTP/1.1\r\n" + head +
                            "Content-Type: application/json\r\nContent-Length: " +
                            std::to_string(stale_body.size()) + "\r\n\r\n" + stale_body;
  struct row {
    const char* what;
    std::string bytes;
    std::vector<int> statuses;
  };
  // The two rows with both requests differ only in order. A 200 leaves the connection open for the
  // second request, giving 200 and 409; a 409 ends it, so the file request behind it gets no
  // answer. The request cut to 20 bytes is "GET /api/file HTTP/1".
  const row rows[] = {
      {"the file", file, {200}},
      {"no token", "GET /api/file HTTP/1.1\r\nHost: " + r.host() + "\r\n\r\n", {403}},
      {"two requests kept alive", file + stale, {200, 409}},
      {"nothing after a refusal", stale + file, {409}},
      {"a request cut short", file.substr(0, 20), {400}},
      {"nothing", "", {}},
      {"no request line", "\r\n\r\n", {400}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    const std::string out = glyforge::editor::answer_requests(*r.server, w.bytes);
    std::vector<int> statuses;
    // Finds each status line by its prefix and reads the number 9 characters on. This counts
    // answers correctly as long as no body contains the same text.
    for (std::size_t at = out.find("HTTP/1.1 "); at != std::string::npos; at = out.find("HTTP/1.1 ", at + 1))
      statuses.push_back(std::atoi(out.c_str() + at + 9));
    EXPECT_EQ(statuses, w.statuses) << out;
  }
}

// ---- Saves ----

TEST(EditorApi, SaveWritesWhatGlyforgeWouldMakeAndKeepsTheFile) {
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  // A mode set on purpose, so that the check at the end can tell a kept mode from one that a newly
  // created file would get.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  running r(path);
  const json f = r.file();
  // FA40 redrawn, a glyph added below the others, FA41 deleted.
  json body = save_of(f, "FA40", row_ink(3));
  // Index 1 is FA41: the fixture's glyphs run on from FA40, and save_of kept their order. One
  // glyph out and one in leaves the count at 40.
  body["glyphs"].erase(1);
  body["glyphs"].push_back({{"code", "8140"}, {"ink", row_ink(23)}});
  // An Origin with the server's own address and port, as a browser sends with the page's save,
  // must not be taken for another site.
  auto res = r.save(body, {{"Origin", "http://127.0.0.1:" + std::to_string(r.port)}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;

  const bytes after = test::read_file(path);
  const test::file_glyphs g = test::read_pattern(after);
  ASSERT_EQ(g.glyphs.size(), 40u);
  EXPECT_EQ(g.glyphs[0].code, 0x8140);  // a CWIN file in code order
  EXPECT_EQ(g.glyphs[1].code, 0xFA40);
  EXPECT_EQ(g.glyphs[2].code, 0xFA42);
  for (int x = 0; x < 24; ++x) EXPECT_TRUE(g.glyphs[1].at(24, 3, x));
  // Row 23 is the last row, so this also shows that the bottom of the glyph is kept.
  EXPECT_TRUE(ink_of(after, 0x8140)[23 * 24 + 5]);
  const bytes original = fixture();
  // From index 2 on both files hold the same glyphs: the new one starts 8140, FA40, FA42 and the
  // old one FA40, FA41, FA42. These 38 records must match byte for byte, since the save did not
  // touch them.
  for (std::size_t i = 2; i < 40; ++i)
    EXPECT_EQ(test::slice(after, test::record_at(after, i), 76),
              test::slice(original, test::record_at(original, i), 76));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::names_in(d.path), std::vector<std::string>{"my.ptn"});

  // The next save builds on this one; the copy from before it is stale.
  const json now = r.file();
  // The save's answer already names the new version, so the page can save again without loading.
  // The text before the value, "version":" with its quotes, is 11 characters, and the version
  // itself is 16.
  EXPECT_EQ(now["version"], res.value().body.substr(res.value().body.find("\"version\":\"") + 11, 16));
  // Built from f, loaded before the first save, so it carries the old version and would undo that
  // save if it were let through.
  auto stale = r.save(save_of(f, "FA40", row_ink(4)));
  EXPECT_EQ(stale->status, 409);
  EXPECT_EQ(test::read_file(path), after);
}

TEST(EditorApi, SaveKeepsTheFontNameFieldOfACmexFile) {
  test::temp_dir d;
  const std::string path = d.file("my.cmx");
  bytes f = fixture(16, {"/c"});
  // A name as glyforge's /f leaves it in an existing CMEX file: NUL-padded.
  const bytes name = {'M', 'I', 'N', 'E', 0, 0, 0, 0, 0, 0, 0, 0};
  // The name field is the 12 bytes from offset 70 of the header. It is patched in by hand so that
  // the save has something other than the fixture's own value to keep.
  std::copy(name.begin(), name.end(), f.begin() + 70);
  test::write_file(path, f);
  running r(path);
  const json file = r.file();
  EXPECT_EQ(file["kind"], "CMEX");
  std::string ink16(64, '0');
  // A row of 16 pixels is 2 bytes or 4 hex digits, so row 5 starts at digit 2 * 2 * 5 = 20.
  ink16.replace(2 * 2 * 5, 4, "ffff");  // row 5
  auto res = r.save(save_of(file, "FA41", ink16));
  ASSERT_EQ(res->status, 200) << res->body;
  const bytes after = test::read_file(path);
  EXPECT_EQ(test::slice(after, 70, 12), name);
  EXPECT_EQ(test::slice(after, 0, 70), test::slice(f, 0, 70));
  EXPECT_TRUE(ink_of(after, 0xFA41)[5 * 16 + 7]);
  // A CMEX file holds user-defined codes only.
  auto foreign = r.save(save_of(r.file(), "A440", ink16));
  // The copy was loaded again after the first save, so its version is current and the code A440 is
  // left as the reason for the refusal.
  EXPECT_EQ(foreign->status, 400);
  EXPECT_NE(error_of(foreign).find("user-defined"), std::string::npos);
  EXPECT_EQ(test::read_file(path), after);
}

// ---- The file changed under the page ----

TEST(EditorApi, SaveOverAFileChangedOnDiskIsRefused) {
  struct change {
    const char* name;
    // A plain function pointer is enough as the lambdas capture nothing. They return void, so
    // ASSERT works in them, but a failure leaves only the lambda and the test goes on.
    void (*apply)(const std::string& path);
  };
  const change changes[] = {
      {"a byte changed in place", [](const std::string& p) {
         bytes b = test::read_file(p);
         // Flipping all bits of a byte is sure to change it, and the file keeps its length.
         b[300] ^= 0xFF;
         // Opened without truncation and written in place, so it remains the same file on disk
         // with other contents.
         const int fd = ::open(p.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
         ::close(fd);
       }},
      {"the same bytes in another file", [](const std::string& p) {
         // The reverse case: equal contents, but the rename puts a different file under the name.
         // The save must be refused here too, so comparing the bytes alone would not be enough.
         const bytes b = test::read_file(p);
         test::write_file(p + ".new", b);
         ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
       }},
      {"glyphs added by glyforge", [](const std::string& p) {
         test::run_options o;
         o.cwd = p.substr(0, p.rfind('/'));
         // Input for three glyphs, 72 bytes each, added from code 8140. It is deleted after the
         // run because the test ends by expecting my.ptn alone in the directory.
         test::write_file(o.cwd + "/in.raw", test::slice(test::shipped_raw(24), 0, 72 * 3));
         o.input = "my.ptn\ny\nin.raw\n8140\n";
         ASSERT_EQ(test::run_glyforge(o).status, 0);
         ::unlink((o.cwd + "/in.raw").c_str());
       }},
      {"the file removed", [](const std::string& p) { ::unlink(p.c_str()); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    test::temp_dir d;
    const std::string path = d.file("my.ptn");
    test::write_file(path, fixture());
    running r(path);
    const json f = r.file();
    c.apply(path);
    const bool exists = test::file_exists(path);
    // Read after the change and before the save: what must survive is the other program's version,
    // not the one the page loaded.
    const bytes changed = exists ? test::read_file(path) : bytes{};
    auto res = r.save(save_of(f, "FA40", row_ink(7)));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 409);
    EXPECT_NE(error_of(res).find("changed on disk"), std::string::npos) << res->body;
    EXPECT_EQ(json::parse(res->body)["reason"], "changed");
    // A file that was removed must stay removed; a save that created it again would fail here.
    EXPECT_EQ(test::file_exists(path), exists);
    if (exists) {
      EXPECT_EQ(test::read_file(path), changed);
    }
    EXPECT_EQ(test::names_in(d.path), exists ? std::vector<std::string>{"my.ptn"} : std::vector<std::string>{});
  }
}

TEST(EditorApi, SaveWhileAnotherRunHoldsTheLockIsRefused) {
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  running r(path);
  const json f = r.file();
  // A flock belongs to the open file, not to the process. Opening the file separately therefore
  // makes this lock conflict with the server's, even though the server runs in this same process.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto res = r.save(save_of(f, "FA40", row_ink(7)));
  EXPECT_EQ(res->status, 409);
  EXPECT_NE(error_of(res).find("in use"), std::string::npos);
  EXPECT_EQ(json::parse(res->body)["reason"], "in_use");
  EXPECT_EQ(test::read_file(path), fixture());
  // Loading is refused under the lock as well, so the page is not given a copy that another run
  // may be about to replace.
  auto reload = r.client().Get("/api/file", r.with_token());
  EXPECT_EQ(reload->status, 409);
  ::close(fd);
  // Once the other run is done, the same save goes through.
  res = r.save(save_of(f, "FA40", row_ink(7)));
  // The old copy f is still good for the second try, because the refused save changed nothing and
  // the version therefore still fits.
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(ink_of(test::read_file(path), 0xFA40)[7 * 24]);
}

// A save and a glyforge run started together on one file, many times: one
// of them refuses or the two follow each other, and nothing is lost: the
// file holds every glyph of whichever succeeded, and is whole.
TEST(EditorApi, SaveRacingAGlyforgeRunLosesNothing) {
  // Counted for the printed line only. How often each side wins depends on timing, so no number is
  // required of them.
  int both = 0, saves = 0, runs = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    test::temp_dir d;
    const std::string path = d.file("my.ptn");
    test::write_file(path, fixture());
    // 200 glyphs, starting at the raw font's 101st. Added to the fixture's 40 they make the 240
    // expected below.
    test::write_file(d.file("in.raw"), test::slice(test::shipped_raw(24), 72 * 100, 72 * 200));
    running r(path);
    // Loaded before the other thread starts, so the save always carries the version from before
    // the run.
    const json body = save_of(r.file(), "FA40", row_ink(round % 24));
    // Written by the other thread and read only after join, so it needs no lock.
    test::run_result run;
    std::thread other([&] {
      test::run_options o;
      o.cwd = d.path;
      o.input = "my.ptn\ny\nin.raw\n8140\n";
      run = test::run_glyforge(o);
    });
    // Delays of 0, 3, 6, 9, 12 and 15 ms, each used twice in the 12 rounds, let the save meet the
    // run at different stages.
    std::this_thread::sleep_for(std::chrono::milliseconds((round % 6) * 3));
    auto res = r.save(body);
    other.join();
    ASSERT_TRUE(res);
    const bool saved = res->status == 200;
    const bool ran = run.status == 0;
    if (!saved) {
      // Both reasons for a conflict give this status: the run holds the lock, or it has finished
      // and changed the file.
      EXPECT_EQ(res->status, 409) << res->body;
    }
    if (!ran) {
      EXPECT_NE(run.output.find("in use"), std::string::npos) << run.output;
    }
    // Both may not fail: each gives way only to the other, so one of them has to get through.
    EXPECT_TRUE(saved || ran);
    const bytes after = test::read_file(path);
    const test::file_glyphs g = test::read_pattern(after);
    // The save only redraws FA40 and adds nothing, so the count depends on the run alone: 40 + 200
    // or 40. When both succeed the save came first, since a file changed by the run would have
    // been refused.
    EXPECT_EQ(g.glyphs.size(), ran ? 240u : 40u);
    if (saved) {
      const std::vector<bool> ink = ink_of(after, 0xFA40);
      // The saved row must be there even when the run rewrote the file afterwards.
      for (int x = 0; x < 24; ++x) EXPECT_TRUE(ink[static_cast<std::size_t>((round % 24) * 24 + x)]);
    }
    if (ran) {
      EXPECT_FALSE(ink_of(after, 0x8140).empty());
    }
    both += saved && ran;
    saves += saved;
    runs += ran;
    EXPECT_EQ(test::names_in(d.path), (std::vector<std::string>{"in.raw", "my.ptn"}));
  }
  std::printf("saves %d, runs %d, both %d of 12\n", saves, runs, both);
}

// ---- Start from a font ----

TEST(EditorApi, ImportTakesOneCharacterOfAFontAtTheFilesSize) {
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  // The file's own glyphs as a BDF font, from ptntool export.
  test::run_options o;
  // In the exported font the file's codes stand at private-use code points, FA40 at U+E000 and
  // FA41 at U+E001. The lookups below rely on this.
  o.args = {"export", path, "-o", d.file("my.bdf")};
  ASSERT_EQ(test::run_ptntool(o).status, 0);
  running r(path);
  const json f = r.file();
  auto c = r.client();
  auto res = c.Post("/api/import", r.with_token(),
                    json{{"font", d.file("my.bdf")}, {"char", "U+E001"}}.dump(), "application/json");
  ASSERT_EQ(res->status, 200) << res->body;
  const json g = json::parse(res->body);
  EXPECT_EQ(g["code_point"], "U+E001");
  EXPECT_EQ(g["ink"], f["glyphs"][1]["ink"]);  // FA41's glyph, pixel for pixel
  // The BDF holds bitmaps of the file's own size, so the glyph is taken as it is and not drawn
  // from an outline.
  EXPECT_EQ(g["from_strike"], true);
  // The character itself, and one the font lacks.
  res = c.Post("/api/import", r.with_token(), json{{"font", d.file("my.bdf")}, {"char", "\xee\x80\x80"}}.dump(),
               "application/json");
  // The three bytes EE 80 80 are U+E000 in UTF-8, so a character can be given as itself or by its
  // U+ name.
  EXPECT_EQ(json::parse(res->body)["ink"], f["glyphs"][0]["ink"]);
  res = c.Post("/api/import", r.with_token(), json{{"font", d.file("my.bdf")}, {"char", "U+E100"}}.dump(),
               "application/json");
  // The 40 glyphs end at U+E027, so U+E100 is well formed but has no glyph.
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(error_of(res).find("no glyph"), std::string::npos);
  // An import only answers with ink for the page to use; the file changes with a save and not
  // before.
  EXPECT_EQ(test::read_file(path), fixture());
}

// Any character of a font, not only the private-use ones: the ideograph 丟
// of WenQuanYi Zen Hei, rendered from its outline.
TEST(EditorApi, ImportTakesAnyCharacterByItsCodePoint) {
  const std::string zenhei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  // A missing font fails the test rather than skipping it, and the message names the package to
  // install.
  ASSERT_TRUE(test::file_exists(zenhei)) << "fonts-wqy-zenhei is missing (tools/install-deps)";
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  running r(path);
  auto c = r.client();
  auto res = c.Post("/api/import", r.with_token(),
                    json{{"font", zenhei}, {"char", "\xe4\xb8\x9f"}}.dump(), "application/json");
  ASSERT_EQ(res->status, 200) << res->body;
  const json g = json::parse(res->body);
  // The bytes E4 B8 9F give 4E1F: 4 * 4096 + 38 hex * 64 + 1F hex.
  EXPECT_EQ(g["code_point"], "U+4E1F");
  EXPECT_EQ(g["from_strike"], false);
  // At least one digit other than 0, so the glyph is not blank. The exact pixels depend on the
  // renderer and are left open.
  EXPECT_NE(g["ink"].get<std::string>().find_first_not_of('0'), std::string::npos);
  EXPECT_EQ(test::read_file(path), fixture());
}

// A BDF font of 16 pixels (ascent 14, descent 2) whose glyphs are single
// columns of ink at the left edge: code point, rows high, and the row
// below the baseline where each ends (its BBX y offset).
std::string column_bdf(const std::vector<std::array<int, 3>>& glyphs) {
  std::string s =
      "STARTFONT 2.1\nFONT -test-column-medium-r-normal--16-160-75-75-c-160-iso10646-1\n"
      "SIZE 16 75 75\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 16\n"
      "FONT_ASCENT 14\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
      "ENDPROPERTIES\nCHARS " +
      std::to_string(glyphs.size()) + "\n";
  // With an ascent of 14, a column starts at row 14 - y - rows of the cell. For 15 rows and y of
  // -1 that is row 0, and for 15 rows and y of -2 it is row 1.
  for (const auto& [cp, rows, y] : glyphs) {
    s += "STARTCHAR c" + std::to_string(cp) + "\nENCODING " + std::to_string(cp) +
         "\nSWIDTH 1000 0\nDWIDTH 16 0\nBBX 1 " + std::to_string(rows) + " 0 " + std::to_string(y) +
         "\nBITMAP\n";
    // BDF pads each row to whole bytes, so a width of one pixel is still two digits, and 80 sets
    // the leftmost bit.
    for (int r = 0; r < rows; ++r) s += "80\n";
    s += "ENDCHAR\n";
  }
  return s + "ENDFONT\n";
}

// A CMEX file of size 16 stores rows 1 to 15: a save with ink in the top
// row is refused, not cut, and a glyph from a font goes where the import
// puts it, moved down a row when its bottom row is free, or is refused.
TEST(EditorApi, Cmex16HasNoTopRow) {
  test::temp_dir d;
  const std::string path = d.file("my.cmx");
  test::write_file(path, fixture(16, {"/c"}));
  const bytes before = test::read_file(path);
  // U+E000: rows 0 to 15 of the cell; U+E001: rows 0 to 14; U+E002: 1 to 15.
  test::write_file(d.file("col.bdf"), test::to_bytes(column_bdf({{0xE000, 16, -2}, {0xE001, 15, -1}, {0xE002, 15, -2}})));
  running r(path);
  const json f = r.file();
  ASSERT_EQ(f["kind"], "CMEX");
  // 16 rows of 4 digits. The digit 8 is binary 1000, so a single pixel at the left of row 0 is
  // set, the least ink that can break the rule.
  std::string top(64, '0');
  top[0] = '8';
  auto res = r.save(save_of(f, "FA40", top));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(error_of(res).find("top row"), std::string::npos) << res->body;
  EXPECT_EQ(test::read_file(path), before);

  // The column in rows first..last, as hex.
  const auto column = [](int first, int last) {
    std::string s;
    for (int y = 0; y < 16; ++y) s += y >= first && y <= last ? "8000" : "0000";
    return s;
  };
  struct row {
    const char* ch;
    int status;
    // The expected ink when status is 200, otherwise a piece of the error text.
    std::string ink_or_error;
  };
  // The first column fills all 16 rows and has no free row to move into. The second covers rows 0
  // to 14 and comes back one row lower, which makes it equal to the third, already at rows 1 to
  // 15.
  const row rows[] = {
      {"U+E000", 400, "top row"},
      {"U+E001", 200, column(1, 15)},
      {"U+E002", 200, column(1, 15)},
  };
  auto c = r.client();
  for (const row& w : rows) {
    SCOPED_TRACE(w.ch);
    res = c.Post("/api/import", r.with_token(), json{{"font", d.file("col.bdf")}, {"char", w.ch}}.dump(),
                 "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, w.status) << res->body;
    if (w.status == 200)
      EXPECT_EQ(json::parse(res->body)["ink"], w.ink_or_error);
    else
      EXPECT_NE(error_of(res).find(w.ink_or_error), std::string::npos) << res->body;
  }
  // The CWIN file of size 16 keeps every row.
  test::write_file(d.file("my.ptn"), fixture(16));
  running cwin(d.file("my.ptn"));
  res = cwin.client().Post("/api/import", cwin.with_token(),
                           json{{"font", d.file("col.bdf")}, {"char", "U+E000"}}.dump(), "application/json");
  ASSERT_EQ(res->status, 200) << res->body;
  // The same full column that the CMEX file refused comes through unmoved.
  EXPECT_EQ(json::parse(res->body)["ink"], column(0, 15));
  // The ink refused above is accepted here, so the rule belongs to the kind of file and not to the
  // size.
  EXPECT_EQ(cwin.save(save_of(cwin.file(), "FA40", top))->status, 200);
}

// A refusal names its case and its details for the page, which words it
// in its own language: the reason, a code, the system's error by name.
TEST(EditorApi, RefusalsNameTheirReasonForThePage) {
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  running r(path);
  const json f = r.file();
  auto c = r.client();
  struct row {
    const char* what;
    const char* route;
    json body;
    // Only these fields are compared; the answer may hold others.
    json want;  // fields the answer holds
  };
  // nlohmann reads a braced list as an object when each item is a pair that starts with a string,
  // and as an array otherwise. That is why each glyph has braces of its own inside the list. The
  // system text can be compared with strerror because the server runs in this process.
  const row rows[] = {
      {"a font that is not there", "/api/import", {{"font", d.file("none.ttf")}, {"char", "U+E000"}},
       {{"reason", "font_unreadable"}, {"errno", "ENOENT"}, {"system", std::strerror(ENOENT)}}},
      {"a file that is no font", "/api/import", {{"font", path}, {"char", "U+E000"}}, {{"reason", "not_a_font"}}},
      {"two characters", "/api/import", {{"font", path}, {"char", "ab"}}, {{"reason", "bad_char"}}},
      {"a code twice", "/api/save",
       {{"version", f["version"]}, {"glyphs", {{{"code", "FA40"}, {"ink", row_ink(0)}}, {{"code", "FA40"}, {"ink", row_ink(1)}}}}},
       {{"reason", "twice"}, {"code", "FA40"}}},
      {"no Big5 code", "/api/save", {{"version", f["version"]}, {"glyphs", {{{"code", "FA7F"}, {"ink", row_ink(0)}}}}},
       {{"reason", "not_big5"}, {"code", "FA7F"}}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    auto res = c.Post(w.route, r.with_token(), w.body.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    const json got = json::parse(res->body);
    // A field missing from the answer reads as null, so it shows up as a mismatch with its name
    // instead of as an exception.
    for (const auto& [k, v] : w.want.items()) EXPECT_EQ(got.value(k, json()), v) << k;
    EXPECT_TRUE(got["error"].is_string());
  }
  // The file itself, gone from under the page.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  // The server held the file's contents when it started, yet a load goes back to the disk: with
  // the file gone it answers 409 and names the error.
  auto res = c.Get("/api/file", r.with_token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409);
  EXPECT_EQ(json::parse(res->body)["reason"], "unreadable");
  EXPECT_EQ(json::parse(res->body)["errno"], "ENOENT");
}

// The faces of a collection, and a character taken from any one of them.
TEST(EditorApi, ImportTakesAFaceOfACollection) {
  const std::string ming = "/usr/share/fonts/truetype/arphic/uming.ttc";
  ASSERT_TRUE(test::file_exists(ming)) << "fonts-arphic-uming is missing (tools/install-deps)";
  test::temp_dir d;
  const std::string path = d.file("my.ptn");
  test::write_file(path, fixture());
  running r(path);
  auto c = r.client();
  auto res = c.Get("/api/faces?font=" + ming, r.with_token());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const json faces = json::parse(res->body)["faces"];
  // Pins the number of faces, as the checks below use 2 as the TW face and 4 as the first index
  // past the end.
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(faces[2]["family"], "AR PL UMing TW");
  res = c.Get("/api/faces?font=" + path, r.with_token());
  EXPECT_EQ(json::parse(res->body)["reason"], "not_a_font");
  // 令 (U+4EE4) is drawn one way in the CN face and another in the TW one.
  const auto ink = [&](json face) {
    json body{{"font", ming}, {"char", "U+4EE4"}};
    // A null face leaves the field out of the request altogether, which is a different case from
    // sending a null.
    if (!face.is_null()) body["face"] = face;
    return c.Post("/api/import", r.with_token(), body.dump(), "application/json");
  };
  res = ink(2);
  ASSERT_EQ(res->status, 200) << res->body;
  const json tw = json::parse(res->body)["ink"];
  // Checks that the face makes a difference; without this, a server that ignored the field would
  // pass.
  EXPECT_NE(json::parse(ink(0)->body)["ink"], tw);
  // Leaving the face out means face 0.
  EXPECT_EQ(json::parse(ink(nullptr)->body)["ink"], json::parse(ink(0)->body)["ink"]);
  // Faces count from 0, so with four of them 3 is the last and 4 is just past it. The answer also
  // tells how many there are.
  res = ink(4);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(json::parse(res->body)["reason"], "no_face");
  EXPECT_EQ(json::parse(res->body)["faces"], 4);
  EXPECT_EQ(ink(-1)->status, 400);
  // A number in quotes is refused, not converted, even though 2 itself is a good face.
  EXPECT_EQ(ink("2")->status, 400);
}

}  // namespace
