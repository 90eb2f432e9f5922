// What the fuzz targets share: files of the private directory, the check
// that a file is a pattern file glyforge takes, and whole ptntool runs.
#ifndef GLYFORGE_FUZZ_HARNESS_H
#define GLYFORGE_FUZZ_HARNESS_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace fuzz {

using bytes = std::vector<std::uint8_t>;

// Writes the file whole; a failure is a finding (the private directory is
// the fuzzer's own).
void write_file(const char* name, const std::uint8_t* p, std::size_t n);
void write_file(const char* name, const bytes& b);

// False when the file cannot be opened.
bool read_file(const char* name, bytes& b);

bool exists(const char* name);

// A finding unless b is a pattern file whose head agrees with its length,
// a CMEX file with the marker, its two counts equal: what glyforge leaves.
void check_pattern_file(const bytes& b);

// The records that the head of a pattern file counts, by code as glyforge
// finds them (a code below 0x8000 is the code with its top bit set), for
// the codes that they hold once; empty when it cannot be read.
std::map<std::uint16_t, bytes> single_records(const char* name);

// True when every file of the private directory bears one of the names.
bool only_files(std::initializer_list<const char*> names);

// The files of the private directory that bear none of the names, sorted.
std::vector<std::string> other_files(std::initializer_list<const char*> names);

// One whole ptntool run with its results and messages going to sink; a
// status other than 0, 1 or 2 is a finding.
int run_ptntool(std::vector<std::string> args, std::FILE* sink);

// Big5 two-byte code from any 16-bit value: lead 81..FE, trail 40..7E or
// A1..FE.
std::uint16_t big5_code(unsigned v);

std::string hex4(unsigned v);

// ptntool's import of data, written as the file "f" behind the magic bytes
// that make it a font of the reader's kind. Flags: 1 size 16 instead of 24,
// 2 the Big5 registry, 4 a CMEX file, 8 --keep-going, 64 --fit. An import that succeeds leaves a
// pattern file that glyforge takes; one that fails, no output; either, the
// font as it was and nothing else.
void import_font(const std::string& magic, std::uint8_t flags, const std::uint8_t* data,
                 std::size_t size);

}  // namespace fuzz

#endif
