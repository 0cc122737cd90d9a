#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

TEST(Files, AtomicWriteReplacesAndCreatesFolders) {
  std::string path = plat::Path("/etc/arib/deep/file.bin");
  ASSERT_TRUE(plat::WriteFileAtomic(path, "old", 3));
  ASSERT_TRUE(plat::WriteFileAtomic(path, "newer", 5));
  std::vector<uint8_t> got;
  ASSERT_TRUE(plat::ReadWholeFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "newer");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Files, FailedWriteKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  std::string dir = plat::Path("/etc/ro");
  std::string path = dir + "/file";
  ASSERT_TRUE(plat::WriteFileAtomic(path, "keep", 4));
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  EXPECT_FALSE(plat::WriteFileAtomic(path, "lost", 4));
  chmod(dir.c_str(), 0755);
  std::vector<uint8_t> got;
  ASSERT_TRUE(plat::ReadWholeFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "keep");
}

TEST(Files, FailedRenameKeepsTheOldFile) {
  // A folder in the way of the rename makes it fail even for root.
  std::string path = plat::Path("/etc/clash");
  ASSERT_TRUE(plat::MakeDirs(path + "/inside"));
  EXPECT_FALSE(plat::WriteFileAtomic(path, "x", 1));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(access((path + ".tmp" + std::to_string(getpid())).c_str(), F_OK), -1);
}

TEST(Files, ReadRefusesMissingAndOversizedFiles) {
  std::vector<uint8_t> got;
  EXPECT_FALSE(plat::ReadWholeFile(plat::Path("/nope"), got));
  std::string path = plat::Path("/big");
  ASSERT_TRUE(plat::WriteFileAtomic(path, "0123456789", 10));
  EXPECT_FALSE(plat::ReadWholeFile(path, got, 9));
  EXPECT_TRUE(plat::ReadWholeFile(path, got, 10));
}

}  // namespace
