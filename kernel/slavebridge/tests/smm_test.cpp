// The shared-memory block allocator through its control codes: sizes, choice of block, splits,
// merges, refusals, a damaged list, the listing, and the lock it shares with the second CPU.
#include <future>

#include "bridge_board.h"

namespace bridgetest {
namespace {

constexpr uint32_t kRegion = 0x1000;

struct Block {
  uint32_t offset, size, flag;
  bool operator==(const Block& o) const { return offset == o.offset && size == o.size && flag == o.flag; }
};
std::ostream& operator<<(std::ostream& os, const Block& b) {
  return os << "{" << b.offset << ", " << b.size << ", " << b.flag << "}";
}

// The list as the second CPU reads it: heads and tails in the region.
std::vector<Block> Blocks() {
  std::vector<Block> out;
  for (uint32_t o = 0; o + 12 <= kRegion && Reg(kShMem + o) == 0x55AAAA55;) {
    const uint32_t size = Reg(kShMem + o + 4), flag = Reg(kShMem + o + 8);
    EXPECT_GE(size, 32u);
    if (size < 32 || o + size > kRegion) break;
    EXPECT_EQ(Reg(kShMem + o + size - 12), 0xAA5555AAu) << o;
    EXPECT_EQ(Reg(kShMem + o + size - 8), size) << o;
    EXPECT_EQ(Reg(kShMem + o + size - 4), flag) << o;
    out.push_back({o, size, flag});
    o += size;
  }
  return out;
}

uint32_t Offset(uint32_t address) { return address - kShMem - 12; }

class Smm : public Board {
 protected:
  void SetUp() override { Bring(false, 0x8900, kRegion); }
};

TEST_F(Smm, RightAfterLoadTheRegionIsOneFreeBlockAndTheSecondCpuIsTold) {
  EXPECT_EQ(Blocks(), (std::vector<Block>{{0, kRegion, 0}}));
  EXPECT_EQ(Reg(0x15024080 + 32), kRegion);  // start-up descriptor: size, address, 0x80, parameter area
  EXPECT_EQ(Reg(0x15024080 + 36), kShMem);
  EXPECT_EQ(Reg(0x15024080 + 40), 0x80u);
  kshim::KernelLogCapture log;
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_SMM_SHOW, 0ul), 0);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Index: 0\n", "buf:00000000\n", "Tag:0x55aaaa55\n",
                                                    "Size:0x001000\n", "Flag:00000000\n", "Next:0x001000\n",
                                                    "TotalSize:0x001000\n"}));
}

TEST_F(Smm, SizesAreRoundedToWholeUnitsWithHeadAndTail) {
  struct Case {
    uint32_t request, block;
  } cases[] = {{0, 32}, {1, 32}, {8, 32}, {9, 48}, {24, 48}, {25, 64}, {100, 128}, {kRegion - 24, kRegion}};
  for (const Case& c : cases) {
    const uint32_t a = Malloc(c.request);
    ASSERT_NE(a, 0u) << c.request;
    EXPECT_EQ(Offset(a), 0u) << c.request;  // 12 bytes into the block: aligned to 4, not 16
    EXPECT_EQ(Blocks().front(), (Block{0, c.block, 1})) << c.request;
    EXPECT_EQ(Free(a), 0);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, kRegion, 0}}));
  }
  EXPECT_EQ(Malloc(kRegion - 23), 0u);      // one byte more than the region holds
  EXPECT_EQ(Malloc(0xFFFFFFF0u), 0u);       // a size that would wrap round in 32 bits
  EXPECT_EQ(Blocks(), (std::vector<Block>{{0, kRegion, 0}}));
}

// Holes of chosen sizes between blocks in use: the smallest hole that fits is taken, the lower of
// equal ones, a hole of exactly the size is used again, and a hole is split only when at least
// 88 bytes would be left.
TEST_F(Smm, TheSmallestFittingHoleIsTakenAndSplitOnlyWhenEnoughIsLeft) {
  // Blocks of 128, 32, 96, 32, 128, 32, 176 bytes, then the rest.
  std::vector<uint32_t> a;
  for (uint32_t size : {104u, 8u, 72u, 8u, 104u, 8u, 152u, 8u}) a.push_back(Malloc(size));
  ASSERT_EQ(Free(a[0]), 0);  // hole of 128 at 0
  ASSERT_EQ(Free(a[2]), 0);  // hole of 96 at 160
  ASSERT_EQ(Free(a[4]), 0);  // hole of 128 at 288
  ASSERT_EQ(Free(a[6]), 0);  // hole of 176 at 448
  struct Case {
    const char* what;
    uint32_t request;
    uint32_t offset;
    uint32_t block;
  } cases[] = {
      {"exactly the smaller hole", 72, 160, 96},
      {"the lower of two equal holes", 104, 0, 128},
      {"80 would be left: taken whole", 24, 288, 128},
      {"96 would be left: split", 56, 448, 80},
  };
  for (const Case& c : cases) {
    const uint32_t got = Malloc(c.request);
    EXPECT_EQ(Offset(got), c.offset) << c.what;
    EXPECT_EQ(Reg(kShMem + c.offset + 4), c.block) << c.what;
  }
  EXPECT_EQ(Blocks()[7], (Block{528, 96, 0}));  // the rest of the split hole
}

TEST_F(Smm, AFreedBlockMergesWithItsFreeNeighbours) {
  const uint32_t a = Malloc(40), b = Malloc(40), c = Malloc(40), d = Malloc(40);
  ASSERT_EQ(Free(a), 0);
  ASSERT_EQ(Free(c), 0);
  EXPECT_EQ(Blocks().size(), 5u);
  ASSERT_EQ(Free(b), 0);  // between two free blocks: one block covers all three
  EXPECT_EQ(Blocks(), (std::vector<Block>{{0, 192, 0}, {192, 64, 1}, {256, kRegion - 256, 0}}));
  ASSERT_EQ(Free(d), 0);
  EXPECT_EQ(Blocks(), (std::vector<Block>{{0, kRegion, 0}}));
}

TEST_F(Smm, DoubleFreesAndForeignAddressesAreRefused) {
  const uint32_t a = Malloc(100), b = Malloc(100);
  // Tags copied into a user area, as a program could write them, do not make it a block.
  SetReg(b, 0x55AAAA55);
  SetReg(b + 4, 64);
  SetReg(b + 8, 1);
  SetReg(b + 64 - 12, 0xAA5555AA);
  SetReg(b + 64 - 8, 64);
  SetReg(b + 64 - 4, 1);
  ASSERT_EQ(Free(a), 0);
  struct Case {
    const char* what;
    uint32_t address;
    const char* message;
  } cases[] = {
      {"twice", a, "the Block is already free\n"},
      {"null", 0, "NULL pointer\n"},
      {"inside a block", b + 4, "Block header is invalid\n"},
      {"forged tags in a user area", b + 12, "Block header is invalid\n"},
      {"below the region", kShMem - 0x100, nullptr},
      {"after the region", kShMem + kRegion + 12, nullptr},
      {"far away", 0x15024000, nullptr},
  };
  for (const Case& c : cases) {
    kshim::KernelLogCapture log;
    EXPECT_EQ(Free(c.address), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    if (c.message) {
      EXPECT_TRUE(log.Contains(std::string("file:corv_smm [")) && log.Contains(c.message)) << c.what;
    }
  }
  EXPECT_EQ(Blocks()[1], (Block{128, 128, 1}));  // b untouched
  EXPECT_EQ(Free(b), 0);
  EXPECT_EQ(Blocks(), (std::vector<Block>{{0, kRegion, 0}}));
}

TEST_F(Smm, ADamagedListIsNeverFollowedOutOfTheRegion) {
  const uint32_t a = Malloc(100), b = Malloc(100);
  (void)a;
  struct Case {
    const char* what;
    uint32_t size;
  } cases[] = {{"size 0 (an endless walk)", 0}, {"size past the region", 0x10000000}, {"odd size", 100}};
  for (const Case& c : cases) {
    SetReg(kShMem + 4, c.size);  // the first block's head
    kshim::KernelLogCapture log;
    EXPECT_EQ(Malloc(16), 0u) << c.what;
    EXPECT_TRUE(log.Contains("shared memory block list is damaged")) << c.what;
    EXPECT_EQ(Free(b), -1) << c.what;  // not reachable from the start any more
    ASSERT_EQ(Ioctl(CPUCOMM_IOC_SMM_SHOW, 0ul), 0);
    EXPECT_TRUE(log.Contains("TotalSize:00000000\n")) << c.what;
  }
  SetReg(kShMem + 4, 128);
  EXPECT_EQ(Free(b), 0);
  SetReg(kShMem, 0);  // the first head's tag
  EXPECT_EQ(Malloc(16), 0u);
  SetReg(kShMem, 0x55AAAA55);
  EXPECT_NE(Malloc(16), 0u);
}

TEST_F(Smm, TheAllocatorWaitsWhileTheSecondCpuHoldsTheLock) {
  cpu_->TakeLock();
  auto got = std::async(std::launch::async, [&] { return Malloc(64); });
  ASSERT_TRUE(tvtest::WaitFor([&] { return cpu_->LockContention() > 0; }));
  EXPECT_EQ(got.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(Blocks(), (std::vector<Block>{{0, kRegion, 0}}));  // nothing written under the firmware's lock
  cpu_->ReleaseLock();
  EXPECT_EQ(Offset(got.get()), 0u);
  // Released again: the second CPU can take it.
  cpu_->TakeLock();
  cpu_->ReleaseLock();
}

}  // namespace
}  // namespace bridgetest
