// The 90 ms cyclic thread and the data-broadcast timer thread on the manual clock.
#include <mutex>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/clock.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// Runs the cyclic thread and the data-broadcast timer table against a manual clock, so a test
// decides when time passes and can check exact tick counts. Hooks installed by each test record
// steps or timer notices in file-level globals, which the assertions then read. The tests with
// real threads wait until all sleepers are on the clock before they advance it; otherwise a thread
// still at work could start its next sleep from the later time. The other timer tests call
// Bml_Arib_TimerPass() on their own thread and need no waiting.
std::mutex g_steps_mutex;
std::vector<std::string> g_steps;
void Step(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_steps_mutex);
  g_steps.push_back(s);
}
size_t StepCount() {
  std::lock_guard<std::mutex> lock(g_steps_mutex);
  return g_steps.size();
}

void InstallCycleSteps() {
  AribCaptionHooks cc = {};
  cc.TimerCheck = [](int type) {
    Step("cc-timer-" + std::to_string(type));
    return 0;
  };
  cc.CC_Cycle = [] { Step("cc"); };
  cc.SD_Cycle = [] { Step("sd"); };
  Corv_Base_SetCaptionHooks(&cc);
  AribEpgHooks epg = {};
  epg.EitFilterTimer = [] { Step("eit-timer"); };
  epg.EitCycle = [] { Step("eit-cycle"); };
  Corv_Base_SetEpgHooks(&epg);
}

// The cyclic thread, the timer thread and the watchdog's monitor all sleep on the clock.
constexpr size_t kSleepers = 3;

TEST(Cyclic, TheThreadTicksEvery90msAndRunsTheStepsInTheirOrder) {
  ManualTime clock;
  InstallCycleSteps();
  ASSERT_EQ(COM_Arib_Initilze_thread(), ARIB_SUCCESS);
  ASSERT_TRUE(clock->WaitForWaiters(kSleepers));
  // TimerCheck is called with 1 before 0, then the captions run, then the EPG. A pass leaves 6
  // entries, so the loop waits for 6, 12 and 18 steps.
  const std::vector<std::string> pass = {"cc-timer-1", "cc-timer-0", "cc", "sd", "eit-timer", "eit-cycle"};
  for (uint32_t k = 1; k <= 3; k++) {
    clock->AdvanceMs(90);
    ASSERT_TRUE(tvtest::WaitFor([&] { return glAribSystemTime == k && StepCount() == pass.size() * k; })) << k;
    ASSERT_TRUE(clock->WaitForWaiters(kSleepers));
  }
  clock->AdvanceMs(89);
  // Once the sleepers are back, a pass started by the 89 ms would already have raised the tick, so
  // the check for 3 cannot succeed merely by being early.
  ASSERT_TRUE(clock->WaitForWaiters(kSleepers));
  EXPECT_EQ(glAribSystemTime, 3u) << "no pass before the 90 ms are up";
  clock->AdvanceMs(1);
  // The pass raises the tick before it runs its steps: wait for both.
  ASSERT_TRUE(tvtest::WaitFor([&] { return glAribSystemTime == 4u && StepCount() == pass.size() * 4; }));
  {
    std::lock_guard<std::mutex> lock(g_steps_mutex);
    std::vector<std::string> want;
    for (int i = 0; i < 4; i++) want.insert(want.end(), pass.begin(), pass.end());
    EXPECT_EQ(g_steps, want);
  }
  // ARIB_TASK_COUNT is no single task: after this call neither the cyclic nor the timer task has a
  // thread left.
  COM_Arib_Free_tread(ARIB_TASK_COUNT);
  EXPECT_FALSE(Base_TaskThread(ARIB_TASK_CYCLIC, nullptr));
  EXPECT_FALSE(Base_TaskThread(ARIB_TASK_BMLTIMER, nullptr));
}

// ------------------------------------------------------------------ data broadcasting's timers

struct Notice {
  uint32_t id;
  uint32_t entry_id;  // the id its entry held during the notice
  bool locked;        // whether the timer lock was held
};

// Handed over as TimArr, so the passes work on this very array and a test can arm or inspect an
// entry directly.
PeerTimerEntry g_timers[PEER_TIMER_ENTRIES];
std::mutex g_timer_lock;
// Mirrors g_timer_lock, because a std::mutex cannot be asked whether its own thread holds it. It
// changes only while the mutex is held.
bool g_locked = false;
std::vector<Notice> g_notices;
int g_notify_result = 0;
int g_init_calls = 0;
// Re-arms entry 0 from inside the notice of this id (when not -1).
int64_t g_rearm_on = -1;

int EntryOf(uint32_t id) {
  for (int i = 0; i < PEER_TIMER_ENTRIES; i++)
    if (g_timers[i].id == id) return i;
  return -1;
}

void InstallTimers() {
  // A zeroed entry would carry id 0, which is a real timer id here, so every entry gets the free
  // id explicitly.
  for (PeerTimerEntry& e : g_timers) e = PeerTimerEntry{PEER_TIMER_FREE_ID, 0, {}, {}, 0};
  // What an earlier test of this process left.
  g_notices.clear();
  g_notify_result = 0;
  g_init_calls = 0;
  g_rearm_on = -1;
  AribDataBroadcastHooks db = {};
  db.TimArr = g_timers;
  db.lockTimer = [] {
    g_timer_lock.lock();
    g_locked = true;
  };
  db.unlockTimer = [] {
    g_locked = false;
    g_timer_lock.unlock();
  };
  db.settimerInit = [] { g_init_calls++; };
  db.TimeDisp = [](uint32_t) { return 0; };
  db.NotifyTimer = [](uint32_t id) {
    g_notices.push_back({id, 0, g_locked});
    // The entry that held the timer is free again by now.
    g_notices.back().entry_id = EntryOf(id) >= 0 ? id : PEER_TIMER_FREE_ID;
    // The comparison is made in 64 bits, so -1 matches no 32-bit id, not even 0xFFFFFFFF. The
    // re-arming follows the EntryOf() lookup and so cannot disturb the recorded entry_id.
    if (g_rearm_on == static_cast<int64_t>(id)) g_timers[0] = PeerTimerEntry{id, 5, {}, {}, 0};
    return g_notify_result;
  };
  Corv_Base_SetDataBroadcastHooks(&db);
}

PeerTimeval WallNow() {
  const int64_t ns = plat::GetClock().WallNs();
  return PeerTimeval{static_cast<int32_t>(ns / 1000000000), static_cast<int32_t>((ns % 1000000000) / 1000)};
}

// An armed entry: id, ticks, and an expiry `ms` after now.
PeerTimerEntry Armed(uint32_t id, uint32_t ticks, int64_t ms) {
  const PeerTimeval now = WallNow();
  PeerTimerEntry e{id, ticks, now, now, 0};
  // Microseconds are summed first and then carried: 700000 us plus 1500 ms gives 2200000, which is
  // 2 more seconds and 200000 us.
  const int64_t usec = int64_t(now.tv_usec) + ms * 1000;
  e.ExpireTime.tv_sec = static_cast<int32_t>(now.tv_sec + usec / 1000000);
  e.ExpireTime.tv_usec = static_cast<int32_t>(usec % 1000000);
  return e;
}

std::vector<uint32_t> NoticeIds() {
  std::vector<uint32_t> out;
  for (const Notice& n : g_notices) out.push_back(n.id);
  return out;
}

TEST(BmlTimers, ATimerFiresWhenItsTicksRunOutEvenWithItsExpiryFarAhead) {
  ManualTime clock;
  InstallTimers();
  g_timers[0] = Armed(1, 50, 3600 * 1000);  // 1000 ms is 50 ticks; the clock was set back an hour
  // 49 passes take the count from 50 down to 1, one short of expiry.
  for (int pass = 1; pass < 50; pass++) Bml_Arib_TimerPass();
  EXPECT_TRUE(g_notices.empty());
  EXPECT_EQ(g_timers[0].in_msec, 1u);
  Bml_Arib_TimerPass();
  ASSERT_EQ(NoticeIds(), (std::vector<uint32_t>{1}));
  EXPECT_FALSE(g_notices[0].locked) << "the DSM-CC engine is told outside the timer lock";
  EXPECT_EQ(g_timers[0].id, static_cast<uint32_t>(PEER_TIMER_FREE_ID));
  EXPECT_EQ(g_timers[0].in_msec, 0u);
  EXPECT_EQ(g_timers[0].ExpireTime.tv_sec, 0);
}

TEST(BmlTimers, SettingTheWallClockForwardFiresEveryArmedTimerInEntryOrder) {
  ManualTime clock;
  InstallTimers();
  g_timers[0] = Armed(3, 500, 2000);
  g_timers[2] = Armed(0, 100, 1000);
  g_timers[4] = Armed(2, 300, 5000);
  Bml_Arib_TimerPass();
  EXPECT_TRUE(g_notices.empty());
  // One hour lies beyond the expiries at 2, 1 and 5 seconds while hundreds of ticks remain, so
  // only the wall clock can end these timers. The notices follow entries 0, 2 and 4; by expiry
  // time id 0 would come first.
  clock->SetWallNs(clock->WallNs() + 3600LL * 1000000000LL);
  Bml_Arib_TimerPass();
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{3, 0, 2}));
  for (const Notice& n : g_notices) EXPECT_EQ(n.entry_id, static_cast<uint32_t>(PEER_TIMER_FREE_ID)) << n.id;
}

TEST(BmlTimers, ExpiriesOfOneTickAreReportedInEntryOrderAfterEachEntryWasFreed) {
  ManualTime clock;
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  InstallTimers();
  g_timers[1] = Armed(2, 1, 60000);
  g_timers[3] = Armed(0, 1, 60000);
  g_timers[5] = Armed(6, 1, 60000);  // not a DSM-CC timer id
  Bml_Arib_TimerPass();
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{2, 0}));
  for (const Notice& n : g_notices) EXPECT_EQ(n.entry_id, static_cast<uint32_t>(PEER_TIMER_FREE_ID));
  EXPECT_EQ(g_timers[5].id, static_cast<uint32_t>(PEER_TIMER_FREE_ID));
  EXPECT_TRUE(log.Contains("ExpirePeerTimeProc: Invalid timer id !"));
}

TEST(BmlTimers, AWrappedExpirySecondIsComparedOnlyOnceTheClockWrappedToo) {
  ManualTime clock;
  InstallTimers();
  const PeerTimeval now = WallNow();
  // Armed just now, its expiry second past the 32-bit range: only the ticks can end it.
  g_timers[0] = PeerTimerEntry{1, 3, now, {-2147483000, 0}, 0};
  // Armed before the clock's second wrapped (its start lies above the clock now).
  g_timers[1] = PeerTimerEntry{2, 100, {0x7FFFFFF0, 0}, {-2147483000, 0}, 0};
  // Entry 1 has nearly all its 100 ticks left, so only the time comparison can end it here. Entry
  // 0 needs this pass and the next two for its 3 ticks.
  Bml_Arib_TimerPass();
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{2}));
  Bml_Arib_TimerPass();
  Bml_Arib_TimerPass();
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{2, 1}));
}

TEST(BmlTimers, TheEngineMayOpenTheSameTimerFromItsNoticeAndAFailedNoticeIsLogged) {
  ManualTime clock;
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  InstallTimers();
  g_rearm_on = 1;
  g_notify_result = -1;
  g_timers[0] = Armed(1, 1, 60000);
  Bml_Arib_TimerPass();
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(g_timers[0].id, 1u) << "the new timer stays armed";
  // The full 5 ticks show that the pass frees the entry before the notice and does not touch it
  // afterwards; clearing it later would wipe out the new timer.
  EXPECT_EQ(g_timers[0].in_msec, 5u);
  EXPECT_TRUE(log.Contains("Peer_Timer_DsmccAPI_NotifyTimer[1] call ERROR ret = 0x0ffffffff"));
}

TEST(BmlTimers, TheThreadInitialisesTheTableAndRunsItEvery20ms) {
  ManualTime clock;
  InstallTimers();
  ASSERT_EQ(COM_Arib_Initilze_thread(), ARIB_SUCCESS);
  ASSERT_TRUE(clock->WaitForWaiters(kSleepers));
  EXPECT_EQ(g_init_calls, 1);
  {
    // The timer thread is already running, so the table is changed under the same lock its passes
    // take through lockTimer.
    std::lock_guard<std::mutex> lock(g_timer_lock);
    g_timers[2] = Armed(3, 2, 60000);
  }
  clock->AdvanceMs(20);
  ASSERT_TRUE(tvtest::WaitFor([] {
    std::lock_guard<std::mutex> lock(g_timer_lock);
    return g_timers[2].in_msec == 1;
  }));
  ASSERT_TRUE(clock->WaitForWaiters(kSleepers));
  clock->AdvanceMs(20);
  ASSERT_TRUE(tvtest::WaitFor([] {
    std::lock_guard<std::mutex> lock(g_timer_lock);
    return g_timers[2].id == PEER_TIMER_FREE_ID;
  }));
  COM_Arib_Free_tread(ARIB_TASK_COUNT);
  // The entry becomes free before its notice is recorded, so the list is read only after the
  // threads have been stopped.
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{3}));
}

}  // namespace
}  // namespace basetest
