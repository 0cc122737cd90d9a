// The scan service over the scripted toolkit and the recording application services, on the
// platform's manual clock: progress of terrestrial and BS scans, what each end does, the end report
// that arrives before the wait, the bounded wait, a second start, the cancel, and the analog scan's
// one-touch keys.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "APP_scan.h"
#include "APP_thread_start.h"
#include "app_services_fake.h"
#include "platform/clock.h"
#include "tvservices_double.h"

namespace {

// Codes as they reach the fake's notification record; the tests count them with
// appsvc::CountNotify() or look at the last one posted.
constexpr uint32_t kProgress = 0x200016;
constexpr uint32_t kScanEnded = 0x200017;
constexpr uint32_t kScanCancelled = 0x200018;

// Both fakes hold process-wide state that outlives a test, so each test starts from a reset of the
// two and TearDown takes back the hooks. A derived fixture adds the clock, which decides whether
// waits pass by themselves or only when the test moves time.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appsvc::Reset();
    tvdouble::Reset();
    // The area comes back as the first argument of the terrestrial requests, for instance
    // Corv_Ttk_Scan_Auto_AirDigital(23).
    appsvc::Lock().state.area = 23;
  }
  // The clock set by a derived fixture is a member of that fixture and is destroyed after
  // TearDown, so the global pointer to it has to be dropped here. The call hook and the thread
  // starter go for the same reason: the next test must not run into them.
  void TearDown() override {
    tvdouble::Lock().script.on_call = nullptr;
    appthread::SetStarter(nullptr);
    plat::SetClock(nullptr);
  }
  // The temporary returned by Lock() ends with the statement, so nothing of it is held when the
  // test goes on to start a scan.
  void SetSource(TVInputSrcID source) { tvdouble::Lock().script.source = source; }
};

// A clock on which every wait passes at once, in order (scans without a wait for a report).
class JumpingClockTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    plat::SetClock(&clock_);
  }
  plat::JumpingClock clock_;
};

// Plays a complete successful scan: 113 reports of status 1, then status 0 as its end. The rate
// must come from the report count and not from adding a rounded step, as 100 / 113 is 0 in whole
// numbers.
TEST_F(JumpingClockTest, TerrestrialProgressReachesExactlyOneHundredOnTheLastOf113Reports) {
  SetSource(113);
  std::vector<int> rates;
  // The scan thread writes rates through this reference; the test reads it only after
  // APP_Scan_WaitAutoScanEnd(), so the vector needs no lock of its own.
  tvdouble::Lock().script.on_auto_scan = [&rates] {
    // The reports come on the scan's own thread before it waits: none is lost.
    for (int i = 0; i < 113; i++) {
      APP_Scan_TTKNotifyAutoScanEnd(1, 0);
      rates.push_back(APP_Scan_GetScanRate());
    }
    APP_Scan_TTKNotifyAutoScanEnd(0, 0);
  };
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  APP_Scan_WaitAutoScanEnd();
  ASSERT_EQ(rates.size(), 113u);
  EXPECT_EQ(rates[0], 1);  // 100 / 113 rounds to 0: at least 1
  // Rate after report i + 1, rounded down: the 2nd gives 200 / 113 = 1, the 57th 5700 / 113 = 50
  // and the last 11300 / 113 = 100.
  for (size_t i = 1; i < rates.size(); i++) EXPECT_EQ(rates[i], static_cast<int>((i + 1) * 100 / 113)) << i;
  EXPECT_EQ(rates.back(), 100);
  EXPECT_EQ(appsvc::CountNotify(kProgress), 114u);  // one a report and the last at 100
  EXPECT_EQ(appsvc::CountNotify(kScanEnded), 1u);
  // The reload is in the filter though it is not expected: a scan that ended with status 0 must
  // save its list and not load the stored one over it. The order counts too, saving before the
  // channel table is rebuilt.
  EXPECT_EQ(tvdouble::CallsAmong({"Corv_Ttk_Scan_Auto_AirDigital", "Corv_Ttk_Chan_SaveServiceList",
                                  "Corv_Ttk_Chan_AddAllAirDigital", "Corv_Ttk_SYS_LoadServiceList_Arib"}),
            (std::vector<std::string>{"Corv_Ttk_Scan_Auto_AirDigital(23)", "Corv_Ttk_Chan_SaveServiceList()",
                                      "Corv_Ttk_Chan_AddAllAirDigital()"}));
  EXPECT_EQ(appsvc::CallsTo("APP_CFG_ResetISDBTDirectKeyMap").size(), 1u);
  EXPECT_EQ(appsvc::CallsTo("APP_CFG_SaveInfo").size(), 1u);
  EXPECT_EQ(appsvc::Status() & APP_SYS_STATUS_SCAN, 0u);
  EXPECT_EQ(APP_Scan_IsScanning(), 0);
}

// Status 0 saves the new service list and status 4 loads the stored one back; both then rebuild
// the channel table. The keep argument decides only about the key map: with 1 the reset is left
// out and the list is saved all the same.
TEST_F(JumpingClockTest, EachEndOfATerrestrialScanSavesOrReloadsAndRemapsUnlessKept) {
  struct Case {
    uint32_t status;
    uint8_t keep;
    std::vector<std::string> calls;
    size_t remaps;
    size_t cancelled;
  };
  const Case cases[] = {
      {0, 0, {"Corv_Ttk_Chan_SaveServiceList()", "Corv_Ttk_Chan_AddAllAirDigital()"}, 1, 0},
      {0, 1, {"Corv_Ttk_Chan_SaveServiceList()", "Corv_Ttk_Chan_AddAllAirDigital()"}, 0, 0},
      {4, 0, {"Corv_Ttk_SYS_LoadServiceList_Arib(16, 48)", "Corv_Ttk_Chan_AddAllAirDigital()"}, 1, 1},
  };
  SetSource(113);
  for (const Case& c : cases) {
    // The trace number joins both inputs: 1 is status 0 with keep 1, and 40 is status 4 with keep
    // 0.
    SCOPED_TRACE(c.status * 10 + c.keep);
    appsvc::Reset();
    // Drops the calls recorded by the case before, which would otherwise show up in this case's
    // list.
    tvdouble::Take();
    // The callback stays in the script after this pass of the loop, so it holds its own copy of
    // the status instead of a reference into the case.
    const uint32_t status = c.status;
    tvdouble::Lock().script.on_auto_scan = [status] { APP_Scan_TTKNotifyAutoScanEnd(status, 0); };
    ASSERT_EQ(APP_Scan_StartAutoScan(c.keep), 0);
    APP_Scan_WaitAutoScanEnd();
    EXPECT_EQ(tvdouble::CallsAmong({"Corv_Ttk_Chan_SaveServiceList", "Corv_Ttk_Chan_AddAllAirDigital",
                                    "Corv_Ttk_SYS_LoadServiceList_Arib"}),
              c.calls);
    EXPECT_EQ(appsvc::CallsTo("APP_CFG_ResetISDBTDirectKeyMap").size(), c.remaps);
    EXPECT_EQ(appsvc::CountNotify(kScanCancelled), c.cancelled);
    EXPECT_EQ(appsvc::CountNotify(kScanEnded), 1u);
  }
}

// No scan is started, so each report is handled on the test's thread and its notifications can be
// counted right after the call. A result other than 0 posts progress whatever the status is:
// status 4 alone counts as a cancel, but status 4 with result 7 gives one progress notice and no
// cancel notice.
TEST_F(JumpingClockTest, ReportsPostProgressOnlyForOneStreamOrAnError) {
  struct Case {
    uint32_t status, result;
    size_t progress, cancelled;
  };
  // Outside a scan: the end words are kept for a scan that is about to wait.
  const Case cases[] = {{1, 0, 1, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 1}, {2, 7, 1, 0}, {4, 7, 1, 0}};
  SetSource(154);
  for (const Case& c : cases) {
    // Status and result in one number, for instance 407 for status 4 with result 7.
    SCOPED_TRACE(c.status * 100 + c.result);
    appsvc::Reset();
    APP_Scan_TTKNotifyAutoScanEnd(c.status, c.result);
    EXPECT_EQ(appsvc::CountNotify(kProgress), c.progress);
    EXPECT_EQ(appsvc::CountNotify(kScanCancelled), c.cancelled);
  }
}

// Here the rate grows by a fixed step, 100 / 12 rounded up to 9. Eleven reports give 99, and the
// twelfth would give 108 but is held at 100. The callback sends no report of status 0, yet the
// scan ends with its one end notice.
TEST_F(JumpingClockTest, ABSScanOfTwelveTranspondersReachesOneHundred) {
  SetSource(154);
  std::vector<int> rates;
  tvdouble::Lock().script.on_bscs_scan = [&rates](uint32_t) {
    for (int i = 0; i < 12; i++) {
      APP_Scan_TTKNotifyAutoScanEnd(1, 0);
      rates.push_back(APP_Scan_GetScanRate());
    }
  };
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  APP_Scan_WaitAutoScanEnd();
  EXPECT_EQ(rates, (std::vector<int>{9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 99, 100}));
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Scan_Auto_BSCSChannel"),
            std::vector<std::string>{"Corv_Ttk_Scan_Auto_BSCSChannel(0, 1, 0, 0)"});
  EXPECT_EQ(appsvc::CallsTo("APP_CFG_ResetBSDirectKeyMap").size(), 1u);
  EXPECT_EQ(appsvc::CountNotify(kScanEnded), 1u);
}

// Locked channels 2 and 5 take the keys of the same number. Channel 30 has no such key and takes
// the lowest free one, key 1. The other keys from 1 to 12 are cleared to 0.
TEST_F(JumpingClockTest, AnAnalogScanGivesLockedAirChannelsTheirKeysAndTheRestInOrder) {
  SetSource(111);
  tvdouble::Lock().script.locked = {2, 5, 30, 63};  // 63: the last cable channel, no key
  {
    // The braces end this guard before the scan starts, since the scan writes the same tables. The
    // fill of 77 tells an entry that was left alone from one that was written as 0.
    auto locked = appsvc::Lock();
    for (uint32_t& e : locked.state.key_tables[appsvc::kAtvKeyMap]) e = 77;
    for (uint32_t& e : locked.state.key_tables[appsvc::kAtvValid]) e = 77;
  }
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  APP_Scan_WaitAutoScanEnd();
  // Indexed by key. Entry 0 belongs to no key and must keep its 77.
  const uint32_t expected[13] = {77, 30, 2, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  {
    auto locked = appsvc::Lock();
    for (int k = 0; k <= 12; k++) {
      EXPECT_EQ(locked.state.key_tables[appsvc::kAtvKeyMap][k], expected[k]) << k;
      EXPECT_EQ(locked.state.key_tables[appsvc::kAtvValid][k], expected[k]) << k;
    }
  }
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Chan_TuneAnalogChan").size(), 113u);
  // Index 62 is the 63rd tune and asks for channel 13, so 62 steps come before the cable channels.
  // The 51 steps from 13 to 63 make up the 113.
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Chan_TuneAnalogChan")[62], "Corv_Ttk_Chan_TuneAnalogChan(0, 0, 13, 0)");
  const std::vector<std::string> skips = tvdouble::CallsTo("Corv_Ttk_Chan_SetSkip");
  ASSERT_EQ(skips.size(), 113u);
  // The second argument is 0 for a locked channel and 1 for one to be skipped: channel 2 is in the
  // locked list, channel 3 is not.
  EXPECT_EQ(skips[1], "Corv_Ttk_Chan_SetSkip(2, 0)");
  EXPECT_EQ(skips[2], "Corv_Ttk_Chan_SetSkip(3, 1)");
  // The 64th add carries 64, its place counted from one, next to its cable channel number 14.
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Chan_AddAnalogChan")[63], "Corv_Ttk_Chan_AddAnalogChan(0, 14, 64, 14, 0)");
  EXPECT_EQ(tvdouble::CallsTo("VideoExt_SyncLockEnable"), std::vector<std::string>{"VideoExt_SyncLockEnable(0)"});
  EXPECT_EQ(APP_Scan_GetScanRate(), 100);  // 113 steps of one, capped
  // One for each of the 113 steps and a last one at the end of the scan.
  EXPECT_EQ(appsvc::CountNotify(kProgress), 114u);

  // Kept key maps stay as they are.
  {
    auto locked = appsvc::Lock();
    for (uint32_t& e : locked.state.key_tables[appsvc::kAtvKeyMap]) e = 77;
  }
  ASSERT_EQ(APP_Scan_StartAutoScan(1), 0);
  APP_Scan_WaitAutoScanEnd();
  // The locked list is unchanged, so a remap would have put 30 here again; 77 shows that the table
  // was not touched.
  EXPECT_EQ(appsvc::Lock().state.key_tables[appsvc::kAtvKeyMap][1], 77u);
}

// Forces the order in which the cancel overtakes the scan: the scan thread is held at its pause
// call until the toolkit's cancel has been called. The scan must then skip its request and still
// go through the cancelled end, with a reload of the stored list.
TEST_F(JumpingClockTest, ACancelBeforeTheRequestKeepsTheScanFromStarting) {
  SetSource(113);
  // The scan thread stops before its request until the cancel has been sent.
  auto sent = std::make_shared<std::promise<void>>();
  // The hook is stored as a copyable function object, so it needs a shared future; the promise and
  // the once flag cannot be copied and are held through shared pointers.
  std::shared_future<void> cancel_sent = sent->get_future().share();
  auto once = std::make_shared<std::once_flag>();
  tvdouble::Lock().script.on_call = [sent, cancel_sent, once](const std::string& call) {
    // This blocks the scan thread and not the test, which goes on to the cancel that frees it.
    if (call == "Corv_Ttk_BG_PauseAllService()") cancel_sent.wait();
    // Setting a promise a second time throws, so the once flag covers a cancel call that comes
    // more than once.
    if (call == "Corv_Ttk_Scan_Cancel_AirDigital()") std::call_once(*once, [&sent] { sent->set_value(); });
  };
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  EXPECT_EQ(APP_Scan_CancelAutoScan(), 0);  // returns once the scan thread has ended
  EXPECT_TRUE(tvdouble::CallsTo("Corv_Ttk_Scan_Auto_AirDigital").empty());
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_SYS_LoadServiceList_Arib").size(), 1u);
  EXPECT_EQ(APP_Scan_IsScanning(), 0);
  EXPECT_EQ(appsvc::Status() & APP_SYS_STATUS_SCAN, 0u);
  tvdouble::Lock().script.on_call = nullptr;
  // The next start scans again.
  tvdouble::Lock().script.on_auto_scan = [] { APP_Scan_TTKNotifyAutoScanEnd(0, 0); };
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  APP_Scan_WaitAutoScanEnd();
  // The count runs over both starts. The first one sent no request, so this one belongs to the
  // second.
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Scan_Auto_AirDigital").size(), 1u);
}

// ---- on the manual clock: waits that only moving time ends

class ManualClockTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    plat::SetClock(&clock_);
    SetSource(113);
  }
  // Lets the scan thread's 100 ms end notice pass and waits for the thread's end.
  void FinishAfterTableRebuild(tvdouble::CallLatch& rebuilt) {
    // The latch has to come first. Until the table is rebuilt, the one waiter on the clock may
    // still be the scan's wait for its report, and the 100 ms would then be spent before the
    // notice's wait has begun. Callers create the latch before they send the report or move the
    // time that leads to the rebuild.
    rebuilt.Wait();
    // A failed ASSERT leaves only this helper, not the calling test, and it needs the void return
    // type.
    ASSERT_TRUE(clock_.WaitForWaiters(1));
    clock_.AdvanceMs(100);
    APP_Scan_WaitAutoScanEnd();
  }
  plat::ManualClock clock_;
};

// Splits the 100 ms into 99 and 1 to pin the exact length of the delay. The scan status must stay
// set through the delay and be gone once the notice is out.
TEST_F(ManualClockTest, TheEndNoticeFollowsTheLastProgressBy100Ms) {
  tvdouble::Lock().script.on_auto_scan = [] { APP_Scan_TTKNotifyAutoScanEnd(0, 0); };
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  ASSERT_TRUE(clock_.WaitForWaiters(1));  // the report came first: the only wait is the notice's
  EXPECT_EQ(appsvc::Notifications().back(), kProgress);
  EXPECT_EQ(APP_Scan_GetScanRate(), 100);
  clock_.AdvanceMs(99);
  // Still one waiter after 99 ms: the delay has not run out.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_EQ(appsvc::CountNotify(kScanEnded), 0u);
  EXPECT_NE(appsvc::Status() & APP_SYS_STATUS_SCAN, 0u);
  clock_.AdvanceMs(1);
  APP_Scan_WaitAutoScanEnd();
  EXPECT_EQ(appsvc::Notifications().back(), kScanEnded);
  EXPECT_EQ(appsvc::Status() & APP_SYS_STATUS_SCAN, 0u);
}

// The first scan is held in its wait for the end report, as no callback sends one. The refused
// start must return -1 without sending a second request to the toolkit.
TEST_F(ManualClockTest, ASecondStartWhileAScanRunsIsRefused) {
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  ASSERT_TRUE(clock_.WaitForWaiters(1));  // waiting for the end report
  EXPECT_EQ(APP_Scan_IsScanning(), 1);
  EXPECT_EQ(APP_Scan_StartAutoScan(0), -1);
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Scan_Auto_AirDigital").size(), 1u);
  // Created before the report, which sets the scan thread going; a latch made later could miss the
  // rebuild.
  tvdouble::CallLatch rebuilt("Corv_Ttk_Chan_AddAllAirDigital");
  APP_Scan_TTKNotifyAutoScanEnd(0, 0);
  FinishAfterTableRebuild(rebuilt);
  // Once it has ended, a new scan starts.
  tvdouble::Lock().script.on_auto_scan = [] { APP_Scan_TTKNotifyAutoScanEnd(0, 0); };
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.AdvanceMs(100);
  APP_Scan_WaitAutoScanEnd();
  // One for each scan that ran; the refused start adds none.
  EXPECT_EQ(appsvc::CountNotify(kScanEnded), 2u);
}

// The bound measures the silence since the last report, not the length of the scan. When it runs
// out, the scan cancels the toolkit's work itself and loads the stored list instead of saving a
// partial one.
TEST_F(ManualClockTest, TheWaitForTheEndReportEndsAsACancelAfterTheSilenceBound) {
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.AdvanceMs(APP_SCAN_REPORT_SILENCE_MS - 1000);
  APP_Scan_TTKNotifyAutoScanEnd(1, 0);  // a report restarts the bound
  // Since the start, twice the bound less 2000 ms has passed, but since the report only the bound
  // less 1000 ms, so the scan must still be waiting.
  clock_.AdvanceMs(APP_SCAN_REPORT_SILENCE_MS - 1000);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_TRUE(tvdouble::CallsTo("Corv_Ttk_Scan_Cancel_AirDigital").empty());
  tvdouble::CallLatch rebuilt("Corv_Ttk_Chan_AddAllAirDigital");
  // Completes the bound counted from the report.
  clock_.AdvanceMs(1000);
  FinishAfterTableRebuild(rebuilt);
  EXPECT_EQ(tvdouble::CallsAmong({"Corv_Ttk_Scan_Cancel_AirDigital", "Corv_Ttk_SYS_LoadServiceList_Arib",
                                  "Corv_Ttk_Chan_SaveServiceList"}),
            (std::vector<std::string>{"Corv_Ttk_Scan_Cancel_AirDigital()", "Corv_Ttk_SYS_LoadServiceList_Arib(16, 48)"}));
  EXPECT_EQ(appsvc::CountNotify(kScanEnded), 1u);
}

// The cancel blocks until the clock has moved and the scan has ended, so it runs on a thread of
// its own while the test moves the time. The steps are the cancel's second, the toolkit's cancel
// with its status 4 report, the rebuild and the 100 ms before the end notice.
TEST_F(ManualClockTest, ACancelWaitsASecondThenCancelsAndJoinsTheScan) {
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  // The selection task answers the cancel with its report (status 4).
  tvdouble::Lock().script.on_cancel = [] { APP_Scan_TTKNotifyAutoScanEnd(4, 0); };
  tvdouble::CallLatch rebuilt("Corv_Ttk_Chan_AddAllAirDigital");
  // Starts at a value that is neither success nor the -1 of a failure, and is read only after the
  // join.
  int result = -2;
  std::thread cancel([&result] { result = APP_Scan_CancelAutoScan(); });
  // Moving the clock before both threads wait on it could use up the second before the cancel has
  // begun to count it.
  ASSERT_TRUE(clock_.WaitForWaiters(2));  // the scan's wait and the cancel's second
  EXPECT_TRUE(tvdouble::CallsTo("Corv_Ttk_Scan_Cancel_AirDigital").empty());
  clock_.AdvanceMs(1000);
  rebuilt.Wait();
  // The waiter left now is the scan's delay before its end notice.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.AdvanceMs(100);
  cancel.join();  // returns only after the scan thread has ended
  EXPECT_EQ(result, 0);
  EXPECT_EQ(APP_Scan_IsScanning(), 0);
  EXPECT_EQ(appsvc::CountNotify(kScanCancelled), 1u);
  EXPECT_EQ(appsvc::CountNotify(kScanEnded), 1u);
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_SYS_LoadServiceList_Arib").size(), 1u);
  // The status is cleared once, by the scan thread.
  EXPECT_EQ(appsvc::CallsTo("APP_SYS_ClearSystemStatus").size(), 1u);
}

// The clock never moves here, so a cancel that waited on it would hang the test. The source picks
// the toolkit call: 113 the terrestrial cancel, 154 the satellite one with 1, and 155 the same
// with 2.
TEST_F(ManualClockTest, ACancelWithoutAScanJoinsNothing) {
  for (TVInputSrcID source : {113u, 154u, 155u}) {
    SetSource(source);
    // Set by hand: with no scan thread to clear the bit, the cancel has to do it.
    appsvc::Lock().state.status = APP_SYS_STATUS_SCAN;
    EXPECT_EQ(APP_Scan_CancelAutoScan(), 0);
    EXPECT_EQ(appsvc::Status() & APP_SYS_STATUS_SCAN, 0u);
  }
  EXPECT_EQ(tvdouble::CallsAmong({"Corv_Ttk_Scan_Cancel_AirDigital", "Corv_Ttk_Scan_Cancel_BSCSAutoScan"}),
            (std::vector<std::string>{"Corv_Ttk_Scan_Cancel_AirDigital()", "Corv_Ttk_Scan_Cancel_BSCSAutoScan(1)",
                                      "Corv_Ttk_Scan_Cancel_BSCSAutoScan(2)"}));
}

// The starter fails with an error number, as pthread_create does. The failed start must take back
// its running mark, or the wait below would have nothing to end it and the later start would be
// refused.
TEST_F(ManualClockTest, AScanThreadThatCannotStartLeavesNoScanBehind) {
  appthread::SetStarter([](pthread_t*, void* (*)(void*), void*) { return EAGAIN; });
  EXPECT_EQ(APP_Scan_StartAutoScan(0), -1);
  EXPECT_EQ(APP_Scan_IsScanning(), 0);
  APP_Scan_WaitAutoScanEnd();  // nothing runs: returns at once
  appthread::SetStarter(nullptr);
  tvdouble::Lock().script.on_auto_scan = [] { APP_Scan_TTKNotifyAutoScanEnd(0, 0); };
  ASSERT_EQ(APP_Scan_StartAutoScan(0), 0);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.AdvanceMs(100);
  APP_Scan_WaitAutoScanEnd();
  // Comes from the second start; the failed one posts no end notice.
  EXPECT_EQ(appsvc::CountNotify(kScanEnded), 1u);
}

// Only keys 1 and 4 are given a channel. The key map then holds the key's own number and the
// second table the service's id, 0x0400 for key 1; keys without a channel are cleared in both.
TEST_F(ScanTest, AManualScanEndRebuildsTheTableAndTheTerrestrialKeysThenTunes) {
  SetSource(113);
  {
    auto locked = tvdouble::Lock();
    locked.script.by_key[1] = tvdouble::DigitalChan(11, 0x0400);
    locked.script.by_key[4] = tvdouble::DigitalChan(41, 0x0410);
  }
  {
    auto locked = appsvc::Lock();
    // A fill of 9 makes the clearing visible, as a table that started at 0 would pass without it.
    for (uint32_t& e : locked.state.key_tables[appsvc::kIsdbtKeyMap]) e = 9;
    for (uint32_t& e : locked.state.key_tables[appsvc::kIsdbtValid]) e = 9;
  }
  EXPECT_EQ(APP_Scan_StartManulScan(27), 0);
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Scan_Manual_AirDigital"),
            std::vector<std::string>{"Corv_Ttk_Scan_Manual_AirDigital(23, 27)"});
  EXPECT_EQ(APP_Scan_ISDBTManualScanEnd(), 0);
  {
    auto locked = appsvc::Lock();
    for (int k = 1; k <= 12; k++) {
      EXPECT_EQ(locked.state.key_tables[appsvc::kIsdbtKeyMap][k], k == 1 || k == 4 ? uint32_t(k) : 0u) << k;
    }
    EXPECT_EQ(locked.state.key_tables[appsvc::kIsdbtValid][1], 0x0400u);
    EXPECT_EQ(locked.state.key_tables[appsvc::kIsdbtValid][4], 0x0410u);
    EXPECT_EQ(locked.state.key_tables[appsvc::kIsdbtValid][2], 0u);
  }
  // The background services are resumed before the table is rebuilt, and the default channel is
  // tuned last, when the new table is there.
  EXPECT_EQ(tvdouble::CallsAmong({"Corv_Ttk_BG_PauseAllService", "Corv_Ttk_BG_ResumeAllService",
                                  "Corv_Ttk_Chan_AddAllAirDigital", "APP_Chan_TuneDefaultChan"}),
            (std::vector<std::string>{"Corv_Ttk_BG_PauseAllService()", "Corv_Ttk_BG_ResumeAllService()",
                                      "Corv_Ttk_Chan_AddAllAirDigital()", "APP_Chan_TuneDefaultChan(0)"}));
  EXPECT_EQ(appsvc::CountNotify(0x200032), 1u);

  // BS: the scan, its key maps' reset, the default channel, then the notice; off digital sources nothing.
  SetSource(154);
  // Only the application fake is reset. The toolkit's record goes on, which the last check of this
  // test relies on.
  appsvc::Reset();
  EXPECT_EQ(APP_Scan_StartManulScan(3), 0);
  // The third argument is the number given to the manual scan; the automatic scan passes 0 there.
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Scan_Manual_BSCSChannel"),
            std::vector<std::string>{"Corv_Ttk_Scan_Manual_BSCSChannel(0, 1, 3, 0)"});
  EXPECT_EQ(appsvc::CallsTo("APP_CFG_ResetBSDirectKeyMap").size(), 1u);
  EXPECT_EQ(appsvc::CountNotify(0x200032), 1u);
  SetSource(111);
  EXPECT_EQ(APP_Scan_StartManulScan(3), -1);
  EXPECT_EQ(APP_Scan_ISDBTManualScanEnd(), 0);
  // Still the one rebuild of the terrestrial part: neither the BS scan nor the end call on source
  // 111 added another.
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Chan_AddAllAirDigital").size(), 1u);
}

// The result tells only whether both pointers were given; the decision comes back through skip.
// Its first value of 9 shows that 1 is written and not left over.
TEST(ScanServiceList, RateTypeOneServicesAreLeftOut) {
  ServiceListInfo service{};
  uint32_t skip = 9;
  service.rate_type = 1;
  EXPECT_EQ(APP_Scan_CheckAirDTVSerivce(&service, &skip), 0);
  EXPECT_EQ(skip, 1u);
  service.rate_type = 0;
  EXPECT_EQ(APP_Scan_CheckAirDTVSerivce(&service, &skip), 0);
  EXPECT_EQ(skip, 0u);
  EXPECT_EQ(APP_Scan_CheckAirDTVSerivce(nullptr, &skip), -1);
  EXPECT_EQ(APP_Scan_CheckAirDTVSerivce(&service, nullptr), -1);
}

}  // namespace
