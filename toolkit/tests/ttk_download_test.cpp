// The download of the set's own software: monitoring start and cancel, the schedule, the time
// check, the user's answer, module buffers and writing to a device (a file under TV_ROOT), on a
// manual clock that starts at 2011-01-01 00:00:00.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "ttk_download_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "tvtest/tvtest.h"

namespace {

using Reasons = std::vector<std::pair<uint32_t, uint32_t>>;
using Calls = std::vector<std::string>;

// Exercises the software download from start to writing the device, with the fakes recording what
// it asks of its neighbours. A typical case puts the schedule, the status and the module table
// into a known state, calls one entry, then compares the result, the status, the recorded calls
// and the reasons raised. That state is global, so the fixture clears it around each test and the
// table-driven tests clear it again between cases where leftovers would matter. The burn tests
// build on the same fixture and add a small file as the device.
constexpr AribDateTime kStart = {2011, 1, 1, 6, 0, 0, 0};  // the manual clock's start

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // A null value unsets the variable, which is how the cases without a maker or model id are made.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The old value is copied because the pointer from getenv may no longer be valid once setenv
    // has run.
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // A variable that was unset before is unset again rather than left as an empty string.
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Goes through a count of seconds, so offsets carry across days and years: At(3600) is 01:00:00 on
// the start day and At(-1) is 2010-12-31 23:59:59.
AribDateTime At(int64_t seconds_from_start) {
  AribDateTime t{};
  TTK_Time_ConvertSecondsToTime(TTK_Time_ConvertTimeToSeconds(&kStart) + seconds_from_start, &t);
  return t;
}

TTK_DownloadStatus Status() {
  // 99 is no status the tests expect, so a getter that returned 0 without writing its output would
  // show up in the comparison.
  TTK_DownloadStatus s = 99;
  EXPECT_EQ(0u, TTK_SW_DownloadsGetStatus(&s));
  return s;
}

void StoreSchedule(const AribDateTime& t) {
  // The lock lasts for this one access and is released before the code under test runs.
  ttk::SysLock sys;
  sysInfo.UserPref.download_time = t;
}

AribDateTime StoredSchedule() {
  ttk::SysLock sys;
  return sysInfo.UserPref.download_time;
}

// A saved download record of `count` modules of 16 bytes each, all flagged.
void SaveRecord(uint8_t count, uint32_t source) {
  ttk::SysLock sys;
  TTK_DownloadRecord& d = sysInfo.UserPref.download[0];
  std::memset(&d, 0, sizeof d);
  d.compatibility[0] = count;
  d.compatibility[6] = 0x07;  // DII time-out 1800 s, most significant byte first
  d.compatibility[7] = 0x08;
  d.compatibility[8] = 0x50;  // component tag
  for (uint8_t i = 0; i < count; i++) {
    d.modules[i][11] = i;     // module id, most significant byte first
    d.modules[i][9] = 1;      // flag
    d.modules[i][15] = 16;    // size
    // A restore that copied this stale byte into the buffer pointer would fail the null check in
    // the restore test.
    d.modules[i][16] = 0xAA;  // where an address was: never taken back
  }
  d.original_network_id = 4;
  d.ts_id = 0x4010;
  d.service_id = 0x0300;
  d.source = source;
}

// A module table: sizes, each flagged or not.
void Modules(const std::vector<std::pair<uint32_t, bool>>& modules) {
  // Table and header are both wiped, so no buffer or table pointer of an earlier case survives;
  // the header's table pointer stays null until an answer or an allocation sets it.
  std::memset(gDLModule, 0, sizeof gDLModule);
  gDLCompatibility = TTK_DLCompatibility{};
  gDLCompatibility.module_count = static_cast<uint8_t>(modules.size());
  for (size_t i = 0; i < modules.size(); i++) {
    gDLModule[i].module_id = static_cast<uint16_t>(i);
    gDLModule[i].size = modules[i].first;
    gDLModule[i].download_flag = modules[i].second ? 1 : 0;
  }
}

// Common ground of the download tests. The manual clock is a member, so it is in force before
// SetUp and until after TearDown, and both clock resets run under it. Tests write straight into
// the user preferences, which are therefore saved first and put back last.
class ToolkitDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlfake::InstallCallback();
    ttk::SetDownloadStops(&dlfake::kStops);
    ttk::ResetClock();
    // Must come before Clear, which zeroes the schedule and the saved download records.
    saved_pref_ = sysInfo.UserPref;
    Clear();
  }
  void TearDown() override {
    Clear();
    ttk::SetDownloadStops(nullptr);
    sysInfo.UserPref = saved_pref_;
    ttk::ResetClock();
  }
  // The fakes are reset after the download module, so anything that module records while resetting
  // is dropped. The schedule becomes all zeros, which differs from the 1900 date the code stores
  // for no schedule; tests use this to tell untouched from cleared.
  void Clear() {
    ttk::ResetDownload();
    dlfake::Reset();
    ttk::ForgetPendingItems();
    std::memset(&sysInfo.UserPref.download_time, 0, sizeof sysInfo.UserPref.download_time);
    std::memset(sysInfo.UserPref.download, 0, sizeof sysInfo.UserPref.download);
  }
  // Monitoring started with identity 12/34 and status 1; the records of doing so forgotten.
  void Monitoring() {
    // The two variables are needed only while the start reads them and are put back when this
    // helper returns.
    ScopedEnv maker("MAKER_ID", "12"), model("MODEL_ID", "34");
    ASSERT_EQ(0u, Corv_Ttk_SW_DownloadStart(1));
    ASSERT_EQ(1u, Status());
    dlfake::Reset();
  }
  plat::ScopedManualClock clock_;
  TTK_UserPref saved_pref_;
};

// An id must be wholly decimal digits with a value from 0 to 255, so 300, 12abc, -1, 0x10 and the
// empty string are refused before the SDTT analysis is started. A refused id gives result 1, while
// an error of the SDTT start is handed on unchanged, as 29 shows. Either way reason 36 carries the
// new status.
TEST_F(ToolkitDownloadTest, StartTakesOnlyDecimalIdsOfOneByte) {
  struct Case {
    const char* maker;
    const char* model;
    uint32_t sdtt_result;
    uint32_t result;
    Calls calls;
    TTK_DldMakerIdentity id;
  };
  const Case cases[] = {
      {"12", "34", 0, 0, {"SdttStart 12 34"}, {12, 34}},
      {"255", "0", 0, 0, {"SdttStart 255 0"}, {255, 0}},
      {"255", "248", 29, 29, {"SdttStart 255 248"}, {255, 248}},  // the SDTT start's error
      {nullptr, "34", 0, 1, {}, {0, 0}},
      {"12", nullptr, 0, 1, {}, {0, 0}},
      {"300", "34", 0, 1, {}, {0, 0}},
      {"12abc", "34", 0, 1, {}, {0, 0}},
      {"12", "-1", 0, 1, {}, {0, 0}},
      {"", "34", 0, 1, {}, {0, 0}},
      {"0x10", "34", 0, 1, {}, {0, 0}},
      {"12", "34", 1, 1, {"SdttStart 12 34"}, {12, 34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maker ? c.maker : "(unset)") + "/" + (c.model ? c.model : "(unset)"));
    Clear();
    // Every case begins with a future schedule. With no modules saved it cannot lift a successful
    // start to status 2, and on a failed start its clearing becomes visible.
    StoreSchedule(At(3600));
    dlfake::Scripted().sdtt_start_result = c.sdtt_result;
    ScopedEnv maker("MAKER_ID", c.maker), model("MODEL_ID", c.model);
    EXPECT_EQ(c.result, Corv_Ttk_SW_DownloadStart(1));
    EXPECT_EQ(c.calls, dlfake::Calls());
    uint32_t status = c.result == 0 ? 1 : 0;
    EXPECT_EQ(status, Status());
    EXPECT_EQ((Reasons{{36, status}}), dlfake::Reasons());
    EXPECT_EQ(c.result == 0, ttk::DownloadMonitoring());
    if (c.result == 0) {
      EXPECT_EQ(c.id.maker_id, gDldMakerIdentity.maker_id);
      EXPECT_EQ(c.id.model_id, gDldMakerIdentity.model_id);
    } else {
      EXPECT_EQ(1900, StoredSchedule().year);  // a failed start clears the schedule
      EXPECT_EQ(1, StoredSchedule().month);
    }
  }
}

// The lists are empty when the second start runs because Monitoring has just reset them, so any
// repeated SDTT start or reason would be seen.
TEST_F(ToolkitDownloadTest, StartTwiceAndCancelWithoutMonitoringDoNothing) {
  EXPECT_EQ(0u, Corv_Ttk_SW_DownloadStart(0));
  EXPECT_TRUE(dlfake::Calls().empty());
  EXPECT_TRUE(dlfake::Reasons().empty());
  Monitoring();
  EXPECT_EQ(0u, Corv_Ttk_SW_DownloadStart(1));
  EXPECT_TRUE(dlfake::Calls().empty());
  EXPECT_TRUE(dlfake::Reasons().empty());
}

// Status 2 needs both a schedule strictly later than now and a saved record with modules. At(0)
// equals the clock and is already too late, which differs from setting a schedule, where the
// current second is accepted.
TEST_F(ToolkitDownloadTest, StartRestoresOnlyAFutureScheduleWithModules) {
  struct Case {
    const char* name;
    AribDateTime schedule;
    uint8_t saved_modules;
    uint32_t status;
  };
  const Case cases[] = {
      {"future with modules", At(3600), 2, 2},
      {"future, nothing saved", At(3600), 0, 1},
      {"now", At(0), 2, 1},
      {"past", At(-1), 2, 1},
      {"before 2001 is not compared", AribDateTime{2000, 12, 31, 0, 23, 0, 0}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    StoreSchedule(c.schedule);
    SaveRecord(c.saved_modules, 154);
    ScopedEnv maker("MAKER_ID", "12"), model("MODEL_ID", "34");
    EXPECT_EQ(0u, Corv_Ttk_SW_DownloadStart(1));
    EXPECT_EQ(c.status, Status());
    EXPECT_EQ((Reasons{{36, c.status}}), dlfake::Reasons());
    // The saved module count is loaded only when the schedule is taken up; otherwise the table
    // header stays empty.
    EXPECT_EQ(c.status == 2 ? 2 : 0, gDLCompatibility.module_count);
  }
}

// Which stop runs depends on the status: the SDTT analysis for 1 to 3, the carousel filters for 4,
// none for the others. A cancel that fails keeps both the status and the monitoring. Status 5 is
// refused yet still reports itself to the application, while 9 is refused silently; 99 in the last
// column means no reason is expected.
TEST_F(ToolkitDownloadTest, CancelByStatus) {
  struct Case {
    uint32_t status;
    uint32_t stop_result;
    uint32_t result;
    Calls calls;
    uint32_t status_after;
    uint32_t reason_word;
  };
  const Case cases[] = {
      {0, 1, 0, {}, 0, 0},
      {1, 1, 0, {"SdttStop"}, 0, 0},
      {2, 1, 0, {"SdttStop"}, 0, 0},
      {3, 1, 0, {"SdttStop"}, 0, 0},
      {3, 0, 1, {"SdttStop"}, 3, 99},  // the SDTT analysis would not stop: no reason
      {4, 1, 0, {"DsmccStop"}, 0, 0},
      {5, 1, 1, {}, 5, 5},  // writing cannot be stopped
      {6, 1, 0, {}, 0, 0},
      {7, 1, 0, {}, 0, 0},
      {8, 1, 0, {}, 0, 0},
      {9, 1, 1, {}, 9, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status) + " stop " + std::to_string(c.stop_result));
    Clear();
    Monitoring();
    // Forcing the status raises no reason, so whatever is recorded afterwards comes from the
    // cancel alone.
    TTK_SW_DownloadsSetStatus(c.status);
    dlfake::Scripted().sdtt_stop_result = c.stop_result;
    EXPECT_EQ(c.result, Corv_Ttk_SW_DownloadStart(0));
    EXPECT_EQ(c.calls, dlfake::Calls());
    EXPECT_EQ(c.status_after, Status());
    EXPECT_EQ(c.result != 0, ttk::DownloadMonitoring());
    Reasons expected;
    if (c.reason_word != 99) expected.push_back({36, c.reason_word});
    EXPECT_EQ(expected, dlfake::Reasons());
  }
}

TEST_F(ToolkitDownloadTest, RestartTreatsAnOpenFilterAsSuccess) {
  // No environment is set here: the restart uses the identity already held in this global, as the
  // recorded 7 and 8 show.
  gDldMakerIdentity = TTK_DldMakerIdentity{7, 8};
  // Result 29 counts as success here and leads to status 1, whereas the first start reports the
  // same result as an error.
  for (uint32_t r : {0u, 29u, 1u}) {
    SCOPED_TRACE(r);
    dlfake::Reset();
    dlfake::Scripted().sdtt_start_result = r;
    EXPECT_EQ(r == 1 ? 1u : 0u, Corv_Ttk_SW_DownloadReStart());
    EXPECT_EQ((Calls{"SdttStart 7 8"}), dlfake::Calls());
    uint32_t status = r == 1 ? 0 : 1;
    EXPECT_EQ(status, Status());
    EXPECT_EQ((Reasons{{36, status}}), dlfake::Reasons());
  }
}

TEST_F(ToolkitDownloadTest, ScheduleAtTheCurrentSecondIsTakenOneSecondEarlierRefused) {
  Monitoring();
  EXPECT_EQ(1u, Corv_Ttk_SW_DownloadSetTime(At(-1)));
  // Still the zero left by Clear, so the refused time was neither stored nor replaced by the 1900
  // marker.
  EXPECT_EQ(0, StoredSchedule().year);
  EXPECT_TRUE(dlfake::Reasons().empty());
  EXPECT_EQ(1u, Status());

  EXPECT_EQ(0u, Corv_Ttk_SW_DownloadSetTime(At(0)));
  AribDateTime stored = StoredSchedule();
  EXPECT_EQ(TTK_Time_ConvertTimeToSeconds(&kStart), TTK_Time_ConvertTimeToSeconds(&stored));
  EXPECT_EQ(2u, Status());
  EXPECT_EQ((Reasons{{36, 2}}), dlfake::Reasons());
  // The item number is a bit position in the pending set; this shows the preferences are queued
  // for saving.
  EXPECT_EQ(1u << TTK_CFG_USERPREF, TTK_CFG_PendingItems() & (1u << TTK_CFG_USERPREF));
  // The chosen transport stream goes into the saved record.
  EXPECT_EQ(0x0400, sysInfo.UserPref.download[0].service_id);
  EXPECT_EQ(0x7FE1, sysInfo.UserPref.download[0].ts_id);

  uint16_t y = 0, md = 0, wh = 0, ms = 0;
  // 3 h 4 min 5 s after midnight gives hour 3 in the low byte of the third value and 0x0405 for
  // minute and second in the fourth.
  ASSERT_EQ(0u, Corv_Ttk_SW_DownloadSetTime(At(3 * 3600 + 4 * 60 + 5)));
  ASSERT_EQ(0u, Corv_Ttk_SW_DownloadGetTime(&y, &md, &wh, &ms));
  EXPECT_EQ(2011, y);
  EXPECT_EQ(0x0101, md);
  EXPECT_EQ(3, wh & 0xFF);
  EXPECT_EQ(0x0405, ms);
  EXPECT_EQ(1501u, Corv_Ttk_SW_DownloadGetTime(&y, nullptr, &wh, &ms));
}

// The time is stored in every case, but the status moves to 2 only from 1, or stays 2 from 2. With
// 4 or 0 the schedule changes and the status does not, and no reason is raised.
TEST_F(ToolkitDownloadTest, ScheduleStatusFollowsOnlyFromOneOrTwo) {
  struct Case {
    uint32_t status;
    AribDateTime time;
    uint32_t status_after;
  };
  const Case cases[] = {
      {1, At(60), 2}, {2, At(60), 2}, {4, At(60), 4}, {0, At(60), 0}, {1, AribDateTime{1900, 1, 1, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Clear();
    TTK_SW_DownloadsSetStatus(c.status);
    EXPECT_EQ(0u, Corv_Ttk_SW_DownloadSetTime(c.time));
    EXPECT_EQ(c.time.year, StoredSchedule().year);
    EXPECT_EQ(c.status_after, Status());
    // The conditional covers the whole left side: one reason is due if the status changed or was
    // already 2, and none otherwise.
    EXPECT_EQ(c.status_after != c.status || c.status == 2 ? 1u : 0u, dlfake::Reasons().size());
    // 1900 marks no schedule: no transport stream is looked for.
    EXPECT_EQ(c.time.year == 1900 ? Calls{} : Calls{"ChooseTS"}, dlfake::Calls());
  }
}

// The check acts when more than 0 and fewer than 60 seconds remain and the status is 2 or 3.
// Without the user's consent the status becomes 3. With consent the SDTT analysis is stopped, the
// source switched and the engineering tune started, giving 4 on success and 8 on failure. So 59
// acts, while 60, 0 and -5 do nothing.
TEST_F(ToolkitDownloadTest, TimeCheckActsOnlyInTheLastMinuteBefore) {
  struct Case {
    int64_t before;  // seconds from the check's time to the schedule
    uint32_t status;
    bool chose;
    bool room;
    uint32_t engineering;
    uint32_t status_after;
    Calls calls;
  };
  const Case cases[] = {
      {60, 2, false, true, 0, 2, {}},
      {59, 2, false, true, 0, 3, {}},
      {1, 3, false, true, 0, 3, {}},
      {0, 2, false, true, 0, 2, {}},
      {-5, 2, false, true, 0, 2, {}},
      {59, 1, false, true, 0, 1, {}},
      {59, 4, true, true, 0, 4, {}},
      {59, 3, true, true, 0, 4, {"SdttStop", "SetSrc 0 154", "EngTune 768"}},
      {59, 2, true, true, 5, 8, {"SdttStop", "SetSrc 0 154", "EngTune 768"}},
      // The answer's buffer was refused: no engineering tune without room for the modules.
      {59, 3, true, false, 0, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + "s before, status " + std::to_string(c.status));
    Clear();
    SaveRecord(1, 154);
    ASSERT_EQ(0u, TTK_SW_DownloadGetInfo());
    // Static because the global module table keeps pointers into it after the case's block has
    // ended.
    static uint8_t room[16];
    if (c.room) {
      ASSERT_EQ(0u, Corv_Ttk_SW_SelectDownload(1, room, sizeof room));
    }
    if (!c.chose) {
      // Withdraws the consent given just above. It also sets the status to 1, so the case's own
      // status has to be set after it.
      ASSERT_EQ(0u, Corv_Ttk_SW_SelectDownload(0, nullptr, 0));
    }
    StoreSchedule(At(c.before));
    TTK_SW_DownloadsSetStatus(c.status);
    dlfake::Reset();
    // Must follow the reset, which puts the script back to its defaults.
    dlfake::Scripted().engineering_result = c.engineering;
    if (!c.room) {
      // A refused buffer still counts as the user having chosen, which is what brings the check to
      // status 8 without any call. The reset after it drops the refusal's own reason and also
      // returns the scripted engineering result to 0, so a case without room has to use 0 there.
      Corv_Ttk_SW_SelectDownload(1, room, 8);  // one module of 16 bytes: refused
      dlfake::Reset();
    }
    TTK_SW_Download_CheckTime(At(0));
    EXPECT_EQ(c.calls, dlfake::Calls());
    EXPECT_EQ(c.status_after, Status());
    // Repeats the window and status conditions so that cases outside them expect no reason at all.
    bool acts = c.before > 0 && c.before < 60 && (c.status == 2 || c.status == 3);
    Reasons expected;
    if (acts) expected.push_back({36, c.status_after});
    EXPECT_EQ(expected, dlfake::Reasons());
    if (acts && c.chose) {
      // An acting check uses the answer up, whether or not the engineering tune succeeded.
      EXPECT_FALSE(ttk::DownloadUserChose());
    }
  }
}

TEST_F(ToolkitDownloadTest, TimeOfDayAloneTakesTheScheduleDate) {
  StoreSchedule(AribDateTime{2027, 3, 4, 0, 5, 0, 30});
  TTK_SW_DownloadsSetStatus(2);
  // The date fields are zero, so the schedule's own date is assumed: 05:00:00 against 05:00:30
  // leaves 30 seconds and the status becomes 3.
  TTK_SW_Download_CheckTime(AribDateTime{0, 0, 0, 0, 5, 0, 0});
  EXPECT_EQ(3u, Status());
}

// Before any broadcast time the background check uses the clock chip's time of day.
TEST_F(ToolkitDownloadTest, BackgroundCheckUsesTheChipBeforeBroadcastTime) {
  // Static so that the lambda, which captures nothing and so can serve as a plain function
  // pointer, can reach it.
  static TTK_ClockChipRecord chip_time{};
  static const ttk::ClockChip chip = {nullptr,
                                      [](TTK_ClockChipRecord* t) {
                                        *t = chip_time;
                                        return 0;
                                      },
                                      nullptr};
  // Replaces the fixture's clock inside this test with a time from before any broadcast time was
  // received.
  plat::ScopedManualClock early(915148800LL * 1000000000LL);  // 1999-01-01
  ttk::SetClockChip(&chip);
  StoreSchedule(AribDateTime{2027, 3, 4, 0, 5, 1, 30});
  struct Case {
    uint8_t hour, minute, second;
    uint32_t status_after;
  };
  // Against a schedule at 05:01:30 these leave 60, 59 and 0 seconds, so only the middle one acts.
  // The chip's date is decades away from the schedule's, so the change to 3 shows that only its
  // time of day counts.
  for (const Case& c : {Case{5, 0, 30, 2}, Case{5, 0, 31, 3}, Case{5, 1, 30, 2}}) {
    TTK_SW_DownloadsSetStatus(2);
    chip_time = TTK_ClockChipRecord{};
    chip_time.year = 99;
    chip_time.month = 1;
    chip_time.day = 1;
    chip_time.hour = c.hour;
    chip_time.minute = c.minute;
    chip_time.second = c.second;
    TTK_BG_SWdownload_CheckTime(0);
    EXPECT_EQ(c.status_after, Status()) << int(c.minute) << ":" << int(c.second);
  }
  // Takes the chip out again so that later tests do not read this one's time.
  ttk::SetClockChip(nullptr);
}

// Flagged modules are packed one after another with no gap for the unflagged one, so module 0
// starts at offset 0 and module 2 at offset 10. With 14 bytes the answer is refused with reason
// word 8 and the table pointer stays null, yet the choice is remembered for the time check.
TEST_F(ToolkitDownloadTest, AnswerPlacesFlaggedModulesInTheBuffer) {
  struct Case {
    const char* name;
    uint32_t size;
    uint32_t result;
    std::vector<uint32_t> reasons;
  };
  // Modules of 10 (flagged), 7 (not), 5 (flagged): 15 bytes are needed.
  const Case cases[] = {
      {"exact", 15, 0, {}},
      {"one byte short", 14, 1, {8}},
      {"larger", 64, 0, {}},
  };
  std::vector<uint8_t> buffer(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    TTK_SW_DownloadsSetStatus(3);
    Modules({{10, true}, {7, false}, {5, true}});
    EXPECT_EQ(c.result, Corv_Ttk_SW_SelectDownload(1, buffer.data(), c.size));
    std::vector<uint32_t> reasons;
    for (auto& r : dlfake::Reasons()) reasons.push_back(r.second);
    EXPECT_EQ(c.reasons, reasons);
    EXPECT_EQ(3u, Status());  // the status is the time check's to change
    EXPECT_TRUE(ttk::DownloadUserChose());
    EXPECT_EQ(c.result == 0 ? gDLModule : nullptr, gDLCompatibility.modules);
    if (c.result == 0) {
      EXPECT_EQ(buffer.data(), gDLModule[0].buffer);
      EXPECT_EQ(nullptr, gDLModule[1].buffer);
      EXPECT_EQ(buffer.data() + 10, gDLModule[2].buffer);
    }
  }
}

// A yes needs a buffer and a size above zero, and a breach returns 1501 without raising a reason:
// just one reason is recorded after three refusals. A no may pass null and 0, and takes the status
// back to 1.
TEST_F(ToolkitDownloadTest, AnswerRefusals) {
  uint8_t buffer[8];
  TTK_SW_DownloadsSetStatus(3);
  EXPECT_EQ(1501u, Corv_Ttk_SW_SelectDownload(1, nullptr, 8));
  EXPECT_EQ(1501u, Corv_Ttk_SW_SelectDownload(1, buffer, 0));
  EXPECT_EQ(1u, Corv_Ttk_SW_SelectDownload(1, buffer, sizeof buffer));  // no module announced
  EXPECT_EQ((Reasons{{36, 8}}), dlfake::Reasons());
  dlfake::Reset();
  EXPECT_EQ(0u, Corv_Ttk_SW_SelectDownload(0, nullptr, 0));
  EXPECT_EQ(1u, Status());
  EXPECT_EQ((Reasons{{36, 1}}), dlfake::Reasons());
  EXPECT_FALSE(ttk::DownloadUserChose());
}

TEST_F(ToolkitDownloadTest, RestoreTakesTheSavedRecordWithoutBuffers) {
  EXPECT_EQ(2u, TTK_SW_DownloadGetInfo());
  SaveRecord(3, 155);
  // Planted so that the later null check proves the restore clears a table pointer left over from
  // before.
  gDLCompatibility.modules = gDLModule;
  ASSERT_EQ(0u, TTK_SW_DownloadGetInfo());
  EXPECT_EQ(3, gDLCompatibility.module_count);
  EXPECT_EQ(1800u, gDLCompatibility.word[0]);
  EXPECT_EQ(0x50u, gDLCompatibility.word[1]);
  EXPECT_EQ(nullptr, gDLCompatibility.modules);
  for (uint16_t i = 0; i < 3; i++) {
    EXPECT_EQ(i, gDLModule[i].module_id);
    EXPECT_EQ(1, gDLModule[i].download_flag);
    EXPECT_EQ(16u, gDLModule[i].size);
    EXPECT_EQ(nullptr, gDLModule[i].buffer);
  }
  EXPECT_EQ(0x0300, gDLTsInfo.service_id);
  EXPECT_EQ(0x4010, gDLTsInfo.ts_id);
  EXPECT_EQ(155u, gDownloadSoure);
}

// Allocation is all or nothing: when one flagged module fails, those already allocated are freed
// and the buffers and table pointer are null. The heap's in-use count for the tag is compared
// before and after to catch a leak.
TEST_F(ToolkitDownloadTest, AllocationFailureUndoesTheCall) {
  TTK_DLCompatibility compat{};
  TTK_DLModuleInfo modules[4]{};
  TTK_DLTsInfo ts{};
  EXPECT_EQ(1501u, TTK_SYS_DownloadModuleaAllocate(nullptr, modules));
  EXPECT_EQ(2u, TTK_SYS_DownloadModuleaAllocate(&compat, modules));
  compat.module_count = 4;
  for (uint32_t i = 0; i < 4; i++) modules[i].size = 100 + i;
  modules[0].download_flag = modules[1].download_flag = modules[3].download_flag = 1;
  size_t before = Corv_Util_MallocInUse("TTK");
  // Modules 0, 1 and 3 are flagged, so two allocations succeed and the one for module 3 fails.
  Corv_Util_MallocInjectFailure("TTK", 2, 1);  // the third flagged module's allocation fails
  EXPECT_EQ(1u, TTK_SYS_DownloadModuleaAllocate(&compat, modules));
  // Injection is switched off before the second attempt, which has to succeed.
  Corv_Util_MallocInjectFailure("TTK", 0, 0);
  EXPECT_EQ(before, Corv_Util_MallocInUse("TTK"));
  for (const TTK_DLModuleInfo& m : modules) EXPECT_EQ(nullptr, m.buffer);
  EXPECT_EQ(nullptr, compat.modules);

  ASSERT_EQ(0u, TTK_SYS_DownloadModuleaAllocate(&compat, modules));
  EXPECT_EQ(modules, compat.modules);
  // The unflagged module's 102 bytes are absent from the sum, so the growth is 304.
  EXPECT_EQ(before + 100 + 101 + 103, Corv_Util_MallocInUse("TTK"));
  EXPECT_EQ(nullptr, modules[2].buffer);
  // A null argument is refused with 1501; the complete call that follows must still bring the
  // count back to where it began.
  EXPECT_EQ(1501u, TTK_SYS_DownloadModuleaFree(&compat, modules, nullptr));
  EXPECT_EQ(0u, TTK_SYS_DownloadModuleaFree(&compat, modules, &ts));
  EXPECT_EQ(before, Corv_Util_MallocInUse("TTK"));
  for (const TTK_DLModuleInfo& m : modules) EXPECT_EQ(nullptr, m.buffer);
}

// Adds a 64-byte device file filled with 0xFF, so any byte written shows, and leaves the download
// in status 5 with its buffers placed, the state in which a burn is accepted. The base SetUp has
// to run first because it clears the state built here.
class ToolkitBurnTest : public ToolkitDownloadTest {
 protected:
  void SetUp() override {
    ToolkitDownloadTest::SetUp();
    device_ = plat::Path("/dev/swflash");
    std::remove(device_.c_str());
    tvtest::WriteFile(device_, std::string(64, '\xFF'));
    // Modules 0 (6 bytes) and 2 (4 bytes) collected; module 1 not to be downloaded.
    Modules({{6, true}, {3, false}, {4, true}});
    for (size_t i = 0; i < buffer_.size(); i++) buffer_[i] = static_cast<uint8_t>('a' + i);
    // Ten bytes are exactly 6 + 4: module 0 gets abcdef and module 2 gets ghij.
    ASSERT_EQ(0u, Corv_Ttk_SW_SelectDownload(1, buffer_.data(), 10));
    TTK_SW_DownloadsSetStatus(5);
  }
  void TearDown() override {
    std::remove(device_.c_str());
    ToolkitDownloadTest::TearDown();
  }
  std::string Device() {
    auto bytes = tvtest::ReadFile(device_);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string device_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(10);
};

TEST_F(ToolkitBurnTest, WritesTheFlaggedModulesInOrderAndReadsThemBack) {
  // The capacity equals the total, which is still enough; the device's remaining 54 bytes keep
  // their fill.
  EXPECT_EQ(0u, TTK_SW_Download_burnDevice("/dev/swflash", 10));
  EXPECT_EQ("abcdefghij" + std::string(54, '\xFF'), Device());
}

// Each refusal must come before the first write. The last case shows this best: module 0 still has
// its buffer, yet none of its bytes may reach the device when module 2 has none.
TEST_F(ToolkitBurnTest, RefusalsLeaveTheDeviceUntouched) {
  struct Case {
    const char* name;
    void (*change)();
    const char* path;
    uint32_t capacity;
  };
  const Case cases[] = {
      {"status 4", [] { TTK_SW_DownloadsSetStatus(4); }, "/dev/swflash", 64},
      {"status 6", [] { TTK_SW_DownloadsSetStatus(6); }, "/dev/swflash", 64},
      {"no module table", [] { gDLCompatibility.modules = nullptr; }, "/dev/swflash", 64},
      {"capacity one short", [] {}, "/dev/swflash", 9},
      {"null path", [] {}, nullptr, 64},
      {"no device", [] {}, "/dev/absent", 64},
      {"flagged module without buffer", [] { gDLModule[2].buffer = nullptr; }, "/dev/swflash", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTK_SW_DownloadsSetStatus(5);
    // Answering again restores the table pointer and buffers that an earlier case's change may
    // have removed.
    ASSERT_EQ(0u, Corv_Ttk_SW_SelectDownload(1, buffer_.data(), 10));
    c.change();
    EXPECT_EQ(1u, TTK_SW_Download_burnDevice(c.path, c.capacity));
    EXPECT_EQ(std::string(64, '\xFF'), Device());
  }
}

// Three modules of 2^31-1 bytes: a 32-bit total would wrap below the capacity.
TEST_F(ToolkitBurnTest, TotalIsSummedWithoutWrapping) {
  // One byte can stand for three huge buffers because the refusal must come before any data is
  // read.
  static uint8_t never_read[1];
  Modules({{0x7FFFFFFF, true}, {0x7FFFFFFF, true}, {0x7FFFFFFF, true}});
  for (int i = 0; i < 3; i++) gDLModule[i].buffer = never_read;
  gDLCompatibility.modules = gDLModule;
  // The true total is 6442450941. Cut to 32 bits it would be 0x7FFFFFFD, just under this capacity,
  // and the burn would be let through.
  EXPECT_EQ(1u, TTK_SW_Download_burnDevice("/dev/swflash", 0x80000000u));
  EXPECT_EQ(std::string(64, '\xFF'), Device());
}

// A length of zero or less returns 0 even with an invalid descriptor, so the descriptor is not
// used in that case; with 4 bytes to write the same descriptor gives -1.
TEST_F(ToolkitBurnTest, RealBurnOfNothingWritesNothing) {
  EXPECT_EQ(0, TTK_SW_Download_realburn(-1, buffer_.data(), 0));
  EXPECT_EQ(0, TTK_SW_Download_realburn(-1, buffer_.data(), -3));
  EXPECT_EQ(-1, TTK_SW_Download_realburn(-1, buffer_.data(), 4));
}

}  // namespace
