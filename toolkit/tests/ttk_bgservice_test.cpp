// The background service thread on a manual clock: each tick is moved by hand and waited for.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/paths.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

std::vector<std::string> Ran() {
  std::vector<std::string> ran;
  for (const std::string& c : ttkfake::Calls())
    if (c.rfind("BG ", 0) == 0) ran.push_back(c.substr(3));
  return ran;
}

class ToolkitBackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ttkfake::Reset();
    ttkfake::InstallDisplayLayer();  // service 4 runs the display layer's background pass
    ttk::ForgetPendingItems();
    TTK_BG_InitServiceList();
  }
  void TearDown() override {
    TTK_BG_StopServiceThread();
    ttkfake::RemoveDisplayLayer();
    while (TTK_BG_IsPaused()) {  // undo what a test left paused or disabled
      Corv_Ttk_BG_ResumeAllService();
      TTK_BG_DisableAllService(0);
    }
    TTK_BG_InitServiceList();
    Corv_Utility_Mont_Stop();  // its monitor waits on the manual clock
    ttkfake::Reset();
  }
  void Start() {
    ASSERT_EQ(0u, TTK_BG_StartServiceThread());
    ASSERT_TRUE(tvtest::WaitFor([] { return ttk::BgWaiting(); }));
  }
  // One tick of 100 ms; returns once the thread finished it and waits for the next.
  void Tick(int n = 1) {
    for (int i = 0; i < n; i++) {
      uint64_t before = ttk::BgTicks();
      clock_->AdvanceMs(100);
      ASSERT_TRUE(tvtest::WaitFor([&] { return ttk::BgTicks() > before && ttk::BgWaiting(); }));
    }
  }
  plat::ScopedManualClock clock_;
};

TEST_F(ToolkitBackgroundTest, IdsBeyondSevenAreRefusedEverywhere) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(1u, TTK_BG_RegisterService(8, TTK_BG_SaveSysInfo, 0, 1));
  EXPECT_EQ(1u, TTK_BG_EnableService(8, 1));
  EXPECT_EQ(1u, TTK_BG_PauseService(8));
  EXPECT_EQ(1u, Corv_Ttk_BG_SetServiceInterval(8, 1000));
  EXPECT_EQ(1u, TTK_BG_InsertFastService(8));
  EXPECT_EQ(1u, Corv_Ttk_BG_DeRegisterService(19));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("ASSERT corv_failed"));
}

TEST_F(ToolkitBackgroundTest, IntervalsAreWholeTicksOfAtLeastOne) {
  struct Case {
    uint32_t msec, result, reported;
  } cases[] = {{150, 0, 100}, {99, 1, 100}, {100, 0, 100}, {2099, 0, 2000}, {0, 1, 2000}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, Corv_Ttk_BG_SetServiceInterval(TTK_BG_TIME, c.msec)) << c.msec;
    uint32_t msec = 0;
    ASSERT_EQ(0u, Corv_Ttk_BG_GetServiceInterval(TTK_BG_TIME, &msec));
    EXPECT_EQ(c.reported, msec) << c.msec;
  }
  ASSERT_EQ(0u, Corv_Ttk_BG_DeRegisterService(TTK_BG_TIME));
  uint32_t msec = 0;
  EXPECT_EQ(1u, Corv_Ttk_BG_GetServiceInterval(TTK_BG_TIME, &msec));
  EXPECT_EQ(1u, Corv_Ttk_BG_DeRegisterService(TTK_BG_TIME));
  EXPECT_EQ(1u, TTK_BG_RegisterService(TTK_BG_EIAJ, TTK_BG_SaveSysInfo, 0, 1));  // already there
}

TEST_F(ToolkitBackgroundTest, ServicesRunWhenTheirIntervalElapsed) {
  ASSERT_EQ(0u, Corv_Ttk_BG_SetServiceInterval(TTK_BG_TIME, 150));  // one tick
  Start();
  Tick();
  EXPECT_EQ((std::vector<std::string>{"Time 0"}), Ran());
  Tick(9);
  // Ten ticks: the display routine once, the time check every tick, in id order on the tenth.
  std::vector<std::string> ran = Ran();
  ASSERT_EQ(11u, ran.size());
  EXPECT_EQ("Display 0", ran[9]);
  EXPECT_EQ("Time 0", ran[10]);
}

TEST_F(ToolkitBackgroundTest, NestedPausesAndResumesReArmEveryService) {
  Start();
  Corv_Ttk_BG_PauseAllService();
  Corv_Ttk_BG_PauseAllService();
  EXPECT_EQ(1u, TTK_BG_IsPaused());
  Corv_Ttk_BG_ResumeAllService();
  Tick(2);
  EXPECT_TRUE(Ran().empty());
  Corv_Ttk_BG_ResumeAllService();
  EXPECT_EQ(0u, TTK_BG_IsPaused());
  Tick();
  EXPECT_EQ((std::vector<std::string>{"SignalFormat 0", "SignalStrength 0", "Display 0", "Time 0", "EIAJ 0",
                                      "SWDownload 0"}),
            Ran());

  // Disable nests the same way; an enable without a disable re-arms at once.
  ttkfake::Reset();
  TTK_BG_DisableAllService(1);
  TTK_BG_DisableAllService(1);
  TTK_BG_DisableAllService(0);
  Tick();
  EXPECT_TRUE(Ran().empty());
  TTK_BG_DisableAllService(0);
  TTK_BG_DisableAllService(0);
  Tick();
  EXPECT_EQ(6u, Ran().size());

  // A single paused service stays out while the others are re-armed.
  ttkfake::Reset();
  ASSERT_EQ(0u, TTK_BG_PauseService(TTK_BG_DISPLAY));
  Corv_Ttk_BG_ResumeAllService();
  Tick();
  EXPECT_EQ(5u, Ran().size());
  ASSERT_EQ(0u, TTK_BG_ResumeService(TTK_BG_DISPLAY));
}

TEST_F(ToolkitBackgroundTest, FastRequestsRunAtTheNextTick) {
  Start();
  sysInfo.LastSignalFormat[0] = 7;
  ASSERT_EQ(0u, TTK_BG_InsertFastService(TTK_BG_SIGNAL_FORMAT));
  EXPECT_EQ(0u, sysInfo.LastSignalFormat[0]);
  ASSERT_EQ(0u, TTK_BG_InsertFastService(TTK_BG_EIAJ));  // accepted, runs nothing extra
  ASSERT_EQ(0u, TTK_BG_EnableService(TTK_BG_SIGNAL_STRENGTH, 0));
  ASSERT_EQ(0u, TTK_BG_InsertFastService(TTK_BG_SIGNAL_STRENGTH));  // disabled: ignored
  Tick();
  EXPECT_EQ((std::vector<std::string>{"SignalFormat 0"}), Ran());
  Tick();
  EXPECT_EQ(1u, Ran().size());  // a fast request runs once
}

// The pass blocks in a service; disabling from another thread returns only after it ended.
TEST_F(ToolkitBackgroundTest, DisableWaitsForTheRunningPass) {
  static std::mutex gate_mutex;
  static std::condition_variable gate_changed;
  static bool inside, open, finished;
  inside = open = finished = false;
  ASSERT_EQ(0u, Corv_Ttk_BG_DeRegisterService(TTK_BG_TIME));
  ASSERT_EQ(0u, TTK_BG_RegisterService(
                    TTK_BG_TIME,
                    [](uint32_t) {
                      std::unique_lock<std::mutex> lock(gate_mutex);
                      inside = true;
                      gate_changed.notify_all();
                      gate_changed.wait(lock, [] { return open; });
                      finished = true;
                    },
                    0, 1));
  Start();
  clock_->AdvanceMs(100);
  {
    std::unique_lock<std::mutex> lock(gate_mutex);
    gate_changed.wait(lock, [] { return inside; });
  }
  std::atomic<bool> finished_at_return{false};
  std::thread disabler([&] {
    TTK_BG_DisableAllService(1);
    std::lock_guard<std::mutex> lock(gate_mutex);
    finished_at_return = finished;
  });
  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    open = true;
  }
  gate_changed.notify_all();
  disabler.join();
  EXPECT_TRUE(finished_at_return);
  ASSERT_TRUE(tvtest::WaitFor([] { return ttk::BgWaiting(); }));
  Tick(3);
  std::lock_guard<std::mutex> lock(gate_mutex);
  EXPECT_TRUE(finished);
}

TEST_F(ToolkitBackgroundTest, SavePassRunsEveryTenSeconds) {
  Start();
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_SOURCE);
  Tick(99);
  EXPECT_EQ(1u << TTK_CFG_SOURCE, TTK_CFG_PendingItems());
  Tick();
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  EXPECT_EQ(0, unlink(plat::Path(ttk::kSourceFile).c_str()));
  TTK_BG_StopServiceThread();
  EXPECT_EQ(0, tvtest::ThreadsNamed("TTKBGThrd"));
}

// The id check of the table: the ids 0 to 7 are the table's indexes; every other id, up to the
// table's size and beyond, is refused with the assertion report.
TEST(ToolkitBackgroundIds, OnlyIdsZeroToSevenMapToAnIndex) {
  for (uint32_t id = 0; id <= 7; id++) EXPECT_EQ(static_cast<int>(id), TTK_BG_MapIDToIndex(id)) << id;
  for (uint32_t id : {8u, 19u, 20u, 0xFFFFFFFFu}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, TTK_BG_MapIDToIndex(id)) << id;
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("ASSERT corv_failed")) << id;
  }
}

}  // namespace
