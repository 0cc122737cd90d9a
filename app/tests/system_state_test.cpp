// The application's shared state over recording fakes and a manual clock: the status word's waits
// and forced writes, the UI flags, notifications and UI timers on the real event queue and timer
// service, the key flow to the browser, and the digital-source check.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "APP_settings.h"
#include "APP_system.h"
#include "Utility.h"
#include "platform/clock.h"
#include "state_fakes.h"

namespace {

using statefake::Given;

// The application's log lines while it lives; a test can wait (without sleeping) for a line to
// have been written n times.
class LogWatch {
 public:
  LogWatch() {
    saved_level_ = trace_levels[3];
    trace_levels[3] = 2;
    MessageSetSink(&LogWatch::Sink, this);
  }
  ~LogWatch() {
    MessageSetSink(nullptr, nullptr);
    trace_levels[3] = saved_level_;
  }
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(text);
  }
  // Real-time guard only against a hang; the wait ends on the line, not on time.
  bool WaitCount(const std::string& text, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return CountLocked(text) >= n; });
  }

 private:
  size_t CountLocked(const std::string& text) {
    size_t n = 0;
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) n++;
    return n;
  }
  static void Sink(int, int, const char* line, void* context) {
    auto* self = static_cast<LogWatch*>(context);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->lines_.emplace_back(line);
    }
    self->changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  int saved_level_ = 0;
};

class SystemState : public ::testing::Test {
 protected:
  void SetUp() override {
    statefake::Reset();
    APP_SYS_SetSystemStatus(APP_SYS_STATUS_STARTUP, 0);  // as at program start
    APP_SYS_UI_Flag_Remove(0xffffffffu);
  }
  void TearDown() override {
    APP_SYS_SetSystemStatus(APP_SYS_STATUS_STARTUP, 0);
    APP_SYS_UI_Flag_Remove(0xffffffffu);
    APP_SYS_SetDTVSourceInitStatus(1);
    statefake::Reset();
  }
  plat::ScopedManualClock clock_;
};

// ---------------------------------------------------------------- status word

// Over the start-up bit a waiting write looks ten times, 1000 ms apart, and writes by force at the
// tenth look: the start-up bit is dropped only after nine seconds of manual time.
TEST_F(SystemState, WaitingWriteOverTheStartUpBitIsForcedAfterNineSeconds) {
  LogWatch log;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    APP_SYS_SetSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH, 1);
    done = true;
  });
  plat::ManualClock& clock = *clock_;
  for (size_t look = 1; look <= 9; ++look) {
    ASSERT_TRUE(log.WaitCount("System status is busy! Pls wait", look));
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(APP_SYS_GetSystemStatus(), static_cast<uint32_t>(APP_SYS_STATUS_STARTUP)) << "look " << look;
    EXPECT_FALSE(done.load());
    clock.AdvanceMs(1000);
  }
  writer.join();
  EXPECT_EQ(APP_SYS_GetSystemStatus(), static_cast<uint32_t>(APP_SYS_STATUS_SOURCE_SWITCH));
  EXPECT_EQ(clock.MonotonicMs(), 9000u);
  EXPECT_EQ(log.Count("System status is busy! Pls wait"), 9u);
  EXPECT_EQ(log.Count("System status is wrong! Set the value by force!"), 1u);
  EXPECT_EQ(log.Count("System status = 2"), 1u);
}

// A waiting write takes the word as soon as it is cleared, without waiting out its second.
TEST_F(SystemState, WaitingWriteTakesTheWordWhenItIsCleared) {
  LogWatch log;
  std::thread writer([] { APP_SYS_SetSystemStatus(APP_SYS_STATUS_TUNING, 1); });
  ASSERT_TRUE(log.WaitCount("System status is busy! Pls wait", 1));
  APP_SYS_ClearSystemStatus(APP_SYS_STATUS_STARTUP);
  writer.join();
  EXPECT_EQ(APP_SYS_GetSystemStatus(), static_cast<uint32_t>(APP_SYS_STATUS_TUNING));
  EXPECT_EQ(plat::GetClock().MonotonicMs(), 0u);
  EXPECT_EQ(log.Count("Set the value by force"), 0u);
}

TEST_F(SystemState, WritesAndClears) {
  struct Case {
    const char* name;
    void (*action)();
    uint32_t word;
    const char* logged;  // null: no alert
  };
  const Case cases[] = {
      {"an idle word is taken at once", [] {
         APP_SYS_ClearSystemStatus(APP_SYS_STATUS_STARTUP);
         APP_SYS_SetSystemStatus(APP_SYS_STATUS_SCAN, 1);
       }, APP_SYS_STATUS_SCAN, nullptr},
      {"no wait flag in the low byte: the whole word by force",
       [] { APP_SYS_SetSystemStatus(APP_SYS_STATUS_SCAN, 0x100); }, APP_SYS_STATUS_SCAN,
       "System status is wrong! Set the value by force!"},
      {"clearing an unset bit only logs", [] { APP_SYS_ClearSystemStatus(APP_SYS_STATUS_TUNING); },
       APP_SYS_STATUS_STARTUP, "ALERT: System status is wrong[1]!"},
      {"clearing a set bit", [] { APP_SYS_ClearSystemStatus(APP_SYS_STATUS_STARTUP); }, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    APP_SYS_SetSystemStatus(APP_SYS_STATUS_STARTUP, 0);
    LogWatch log;
    c.action();
    EXPECT_EQ(APP_SYS_GetSystemStatus(), c.word);
    EXPECT_EQ(APP_SYS_IsSystemStatusOnIdle(), c.word == 0 ? 1 : 0);
    if (c.logged) {
      EXPECT_EQ(log.Count(c.logged), 1u);
    } else {
      EXPECT_EQ(log.Count("ALERT"), 0u);
    }
  }
}

// ---------------------------------------------------------------- UI flags

TEST_F(SystemState, UIFlagsAddRemoveAndHideCaptionsOnEveryAdd) {
  EXPECT_EQ(APP_SYS_UI_Flag_HasUI(), 0);
  EXPECT_EQ(APP_SYS_UI_Flag_Add(0x10), 0);
  EXPECT_EQ(APP_SYS_UI_Flag_Add(0x10), 0);  // already set: captions are hidden again
  EXPECT_EQ(APP_SYS_UI_Flag_Add(0x40000000), 0);
  EXPECT_EQ(statefake::CallsTo("APP_CC_ShowDisable").size(), 3u);
  EXPECT_EQ(APP_SYS_UI_Flag_Get(), 0x40000010u);
  EXPECT_EQ(APP_SYS_UI_Flag_Exist(0x30), 1);
  EXPECT_EQ(APP_SYS_UI_Flag_Exist(0x20), 0);
  EXPECT_EQ(APP_SYS_UI_Flag_Remove(0x10), 0);
  EXPECT_EQ(APP_SYS_UI_Flag_Remove(0x10), 0);
  EXPECT_EQ(APP_SYS_UI_Flag_Get(), 0x40000000u);
  EXPECT_EQ(APP_SYS_UI_Flag_HasUI(), 1);
}

// ---------------------------------------------------------------- notifications and UI timers

// A notification only queues its code: the keys waiting on the microcontroller link stay there.
TEST_F(SystemState, NotificationQueuesTheCodeAndLeavesPendingKeys) {
  EXPECT_EQ(APP_SYS_SendNotify(0x200026), 0);
  EXPECT_TRUE(statefake::Calls().empty());
  EXPECT_EQ(statefake::TakeEvents(), std::vector<uint32_t>{0x200026});
}

class UITimers : public SystemState {
 protected:
  void SetUp() override {
    SystemState::SetUp();
    saved_ = g_timer_event;
    g_timer_event = Corv_Util_Timer_Init("UI Timer");
    ASSERT_GT(g_timer_event, 0);
  }
  void TearDown() override {
    Corv_Util_Timer_Destroy("UI Timer");
    g_timer_event = saved_;
    SystemState::TearDown();
  }
  // Blocks until a code waits on the event queue.
  static void WaitForEvent() {
    pollfd p = {Corv_Util_EventQueue_Init(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, -1), 1);
  }
  int saved_ = 0;
};

TEST_F(UITimers, AHandleInUseGivesOneAndCreatesNothing) {
  int handle = 0;
  int sentinel = 0;
  ASSERT_EQ(APP_SYS_AddTimer(&handle, "tick", 0x200022, 1000, 1), 0);
  ASSERT_NE(handle, 0);
  const int first = handle;
  EXPECT_EQ(APP_SYS_AddTimer(&handle, "other", 0x200099, 1000, 1), 1);
  EXPECT_EQ(handle, first);
  // The sentinel fires after every timer due at 1000 ms.
  ASSERT_EQ(APP_SYS_AddTimer(&sentinel, "sentinel", 0x2000ff, 1500, 0), 0);
  plat::ManualClock& clock = *clock_;
  clock.AdvanceMs(1500);
  std::vector<uint32_t> events;
  while (events.empty() || events.back() != 0x2000ff) {
    WaitForEvent();
    for (uint32_t code : statefake::TakeEvents()) events.push_back(code);
  }
  EXPECT_EQ(events, (std::vector<uint32_t>{0x200022, 0x2000ff}));
  EXPECT_EQ(APP_SYS_ResetTimer(handle), 0);
  EXPECT_EQ(APP_SYS_DelTimer(&handle), 0);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(APP_SYS_DelTimer(&handle), 1);
  EXPECT_EQ(APP_SYS_ResetTimer(0), 1);
}

// A timer that cannot be created leaves the handle at 0: the next call creates it.
TEST_F(UITimers, AFailedCreationLeavesTheHandleFree) {
  int handle = 0;
  const int service = g_timer_event;
  g_timer_event = -1;
  EXPECT_EQ(APP_SYS_AddTimer(&handle, "tick", 0x200022, 1000, 0), -1);
  EXPECT_EQ(handle, 0);
  g_timer_event = service;
  EXPECT_EQ(APP_SYS_AddTimer(&handle, "tick", 0x200022, 1000, 0), 0);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(APP_SYS_DelTimer(&handle), 0);
}

TEST_F(UITimers, NullArgumentsPrintTheAssertionLine) {
  int handle = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(APP_SYS_AddTimer(nullptr, "tick", 1, 1000, 0), -1);
  EXPECT_EQ(APP_SYS_AddTimer(&handle, nullptr, 1, 1000, 0), -1);
  EXPECT_EQ(APP_SYS_DelTimer(nullptr), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Routine:APP_SYS_AddTimer, timerID != ((void *)0) failed"), std::string::npos) << out;
  EXPECT_NE(out.find("Routine:APP_SYS_AddTimer, Name != ((void *)0) failed"), std::string::npos) << out;
  EXPECT_NE(out.find("Routine:APP_SYS_DelTimer, timerID != ((void *)0) failed"), std::string::npos) << out;
  EXPECT_EQ(handle, 0);
}

// ---------------------------------------------------------------- key flow

TEST_F(SystemState, KeyFlowFollowsTheUIFlagsAndTheSource) {
  struct Case {
    uint32_t flags;
    bool digital;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0x00000001, true, {"RCS_SetRmtCtlEventSwitchPath 0"}},   // a flag of the mask 0xfd197575
      {0x80000000, false, {"RCS_SetRmtCtlEventSwitchPath 0"}},  // also on an analog source
      {0x02000000, true, {"RCS_SetRmtCtlEventSwitchPath 1"}},   // outside the mask: the browser's
      {0, true, {"RCS_SetRmtCtlEventSwitchPath 1"}},
      {0x00000002, false, {}},  // the path stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << (c.digital ? " digital" : " analog"));
    statefake::Reset();
    APP_SYS_UI_Flag_Remove(0xffffffffu);
    if (c.flags) APP_SYS_UI_Flag_Add(c.flags);
    Given().digital_source = c.digital;
    APP_SYS_CheckKeyFlowRoutine();
    EXPECT_EQ(statefake::CallsTo("RCS_SetRmtCtlEventSwitchPath"), c.calls);
  }
}

TEST_F(SystemState, RemoteKeysReachTheBrowserAsItsKeys) {
  struct Case {
    uint32_t code;
    int browser_takes;
    int result;
    const char* handed;  // null: the browser is not asked
  };
  const Case cases[] = {
      {0x1100022, 1, 0, "Corv_BML_RemoteKey_Input 45"},  // repeated key 0x100022
      {0x100022, 0, 1, "Corv_BML_RemoteKey_Input 45"},
      {0x100007, 1, 0, "Corv_BML_RemoteKey_Input 1"},
      {0x100019, 1, 0, "Corv_BML_RemoteKey_Input 17"},
      {0x100021, 1, 0, "Corv_BML_RemoteKey_Input 25"},
      {0x100083, 1, 0, "Corv_BML_RemoteKey_Input 64"},
      {0x100100, 1, 0, "Corv_BML_RemoteKey_Input 127"},
      {0x100012, 1, 1, nullptr},
      {0, 1, 1, nullptr},  // the empty rows hold no key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    statefake::Reset();
    Given().browser_takes_keys = c.browser_takes;
    EXPECT_EQ(APP_SYS_RemoteKeyFlowControl(c.code), c.result);
    const std::vector<std::string> expected = c.handed ? std::vector<std::string>{c.handed} : std::vector<std::string>{};
    EXPECT_EQ(statefake::CallsTo("Corv_BML_RemoteKey_Input"), expected);
  }
}

TEST_F(SystemState, BrowserKeyMapHoldsTheBrowserKeysInRowOrder) {
  Given().set_key_map_result = 7;
  EXPECT_EQ(APP_SYS_SetBMLkeyMap(), 7);
  const std::vector<uint32_t> expected = {1,  2,  3,  4,  45, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                          45, 16, 46, 5,  6,  64, 59, 56, 57, 58, 0,  0,  0,  127};
  EXPECT_EQ(statefake::KeyMap(), expected);
}

TEST_F(SystemState, BrowserExitFlag) {
  EXPECT_EQ(APP_SYS_SetBMLExitFlag(0), 0);
  EXPECT_EQ(APP_SYS_GetBMLExitFlag(), 0);
  EXPECT_EQ(APP_SYS_SetBMLExitFlag(1), 0);
  EXPECT_EQ(APP_SYS_GetBMLExitFlag(), 1);
}

// ---------------------------------------------------------------- digital-source state

class DigitalSource : public SystemState {
 protected:
  // Runs failing checks until the countdown reports (at most four), so that it starts at four.
  static void StartCountdown() {
    Given().default_channel_result = 1;
    for (int i = 0; i < 4; ++i) {
      APP_SYS_CheckDTVSourceInitStatus();
      if (!statefake::TakeEvents().empty()) return;
    }
    FAIL() << "no report within four failed checks";
  }
  static size_t Reports(int checks) {
    size_t n = 0;
    for (int i = 0; i < checks; ++i) {
      APP_SYS_CheckDTVSourceInitStatus();
      for (uint32_t code : statefake::TakeEvents()) n += code == 0x200011 ? 1 : 0;
    }
    return n;
  }
};

TEST_F(DigitalSource, EveryFourthFailedCheckPostsNoServicesOnce) {
  StartCountdown();
  EXPECT_EQ(Reports(3), 0u);
  EXPECT_EQ(Reports(1), 1u);
  EXPECT_EQ(Reports(3), 0u);
  EXPECT_EQ(Reports(1), 1u);
  EXPECT_EQ(APP_SYS_GetDTVSourceInitStatus(), 0);
  const std::string ask = "Corv_Ttk_Chan_GetDefaultChannel 113 255";
  EXPECT_EQ(statefake::CallsTo("Corv_Ttk_Chan_GetDefaultChannel").back(), ask);
}

TEST_F(DigitalSource, NoReportOnSatelliteWithTheAntennaFlag) {
  StartCountdown();
  Given().satellite_source = true;
  Given().source_id = 154;
  statefake::Stored().lnb = 1;
  EXPECT_EQ(Reports(8), 0u);
  EXPECT_EQ(APP_SYS_GetDTVSourceInitStatus(), 1);  // the antenna flag answers for the source
  statefake::Stored().lnb = 0;
  EXPECT_EQ(APP_SYS_GetDTVSourceInitStatus(), 0);
  EXPECT_EQ(Reports(4), 1u);
}

TEST_F(DigitalSource, ADefaultChannelSetsTheFlagAndAnAnalogSourceIsNotChecked) {
  Given().default_channel_result = 1;
  APP_SYS_CheckDTVSourceInitStatus();
  EXPECT_EQ(APP_SYS_GetDTVSourceInitStatus(), 0);
  Given().default_channel_result = 0;
  APP_SYS_CheckDTVSourceInitStatus();
  EXPECT_EQ(APP_SYS_GetDTVSourceInitStatus(), 1);
  statefake::Reset();
  Given().digital_source = false;
  APP_SYS_CheckDTVSourceInitStatus();
  EXPECT_TRUE(statefake::CallsTo("Corv_Ttk_Chan_GetDefaultChannel").empty());
}

}  // namespace
