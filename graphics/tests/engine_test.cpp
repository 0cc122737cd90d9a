// Start-up, shutdown, plane set-up from a device record, and the engine lock between processes.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "imagepool.h"
#include "platform/env.h"
#include "sim/physmem.h"

namespace ozmotest {
namespace {

bool EngineSemExists() { return semget(plat::IpcKey(1112), 0, 0) >= 0; }

// Runs `body` in a child process that leaves with _exit (no exit handlers): its result is the
// child's exit status.
template <typename F>
pid_t Child(F body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}
int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

__dev_info* PlaneRecord(int plane, int width, int height, int bpp) {
  auto* d = static_cast<__dev_info*>(calloc(1, sizeof(__dev_info)));
  d->planeId = plane;
  d->width = width;
  d->height = height;
  d->bpp = bpp;
  d->planeX = 16;
  d->planeY = 8;
  d->planeScale = (uint32_t(height) << 16) | uint32_t(width);
  return d;
}

TEST_F(Engine, StartsOnceAndMapsTheEngine) {
  EXPECT_EQ(g_ge_features_inOzmo, 0x10016u);
  __dev_info* root = get_root_plane();
  EXPECT_EQ(root->mapFlags & 0x8000, 0x8000);
  EXPECT_EQ(root->ops, &xovo_tgd);
  EXPECT_EQ(root->surfId, 0);
  EXPECT_EQ(root->basePhyFB, BLITTER_FB_PHYADDR);
  EXPECT_EQ(root->fbLen, BLITTER_FB_SIZE);
  EXPECT_EQ(root->baseFB[0], 0x01);  // no other process held a block: the frame buffer was cleared
  EXPECT_EQ(root->baseFB[root->fbLen - 1], 0x01);
  EXPECT_EQ(Corv_Ozmo_Init(), 1);
  EXPECT_EQ(get_root_plane()->regBase, root->regBase);
  // The default context is the first.
  EXPECT_NE(find_ctx(0), nullptr);
  EXPECT_EQ(Corv_Ozmo_NewContext(nullptr), 1);
}

// The engine starts once per process: after its shutdown a second start does nothing for the
// rest of the process. The check runs in a process of its own (the "threadsafe" style starts the
// program anew), which ends with the engine down.
TEST_F(Engine, DestroyEndsTheEngineForGood) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        __dev_info* d = Surface(8, 8, 8);
        int wrong = 0;
        if (Corv_Ozmo_Destroy() != 1) wrong |= 1;
        if (Corv_Ozmo_Destroy() != 1) wrong |= 2;
        if (Corv_Ozmo_Init() != 1) wrong |= 4;  // does nothing
        if (Corv_Ozmo_DrawRect(d, 0, 0, 1, 1, 3) != -1) wrong |= 8;
        if (Corv_Ozmo_NewSurf(8, 8, 8, &d) != -1) wrong |= 16;
        if (EngineSemExists()) wrong |= 32;  // the last user removed it
        fprintf(stderr, "wrong 0x%x\n", wrong);
        exit(wrong);
      },
      testing::ExitedWithCode(0), "wrong 0x0");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(Engine, PlaneSetUp) {
  for (int bad : {7, 12}) {
    __dev_info* d = PlaneRecord(bad, 32, 16, 8);
    EXPECT_EQ(Corv_Ozmo_InitHW(d), -1);
    free(d);
  }
  __dev_info* d = PlaneRecord(9, 32, 16, 32);
  ASSERT_EQ(Corv_Ozmo_InitHW(d), 1);
  const int id = d->surfId;
  ASSERT_NE(find_surf(id), nullptr);
  EXPECT_EQ(find_surf_4plane(9), find_surf(id));
  EXPECT_EQ(d->buffer, find_surf(id)->buffer);
  EXPECT_EQ(d->lineLen, 128);
  const simgfx::PlaneState p = simgfx::ReadPlane(1);
  EXPECT_EQ(p.start, uint32_t(d->buffer - d->baseFB) + d->basePhyFB);
  EXPECT_EQ(p.pitch, 128u);
  EXPECT_EQ(p.bpp, 32);
  EXPECT_EQ(p.width, 32);
  EXPECT_EQ(p.display_width, 32);
  EXPECT_EQ(p.x, 16);
  EXPECT_EQ(p.y, 8);
  uint32_t key = 0;
  int mode = -1;
  EXPECT_EQ(Corv_Ozmo_GetOSDPlaneColorKey(9, &key, &mode, 2), 0);
  EXPECT_EQ(key, 0x080808u);
  EXPECT_EQ(mode, 0);
  // Again: the existing surface record, -2.
  __dev_info* again = PlaneRecord(9, 64, 64, 8);
  EXPECT_EQ(Corv_Ozmo_InitHW(again), -2);
  EXPECT_EQ(again->surfId, id);
  EXPECT_EQ(again->width, 32);
  // Reinitialised with the same size: the same surface; larger: a new one, the old one freed.
  __dev_info* same = PlaneRecord(9, 32, 16, 32);
  EXPECT_EQ(Corv_Ozmo_ReInitHW(same), 1);
  EXPECT_EQ(same->surfId, id);
  __dev_info* larger = PlaneRecord(9, 64, 32, 32);
  EXPECT_EQ(Corv_Ozmo_ReInitHW(larger), 1);
  EXPECT_NE(larger->surfId, id);
  EXPECT_EQ(find_surf(id), nullptr);
  EXPECT_EQ(simgfx::ReadPlane(1).width, 64);
  // The records of the replaced surface are refused, not read.
  EXPECT_EQ(Corv_Ozmo_DrawRect(d, 0, 0, 1, 1, 1), -1);
  EXPECT_EQ(Corv_Ozmo_DrawRect(larger, 0, 0, 1, 1, 1), 1);
  // Releasing the plane through a caller's copy frees the real surface record too.
  const int larger_id = larger->surfId;
  EXPECT_EQ(Corv_Ozmo_DestroyHW(larger), 1);
  EXPECT_EQ(find_surf(larger_id), nullptr);
  EXPECT_EQ(find_surf_4plane(9), nullptr);
  EXPECT_EQ(Corv_Ozmo_ShowPlane(9), 3);  // no longer set up
  free(d);
  free(again);
  free(same);
}

TEST_F(Engine, TwoProcessesNeverInterleaveAPrimitive) {
  __dev_info* s = Surface(64, 16, 32);
  Fill(s, 0);
  // Each child draws only in its own half and checks its block right after each call: a
  // primitive whose registers another process changed would land elsewhere or in other colours.
  auto body = [s](int k) {
    int errors = 0;
    uint32_t block[8 * 4];
    for (int i = 0; i < 400; i++) {
      const int x = k * 32 + (i % 4) * 8, y = ((i / 4) % 4) * 4;
      const uint32_t colour = 0xFF000000u | uint32_t(k + 1) << 16 | uint32_t(i & 0xFFFF);
      if (i % 2) {
        for (uint32_t& p : block) p = colour;
        Corv_Ozmo_ShmToDevCopy(block, 8, 4, 32, 32, s, x, y);
      } else {
        Corv_Ozmo_DrawRect(s, x, y, x + 7, y + 3, colour);
      }
      for (int yy = y; yy < y + 4; yy++)
        for (int xx = x; xx < x + 8; xx++) errors += Px(s, xx, yy) != colour;
    }
    return errors ? 1 : 0;
  };
  const pid_t a = Child([&] { return body(0); });
  const pid_t b = Child([&] { return body(1); });
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  EXPECT_TRUE(EngineSemExists());
}

TEST_F(Engine, AProcessThatExitsLeavesTheSemaphoreToOthers) {
  __dev_info* s = Surface(8, 8, 8);
  Fill(s, 0);
  // A child uses the engine and leaves through the engine's exit handler.
  EXPECT_EQ(Wait(Child([s] {
              Corv_Ozmo_DrawRect(s, 0, 0, 3, 3, 7);
              Ozmo_destroy_sem();
              return 0;
            })),
            0);
  EXPECT_TRUE(EngineSemExists());
  // A child that dies holding the lock gives it back.
  EXPECT_EQ(Wait(Child([s] {
              GetMutexLock4GE(s);
              return 0;
            })),
            0);
  EXPECT_EQ(Corv_Ozmo_DrawRect(s, 4, 4, 7, 7, 9), 1);
  EXPECT_EQ(Px(s, 0, 0), 7u);
  EXPECT_EQ(Px(s, 7, 7), 9u);
}

int EngineSemValue(int which) {
  const int id = semget(plat::IpcKey(1112), 0, 0);
  return id < 0 ? -1 : semctl(id, 0, which);
}

// With a batch begun on this thread: the thread's own draws go on under the batch's hold (each
// takes the engine lock), nested batches included, and the semaphore is held from the first draw
// on; another process waits for the end of the batch, which this ends (a process forked inside the
// batch holds none).
void DrawInTheBatchWhileAnotherProcessWaits(__dev_info* s) {
  EXPECT_EQ(Corv_Ozmo_DrawRect(s, 0, 0, 3, 3, 7), 1);
  EXPECT_EQ(EngineSemValue(GETVAL), 0);
  ASSERT_EQ(Corv_Ozmo_BeginBatch(), 0);
  EXPECT_EQ(Corv_Ozmo_DrawRect(s, 4, 0, 7, 3, 8), 1);
  EXPECT_EQ(Corv_Ozmo_EndBatch(), 0);
  EXPECT_EQ(EngineSemValue(GETVAL), 0);
  const pid_t other = Child([s] { return Corv_Ozmo_DrawRect(s, 0, 4, 7, 7, 9) == 1 ? 0 : 1; });
  auto gone = [other] {  // the child ended without waiting (it is reaped by Wait below)
    siginfo_t info = {};
    return waitid(P_PID, id_t(other), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == other;
  };
  while (EngineSemValue(GETNCNT) < 1 && !gone()) sched_yield();
  EXPECT_EQ(tvtest::Px(s, 0, 7), 0u);
  EXPECT_EQ(Corv_Ozmo_EndBatch(), 0);
  EXPECT_EQ(Wait(other), 0);
  EXPECT_EQ(EngineSemValue(GETVAL), 1);
  EXPECT_EQ(tvtest::Px(s, 0, 0), 7u);
  EXPECT_EQ(tvtest::Px(s, 7, 0), 8u);
  EXPECT_EQ(tvtest::Px(s, 0, 7), 9u);
}

TEST_F(Engine, ABatchTakesTheEngineOnceAndKeepsOtherProcessesOut) {
  __dev_info* s = Surface(8, 8, 8);
  Fill(s, 0);
  EXPECT_EQ(Corv_Ozmo_EndBatch(), -1);  // no batch begun
  ASSERT_EQ(Corv_Ozmo_BeginBatch(), 0);
  EXPECT_EQ(EngineSemValue(GETVAL), 0);
  DrawInTheBatchWhileAnotherProcessWaits(s);
  EXPECT_EQ(Corv_Ozmo_EndBatch(), -1);
}

TEST_F(Engine, ALazyBatchTakesTheEngineAtItsFirstDrawAndKeepsItToItsEnd) {
  __dev_info* s = Surface(8, 8, 8);
  Fill(s, 0);
  ASSERT_EQ(Corv_Ozmo_BeginLazyBatch(), 0);
  EXPECT_EQ(EngineSemValue(GETVAL), 1);  // nothing drawn yet: other processes draw on
  DrawInTheBatchWhileAnotherProcessWaits(s);
  // A lazy batch that draws nothing leaves the semaphore alone, and a later eager one takes it.
  ASSERT_EQ(Corv_Ozmo_BeginLazyBatch(), 0);
  EXPECT_EQ(Corv_Ozmo_EndBatch(), 0);
  EXPECT_EQ(EngineSemValue(GETVAL), 1);
  ASSERT_EQ(Corv_Ozmo_BeginBatch(), 0);
  EXPECT_EQ(EngineSemValue(GETVAL), 0);
  EXPECT_EQ(Corv_Ozmo_EndBatch(), 0);
  EXPECT_EQ(EngineSemValue(GETVAL), 1);
}

class EngineNotStarted : public Engine {
 public:
  EngineNotStarted() { init_ = false; }
};

TEST_F(EngineNotStarted, StartUpKeepsAnotherProcesssFrameBuffer) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = Child([&] {
    __dev_info fb = {};
    if (InitFBManagement(&fb) != 1) return 1;
    const uint32_t block = AllocateFB(4096);
    if (block == 0) return 2;
    uint8_t* p = sim::PhysMemBase() + BLITTER_FB_PHYADDR + block - 4096;
    for (int i = 0; i < 4096; i++) p[i] = uint8_t(i * 7);
    if (write(ready[1], &block, sizeof block) != sizeof block) return 3;
    char c;
    if (read(done[0], &c, 1) != 1) return 4;
    return 0;
  });
  uint32_t block = 0;
  ASSERT_EQ(read(ready[0], &block, sizeof block), ssize_t(sizeof block));
  ASSERT_EQ(Corv_Ozmo_Init(), 1);
  started_ = true;
  const uint8_t* p = get_root_plane()->baseFB + block - 4096;
  int kept = 0;
  for (int i = 0; i < 4096; i++) kept += p[i] == uint8_t(i * 7);
  EXPECT_EQ(kept, 4096);
  // The engine's own surfaces come from the shared lists: never the other process's block.
  __dev_info* d = Surface(64, 64, 8);
  EXPECT_TRUE(d->buffer + d->size <= p || d->buffer >= p + 4096);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  EXPECT_EQ(Wait(other), 0);
}

// A failed start-up is not retried for the rest of the process: the check runs in a process of
// its own (the "threadsafe" style starts the program anew), which ends with the engine down.
TEST(EngineWithoutDriver, StartUpFailsOnceAndStaysDown) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int wrong = 0;
        if (!simgfx::AttachGraphics()) wrong |= 1;
        if (Corv_Ozmo_Init() != -1) wrong |= 2;  // no blitter driver loaded
        if (Corv_Ozmo_Init() != 1) wrong |= 4;   // not retried
        __dev_info* d = nullptr;
        if (Corv_Ozmo_NewSurf(8, 8, 8, &d) != -1) wrong |= 8;
        if (Corv_Ozmo_DrawRect(get_root_plane(), 0, 0, 1, 1, 1) != -1) wrong |= 16;
        fprintf(stderr, "wrong 0x%x\n", wrong);
        exit(wrong);
      },
      testing::ExitedWithCode(0), "wrong 0x0");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(Engine, IdleWaitWithoutRecordReturns) {
  WaitGeIdle(nullptr);
  EXPECT_EQ(GetMutexLock4GE(get_root_plane()), 0);
  EXPECT_EQ(ReleaseMutexLock4GE(get_root_plane()), 0);
  EXPECT_EQ(Corv_Ozmo_CreateWindow(nullptr), 1);
}

}  // namespace
}  // namespace ozmotest
