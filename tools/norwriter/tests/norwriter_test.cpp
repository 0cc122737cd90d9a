// norwriter against file-backed flashes: NAND refused, an exact fit written and read back, one byte
// over refused, and the erase-and-write pattern of a partial last block.
#include "norwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kshim/devcall.h"
#include "sim/flash.h"
#include "tvtest/tvtest.h"

namespace {

// The erase block size. Both chips have four such blocks, 16384 bytes.
constexpr uint32_t kBlock = 4096;

// Gives every test two chips, mtd3 as the NOR flash and mtd4 as the NAND that must be refused.
class NorWriter : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::AddFlash(3, tvtest::Root() + "/nor.bin", {4 * kBlock, kBlock, 1, 0}, &error)) << error;
    ASSERT_TRUE(sim::AddFlash(4, tvtest::Root() + "/nand.bin", {4 * kBlock, kBlock, 512, 16}, &error)) << error;
  }
  void TearDown() override {
    sim::RemoveFlash(3);
    sim::RemoveFlash(4);
    unlink((tvtest::Root() + "/nor.bin").c_str());  // the next test's chips come new
    unlink((tvtest::Root() + "/nand.bin").c_str());
  }

  // Writes a patterned file and keeps the same bytes in `image_` for comparison. The pattern
  // repeats only every 256 bytes, and the size in the name keeps images of different sizes apart.
  std::string Image(size_t size, uint8_t seed) {
    image_.resize(size);
    for (size_t i = 0; i < size; i++) image_[i] = uint8_t(seed + i * 13);
    const std::string path = tvtest::Root() + "/image" + std::to_string(size) + ".bin";
    tvtest::WriteFile(path, image_.data(), image_.size());
    return path;
  }

  // Standard error is captured even when the caller passes no `err`.
  int Run(std::vector<std::string> args, std::string* err = nullptr) {
    args.insert(args.begin(), "norwriter");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStderr();
    const int status = NorWriterMain(int(argv.size()), argv.data());
    const std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return status;
  }

  // Reads back through the device node rather than from the file behind the chip.
  std::vector<uint8_t> Flash(unsigned index, size_t n) {
    std::vector<uint8_t> b(n);
    int fd = DevOpen(("/dev/mtd" + std::to_string(index)).c_str(), O_RDONLY);
    EXPECT_EQ(DevPread(fd, b.data(), n, 0), ssize_t(n));
    DevClose(fd);
    return b;
  }

  // The content of the latest Image call.
  std::vector<uint8_t> image_;
};

TEST_F(NorWriter, AnExactFitIsWrittenAndReadBack) {
  const std::string image = Image(4 * kBlock, 5);
  ASSERT_EQ(Run({"/dev/mtd3", image}), 0);
  EXPECT_EQ(Flash(3, 4 * kBlock), image_);
  sim::FlashStats stats = sim::FlashStatsOf(3);
  // One erase and one full-size write for each of the four blocks.
  EXPECT_EQ(stats.erases, 4u);
  EXPECT_EQ(stats.write_sizes, (std::vector<uint32_t>{kBlock, kBlock, kBlock, kBlock}));
}

TEST_F(NorWriter, APartialLastBlockIsErasedWholeAndWrittenInPart) {
  // Something old in the second block: it is erased before the image's half block goes in.
  int fd = DevOpen("/dev/mtd3", O_RDWR);
  // Zeros, so any byte that later reads 0xFF in this block must have been erased.
  const std::vector<uint8_t> old(kBlock, 0x00);
  ASSERT_EQ(DevPwrite(fd, old.data(), old.size(), kBlock), ssize_t(kBlock));
  DevClose(fd);
  // 4096 + 2048 = 6144 bytes, which gives one full chunk and one half chunk.
  const std::string image = Image(kBlock + kBlock / 2, 9);
  ASSERT_EQ(Run({"/dev/mtd3", image}), 0);
  sim::FlashStats stats = sim::FlashStatsOf(3);
  // The preparing write above erased nothing, so both erases come from norwriter.
  EXPECT_EQ(stats.erases, 2u);
  EXPECT_EQ(stats.write_sizes, (std::vector<uint32_t>{kBlock, kBlock, kBlock / 2}));  // the first is ours
  std::vector<uint8_t> flash = Flash(3, 2 * kBlock);
  EXPECT_TRUE(std::equal(image_.begin(), image_.end(), flash.begin()));
  // Index 6144 is the first byte after the image.
  EXPECT_EQ(flash[kBlock + kBlock / 2], 0xFF);  // the rest of the erased block
  EXPECT_EQ(flash.back(), 0xFF);
}

TEST_F(NorWriter, RefusalsLeaveTheFlashAlone) {
  // 16385 bytes, one more than the chip holds.
  const std::string one_over = Image(4 * kBlock + 1, 1);
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"/dev/mtd4", tvtest::Root() + "/missing.bin"}, "it's not a nor flash\n"},  // before the image is opened
      {{"/dev/mtd3", one_over}, "Input file does not fit into device\n"},
      {{"/dev/mtd3", tvtest::Root() + "/missing.bin"}, "open image file: No such file or directory\n"},
      {{"/dev/mtd8", one_over}, "open flash: "},
      {{"/dev/mtd3"}, "usage: norwriter device_name imagefile.\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(Run(c.args, &err), 1) << c.args[0];
    // Compares only the start of the output, so "open flash: " matches whatever system text
    // follows.
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
  }
  // No case may get as far as the first erase, not even the one whose image is a single byte too
  // long.
  EXPECT_EQ(sim::FlashStatsOf(3).erases, 0u);
  EXPECT_TRUE(sim::FlashStatsOf(3).write_sizes.empty());
  // The chip is new for this test, so an untouched byte reads 0xFF.
  EXPECT_EQ(Flash(3, 4)[0], 0xFF);
}

}  // namespace
