// The private directory of a fuzzing process: every file a fuzz target
// makes lies in it, and it goes when the process ends.
#ifndef GLYFORGE_FUZZ_PRIVATE_DIR_H
#define GLYFORGE_FUZZ_PRIVATE_DIR_H

namespace fuzz {

// For LLVMFuzzerInitialize: makes every path among the fuzzer's arguments
// (corpus directories, seed files, the artifact prefix and the like)
// absolute while they still mean what the user meant, with the artifact
// prefix the directory the fuzzer was started in unless one is given;
// then makes a fresh directory under TMPDIR named for the target, enters
// it, and has it removed with its files when the process exits.
void enter_private_dir(int* argc, char*** argv, const char* target);

// Removes every file of the private directory (the current directory).
// True when one of them bore a name that begins with prefix.
bool clear_private_dir(const char* prefix);

// A finding: the private directory is removed, then the process aborts,
// which the fuzzer reports with the input that led here.
[[noreturn]] void fail();

}  // namespace fuzz

#endif
