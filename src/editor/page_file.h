// The file that opens the editor's page in the browser. The page's address
// holds the session's token, and every local user can read a program's
// command line (/proc/PID/cmdline), so the address goes to xdg-open and to
// the browser inside a file that only this user can read: a small HTML
// page, in a directory of its own, that sends the browser on to the
// address. xdg-open gets the file's name. (On Windows, whose users do not
// see each other's command lines, the path is the address itself and no
// file is made.)
#ifndef GLYFORGE_EDITOR_PAGE_FILE_H
#define GLYFORGE_EDITOR_PAGE_FILE_H

#include <string>

namespace glyforge::editor {

struct page_file {
  std::string dir;   // made for it, mode 0700
  std::string path;  // dir/open.html, mode 0600
  page_file() = default;
  page_file(const page_file&) = delete;
  page_file& operator=(const page_file&) = delete;
  // Removes the file and its directory.
  ~page_file();
};

// Writes the file that sends the browser to url, an address of the
// editor's server (digits, letters and ":/.?=" only), in a new directory
// under $XDG_RUNTIME_DIR, or else $TMPDIR or /tmp. False when it cannot
// be made (errno says why); nothing is left then.
bool make_page_file(const std::string& url, page_file& f);

}  // namespace glyforge::editor

#endif
