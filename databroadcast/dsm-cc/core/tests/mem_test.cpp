// The handle memory: block sizes, resizing, compaction, master blocks and exhaustion, and a random
// run against a model of what each handle must hold.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "dsm_internal.h"
#include "host_common.h"

namespace {

// The manager alone over an area of the given size (no task, no board).
struct Heap {
  explicit Heap(int32_t size = 0xA00000) {
    // The area is allocated inside the initialization, so its size has to be set beforehand. The
    // default is 10 MiB.
    dsmtest::SetAreaSize(size);
    EXPECT_EQ(DsmMem_Initialize(), 0);
  }
  ~Heap() { DsmMem_Finalize(); }
};

// Up to 2040 bytes, the request plus its 8-byte header is rounded up to a power of two of at least
// 16: 9 needs 17 and gets a chunk of 32, leaving 24 usable. From 2041 on it takes whole pages of
// 4096, so 40000 gets ten. Zero and negative sizes count as the smallest.
TEST(Heap, SmallBlocksAreChunksWithAnEightByteHeaderAndLargerOnesWholePages) {
  Heap heap;
  const struct {
    int32_t asked;
    int32_t usable;
  } cases[] = {{-5, 8}, {0, 8}, {1, 8}, {8, 8}, {9, 24}, {120, 120}, {121, 248}, {2040, 2040},
               {2041, 4096}, {4096, 4096}, {4097, 8192}, {40000, 40960}};
  for (const auto& c : cases) {
    const DsmHandle h = DsmMem_AllocHandle(c.asked);
    ASSERT_NE(h, 0u) << c.asked;
    EXPECT_EQ(DsmMem_GetHandleSize(h), c.usable) << c.asked;
    DsmMem_FreeHandle(h);
    EXPECT_STREQ(DsmMem_Check(), "") << c.asked;
  }
}

TEST(Heap, TheLastChunkOfAPageGivesTheWholePageBack) {
  Heap heap;
  // The baseline is taken after initialization, so what the manager itself uses drops out of the
  // comparison.
  const DsmMemStats before = DsmMem_Stats();
  std::vector<DsmHandle> chunks;
  for (int i = 0; i < 40; i++) chunks.push_back(DsmMem_AllocHandle(100));  // 32 per page: two pages
  EXPECT_EQ(DsmMem_Stats().used - before.used, 40u * 128u) << "a chunk of 128 bytes each";
  for (DsmHandle h : chunks) DsmMem_FreeHandle(h);
  const DsmMemStats after = DsmMem_Stats();
  EXPECT_EQ(after.free, before.free);
  EXPECT_EQ(after.used, before.used);
  EXPECT_EQ(after.largest, before.largest) << "the pages merged back into one run";
  EXPECT_STREQ(DsmMem_Check(), "");
}

TEST(Heap, ResizingKeepsTheBytesAndShrinksPageBlocksInPlace) {
  Heap heap;
  const DsmHandle small = DsmMem_AllocHandle(100);
  const uint8_t* at = DsmMem_Peek(small);
  std::memset(DsmMem_Peek(small), 0x5A, 100);
  // Both 100 and 120 fit a 128-byte chunk with the header, so nothing has to move.
  ASSERT_EQ(DsmMem_ReallocHandle(small, 120), 1);
  EXPECT_EQ(DsmMem_Peek(small), at) << "the same size class keeps the chunk";
  // 3000 is beyond the largest chunk, so the contents are copied to a page block.
  ASSERT_EQ(DsmMem_ReallocHandle(small, 3000), 1);
  EXPECT_EQ(DsmMem_GetHandleSize(small), 4096);
  EXPECT_EQ(DsmMem_Peek(small)[99], 0x5A);

  const DsmHandle pages = DsmMem_AllocHandle(3 * 4096);
  uint8_t* p = DsmMem_Peek(pages);
  for (int i = 0; i < 3 * 4096; i++) p[i] = static_cast<uint8_t>(i * 7);
  const uint32_t free = DsmMem_Stats().free;
  // 5000 bytes need two of the three pages, so the block keeps its address and returns 4096 bytes.
  ASSERT_EQ(DsmMem_ReallocHandle(pages, 5000), 1);
  EXPECT_EQ(DsmMem_Peek(pages), p);
  EXPECT_EQ(DsmMem_GetHandleSize(pages), 8192);
  EXPECT_EQ(DsmMem_Stats().free, free + 4096) << "the third page is free again";
  ASSERT_EQ(DsmMem_ReallocHandle(pages, 20000), 1);
  // Only the first 5000 bytes are compared, since the shrink before this growth gave up the rest.
  for (int i = 0; i < 5000; i++) ASSERT_EQ(DsmMem_Peek(pages)[i], static_cast<uint8_t>(i * 7)) << i;
  EXPECT_STREQ(DsmMem_Check(), "");
}

// Five blocks of two pages lie in a row. With 1 locked and 0 and 2 freed, block 3 moves into the
// place of 0 and block 4 into that of 2.
TEST(Heap, CompactionMovesOnlyUnlockedPageBlocks) {
  Heap heap;
  DsmHandle h[5];
  for (int i = 0; i < 5; i++) {
    h[i] = DsmMem_AllocHandle(2 * 4096);
    std::memset(DsmMem_Peek(h[i]), 'a' + i, 2 * 4096);
  }
  uint8_t* locked = DsmMem_LockHandle(h[1]);
  // Peek gives the address without locking, and both are noted before the blocks are freed.
  uint8_t* first = DsmMem_Peek(h[0]);
  uint8_t* third = DsmMem_Peek(h[2]);
  DsmMem_FreeHandle(h[0]);
  DsmMem_FreeHandle(h[2]);
  DsmMem_Compact(-1);
  EXPECT_EQ(DsmMem_Peek(h[1]), locked) << "a locked block never moves";
  EXPECT_EQ(DsmMem_Peek(h[3]), first) << "the lowest fitting run below it";
  EXPECT_EQ(DsmMem_Peek(h[4]), third);
  for (int i : {1, 3, 4})
    for (int k = 0; k < 2 * 4096; k += 512) ASSERT_EQ(DsmMem_Peek(h[i])[k], 'a' + i);
  DsmMem_UnlockHandle(h[1]);
  EXPECT_STREQ(DsmMem_Check(), "");
}

TEST(Heap, A1023rdHandleTakesASecondMasterBlockThatGoesWithItsLastHandle) {
  Heap heap;
  std::vector<DsmHandle> handles;
  // The first master block has 1022 slots.
  for (int i = 0; i < 1022; i++) handles.push_back(DsmMem_AllocHandle(8));
  EXPECT_EQ(DsmMem_Stats().master_blocks, 1u);
  handles.push_back(DsmMem_AllocHandle(8));
  EXPECT_EQ(DsmMem_Stats().master_blocks, 2u);
  // This is the sole handle in the second master block, so freeing it gives that block back.
  DsmMem_FreeHandle(handles.back());
  handles.pop_back();
  EXPECT_EQ(DsmMem_Stats().master_blocks, 1u);
  for (DsmHandle h : handles) DsmMem_FreeHandle(h);
  EXPECT_EQ(DsmMem_Stats().master_blocks, 1u) << "the first master block stays";
  EXPECT_STREQ(DsmMem_Check(), "");
}

int32_t g_notified = -1;
TEST(Heap, ExhaustionEndsInTheNotifierWithTheBytesAsked) {
  Heap heap(1 << 20);
  // Reset first, so that only a call made during this test can satisfy the checks.
  g_notified = -1;
  DsmMem_SetMemErrorNotifyProc([](int32_t bytes) { g_notified = bytes; });
  std::vector<DsmHandle> held;
  for (;;) {
    const DsmHandle h = DsmMem_AllocHandle(100000);
    if (!h) break;
    held.push_back(h);
  }
  EXPECT_EQ(g_notified, 100000);
  // 256 pages less the page table (2), the page kept back, the master block and the alignment of
  // the area: ten blocks of 25 pages.
  EXPECT_EQ(held.size(), 10u);
  const DsmHandle h = held.back();
  // 900000 bytes need 220 pages, while the other nine blocks already hold 225 of the 256.
  EXPECT_EQ(DsmMem_ReallocHandle(h, 900000), 0);
  EXPECT_EQ(g_notified, 900000);
  EXPECT_EQ(DsmMem_GetHandleSize(h), 102400) << "a failed resize keeps the block";
  EXPECT_STREQ(DsmMem_Check(), "");
}

// Heap is not used, because its constructor expects the initialization to succeed. Allocation must
// answer 0 without an area, and finalizing after the failed start must be possible.
TEST(Heap, WithoutItsAreaNothingIsHandedOut) {
  dsmtest::SetAreaSize(0);
  EXPECT_EQ(DsmMem_Initialize(), -1);
  EXPECT_EQ(DsmMem_AllocHandle(10), 0u);
  DsmMem_Finalize();
}

// Random allocations, frees, resizes, locks and compactions against a model: every handle keeps
// its bytes, a locked block stays where it is, and the heap's invariants hold throughout.
TEST(Heap, RandomUseAgainstAModel) {
  Heap heap(2 << 20);
  // Holds the bytes the handle must still contain. The address is meaningful only while locks is
  // above zero.
  struct Block {
    std::vector<uint8_t> bytes;
    int locks = 0;
    const uint8_t* at = nullptr;
  };
  std::map<DsmHandle, Block> model;
  std::mt19937 rng(20261214);
  // Half the sizes stay below 2100, around the 2040-byte limit between chunks and pages; the
  // others reach up to 15 pages.
  auto size = [&] {
    const int kind = static_cast<int>(rng() % 4);
    return kind < 2 ? static_cast<int32_t>(rng() % 2100) : static_cast<int32_t>(rng() % 60000);
  };
  auto fill = [&](DsmHandle h, Block& b) {
    uint8_t* p = DsmMem_Peek(h);
    for (size_t i = 0; i < b.bytes.size(); i++) p[i] = b.bytes[i] = static_cast<uint8_t>(rng());
  };
  auto pick = [&]() -> std::map<DsmHandle, Block>::iterator {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it;
  };
  for (int step = 0; step < 6000; step++) {
    // An empty model forces an allocation, as pick would otherwise take a remainder by zero.
    const int op = model.empty() ? 0 : static_cast<int>(rng() % 7);
    if (op <= 1) {
      const int32_t n = size();
      const DsmHandle h = DsmMem_AllocHandle(n);
      // Running out of memory is a normal outcome here, so the step is passed over.
      if (!h) continue;
      Block b;
      b.bytes.resize(static_cast<size_t>(n < 1 ? 1 : n));
      ASSERT_GE(DsmMem_GetHandleSize(h), static_cast<int32_t>(b.bytes.size()));
      fill(h, b);
      model[h] = b;
    } else if (op == 2) {
      auto it = pick();
      // A block is freed whatever its lock count. Its model entry goes too, so a handle value
      // handed out again is expected to start unlocked.
      DsmMem_FreeHandle(it->first);
      model.erase(it);
    } else if (op == 3) {
      auto it = pick();
      // A resize may move the block, which would contradict the address recorded for a locked one.
      if (it->second.locks) continue;
      const int32_t n = size();
      if (!DsmMem_ReallocHandle(it->first, n)) continue;
      // Only the part common to both sizes is kept: 500 grown to 3000 still vouches for 500 bytes,
      // as the added ones have no defined content.
      it->second.bytes.resize(std::min(it->second.bytes.size(), static_cast<size_t>(n < 1 ? 1 : n)));
      ASSERT_GE(DsmMem_GetHandleSize(it->first), n);
    } else if (op == 4) {
      auto it = pick();
      const uint8_t* p = DsmMem_LockHandle(it->first);
      // The old count is tested: if the block was locked already, the nested lock must return the
      // same address.
      if (it->second.locks++) {
        ASSERT_EQ(p, it->second.at);
      }
      it->second.at = p;
    } else if (op == 5) {
      auto it = pick();
      if (!it->second.locks) continue;
      DsmMem_UnlockHandle(it->first);
      it->second.locks--;
    } else {
      DsmMem_Compact(static_cast<int32_t>(rng() % 3) == 0 ? -1 : size());
    }
    ASSERT_STREQ(DsmMem_Check(), "") << "step " << step;
    for (auto& [h, b] : model) {
      if (b.locks) {
        ASSERT_EQ(DsmMem_Peek(h), b.at) << "step " << step;
      }
      ASSERT_EQ(DsmMem_LockCount(h), b.locks) << "step " << step;
    }
    // Every byte of every block is compared here, so this runs on each fiftieth step, unlike the
    // address and lock checks.
    if (step % 50 == 0) {
      for (auto& [h, b] : model) {
        ASSERT_EQ(std::memcmp(DsmMem_Peek(h), b.bytes.data(), b.bytes.size()), 0) << step;
      }
    }
  }
  // The last periodic comparison can be no later than step 5950, so the steps after it are covered
  // here.
  for (auto& [h, b] : model) {
    ASSERT_EQ(std::memcmp(DsmMem_Peek(h), b.bytes.data(), b.bytes.size()), 0);
  }
}

}  // namespace
