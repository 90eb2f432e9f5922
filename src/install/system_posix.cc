// Linux and the other POSIX systems: fontconfig reads the user's fonts in
// $XDG_DATA_HOME/fonts (~/.local/share/fonts), and fc-cache brings its
// cache of that folder up to date. Fonts are not linked to one another.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "install/system.h"

extern char** environ;

namespace glyforge::install::sys {

bool user_fonts_folder(std::string& folder, std::string& why) {
  // XDG base directories are absolute paths only: a
  // relative XDG_DATA_HOME is left alone.
  const char* data = std::getenv("XDG_DATA_HOME");
  // An empty value fails this test as well, and HOME is tried next.
  if (data && data[0] == '/') {
    folder = std::string(data) + "/fonts";
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    folder = std::string(home) + "/.local/share/fonts";
    return true;
  }
  why = "neither XDG_DATA_HOME nor HOME names a folder for this user's fonts";
  return false;
}

bool make_folder(const std::string& folder) {
  // Each pass makes one longer prefix: "/home/u/fonts" gives "/home", "/home/u" and, at the full
  // length, the whole path. Starting at 1 skips the leading slash, which would give an empty part.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir gives for a plain file, so the type of the final path is checked
  // here.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    // The stat succeeded and set no error, so the caller's message needs one from here.
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string path_in(const std::string& folder, const std::string& name) { return folder + "/" + name; }

bool font_fits(FT_Face, fonts::file_magic, std::string&) {
  // fontconfig takes every font that FreeType reads.
  return true;
}

std::string link_name(const std::string&) { return ""; }

bool linked(const std::string&, const std::string&, link_state& state, std::string&) {
  state = link_state::none;
  return true;
}

bool link(const std::string&, const std::string&) {
  errno = ENOSYS;
  return false;
}

bool unlink(const std::string&) {
  errno = ENOSYS;
  return false;
}

bool links_to(const std::string&, std::vector<std::string>& faces) {
  faces.clear();
  return true;
}

bool announce(const std::string& folder, std::string& why) {
  std::string dir = folder;
  char* const argv[] = {const_cast<char*>("fc-cache"), dir.data(), nullptr};
  pid_t pid;
  // posix_spawnp returns its error number rather than setting errno, hence strerror(e) below.
  const int e = ::posix_spawnp(&pid, "fc-cache", nullptr, nullptr, argv, environ);
  if (e != 0) {
    why = std::string("cannot start fc-cache (") + std::strerror(e) +
          "): programs find the font when fontconfig next looks at " + folder;
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait; only other errors end it.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      why = std::string("fc-cache: ") + std::strerror(errno);
      return false;
    }
  }
  // Death by a signal counts as failure, like a non-zero exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "fc-cache failed on " + folder + ": programs find the font when fontconfig next looks there";
    return false;
  }
  return true;
}

const char* shows_where() { return "programs started from now on find it through fontconfig"; }

}  // namespace glyforge::install::sys
