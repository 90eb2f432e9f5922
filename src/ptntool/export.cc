#include "ptntool/export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "fonts/bdf.h"
#include "fonts/load.h"
#include "pattern/format.h"
#include "ptntool/code_text.h"
#include "ptntool/input.h"

namespace glyforge::ptntool {

namespace {

const char* why_skipped(fonts::bdf_skip_reason why) {
  switch (why) {
    case fonts::bdf_skip_reason::no_code_point:
      return "no private-use code point and no Unicode character";
    case fonts::bdf_skip_reason::duplicate:
      return "held twice; the first glyph is kept";
  }
  return "";
}

void say_skipped(const fonts::bdf_report& report, const std::string& name, std::FILE* err) {
  for (const fonts::bdf_skip& k : report.skipped)
    std::fprintf(err, "ptntool: %s: %s skipped: %s\n", name.c_str(), hex4(k.code).c_str(),
                 why_skipped(k.why));
}

// Says why the glyphs could not be loaded; the status of the command.
int load_failed(fonts::load_status s, const std::string& name, std::FILE* err) {
  switch (s) {
    case fonts::load_status::too_many:
      std::fprintf(err, "ptntool: %s: more than %u glyphs; a font takes at most that many\n",
                   name.c_str(), static_cast<unsigned>(pattern::max_records));
      return 1;
    case fonts::load_status::read_error:
      std::fprintf(err, "ptntool: %s: %s\n", name.c_str(), std::strerror(errno));
      return 2;
    case fonts::load_status::bad_size:
    case fonts::load_status::bad_bitmap:
    case fonts::load_status::ok:
      break;
  }
  std::fprintf(err, "ptntool: %s: its bitmaps do not fit its glyph size; 'ptntool check' tells "
               "what is wrong\n", name.c_str());
  return 2;
}

}  // namespace

int export_command(const options& o, std::FILE* out, std::FILE* err) {
  const std::string& name = o.operands[0];
  const char* target = o.out.c_str();
  auto in = new_reader();
  if (!open_for_reading(*in, name, o, err, true)) return 2;
  if (same_file(in->source.fd, o.out)) {
    std::fprintf(err, "ptntool: %s is the file read; ptntool never writes to it\n", target);
    return 2;
  }

  auto set = std::make_unique<fonts::glyph_set>();
  const fonts::load_status loaded = fonts::load_glyphs(*in, *set);
  if (loaded != fonts::load_status::ok) return load_failed(loaded, name, err);
  say_past_last(*in, name, err);

  fonts::bdf_options bo;
  bo.reg = o.reg;
  if (in->itype != KIND_RAW)
    std::copy_n(in->head.begin() + pattern::name_field, pattern::name_bytes, bo.name.begin());
  fonts::bdf_report report;
  const fonts::bdf_status s = fonts::write_bdf(target, o.force, set->view(), set->size, bo, report);
  switch (s) {
    case fonts::bdf_status::ok:
      break;
    case fonts::bdf_status::exists:
      std::fprintf(err, "ptntool: %s exists; give --force to replace it\n", target);
      return 1;
    case fonts::bdf_status::no_glyphs:
      say_skipped(report, name, err);
      std::fprintf(err, "ptntool: %s: no glyph to export; %s not written\n", name.c_str(), target);
      return 1;
    case fonts::bdf_status::bad_size:
    case fonts::bdf_status::too_many:
      std::fprintf(err, "ptntool: %s: glyph size %d or %u glyphs do not make a font\n",
                   name.c_str(), set->size, static_cast<unsigned>(set->count));
      return 1;
    case fonts::bdf_status::cannot_create:
    case fonts::bdf_status::write_error:
      std::fprintf(err, "ptntool: cannot write %s: %s\n", target, std::strerror(errno));
      return 2;
  }
  say_skipped(report, name, err);
  std::fprintf(out, "exported %u glyph%s of %s to %s\n", static_cast<unsigned>(report.written),
               report.written == 1 ? "" : "s", name.c_str(), target);
  return 0;
}

}  // namespace glyforge::ptntool
