// The flash devices: geometry, erase, programming that only clears bits, bounds, and positioned
// reads and writes through the device call layer.
#include "sim/flash.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <mtd/mtd-user.h>

#include <cerrno>
#include <vector>

#include "kshim/devcall.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

class Flash : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::AddFlash(7, tvtest::Root() + "/f/mtd7.bin", {8192, 4096, 1, 0}, &error)) << error;
    fd_ = DevOpen("/dev/mtd7", O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    DevClose(fd_);
    sim::RemoveFlash(7);
  }
  std::vector<uint8_t> Read(off_t at, size_t n) {
    std::vector<uint8_t> b(n);
    EXPECT_EQ(DevPread(fd_, b.data(), n, at), ssize_t(n));
    return b;
  }
  int fd_ = -1;
};

TEST_F(Flash, GeometryEraseAndProgramming) {
  mtd_info_user info = {};
  ASSERT_EQ(DevIoctl(fd_, MEMGETINFO, &info), 0);
  EXPECT_EQ(info.type, MTD_NORFLASH);
  EXPECT_EQ(info.size, 8192u);
  EXPECT_EQ(info.erasesize, 4096u);
  EXPECT_EQ(info.oobsize, 0u);
  EXPECT_EQ(Read(0, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));  // new: erased
  const uint8_t first[2] = {0xF0, 0x3C};
  EXPECT_EQ(DevPwrite(fd_, first, 2, 4097), 2);
  const uint8_t second[2] = {0x0F, 0xFF};
  EXPECT_EQ(DevPwrite(fd_, second, 2, 4097), 2);
  EXPECT_EQ(Read(4096, 4), (std::vector<uint8_t>{0xFF, 0x00, 0x3C, 0xFF}));  // only bits cleared
  erase_info_user e = {4096, 4096};
  ASSERT_EQ(DevIoctl(fd_, MEMERASE, &e), 0);
  EXPECT_EQ(Read(4096, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  struct Bad {
    uint32_t start, length;
  } bad[] = {{100, 4096}, {0, 100}, {4096, 8192}, {8192, 4096}, {0, 0}};
  for (const Bad& b : bad) {
    erase_info_user r = {b.start, b.length};
    EXPECT_EQ(DevIoctl(fd_, MEMERASE, &r), -1) << b.start << "+" << b.length;
    EXPECT_EQ(errno, EINVAL);
  }
  // Bounds: past the end refused, across it cut.
  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_EQ(DevPwrite(fd_, four, 4, 8192), -1);
  EXPECT_EQ(DevPwrite(fd_, four, 4, 8190), 2);
  sim::FlashStats stats = sim::FlashStatsOf(7);
  EXPECT_EQ(stats.erases, 1u);
  EXPECT_EQ(stats.write_sizes, (std::vector<uint32_t>{2, 2, 2}));
  // The file position is the caller's: pread and pwrite leave it; read moves it.
  uint8_t b[2];
  EXPECT_EQ(DevRead(fd_, b, 2), 2);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(DevRead(fd_, b, 2), 2);
}

// Injected faults: the chosen erase or write fails and changes nothing; a dropped write reports
// success and programs nothing. Counts start when the fault is set.
TEST_F(Flash, InjectedFaultsFailOrDropTheChosenCall) {
  sim::SetFlashFault(7, {2, 0, 0});
  erase_info_user e = {0, 4096};
  const uint8_t zero[2] = {0, 0};
  ASSERT_EQ(DevPwrite(fd_, zero, 2, 0), 2);
  EXPECT_EQ(DevIoctl(fd_, MEMERASE, &e), 0);
  ASSERT_EQ(DevPwrite(fd_, zero, 2, 0), 2);
  EXPECT_EQ(DevIoctl(fd_, MEMERASE, &e), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(Read(0, 2), (std::vector<uint8_t>{0, 0}));  // the failed erase left the block
  EXPECT_EQ(DevIoctl(fd_, MEMERASE, &e), 0);
  sim::SetFlashFault(7, {0, 1, 2});
  EXPECT_EQ(DevPwrite(fd_, zero, 2, 0), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(DevPwrite(fd_, zero, 2, 0), 2);
  EXPECT_EQ(Read(0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));  // dropped
  EXPECT_EQ(DevPwrite(fd_, zero, 2, 0), 2);
  EXPECT_EQ(Read(0, 2), (std::vector<uint8_t>{0, 0}));
  sim::SetFlashFault(7, {});
}

// The node-path form: the same device at a path of the set outside /dev.
TEST(FlashNode, ADeviceAtANodePathOfItsOwn) {
  std::string error;
  ASSERT_TRUE(sim::AddFlash(11, "/tmp/spi_test", tvtest::Root() + "/f/spi.bin", {16384, 4096, 1, 0}, &error)) << error;
  EXPECT_FALSE(sim::AddFlash(12, "relative", tvtest::Root() + "/f/x.bin", {16384, 4096, 1, 0}, &error));
  int fd = DevOpen("/tmp/spi_test", O_RDWR);
  ASSERT_GE(fd, 0);
  mtd_info_user info = {};
  ASSERT_EQ(DevIoctl(fd, MEMGETINFO, &info), 0);
  EXPECT_EQ(info.size, 16384u);
  const uint8_t b[1] = {0x5A};
  EXPECT_EQ(DevPwrite(fd, b, 1, 4096), 1);
  EXPECT_EQ(sim::FlashStatsOf(11).write_sizes, (std::vector<uint32_t>{1}));
  DevClose(fd);
  sim::RemoveFlash(11);
}

TEST(FlashFiles, PositionedCallsOnPlainFilesGoToTheSystem) {
  const std::string path = tvtest::Root() + "/plain.bin";
  int fd = DevOpen(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const uint8_t data[3] = {7, 8, 9};
  EXPECT_EQ(DevPwrite(fd, data, 3, 10), 3);
  uint8_t back[3] = {};
  EXPECT_EQ(DevPread(fd, back, 3, 10), 3);
  EXPECT_EQ(back[2], 9);
  DevClose(fd);
}

TEST(FlashBoard, TheBoardsFlashesAndAFlashThatKeepsItsContent) {
  std::string error;
  ASSERT_TRUE(sim::AttachBoardFlash(&error)) << error;
  ASSERT_TRUE(sim::AttachBoardFlash(&error));
  int fd = DevOpen("/dev/mtd2", O_RDWR);
  ASSERT_GE(fd, 0);
  mtd_info_user info = {};
  ASSERT_EQ(DevIoctl(fd, MEMGETINFO, &info), 0);
  EXPECT_EQ(info.type, MTD_NANDFLASH);
  EXPECT_EQ(info.oobsize, 64u);
  DevClose(fd);
  // The EIT partition and the microcontroller's SPI flash.
  const struct {
    const char* node;
    uint32_t size, erase_size;
  } nor[] = {{"/dev/mtd4", 0xA00000u, 64u << 10}, {"/tmp/spi", 512u << 10, 4u << 10}};
  for (const auto& n : nor) {
    fd = DevOpen(n.node, O_RDWR);
    ASSERT_GE(fd, 0) << n.node;
    info = {};
    ASSERT_EQ(DevIoctl(fd, MEMGETINFO, &info), 0);
    EXPECT_EQ(info.type, MTD_NORFLASH);
    EXPECT_EQ(info.size, n.size);
    EXPECT_EQ(info.erasesize, n.erase_size);
    DevClose(fd);
  }
  fd = DevOpen("/dev/mtd1", O_RDWR);
  const uint8_t mark[2] = {0x12, 0x34};
  ASSERT_EQ(DevPwrite(fd, mark, 2, 100), 2);
  DevClose(fd);
  // Another process's device over the same file sees what was written.
  ASSERT_TRUE(sim::AddFlash(9, plat::RunDir() + "/flash/mtd1.bin", {4u << 20, 64u << 10, 1, 0}, &error)) << error;
  fd = DevOpen("/dev/mtd9", O_RDONLY);
  uint8_t back[2] = {};
  EXPECT_EQ(DevPread(fd, back, 2, 100), 2);
  EXPECT_EQ(back[0], 0x12);
  EXPECT_EQ(back[1], 0x34);
  DevClose(fd);
  sim::RemoveFlash(9);
}

}  // namespace
