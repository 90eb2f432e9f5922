/*
 * Puts one font file into the user's font folder, or takes it out again, turning failures into a
 * message and an exit status. install_font settles the name and the folder, then hands over to add
 * or take_away, which leave the system's own steps to the sys functions. add finishes its checks
 * before it writes or links, so a refused request leaves the folder as it was. An empty link_name
 * means that fonts are not linked here.
 */
#include "install/install.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "fonts/face.h"
#include "fonts/out_file.h"
#include "install/system.h"
#include "platform/platform.h"

namespace glyforge::install {

namespace {

// The last part of a path: the name the font keeps in the fonts folder.
std::string base_name(const std::string& path) {
  // Ends up just past the last separator: "fonts/my.ttf" gives 6 and so "my.ttf". A colon counts
  // at index 1 alone, so "C:my.ttf" gives "my.ttf" too. A path ending in a separator gives an
  // empty name, which install_font refuses.
  std::size_t from = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (platform::is_separator(path[i]) || (i == 1 && path[i] == ':')) from = i + 1;
  return path.substr(from);
}

std::string shown(const std::string& s) { return platform::shown_text(s); }

// An empty operand list makes at throw std::out_of_range, so a request needs at least one operand.
const std::string& font_of(const install_request& r) { return r.operands.at(0); }

int refuse(std::FILE* err, int status, const std::string& text) {
  std::fprintf(err, "ptntool: %s\n", text.c_str());
  return status;
}

// The font must be one that FreeType reads and that the system takes.
int check_font(const install_request& r, const std::vector<std::uint8_t>& bytes, std::FILE* err) {
  fonts::font_data data;
  // A successful read is not enough: the kinds none and png are refused as well.
  if (fonts::prepare_font(bytes, data) != fonts::font_read::ok || data.kind == fonts::file_magic::none ||
      data.kind == fonts::file_magic::png)
    return refuse(err, 1, shown(font_of(r)) + ": not a font that ptntool can install");
  fonts::face_handle h;
  if (!h.open(data, 0)) return refuse(err, 1, shown(font_of(r)) + ": FreeType cannot open it");
  std::string why;
  if (!sys::font_fits(h.face, data.kind, why)) return refuse(err, 1, shown(font_of(r)) + ": " + why);
  return 0;
}

int add(const install_request& r, const std::string& folder, const std::string& name,
        std::FILE* out, std::FILE* err) {
  std::vector<std::uint8_t> bytes;
  if (!fonts::read_whole_file(font_of(r).c_str(), bytes))
    return refuse(err, 2, "cannot read " + shown(font_of(r)) + ": " + std::strerror(errno));
  if (const int refused = check_font(r, bytes, err); refused != 0) return refused;

  const std::string target = sys::path_in(folder, name);
  bool there = false;  // the same bytes are installed already
  if (platform::name_exists(target.c_str())) {
    std::vector<std::uint8_t> old;
    // A target that cannot be read counts as different, and so needs force like other content.
    there = fonts::read_whole_file(target.c_str(), old) && old == bytes;
    if (!there && !r.force) return refuse(err, 1, shown(target) + " exists; give --force to replace it");
  }
  const std::string link = sys::link_name(r.face);
  sys::link_state state = sys::link_state::none;
  std::string other;
  // Asked before the write, so that a link to another font stops the run with the folder
  // untouched.
  if (!sys::linked(target, r.face, state, other))
    return refuse(err, 1, "cannot read what is linked as " + link + ": " + std::strerror(errno));
  if (state == sys::link_state::other && !r.force)
    return refuse(err, 1, shown(other) + " is " + link + " already; give --force to link " +
                              shown(name) + " in its place");

  // Taken before the write, since afterwards the name exists either way and a new file could not
  // be told from a replaced one.
  const bool made = !platform::name_exists(target.c_str());
  // With the same bytes in place only the write is skipped; a missing link is still made below.
  if (!there) {
    if (!sys::make_folder(folder))
      return refuse(err, 1, "cannot make " + shown(folder) + ": " + std::strerror(errno));
    if (fonts::write_new_file(target.c_str(), bytes, true) != fonts::write_status::ok)
      return refuse(err, 1, "cannot write " + shown(target) + ": " + std::strerror(errno));
  }
  if (!link.empty() && state != sys::link_state::this_one && !sys::link(target, r.face)) {
    // Saved at once, because the removal can change errno before the message is built.
    const int e = errno;
    // A file that this run put there for the link goes again.
    if (made) platform::remove(target.c_str());
    return refuse(err, 1, "cannot link " + shown(target) + " as " + link + ": " + std::strerror(e));
  }
  std::string why;
  // A failed announcement is a warning alone: the font is in place, so the status stays 0.
  const bool told = sys::announce(folder, why);
  std::fprintf(out, "installed %s as %s%s%s; %s\n", shown(font_of(r)).c_str(), shown(target).c_str(),
               link.empty() ? "" : ", ", link.c_str(), sys::shows_where());
  if (!told) std::fprintf(err, "ptntool: %s\n", why.c_str());
  return 0;
}

// With a typeface, its link alone: the font stays for the others.
int take_link_away(const install_request& r, const std::string& target, std::FILE* out,
                   std::FILE* err) {
  const std::string link = sys::link_name(r.face);
  sys::link_state state = sys::link_state::none;
  std::string other;
  if (!sys::linked(target, r.face, state, other))
    return refuse(err, 1, "cannot read what is linked as " + link + ": " + std::strerror(errno));
  // Both none and other end here, so a link that names another font is left alone, even with
  // force.
  if (state != sys::link_state::this_one)
    return refuse(err, 1, shown(target) + " is not " + link);
  if (!sys::unlink(r.face))
    return refuse(err, 1, "cannot take away " + link + ": " + std::strerror(errno));
  std::string why;
  const bool told = sys::announce(target, why);
  std::fprintf(out, "%s is no longer %s; it stays installed\n", shown(target).c_str(), link.c_str());
  if (!told) std::fprintf(err, "ptntool: %s\n", why.c_str());
  return 0;
}

// The font and every link to it.
int take_away(const install_request& r, const std::string& folder, const std::string& name,
              std::FILE* out, std::FILE* err) {
  const std::string target = sys::path_in(folder, name);
  if (!r.face.empty()) return take_link_away(r, target, out, err);
  std::vector<std::string> faces;
  if (!sys::links_to(target, faces))
    return refuse(err, 1, "cannot read the links of the fonts: " + std::string(std::strerror(errno)));
  const bool there = platform::name_exists(target.c_str());
  // A missing file that still has links is no refusal: the links are cleared all the same.
  if (!there && faces.empty())
    return refuse(err, 1, shown(name) + " is not installed: " + shown(folder) + " has no such font");
  std::string links;
  // Links go before the file, so that a failure part-way leaves no link to a file already removed.
  // A second run reads the links afresh and goes on with those left. Two faces give the text "; it
  // is no longer A, nor B".
  for (const std::string& face : faces) {
    if (!sys::unlink(face))
      return refuse(err, 1, "cannot take away " + sys::link_name(face) + ": " + std::strerror(errno));
    links += (links.empty() ? "; it is no longer " : ", nor ") + sys::link_name(face);
  }
  if (there && !platform::remove(target.c_str()))
    return refuse(err, 1, "cannot remove " + shown(target) + ": " + std::strerror(errno));
  std::string why;
  const bool told = sys::announce(folder, why);
  std::fprintf(out, "removed %s%s\n", shown(target).c_str(), links.c_str());
  if (!told) std::fprintf(err, "ptntool: %s\n", why.c_str());
  return 0;
}

}  // namespace

bool links_by_face() { return !sys::link_name("").empty(); }

int install_font(const install_request& r, std::FILE* out, std::FILE* err) {
  if (!r.face.empty() && !links_by_face())
    return refuse(err, 2, "--for links an EUDC font to a Windows typeface; this system has none");
  const std::string name = base_name(font_of(r));
  // These would make the target the folder itself or its parent, not a file in it.
  if (name.empty() || name == "." || name == "..") {
    // Built by appending: GCC 12 at -O3 takes "'" + std::string for an
    // overlapping copy (-Wrestrict).
    std::string why = "'";
    why += shown(font_of(r));
    why += "' names no font file";
    return refuse(err, 2, why);
  }
  std::string folder, why;
  if (!sys::user_fonts_folder(folder, why)) return refuse(err, 1, why);
  // With remove the operand is cut to its last part too, so "old/my.ttf" and "my.ttf" mean the
  // same installed font.
  return r.remove ? take_away(r, folder, name, out, err) : add(r, folder, name, out, err);
}

}  // namespace glyforge::install
