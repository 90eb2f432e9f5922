/*
 * Runs one editor session from start to exit status: it makes an empty pattern file if asked to,
 * loads the file into a document, gives that document to a local server and blocks there until the
 * session ends. The order matters, since a refused size, file or port returns with its message on
 * err before any browser is started. The session's token is made here, handed to the server and
 * carried to the browser in the address. The exit status is 0 when the page quit, 128 plus the
 * signal number after a stop, and 1 or 2 for a failure.
 */
#include "editor/edit.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "editor/document.h"
#include "editor/page_file.h"
#include "editor/server.h"
#include "fonts/ink.h"
#include "platform/platform.h"

namespace glyforge::editor {

namespace {

// The default also covers 0, no signal at all, in step with edit_command, which then counts the
// end as sig_int.
const char* signal_name(int sig) {
  switch (sig) {
    case platform::sig_hup:
      return "SIGHUP";
    case platform::sig_term:
      return "SIGTERM";
    default:
      return "SIGINT";
  }
}

// --new: the file must not exist yet; it is made empty before the page
// opens, so that every save replaces a file that this session has read.
int make_new_file(const edit_request& o, const std::string& name, std::FILE* out,
                  std::FILE* err) {
  // The size is -1 when --size was not given, so --new alone ends here too, before the disk is
  // touched.
  if (!fonts::valid_size(o.size)) {
    std::fprintf(err, "ptntool: --size takes a glyph size, 16 to 64, not %d\n", o.size);
    return 2;
  }
  if (platform::name_exists(name.c_str())) {
    std::fprintf(err, "ptntool: %s exists; --new makes a new file only\n", name.c_str());
    return 1;
  }
  const file_kind kind = o.cmex ? KIND_CMEX : KIND_CWIN;
  if (!create_document(name, kind, o.size)) {
    std::fprintf(err, "ptntool: cannot create %s: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(out, "made %s, a new %s file of glyph size %d\n", name.c_str(),
               o.cmex ? "CMEX" : "CWIN", o.size);
  return 0;
}

// Returns the exit status that goes with the message. For cannot_read it reads errno as
// load_document left it, so nothing that may change errno can come between the two calls.
int say_load_error(load_status s, std::uint16_t detail, const std::string& name, std::FILE* err) {
  const char* n = name.c_str();
  switch (s) {
    case load_status::ok:
      return 0;
    case load_status::cannot_read:
      if (errno == ENOENT) {
        std::fprintf(err, "ptntool: %s: no such file; --new --size N makes one\n", n);
        return 2;
      }
      std::fprintf(err, "ptntool: %s: %s\n", n, std::strerror(errno));
      return 2;
    case load_status::not_regular:
      std::fprintf(err, "ptntool: %s: not a regular file\n", n);
      return 2;
    case load_status::in_use:
      std::fprintf(err, "ptntool: %s is in use by another run; try again when it has finished\n", n);
      return 1;
    case load_status::not_pattern:
      std::fprintf(err, "ptntool: %s: not a CWIN or CMEX pattern file; the editor edits pattern files\n", n);
      return 1;
    case load_status::damaged:
      std::fprintf(err, "ptntool: %s: glyforge refuses this file as its output; 'ptntool check' tells what is wrong\n", n);
      return 1;
    case load_status::shared_code:
      std::fprintf(err, "ptntool: %s: code %04X is held by two records; 'ptntool check' tells more\n", n,
                   static_cast<unsigned>(detail));
      return 1;
    case load_status::foreign:
      std::fprintf(err, "ptntool: %s: code %04X lies outside the user-defined areas\n", n,
                   static_cast<unsigned>(detail));
      return 1;
  }
  return 1;
}

}  // namespace

int edit_command(const edit_request& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  if (o.make_new) {
    const int made = make_new_file(o, name, out, err);
    if (made != 0) return made;
  }
  // A file just made by --new is loaded like any other, so the document's bytes and version always
  // come from a read of the disk.
  document doc;
  std::uint16_t detail = 0;
  const load_status loaded = load_document(name, doc, detail);
  if (loaded != load_status::ok) return say_load_error(loaded, detail, name, err);

  std::string token;
  if (!make_token(token)) {
    std::fprintf(err, "ptntool: no random numbers for the page's token: %s\n", std::strerror(errno));
    return 1;
  }
  // The document moves into the server here; doc must not be used below this line.
  server_ptr s = make_server(std::move(doc), token, o.port);
  if (!s) {
    std::fprintf(err, "ptntool: cannot listen on 127.0.0.1:%d: %s\n", o.port,
                 errno ? std::strerror(errno) : "the port is taken");
    return 1;
  }
  // Asked of the server and not built from o.port: with port 0 the real number is known only after
  // the bind.
  const std::string url = url_of(*s);
  std::fprintf(out, "editing %s at\n  %s\nCtrl-C ends the editor.\n", name.c_str(), url.c_str());
  if (std::fflush(out) != 0) return 2;
  // The browser gets the address through a file: the token never stands
  // on a command line, which any local user can read.
  page_file opener;
  // Failures here only warn, as the printed address still works. opener is declared outside this
  // block so that its file lasts until the function returns, however late the browser reads it.
  if (!o.no_open) {
    if (!make_page_file(url, opener))
      std::fprintf(err, "ptntool: cannot make the file that opens the page (%s); open the "
                   "address in a browser\n", std::strerror(errno));
    else if (!platform::open_in_browser(opener.path.c_str()))
      std::fprintf(err, "ptntool: cannot start %s (%s); open the address in a browser\n",
                   platform::browser_opener(), std::strerror(errno));
  }

  // serve polls stop_signal, so the watch must begin before it and end only after the signal has
  // been copied.
  platform::watch_stops();
  const bool served = serve(*s);
  const int sig = platform::stop_signal;
  platform::unwatch_stops();
  if (!served) {
    std::fprintf(err, "ptntool: the editor's server failed: %s\n", std::strerror(errno));
    return 1;
  }
  // Tested before the signal: if both came, the page's quit wins and the status is 0.
  if (quit_asked(*s)) {
    std::fprintf(out, "the page ended the editor\n");
    return 0;
  }
  std::fprintf(out, "editor stopped by %s\n", signal_name(sig));
  // Ctrl-C is signal 2 and gives 130, as a shell reports it.
  return 128 + (sig != 0 ? sig : platform::sig_int);
}

}  // namespace glyforge::editor
