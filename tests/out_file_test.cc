#include "fonts/out_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pattern/file.h"
#include "platform/platform.h"
#include "support.h"

using namespace glyforge;

namespace {

const test::bytes data = test::to_bytes("the new whole of the file");

unsigned mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The editor's save: the file it holds locked is replaced, keeping its
// permission bits, and only while the name still leads to it.
TEST(ReplaceHeldFile, ReplacesTheHeldFileAndKeepsItsMode) {
  test::temp_dir dir;
  const std::string path = dir.file("my.ptn");
  test::write_file(path, test::to_bytes("old"));
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  pattern::fd_file held(platform::open_existing(path.c_str(), platform::access::read));
  ASSERT_TRUE(pattern::lock_now(held));
  platform::file_info like;
  ASSERT_TRUE(platform::info_of(held.fd, like));
  EXPECT_EQ(fonts::replace_held_file(path.c_str(), data, held, like), fonts::replace_status::ok);
  EXPECT_EQ(test::read_file(path), data);
  EXPECT_EQ(mode_of(path), 0604u);
  EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"my.ptn"});
  // The new file's own lock ends once it is in place: the next run takes it.
  const int other = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

TEST(ReplaceHeldFile, NothingRenamedWhenTheNameLeadsElsewhere) {
  test::temp_dir dir;
  const std::string path = dir.file("my.ptn");
  test::write_file(path, test::to_bytes("old"));
  pattern::fd_file held(platform::open_existing(path.c_str(), platform::access::read));
  ASSERT_TRUE(pattern::lock_now(held));
  platform::file_info like;
  ASSERT_TRUE(platform::info_of(held.fd, like));
  // Another program puts a file of its own at the name meanwhile.
  test::write_file(dir.file("theirs"), test::to_bytes("theirs"));
  ASSERT_EQ(::rename(dir.file("theirs").c_str(), path.c_str()), 0);
  EXPECT_EQ(fonts::replace_held_file(path.c_str(), data, held, like), fonts::replace_status::write_error);
  EXPECT_EQ(test::read_file(path), test::to_bytes("theirs"));
  EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"my.ptn"});
}

}  // namespace
