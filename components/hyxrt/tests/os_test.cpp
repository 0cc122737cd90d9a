// The display lock, threads, library loading and the tick.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_os.h"
#include "platform/clock.h"
#include "tvtest/tvtest.h"

namespace {

TEST(DisplayLock, RecursiveRequestsNeedAsManyReleases) {
  hyx_vexo_sem_request();
  hyx_vexo_sem_request();
  std::atomic<bool> got{false};
  // The second thread blocks in its request until the count of this thread has gone from 2 to 0.
  std::thread other([&] {
    hyx_vexo_sem_request();
    got = true;
    hyx_vexo_sem_release();
  });
  hyx_vexo_sem_release();
  // That something does not happen can only be shown by letting the whole wait run out, hence the
  // short limit here and the default one below.
  EXPECT_FALSE(tvtest::WaitFor([&] { return got.load(); }, 100));  // still held once
  hyx_vexo_sem_release();
  EXPECT_TRUE(tvtest::WaitFor([&] { return got.load(); }));
  other.join();
  EXPECT_EQ(1, hyx_vexo_sem_init());
  EXPECT_EQ(1, hyx_vexo_sem_get());
}

TEST(DisplayLock, HeldTellsTheCallingThreadWhetherItHoldsTheLock) {
  EXPECT_EQ(0, hyx_vexo_sem_held());
  hyx_vexo_sem_request();
  hyx_vexo_sem_request();
  EXPECT_EQ(1, hyx_vexo_sem_held());
  // The start value -1 is no valid answer, so a thread that never stored its result would be
  // noticed. The join makes the plain int readable here.
  int elsewhere = -1;
  std::thread other([&] { elsewhere = hyx_vexo_sem_held(); });
  other.join();
  EXPECT_EQ(0, elsewhere);
  hyx_vexo_sem_release();
  // The answer is a yes or no, not the count: it is 1 with two requests open and still 1 with one
  // left.
  EXPECT_EQ(1, hyx_vexo_sem_held());
  hyx_vexo_sem_release();
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

// A thread whose only work is to count its runs. The counter lives outside the object because a
// detached instance is gone after Run and could not be asked.
class Counter : public HYX_Thread {
 public:
  Counter(bool detached, std::atomic<int>* runs) : HYX_Thread(3, detached), runs_(runs) {}
  void Run() override { (*runs_)++; }

 private:
  std::atomic<int>* runs_;
};

TEST(HyxThread, WaitJoinsOnlyStartedJoinableThreads) {
  std::atomic<int> runs{0};
  Counter never(false, &runs);
  EXPECT_EQ(0u, never.GetThreadID());
  // Wait fails at once for a thread that was never started, as there is nothing to join.
  EXPECT_EQ(ZU_E_FAIL, never.Wait(0));

  Counter joinable(false, &runs);
  ASSERT_EQ(ZU_OK, joinable.Start());
  EXPECT_NE(0u, joinable.GetThreadID());
  EXPECT_EQ(ZU_OK, joinable.Wait(0));
  EXPECT_EQ(1, runs.load());
  EXPECT_EQ(ZU_E_FAIL, joinable.Wait(0));  // already reaped

  // After Start the test must neither use nor delete this pointer, so Wait is tried before it. The
  // end of Run shows only in the shared counter, which goes from 1 to 2.
  auto* detached = new Counter(true, &runs);  // deletes itself after Run
  EXPECT_EQ(ZU_E_FAIL, detached->Wait(0));
  ASSERT_EQ(ZU_OK, detached->Start());
  EXPECT_TRUE(tvtest::WaitFor([&] { return runs.load() == 2; }));
}

TEST(HyxDynLib, LoadAndSymbols) {
  // The value 1 is a marker that tells "not written" from "set to null": a null name leaves the
  // pointer alone, a failed load clears it.
  HYX_DynLib* lib = reinterpret_cast<HYX_DynLib*>(1);
  EXPECT_EQ(ZU_E_FAIL, HYX_DynLib::Load(nullptr, lib));
  EXPECT_EQ(reinterpret_cast<HYX_DynLib*>(1), lib);  // untouched
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, HYX_DynLib::Load("/no/such/library.so", lib));
  EXPECT_EQ(nullptr, lib);
  std::string text = testing::internal::GetCapturedStdout();
  // 25 is the source line in the logger's prefix, so moving that log call means changing this
  // text.
  EXPECT_NE(std::string::npos, text.find("HYXDynLibMips(25) [HYX_MipsDynLib]")) << text;
  EXPECT_NE(std::string::npos, text.find("dlopen /no/such/library.so failed:")) << text;

  ASSERT_EQ(ZU_OK, HYX_DynLib::Load("libhyxrt.so", lib));
  void* symbol = reinterpret_cast<void*>(1);
  EXPECT_EQ(ZU_E_FAIL, lib->FindSymbol("no_such_symbol", &symbol));
  EXPECT_EQ(nullptr, symbol);
  EXPECT_EQ(ZU_OK, lib->FindSymbol("hyxGetTickCount", &symbol));
  // Equal addresses show that Load returned the library this test already runs with, not a second
  // copy.
  EXPECT_EQ(reinterpret_cast<void*>(&hyxGetTickCount), symbol);
  EXPECT_EQ(ZU_OK, lib->Unload());
  // Unload does not free the object; the caller still has to delete it.
  delete lib;
}

TEST(HyxTime, TickComparisonAndSleeps) {
  plat::ScopedManualClock clock;
  const uint32_t now = hyxGetTickCount();
  EXPECT_EQ(1, hyxCompareTickCount(now, 0));
  EXPECT_EQ(1, hyxCompareTickCount(now, 65536));  // taken as 0
  EXPECT_EQ(0, hyxCompareTickCount(now, 1000));
  // The start lies 256 ahead of the count, so the unsigned difference is 2^32 - 256, far more than
  // 1000.
  EXPECT_EQ(1, hyxCompareTickCount(now + 0x100, 1000));  // the count wrapped
  clock->AdvanceMs(1000);
  // The limit is inclusive: after exactly 1000 ms a delay of 1000 has passed, one of 1001 has not.
  EXPECT_EQ(1, hyxCompareTickCount(now, 1000));
  EXPECT_EQ(0, hyxCompareTickCount(now, 1001));

  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    kdSleep(70000);  // 70000 modulo 65536
    woke = true;
  });
  // The thread must already be asleep, or the advance would be over before its sleep began and it
  // would wake too late.
  ASSERT_TRUE(clock->WaitForWaiters(1));
  // 70000 - 65536 = 4464, so 4463 ms leave it asleep and one more wakes it.
  clock->AdvanceMs(4463);
  EXPECT_FALSE(tvtest::WaitFor([&] { return woke.load(); }, 50));
  clock->AdvanceMs(1);
  EXPECT_TRUE(tvtest::WaitFor([&] { return woke.load(); }));
  sleeper.join();
}

TEST(HyxServices, SmallHelpers) {
  int32_t major = 0, minor = 0;
  EXPECT_EQ(1, hyxGetVersion(&major, &minor));
  EXPECT_EQ(1, major);
  EXPECT_EQ(12, minor);
  EXPECT_STREQ("/", hyxGetDirSeparator());
  // A directory counts as an existing file.
  EXPECT_EQ(1, hyxCheckFileExists("/"));
  EXPECT_EQ(0, hyxCheckFileExists("/no/such/file"));
  char cwd[512];
  EXPECT_EQ(1, hyxGetWorkingDirectory(cwd));
}

}  // namespace
