// The frame-buffer block manager over the OSD plane driver on the simulated board.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MessageCapture.h"
#include "blitter/blitter.h"
#include "framepool.h"
#include "kshim/control.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace {

// Header words of the shared segment.
uint32_t HeaderWord(int w) { return static_cast<uint32_t*>(ptr_ozmo_shm)[w]; }
// Word 11 is the head of free list 0, and a head of 0 means that list is empty.
uint32_t FreeHead(int list) { return HeaderWord(11 + list); }
uint32_t InUseDescriptors() { return HeaderWord(3); }

class FramePool : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simgfx::AttachGraphics()); }
  void TearDown() override {
    // The manager closes its device descriptor here, before the driver module is removed.
    if (ptr_ozmo_shm) DestroyFBManagement(&desc_);
    if (kshim::ModuleLoaded("blitter")) kshim::Rmmod("blitter");
  }
  // Loads the driver with a frame buffer of `fb_size` bytes and sets up the block list over it.
  void Start(uint32_t fb_size) {
    // A test may call this several times, as SizeClasses does, so anything left from the previous
    // round is taken down first.
    if (ptr_ozmo_shm) DestroyFBManagement(&desc_);
    if (kshim::ModuleLoaded("blitter")) kshim::Rmmod("blitter");
    ASSERT_EQ(kshim::Insmod(kshim_module_blitter(), "FB_size=" + std::to_string(fb_size)), 0);
    desc_ = {};
    desc_.bpp = 32;
    ASSERT_EQ(InitFBManagement(&desc_), 1);
    // desc_ was zeroed above, so this length can only have been filled in by the start itself.
    ASSERT_EQ(desc_.fbLen, fb_size);
  }
  FBManagement desc_ = {};
};

TEST_F(FramePool, FreshListHandsOutTheFirstBlockAt4096) {
  Start(BLITTER_FB_SIZE);
  EXPECT_EQ(HeaderWord(1), uint32_t(FB_SHM_SIZE));
  EXPECT_EQ(HeaderWord(2), 1u);
  EXPECT_EQ(HeaderWord(44), FB_SHM_MARK);
  EXPECT_EQ(QueryFBMaxBlockSize(), BLITTER_FB_SIZE);
  EXPECT_EQ(AllocateFB(100), 4096u);
  EXPECT_EQ(AllocateFB(100), 4096u + 112) << "blocks start on 16-byte boundaries";
  // Each 100-byte request occupies 112 bytes after rounding, so two of them take 224.
  EXPECT_EQ(QueryFBMaxBlockSize(), BLITTER_FB_SIZE - 224);
}

TEST_F(FramePool, SizeClasses) {
  struct Case {
    uint32_t size;
    int list;
  };
  // The sizes sit on both sides of the class boundaries. Each is used as a whole frame buffer, so
  // exactly one free list may be non-empty.
  const Case cases[] = {{4095, 0}, {4096, 1}, {8191, 1}, {8192, 2}, {65536, 5}, {(8u << 20) - 1, 11}, {8u << 20, 12}, {9u << 20, 12}};
  for (const Case& c : cases) {
    Start(c.size);
    for (int l = 0; l < 13; l++) EXPECT_EQ(FreeHead(l) != 0, l == c.list) << c.size << " list " << l;
  }
}

TEST_F(FramePool, SplitOnlyAboveA4096ByteRemainder) {
  Start(0x10000);
  // A remainder of exactly 4096 bytes stays part of the block.
  EXPECT_EQ(AllocateFB(0x10000 - 4096), 4096u);
  // No free block and a single descriptor in use together show that no split took place.
  EXPECT_EQ(QueryFBMaxBlockSize(), 0u);
  EXPECT_EQ(InUseDescriptors(), 1u);
  FreeFB(4096);
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x10000u);
  // One byte more of remainder: split, the rest starting at the request's end rounded up to 16.
  const uint32_t want = 0x10000 - 4097;
  EXPECT_EQ(AllocateFB(want), 4096u);
  // The request is 61439 bytes, so it ends at 65535 and the remainder starts at 65536, with 4096
  // bytes left.
  const uint32_t rest = (4096 + want + 15) & ~15u;
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x10000 + 4096 - rest);
  EXPECT_EQ(AllocateFB(1), rest);
}

TEST_F(FramePool, EqualSizesGoLowestAddressFirst) {
  Start(0x40000);
  // The two separators stay busy, so a and b cannot merge with each other or with the remainder
  // and remain two free blocks of equal size.
  const uint32_t a = AllocateFB(0x2000), sep1 = AllocateFB(0x2000), b = AllocateFB(0x2000), sep2 = AllocateFB(0x2000);
  ASSERT_TRUE(a && sep1 && b && sep2);
  // The higher block is released first, so handing blocks back in order of release would return b
  // before a.
  FreeFB(b);
  FreeFB(a);
  EXPECT_EQ(AllocateFB(0x2000), a);
  EXPECT_EQ(AllocateFB(0x2000), b);
}

TEST_F(FramePool, ReleaseMergesBothNeighboursIntoAFreshDescriptor) {
  Start(0x40000);
  const uint32_t a = AllocateFB(0x3000), b = AllocateFB(0x3000), c = AllocateFB(0x3000);
  // This request matches the remainder exactly, so nothing is split off and no free block is left
  // to blur the sizes checked below.
  const uint32_t rest = AllocateFB(0x40000 - 0x9000);  // the whole remainder
  ASSERT_EQ(rest, 4096u + 0x9000);
  EXPECT_EQ(QueryFBMaxBlockSize(), 0u);
  FreeFB(a);
  FreeFB(c);
  // b is still busy between them, so neither release can merge and all four descriptors remain in
  // use.
  EXPECT_EQ(InUseDescriptors(), 4u);
  const uint32_t spare_before = HeaderWord(9);
  FreeFB(b);
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x9000u);
  // The merge takes one descriptor and gives back three, so 4 + 1 - 3 leaves 2.
  EXPECT_EQ(InUseDescriptors(), 2u) << "one merged block and the busy remainder";
  // The merged block used up the old spare head, and the descriptors released afterwards were
  // pushed in front.
  EXPECT_NE(HeaderWord(9), spare_before);
  EXPECT_EQ(AllocateFB(0x9000), a);
}

TEST_F(FramePool, UnknownAndDoubleReleasesChangeNothing) {
  Start(0x20000);
  const uint32_t a = AllocateFB(0x1000);
  utiltest::MessageCapture log;
  // This address lies inside a's block but is not its start, so the lookup must fail and a must
  // stay busy.
  FreeFB(a + 16);
  EXPECT_TRUE(log.Contains("Error: Cannot find list(deleteFromBusyList)"));
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x20000u - 0x1000);
  FreeFB(a);
  log.Clear();
  FreeFB(a);
  EXPECT_TRUE(log.Contains("Error: Cannot find list(deleteFromBusyList)"));
  // The first release already merged a with the remainder, and the second must not disturb that.
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x20000u);
  // Blocks start at 4096, so 0 is just another unknown address.
  FreeFB(0);
}

TEST_F(FramePool, TooLargeRequestsReturnZero) {
  Start(0x20000);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AllocateFB(0x20001), 0u);
  // The largest possible size starts in the top class, which is empty for a frame buffer this
  // small.
  EXPECT_EQ(AllocateFB(0xFFFFFFFFu), 0u);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("cannot allocate the surface due to its size is too big, the size is 131073\n"), std::string::npos);
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x20000u);
  // A zero-byte request gets a block of its own.
  const uint32_t z = AllocateFB(0);
  EXPECT_EQ(z, 4096u);
  // The zero-byte request counted as one byte and was rounded up to 16, so the next block starts
  // 16 bytes on.
  EXPECT_EQ(AllocateFB(1), 4096u + 16);
}

TEST_F(FramePool, WithoutSpareDescriptorsNoSplitAndNoMerge) {
  // Each block gets 0x2000 bytes of room but asks for only half, so a large free remainder is left
  // when the descriptors run out.
  Start(452 * 0x2000);
  std::vector<uint32_t> blocks;
  // 451 splits use 451 more descriptors: all 452 are in use, the last block holds the rest.
  for (int i = 0; i < 451; i++) blocks.push_back(AllocateFB(0x1000));
  // One descriptor comes from the initial block and 451 from the splits, which fills all four
  // pages.
  EXPECT_EQ(InUseDescriptors(), 452u);
  const uint32_t max = QueryFBMaxBlockSize();
  EXPECT_GT(max, 0x2000u);
  // 16 bytes would normally split this large block, but the remainder has no descriptor to
  // describe it.
  const uint32_t whole = AllocateFB(0x10);
  EXPECT_NE(whole, 0u);
  EXPECT_EQ(QueryFBMaxBlockSize(), 0u) << "the last free block was handed out whole";
  FreeFB(whole);
  EXPECT_EQ(QueryFBMaxBlockSize(), max);
  // Releasing between free neighbours needs a descriptor for the merged block: none is left.
  FreeFB(blocks[10]);
  FreeFB(blocks[12]);
  FreeFB(blocks[11]);
  EXPECT_EQ(InUseDescriptors(), 452u);
  // The three small blocks are free yet unmerged, so the big block is still the largest.
  EXPECT_EQ(QueryFBMaxBlockSize(), max);
  // Unmerged, they are three free blocks of equal size and come back in address order, whatever
  // order they were released in.
  EXPECT_EQ(AllocateFB(0x1000), blocks[10]);
  EXPECT_EQ(AllocateFB(0x1000), blocks[11]);
}

TEST_F(FramePool, TwoProcessesShareOnePool) {
  Start(0x100000);
  const uint32_t mine = AllocateFB(0x8000);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child inherits the attachment, and fork raises the segment's attach count to two. That is
  // why its start joins the list rather than resetting it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second program of the board: it starts its own block management and joins the list.
    FBManagement d = {};
    uint32_t got[2] = {0, 0};
    if (InitFBManagement(&d) == 1) {
      got[0] = AllocateFB(0x4000);
      // The count is read before the child leaves, while both programs are still users.
      got[1] = HeaderWord(2);
      DestroyFBManagement(&d);
    }
    // The child's variables are its own copies after the fork, so the results travel through the
    // pipe.
    ssize_t n = write(fds[1], got, sizeof got);
    // _exit ends the child without running the exit handlers or flushing the stdio buffers copied
    // from the parent.
    _exit(n == sizeof got ? 0 : 1);
  }
  uint32_t got[2] = {0, 0};
  // The read blocks until the child has written, so its allocation is done before the shared lists
  // are checked.
  ASSERT_EQ(read(fds[0], got, sizeof got), ssize_t(sizeof got));
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got[1], 2u) << "the second program counted as a user";
  EXPECT_EQ(HeaderWord(2), 1u) << "and left again";
  EXPECT_NE(got[0], 0u);
  EXPECT_NE(got[0], mine) << "the first program's block stayed its own";
  // The child's block is busy in the shared lists: this process can release it.
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x100000u - 0x8000 - 0x4000);
  // This leaves only the parent's 0x8000 bytes busy; the child's block merges back into the free
  // remainder.
  FreeFB(got[0]);
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x100000u - 0x8000);
}

TEST_F(FramePool, TheOnlyProgramStartsAFreshList) {
  Start(0x20000);
  AllocateFB(0x4000);
  desc_ = {};
  // The segment is still attached from Start, but by this process alone, so the setup rebuilds the
  // list and the 0x4000 block is forgotten.
  ASSERT_EQ(InitFBManagement(&desc_), 1);
  EXPECT_EQ(QueryFBMaxBlockSize(), 0x20000u) << "a new start-up in the only attached program resets";
}

TEST_F(FramePool, DestroyDetachesAndTheLastUserClearsTheMark) {
  Start(0x20000);
  EXPECT_EQ(DestroyFBManagement(&desc_), 0);
  EXPECT_EQ(ptr_ozmo_shm, nullptr);
  EXPECT_EQ(ozmo_shm_header, nullptr);
  EXPECT_EQ(AllocateFB(16), 0u);
  // Nothing is attached after the first call, so the second has nothing to detach and reports -1.
  EXPECT_EQ(DestroyFBManagement(&desc_), -1);
  ASSERT_EQ(InitFBManagement(&desc_), 1);
  EXPECT_EQ(HeaderWord(44), FB_SHM_MARK);
  DestroyT2DEnv();
  testing::internal::CaptureStdout();
  // Standard output is captured because a failed allocation prints a message there.
  EXPECT_EQ(AllocateFB(16), 0u);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(QueryFBMaxBlockSize(), 0u);
  // Emptying the lists leaves the mark in place, unlike the last user's DestroyFBManagement.
  EXPECT_EQ(HeaderWord(44), FB_SHM_MARK);
}

TEST_F(FramePool, StartFailsWithoutTheDriver) {
  utiltest::MessageCapture log;
  FBManagement d = {};
  EXPECT_EQ(InitFBManagement(&d), 0);
  EXPECT_TRUE(log.Contains("Error opening /dev/veltra2dge:"));
  EXPECT_TRUE(log.Contains("Check kernel config"));
  // With flag 0 the driver's setup is never called, so this succeeds even though no device is
  // present.
  EXPECT_EQ(__set_subdriver(&d, &fbVeltra, 0), 1);
}

TEST_F(FramePool, DiagnosticsPrintEveryBlock) {
  Start(0x20000);
  AllocateFB(0x1000);
  // The listings trace at level 6, so they print nothing until the level is raised. It is set to 0
  // again below because the array outlives this test.
  trace_levels[19] = 6;
  utiltest::MessageCapture log;
  PrintFBBlockListOrderedByAddr();
  PrintFreeFBBlockList();
  PrintBusyFBBlockList();
  PrintUsedBlock4NewOp();
  PrintFreeBlock4NewOp();
  trace_levels[19] = 0;
  // The address listing shows both blocks, and the free and busy listings show one each.
  EXPECT_EQ(log.Count("entry: "), 2u + 1 + 1);
  // The numbers are hexadecimal: the block starts at 4096 and is 4096 bytes long, with the free
  // bit clear.
  EXPECT_TRUE(log.Contains("addr: 1000, size: 1000, flag: 0"));
  EXPECT_TRUE(log.Contains("free entry: "));
  EXPECT_TRUE(log.Contains("busy entry: "));
  // One page is laid out: 2 descriptors are in use and 111 are spare, and the two listings
  // together show all 113.
  EXPECT_EQ(log.Count("fbBlock: "), 113u);
}

}  // namespace
