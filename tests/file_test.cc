#include "pattern/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support.h"

using glyforge::pattern::fd_file;

namespace {

fd_file open_rw(const std::string& path) { return fd_file(::open(path.c_str(), O_RDWR | O_CLOEXEC)); }

// One lock a file: a second descriptor of it, even in this process, does
// not get one until the first is closed.
TEST(File, LockIsExclusiveUntilTheDescriptorCloses) {
  test::temp_dir d;
  const std::string p = d.file("f");
  test::write_file(p, {1, 2, 3});
  fd_file a = open_rw(p), b = open_rw(p);
  ASSERT_TRUE(a.is_open() && b.is_open());
  EXPECT_TRUE(lock_now(a));
  EXPECT_FALSE(lock_now(b));
  EXPECT_EQ(errno, EWOULDBLOCK);
  a.close();
  EXPECT_TRUE(lock_now(b));
}

// Whether a name still leads to an open file: not once another file has
// been renamed over it or it has been removed; through a link it does.
TEST(File, NamesFileByDeviceAndInode) {
  test::temp_dir d;
  const std::string p = d.file("f");
  test::write_file(p, {1});
  fd_file f = open_rw(p);
  ASSERT_TRUE(f.is_open());
  EXPECT_TRUE(names_file(f, p.c_str()));
  ASSERT_EQ(::link(p.c_str(), d.file("hard").c_str()), 0);
  ASSERT_EQ(::symlink("f", d.file("sym").c_str()), 0);
  EXPECT_TRUE(names_file(f, d.file("hard").c_str()));
  EXPECT_TRUE(names_file(f, d.file("sym").c_str()));
  EXPECT_TRUE(same_file(f, open_rw(d.file("sym"))));

  test::write_file(d.file("other"), {1});
  ASSERT_EQ(std::rename(d.file("other").c_str(), p.c_str()), 0);
  EXPECT_FALSE(names_file(f, p.c_str()));
  EXPECT_FALSE(same_file(f, open_rw(p)));
  ASSERT_EQ(::unlink(d.file("hard").c_str()), 0);
  EXPECT_FALSE(names_file(f, d.file("hard").c_str()));
}

}  // namespace
