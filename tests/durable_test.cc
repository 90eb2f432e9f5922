#include "pattern/durable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "support.h"

using namespace glyforge;
using namespace glyforge::pattern;

namespace {

const test::bytes data = test::to_bytes("the whole of a file");

unsigned mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

unsigned new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A new name, a name taken (by a file, by a dangling link), and a file
// replaced: the bytes in place, a new file's permission bits, and no
// temporary file left either way.
TEST(Durable, CreatesOrReplacesAndLeavesNoTemporaryFile) {
  struct row {
    const char* name;
    placement how;
    const char* before;  // "" none, "file", "link"
    durable_status want;
    bool written;
  } const rows[] = {
      {"new name", placement::create, "", durable_status::ok, true},
      {"name taken by a file", placement::create, "file", durable_status::exists, false},
      {"name taken by a dangling link", placement::create, "link", durable_status::exists, false},
      {"file replaced", placement::replace, "file", durable_status::ok, true},
      {"replace where there is none", placement::replace, "", durable_status::ok, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test::temp_dir dir;
    const std::string out = dir.file("out.bin");
    const std::string before = r.before;
    if (before == "file") test::write_file(out, test::to_bytes("keep"));
    if (before == "link") {
      ASSERT_EQ(::symlink("nowhere", out.c_str()), 0);
    }
    EXPECT_EQ(write_durable(out.c_str(), data, r.how, nullptr), r.want);
    if (r.written) {
      EXPECT_EQ(test::read_file(out), data);
      EXPECT_EQ(mode_of(out), new_file_mode());
    } else if (before == "file") {
      EXPECT_EQ(test::read_file(out), test::to_bytes("keep"));
    }
    EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"out.bin"});
  }
}

// A name that appears between the temporary file and the rename is not
// written over; a stop request and a name that no longer leads to the file
// held give the file up. The name is as it was, no temporary file is left.
TEST(Durable, GivesUpBeforeTheRenameAndLeavesTheName) {
  struct row {
    const char* name;
    placement how;
    bool stop;
    bool moved_away;  // the held file's name taken by another file
    durable_status want;
  } const rows[] = {
      {"name made meanwhile", placement::create, false, false, durable_status::exists},
      {"stop request", placement::replace, true, false, durable_status::stopped},
      {"held file replaced meanwhile", placement::replace, false, true, durable_status::write_error},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test::temp_dir dir;
    const std::string out = dir.file("out.bin");
    const std::string other = dir.file("other.bin");
    test::write_file(out, test::to_bytes("theirs"));
    const fd_file held(::open(out.c_str(), O_RDONLY | O_CLOEXEC));
    if (r.how == placement::create) ::unlink(out.c_str());
    durable_file d;
    ASSERT_EQ(begin_durable(d, out.c_str(), true), durable_status::ok);
    ASSERT_TRUE(write_at(d.file, data.data(), data.size(), 0));
    if (r.how == placement::create) test::write_file(out, test::to_bytes("theirs"));
    if (r.moved_away) {
      test::write_file(other, test::to_bytes("theirs"));
      ASSERT_EQ(::rename(other.c_str(), out.c_str()), 0);
    }
    const volatile std::sig_atomic_t stop = r.stop ? 2 : 0;
    put_options o;
    o.how = r.how;
    o.still_names = r.how == placement::replace ? &held : nullptr;
    o.stop = &stop;
    EXPECT_EQ(put_in_place(d, o), r.want);
    if (r.moved_away) {
      EXPECT_EQ(errno, EBUSY);
    }
    EXPECT_EQ(test::read_file(out), test::to_bytes("theirs"));
    EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"out.bin"});
  }
}

// The temporary file holds the output's lock until it is put in place.
TEST(Durable, TemporaryFileIsLockedUntilPutInPlace) {
  test::temp_dir dir;
  const std::string out = dir.file("out.bin");
  durable_file d;
  ASSERT_EQ(begin_durable(d, out.c_str(), true), durable_status::ok);
  const fd_file other(::open(d.tmp.data(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(other.is_open());
  EXPECT_FALSE(lock_now(other));
  EXPECT_EQ(put_in_place(d, put_options{}), durable_status::ok);
  EXPECT_TRUE(lock_now(other));
  EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"out.bin"});
}

// No directory to make the temporary file in.
TEST(Durable, NoDirectoryNoFile) {
  test::temp_dir dir;
  EXPECT_EQ(write_durable(dir.file("no/out.bin").c_str(), data, placement::create, nullptr),
            durable_status::cannot_create);
  EXPECT_TRUE(test::names_in(dir.path).empty());
}

}  // namespace
