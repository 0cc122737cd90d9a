/*
 * Exercises whole-file writing and reading, and a block-wise reader, against real files, folders
 * and a pipe. The write tests provoke a failure and then look at the disk, because the rule under
 * test is that a failed write leaves the target as it was. Each test works on paths of its own, so
 * none depends on the files or the order of another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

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
  // The mask drops the file type bits that stat also puts in st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Files, FailedWriteKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  std::string dir = plat::Path("/etc/ro");
  std::string path = dir + "/file";
  ASSERT_TRUE(plat::WriteFileAtomic(path, "keep", 4));
  // Without write permission on the folder no entry can be created or renamed in it, yet the file
  // itself stays writable. A write in place would therefore succeed and be caught by the next
  // check.
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  EXPECT_FALSE(plat::WriteFileAtomic(path, "lost", 4));
  // Restored before the assertions below, since a failing ASSERT returns at once and would leave
  // the folder read-only.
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
  // The temporary file is named after the target plus ".tmp" and the process id; a failed rename
  // must not leave it behind.
  ASSERT_EQ(access((path + ".tmp" + std::to_string(getpid())).c_str(), F_OK), -1);
}

TEST(Files, ReadRefusesMissingAndOversizedFiles) {
  std::vector<uint8_t> got;
  EXPECT_FALSE(plat::ReadWholeFile(plat::Path("/nope"), got));
  std::string path = plat::Path("/big");
  ASSERT_TRUE(plat::WriteFileAtomic(path, "0123456789", 10));
  // The limit is inclusive: ten bytes are refused at 9 and accepted at 10.
  EXPECT_FALSE(plat::ReadWholeFile(path, got, 9));
  EXPECT_TRUE(plat::ReadWholeFile(path, got, 10));
}

// A long input read in blocks: a file in blocks of any size, again after a rewind; a pipe whose
// writer sends small pieces is read in whole blocks and cannot rewind; a folder is refused.
TEST(BlockReader, ReadsFilesAndPipesInWholeBlocks) {
  const std::string path = tvtest::Root() + "/blocks.bin";
  std::vector<uint8_t> data(100000);
  // i * 7 alone repeats every 256 bytes; adding i >> 8 shifts each run by one (byte 0 is 0, byte
  // 256 is 1), so a block lost or swapped shows.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  ASSERT_TRUE(plat::WriteFileAtomic(path, data.data(), data.size()));
  plat::BlockReader reader;
  ASSERT_TRUE(reader.Open(path));
  for (int pass = 0; pass < 2; pass++) {
    std::vector<uint8_t> got;
    // 4093 does not divide 100000: 24 full blocks are followed by a short one of 1768 bytes.
    uint8_t block[4093];
    for (size_t n; (n = reader.Read(block, sizeof block)) > 0;) got.insert(got.end(), block, block + n);
    EXPECT_EQ(got, data) << pass;
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
    ASSERT_TRUE(reader.Rewind());
  }

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (size_t at = 0; at < 3000; at += 100) ASSERT_EQ(write(fds[1], data.data() + at, 100), 100);
    // Closing the write end gives the reader its end of file; without it the second, partly filled
    // block would wait for more.
    close(fds[1]);
  });
  plat::BlockReader pipe_reader;
  ASSERT_TRUE(pipe_reader.Open("/proc/self/fd/" + std::to_string(fds[0])));
  uint8_t block[2000];
  EXPECT_EQ(pipe_reader.Read(block, sizeof block), sizeof block);  // the pieces joined
  EXPECT_EQ(std::vector<uint8_t>(block, block + 2000), std::vector<uint8_t>(data.begin(), data.begin() + 2000));
  EXPECT_EQ(pipe_reader.Read(block, sizeof block), 1000u);
  EXPECT_TRUE(pipe_reader.AtEnd());
  EXPECT_FALSE(pipe_reader.Rewind());
  // The writer uses fds and data by reference, so it has to end before they go.
  writer.join();
  close(fds[0]);

  EXPECT_FALSE(reader.Open(tvtest::Root()));
  EXPECT_FALSE(reader.Open(tvtest::Root() + "/missing"));
}

}  // namespace
