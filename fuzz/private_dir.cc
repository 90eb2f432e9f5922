/*
 * Moves the process into a fresh directory of its own and later takes that directory away.
 * enter_private_dir first rewrites the fuzzer's relative paths, since the change of directory
 * would give them another meaning, and stores the new path in dir_path(), which remove_dir reads
 * at exit or when called from fail(). It must run before clear_private_dir, which unlinks the
 * files of whatever directory is current.
 */
#include "private_dir.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz {

namespace {

std::string& dir_path() {
  static std::string dir;
  return dir;
}

// Flags of libFuzzer whose values name files or directories.
constexpr const char* path_flags[] = {
    "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir=",
    "-merge_control_file=", "-data_flow_trace=", "-mutation_graph_file=", "-stop_file=",
};

std::string absolute(const std::string& cwd, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return cwd + "/" + path;
}

// A comma-separated list of paths, or @ and a file that lists them.
std::string absolute_list(const std::string& cwd, const std::string& list) {
  if (!list.empty() && list[0] == '@') return "@" + absolute(cwd, list.substr(1));
  std::string out;
  std::size_t at = 0;
  // With cwd /w, the list a,/b becomes /w/a,/b. For the last item comma is the end of the list, so
  // at then passes the size and the loop ends.
  while (at <= list.size()) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    if (!out.empty()) out += ",";
    out += absolute(cwd, list.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

std::string rewritten(const std::string& cwd, const std::string& arg) {
  if (arg.empty() || arg[0] != '-') return absolute(cwd, arg);  // a corpus or an input
  for (const char* flag : path_flags) {
    const std::size_t n = std::strlen(flag);
    if (arg.compare(0, n, flag) == 0) return flag + absolute(cwd, arg.substr(n));
  }
  const std::string seeds = "-seed_inputs=";
  if (arg.compare(0, seeds.size(), seeds) == 0)
    return seeds + absolute_list(cwd, arg.substr(seeds.size()));
  return arg;
}

void remove_dir() {
  const std::string& dir = dir_path();
  if (dir.empty()) return;
  if (chdir("/") != 0) return;
  if (DIR* d = opendir(dir.c_str())) {
    // Names are gathered before the first unlink, so the directory does not change while readdir
    // walks it.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    for (const auto& name : names) unlink((dir + "/" + name).c_str());
  }
  rmdir(dir.c_str());
  dir_path().clear();
}

}  // namespace

void enter_private_dir(int* argc, char*** argv, const char* target) {
  char here[4096];
  if (!getcwd(here, sizeof here)) std::abort();
  const std::string cwd = here;

  // Static, because the caller's argv leads into both after the return.
  static std::vector<std::string> args;
  static std::vector<char*> ptrs;
  bool prefix = false;
  for (int i = 0; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    args.push_back(i == 0 ? arg : rewritten(cwd, arg));
    if (arg.rfind("-artifact_prefix=", 0) == 0 || arg.rfind("-exact_artifact_path=", 0) == 0)
      prefix = true;
  }
  if (!prefix) args.push_back("-artifact_prefix=" + cwd + "/");
  // Pointers are taken only once args is complete: a further push_back could move the strings.
  for (auto& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = ptrs.data();

  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + target + ".XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  // dir_path() makes its static string here at the latest, before atexit registers remove_dir, so
  // the string is destroyed only after that handler has used it.
  dir_path() = tmpl;
  if (std::atexit(remove_dir) != 0 || chdir(tmpl.c_str()) != 0) std::abort();
}

bool clear_private_dir(const char* prefix) {
  bool found = false;
  DIR* d = opendir(".");
  if (!d) fail();
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name.rfind(prefix, 0) == 0) found = true;
    names.push_back(name);
  }
  closedir(d);
  for (const auto& name : names) unlink(name.c_str());
  return found;
}

void fail() {
  // abort runs no atexit handlers, so the directory has to go here.
  remove_dir();
  std::abort();
}

}  // namespace fuzz
