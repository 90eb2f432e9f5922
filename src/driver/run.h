// The run: setup from the command line and the prompts, then the
// conversion of the input into the output file.
#ifndef GLYFORGE_DRIVER_RUN_H
#define GLYFORGE_DRIVER_RUN_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "glyph/glyph.h"
#include "messages/console.h"
#include "pattern/format.h"
#include "pattern/index.h"
#include "pattern/kind.h"

namespace glyforge::driver {

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using input_file = std::unique_ptr<std::FILE, file_closer>;

// Everything a run shares from setup to the end; fixed size, nothing
// allocated.
struct run_state {
  file_kind otype = KIND_CWIN;  // output kind
  file_kind itype = KIND_RAW;   // input kind
  int outfile_exist = 0;        // header taken over from an existing output file
  std::uint8_t font_space = 0;  // pads a new file's font name: a space after /c
  std::uint8_t usr_spec_font = 0;
  // "ETC24M" and six spaces: the name that /c puts into font_name.
  std::array<std::uint8_t, 13> cmex_font = {'E', 'T', 'C', '2', '4', 'M', ' ',
                                            ' ', ' ', ' ', ' ', ' ', 0};
  // "細明體" in Big5; bytes 12 to 15 stay zero, so the name is terminated.
  pattern::font_name_buf font_name = {0xB2, 0xD3, 0xA9, 0xFA, 0xC5, 0xE9};
  pattern::header_buf header = pattern::header_template;
  pattern::header_buf right = pattern::right_template;
  int font_size = 24;  // input glyph size class: 16 or 24

  console::name_buf t_file{};  // output file name
  console::name_buf s_file{};  // input file name
  pattern::head_buf oheader{};
  std::uint32_t number = 0;
  std::uint16_t size = 0;    // output glyph size
  std::uint32_t ofsize = 0;  // bytes of one output bitmap
  std::uint32_t ifsize = 0;  // bytes of one input bitmap
  std::uint16_t code = 0, code1 = 0, code2 = 0;
  unsigned char key = 0;
  input_file source;
};

// Setup: language, banner, options, prompts and checks. Ends the run (by
// messages::quit or refuse) on every refusal; writes no file.
void setup(run_state& st, int argc, char** argv);

// The conversion run: open or create the output, convert every glyph,
// finish the header, put a CWIN file in code order, report.
void convert(run_state& st);

// A whole run; returns its exit status.
int run(int argc, char** argv);

}  // namespace glyforge::driver

#endif
