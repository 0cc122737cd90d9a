// The background supervision thread on a manual clock, pass by pass: settle passes after switches
// and still images, the factory watchdog's notice, covers and mutes of the reported changes (a
// failed cover retried, a signal change of a still-image pass kept for the next pass), the switch
// modes, the settle delays of the sources, and the joining stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "APP_background.h"
#include "APP_screen.h"
#include "APP_thread_start.h"
#include "Utility.h"
#include "background_internal.h"
#include "platform/clock.h"
#include "toolkit_double.h"
#include "tvtest/tvtest.h"
#include "window_input_fakes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The thread and the watchdog's monitor both sleep on the clock between passes.
constexpr size_t kSleepers = 2;

class BackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ttkdouble::Reset();
    winfake::Reset();
    APP_BG_Init();
    ASSERT_TRUE(clock_->WaitForWaiters(kSleepers));
    // Start-up gives window 0 two quiet passes.
    Passes(2);
    winfake::Take();
  }
  void TearDown() override {
    bg::RequestStop();
    clock_->AdvanceMs(200);
    APP_BG_Stop();
    Corv_Utility_Mont_Stop();
    EXPECT_EQ(tvtest::ThreadsNamed("APP Background"), 0);
  }
  // Moves the clock on by one period and waits until the thread has run its pass and sleeps again.
  void Pass() {
    const int target = winfake::Passes() + 1;
    clock_->AdvanceMs(200);
    ASSERT_TRUE(winfake::WaitPasses(target));
    ASSERT_TRUE(clock_->WaitForWaiters(kSleepers));
  }
  void Passes(int n) {
    for (int i = 0; i < n; i++) Pass();
  }
  // Passes until the service checks run (at most `limit`); the passes that stayed quiet.
  int QuietPassesBeforeService(int limit = 20) {
    winfake::Take();
    for (int quiet = 0; quiet < limit; quiet++) {
      Pass();
      if (!winfake::CallsTo("APP_BG_Service").empty()) return quiet;
    }
    return -1;
  }
  static std::vector<std::string> Covers() { return winfake::CallsTo("APP_Screen_ShowColorCover"); }

  plat::ScopedManualClock clock_;
};

TEST_F(BackgroundTest, ASwitchLeftWith1300MsGivesSixQuietPassesAndAClearedStillImageFiveMore) {
  APP_BG_EnterChannelSwitchMode(0);
  Passes(3);  // switch mode: nothing but the pass
  EXPECT_THAT(winfake::CallsTo("APP_BG_Service"), IsEmpty());
  APP_BG_LeaveChannelSwitchMode(0, 1300);
  EXPECT_EQ(QuietPassesBeforeService(), 6);

  APP_BG_UpdateSignalStatus(0, 3);
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_BLOCKED_);
  Pass();
  EXPECT_EQ(APP_IsStillImageShow(0), 1);
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_NONE_);
  Pass();  // the still image's end takes effect on this pass and adds a second of quiet
  EXPECT_EQ(APP_IsStillImageShow(0), 0);
  EXPECT_EQ(QuietPassesBeforeService(), 5);
}

TEST_F(BackgroundTest, StillImageTypesCoverAndMuteAndPostTheirEvents) {
  APP_BG_UpdateSignalStatus(0, 3);
  Pass();
  winfake::Take();
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_BLOCKED_);
  Pass();
  EXPECT_THAT(winfake::Take(),
              ElementsAre("APP_BG_Service()", "APP_SYS_SendNotify(0x200006)", "APP_Video_SetAVOutVideoEnable(0)",
                          "APP_Audio_SetNoVideoMute(0, 1)", "APP_Screen_ShowColorCover(0, 0xff000000)"));
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_CHANLOCK_);
  Pass();
  EXPECT_THAT(winfake::Take(), ElementsAre("APP_BG_Service()", "APP_Video_SetAVOutVideoEnable(0)",
                                           "APP_Audio_SetNoVideoMute(0, 1)", "APP_Screen_ShowColorCover(0, 0xff000000)"));
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_NONE_);
  Pass();
  EXPECT_THAT(winfake::Take(),
              ElementsAre("APP_BG_Service()", "APP_SYS_SendNotify(0x200007)", "APP_Video_SetAVOutVideoEnable(1)",
                          "APP_Audio_SetNoVideoMute(0, 0)", "APP_Screen_ShowColorCover(0, 0x0)"));
}

// The cover and mute of a signal or colour change, by signal state and wanted colour.
TEST_F(BackgroundTest, SignalAndColourChangesGiveTheirCoverAndMute) {
  const struct {
    uint32_t signal, colour;
    const char* mute;
    const char* cover;
  } cases[] = {
      {0, APP_SCREEN_COVER_BLUE, "APP_Audio_SetNoVideoMute(0, 1)", "APP_Screen_ShowColorCover(0, 0xff000000)"},
      {5, APP_SCREEN_COVER_NONE, "APP_Audio_SetNoVideoMute(0, 1)", "APP_Screen_ShowColorCover(0, 0x0)"},
      {3, APP_SCREEN_COVER_BLUE, "APP_Audio_SetNoVideoMute(0, 0)", "APP_Screen_ShowColorCover(0, 0xff0000ff)"},
      {1, APP_SCREEN_COVER_NONE, "APP_Audio_SetNoVideoMute(0, 0)", "APP_Screen_ShowColorCover(0, 0x0)"},
      {4, APP_SCREEN_COVER_BLACK, "APP_Audio_SetNoVideoMute(0, 1)", "APP_Screen_ShowColorCover(0, 0xff000000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    APP_BG_UpdateScreenColor(0, c.colour);
    APP_BG_UpdateSignalStatus(0, c.signal);
    APP_BG_SetStatusChanged(0, APP_BG_CHANGED_SCREENCOLOR);  // also when both were unchanged
    winfake::Take();
    Pass();
    EXPECT_THAT(winfake::Take(), ElementsAre("APP_BG_Service()", c.mute, c.cover));
    EXPECT_EQ(APP_BG_SignalIsGOOD(0), c.signal >= 1 && c.signal <= 3 ? 1 : 0);
  }
}

TEST_F(BackgroundTest, AFailedCoverIsRetriedOnTheNextPass) {
  APP_BG_UpdateSignalStatus(0, 3);
  APP_BG_UpdateScreenColor(0, APP_SCREEN_COVER_NONE);
  winfake::Change([](winfake::State& s) { s.cover_failures = 1; });
  winfake::Take();
  Pass();
  EXPECT_THAT(Covers(), ElementsAre("APP_Screen_ShowColorCover(0, 0x0) failed"));
  Pass();
  EXPECT_THAT(Covers(), ElementsAre("APP_Screen_ShowColorCover(0, 0x0) failed", "APP_Screen_ShowColorCover(0, 0x0)"));
  Pass();
  EXPECT_EQ(Covers().size(), 2u);

  // A still image's failed cover: its type is raised again.
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_CHANLOCK_);
  winfake::Change([](winfake::State& s) { s.cover_failures = 1; });
  winfake::Take();
  Pass();
  Pass();
  EXPECT_THAT(Covers(), ElementsAre("APP_Screen_ShowColorCover(0, 0xff000000) failed",
                                    "APP_Screen_ShowColorCover(0, 0xff000000)"));
}

// A signal or colour change reported in the same pass as a still-image change is handled on the
// next supervising pass (it was dropped, which left the picture covered).
TEST_F(BackgroundTest, ASignalChangeOfAStillImagePassWaitsForTheNextPass) {
  APP_BG_UpdateSignalStatus(0, 3);
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_CHANLOCK_);
  Pass();
  winfake::Take();
  APP_BG_UpdateStillImageType(0, _STILL_IMAGE_NONE_);
  APP_BG_UpdateScreenColor(0, APP_SCREEN_COVER_BLUE);
  Pass();
  EXPECT_THAT(Covers(), ElementsAre("APP_Screen_ShowColorCover(0, 0x0)"));
  EXPECT_EQ(QuietPassesBeforeService(), 5);
  EXPECT_THAT(Covers(), ElementsAre("APP_Screen_ShowColorCover(0, 0xff0000ff)"));
}

TEST_F(BackgroundTest, TheFactoryWatchdogFlagPostsItsNoticeEverySixthPass) {
  winfake::Change([](winfake::State& s) { s.watchdog_flag = 1; });
  std::vector<int> posted;
  for (int pass = 1; pass <= 13; pass++) {
    winfake::Take();
    Pass();
    if (winfake::CountOf("APP_SYS_SendNotify(0x200042)")) posted.push_back(pass);
  }
  EXPECT_THAT(posted, ElementsAre(6, 12));
  // Also while window 0 is in switch mode.
  APP_BG_DisableService(0);
  winfake::Take();
  Passes(6);
  EXPECT_EQ(winfake::CountOf("APP_SYS_SendNotify(0x200042)"), 1u);
  EXPECT_THAT(winfake::CallsTo("APP_BG_Service"), IsEmpty());
  APP_BG_EnableService(0);
}

TEST_F(BackgroundTest, FalsePowerOffSkipsTheServiceChecksButNotTheChanges) {
  winfake::Change([](winfake::State& s) { s.false_power_off = 1; });
  APP_BG_UpdateFreezeStatus(0, 1);
  Pass();
  EXPECT_THAT(winfake::Take(), ElementsAre("APP_Video_SetFreeze(0, 1)"));
  // A new signal state releases the freeze.
  APP_BG_UpdateSignalStatus(0, 3);
  Pass();
  EXPECT_THAT(winfake::Take(), ElementsAre("APP_SYS_SendNotify(0x200003)", "APP_Video_SetFreeze(0, 0)",
                                           "APP_SYS_SendNotify(0x20002d)", "APP_Audio_SetNoVideoMute(0, 0)",
                                           "APP_Screen_ShowColorCover(0, 0xff000000)"));
}

TEST_F(BackgroundTest, SwitchModesCoverOnceAndTheSubWindowOnlyDiscardsInputWhileClosed) {
  APP_BG_UpdateFreezeStatus(0, 1);
  EXPECT_EQ(APP_BG_EnterChannelSwitchMode(1), 0);
  EXPECT_EQ(APP_BG_EnterInputSwitchMode(1), 0);
  EXPECT_THAT(winfake::Take(), ElementsAre("InOut_Ioctl(0x15f3e004)"));
  APP_BG_EnterChannelSwitchMode(0);
  APP_BG_EnterChannelSwitchMode(0);  // once per switch
  EXPECT_THAT(winfake::Take(), ElementsAre("APP_Screen_ShowColorCover(0, 0xff000000)", "APP_Audio_SetNoVideoMute(0, 1)",
                                           "APP_CC_ShowDisable()", "APP_Video_SetFreeze(0, 0)"));
  EXPECT_EQ(APP_BG_IsInSwitchMode(), 1);
  // A change reported during the switch waits for the first supervising pass.
  APP_BG_UpdateScreenColor(0, APP_SCREEN_COVER_BLUE);
  APP_BG_UpdateSignalStatus(0, 3);
  APP_BG_LeaveChannelSwitchMode(0, 200);
  Pass();
  EXPECT_THAT(Covers(), IsEmpty());
  Pass();
  EXPECT_THAT(Covers(), ElementsAre("APP_Screen_ShowColorCover(0, 0xff0000ff)"));

  winfake::Change([](winfake::State& s) { s.sub_window_open = 1; });
  winfake::Take();
  APP_BG_EnterInputSwitchMode(1);
  EXPECT_THAT(winfake::Take(), ElementsAre("InOut_Ioctl(0x15f3e004)", "APP_Screen_ShowColorCover(1, 0xff000000)",
                                           "APP_Audio_SetNoVideoMute(1, 1)", "APP_CC_ShowDisable()",
                                           "APP_SYS_SendNotify(0x200003)"));
  APP_BG_LeaveInputSwitchMode(1, 0);
  EXPECT_EQ(APP_BG_UpdateSignalStatus(2, 3), -1);
}

TEST_F(BackgroundTest, ScreenAndStandByModesQuietTheMainWindow) {
  APP_BG_EnterScreenSwitchMode(0, APP_SCREEN_COVER_BLUE);
  EXPECT_EQ(APP_BG_IsInSwitchMode(), 1);
  APP_BG_LeaveScreenSwitchMode(0);
  EXPECT_THAT(Covers(), ElementsAre("APP_Screen_ShowColorCover(0, 0xff0000ff)", "APP_Screen_ShowColorCover(0, 0x0)"));
  EXPECT_EQ(QuietPassesBeforeService(), 4);
  APP_BG_EnterStandByFunctionMode();
  APP_BG_LeaveStandByFunctionMode();
  EXPECT_EQ(QuietPassesBeforeService(), 2);
  APP_BG_EnterScanSwitchMode();
  APP_BG_LeaveScanSwitchMode(1000);
  EXPECT_EQ(QuietPassesBeforeService(), 5);
}

// The status reports race the thread's copy: every report is handled, none lost between the copy
// and the clear.
TEST_F(BackgroundTest, ReportsFromOtherThreadsAreNeverLost) {
  std::atomic<bool> done{false};
  std::thread reporter([&] {
    for (uint32_t i = 0; i < 2000; i++) APP_BG_UpdateScreenColor(0, i % 2 ? APP_SCREEN_COVER_BLUE : APP_SCREEN_COVER_NONE);
    APP_BG_UpdateSignalStatus(0, 3);
    APP_BG_UpdateScreenColor(0, 0xFF00FF00u);
    done.store(true);
  });
  while (!done.load()) Pass();
  reporter.join();
  Pass();
  Pass();
  // The last colour reported is the last one shown, whichever pass took it.
  const std::vector<std::string> covers = Covers();
  ASSERT_FALSE(covers.empty());
  EXPECT_EQ(covers.back(), "APP_Screen_ShowColorCover(0, 0xff00ff00)");
}

TEST(BackgroundDelay, SettleDelayOfEachSource) {
  ttkdouble::Reset();
  const struct {
    uint32_t source;
    uint32_t service_type;
    uint32_t ms;
  } cases[] = {{110, 1, 1300}, {111, 1, 1300}, {112, 1, 1000}, {113, 1, 1000}, {154, 1, 1500}, {154, 0xC0, 1000},
               {155, 0xC0, 1000}, {155, 2, 1500}, {301, 1, 1000}, {352, 1, 1000}, {401, 1, 1600}, {402, 1, 1600},
               {451, 1, 800}, {503, 1, 1600}, {552, 1, 1600}, {403, 1, 600}, {900, 1, 600}};
  for (const auto& c : cases) {
    ttkdouble::S().source = c.source;
    ttkdouble::S().current.serviceType = c.service_type;
    EXPECT_EQ(APP_BG_GetSourceDelayTime(1), c.ms) << c.source << " type " << c.service_type;
  }
}

// A thread that cannot start is logged and leaves the set without supervision; the stop then has
// nothing to join.
int Refuse(pthread_t*, void* (*)(void*), void*) { return 11; }

TEST(BackgroundThread, AStartThatFailsLeavesNothingToStop) {
  appthread::SetStarter(Refuse);
  APP_BG_Init();
  appthread::SetStarter(nullptr);
  APP_BG_Stop();
  EXPECT_EQ(tvtest::ThreadsNamed("APP Background"), 0);
}

// On the host clock the stop ends the thread within its sleep.
TEST(BackgroundThread, TheStopJoinsTheThread) {
  winfake::Reset();
  APP_BG_Init();
  APP_BG_Init();  // runs once: a second thread would outlive the stop
  EXPECT_GE(tvtest::ThreadsNamed("APP Background"), 1);
  APP_BG_Stop();
  APP_BG_Stop();
  // (The watchdog's monitor starts from the thread and carries its name until it names itself.)
  Corv_Utility_Mont_Stop();
  EXPECT_EQ(tvtest::ThreadsNamed("APP Background"), 0);
}

}  // namespace
