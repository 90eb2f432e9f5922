#include "editor/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace glyforge::editor {

namespace {

constexpr char dir_template[] = "/ptntool-edit-XXXXXX";
constexpr char file_name[] = "/open.html";

// A directory of this user's own to put the file in: the session's
// runtime directory where there is one, as the desktop keeps it for this
// user alone, else the one for temporary files.
std::string base_dir() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    struct stat st {};
    if (v && v[0] == '/' && ::stat(v, &st) == 0 && S_ISDIR(st.st_mode)) return v;
  }
  return "/tmp";
}

// Only the characters of the server's own addresses: nothing in url can
// end the attribute or the script it stands in.
bool plain_url(const std::string& url) {
  if (url.rfind("http://127.0.0.1:", 0) != 0) return false;
  for (char c : url) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && c != ':' && c != '/' && c != '.' && c != '?' && c != '=') return false;
  }
  return true;
}

std::string html_of(const std::string& url) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<title>ptntool edit</title></head>\n"
         "<body><p><a href=\"" + url + "\">ptntool edit</a></p>\n"
         "<script>location.replace(\"" + url + "\");</script></body></html>\n";
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

page_file::~page_file() {
  const int saved = errno;
  if (!path.empty()) ::unlink(path.c_str());
  if (!dir.empty()) ::rmdir(dir.c_str());
  errno = saved;
}

bool make_page_file(const std::string& url, page_file& f) {
  if (!plain_url(url)) {
    errno = EINVAL;
    return false;
  }
  std::string name = base_dir() + dir_template;
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return false;  // mode 0700
  f.dir = buf.data();
  const std::string path = f.dir + file_name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int saved = errno;
    ::rmdir(f.dir.c_str());
    f.dir.clear();
    errno = saved;
    return false;
  }
  f.path = path;
  errno = 0;
  bool ok = write_all(fd, html_of(url));
  int why = errno ? errno : EIO;
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    ::unlink(f.path.c_str());
    ::rmdir(f.dir.c_str());
    f.path.clear();
    f.dir.clear();
    errno = why;
  }
  return ok;
}

}  // namespace glyforge::editor
