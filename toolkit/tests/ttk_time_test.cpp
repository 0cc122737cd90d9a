// The toolkit clock on a manual platform clock, with a recording clock chip. Expected seconds and
// weekdays were computed with Python's datetime module.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

constexpr int64_t kSaturday2011 = 1293840000;  // 2011-01-01 00:00:00, the manual clock's start

std::vector<TTK_ClockChipRecord> gChipWrites;
std::vector<TTK_ClockChipRecord> gAlarms;
bool gChipFills = false;
TTK_ClockChipRecord gChipTime{};

const ttk::ClockChip kChip = {
    [](const TTK_ClockChipRecord* t) {
      gChipWrites.push_back(*t);
      return 0;
    },
    [](TTK_ClockChipRecord* t) {
      if (!gChipFills) return 0;  // reports success but leaves the record as it was
      *t = gChipTime;
      return 0;
    },
    [](uint8_t, const TTK_ClockChipRecord* t) {
      gAlarms.push_back(*t);
      return -1;
    },
};

// A chip that says it could not read the time.
const ttk::ClockChip kUnreadableChip = {nullptr, [](TTK_ClockChipRecord*) { return -1; }, nullptr};

// The TOT's 5 bytes (MJD, then BCD hour, minute, second) of broadcast seconds.
std::vector<uint8_t> Tot(int64_t seconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  uint32_t mjd = static_cast<uint32_t>(days + 40587);
  auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  return {static_cast<uint8_t>(mjd >> 8), static_cast<uint8_t>(mjd), bcd(static_cast<int>(rest / 3600)),
          bcd(static_cast<int>(rest / 60 % 60)), bcd(static_cast<int>(rest % 60))};
}

AribDateTime Date(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t min = 0, uint8_t sec = 0) {
  return AribDateTime{year, month, day, 0, hour, min, sec};
}

class ToolkitClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ttk::ResetClock();
    ttk::SetClockChip(&kChip);
    gChipWrites.clear();
    gAlarms.clear();
    gChipFills = false;
    ttk::ForgetPendingItems();
    saved_pref_ = sysInfo.UserPref;
  }
  void TearDown() override {
    ttk::SetClockChip(nullptr);
    ttk::ResetClock();
    ttk::ForgetPendingItems();
    sysInfo.UserPref = saved_pref_;
  }
  plat::ScopedManualClock clock_;
  TTK_UserPref saved_pref_;
};

// Sets the host's zone for the life of the object.
class HostZone {
 public:
  explicit HostZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~HostZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(ToolkitClockTest, TotDateConvertsTheSameUnderEveryHostZone) {
  const uint8_t tot[5] = {0xC0, 0x79, 0x12, 0x45, 0x00};
  for (const char* zone : {"UTC", "Asia/Tokyo", "Europe/London", "America/New_York"}) {
    HostZone host(zone);
    SCOPED_TRACE(zone);
    AribDateTime t{};
    ASSERT_EQ(0u, Corv_Ttk_Time_MJD_JTCtoDateTime(tot, &t));
    EXPECT_EQ(1993, t.year);
    EXPECT_EQ(10, t.month);
    EXPECT_EQ(13, t.day);
    EXPECT_EQ(12, t.hour);
    EXPECT_EQ(45, t.min);
    EXPECT_EQ(0, t.sec);
    EXPECT_EQ(750516300, TTK_Time_ConvertTimeToSeconds(&t));
    // A summer date: no hour is lost or gained whatever the host's rules.
    AribDateTime summer = Date(2026, 7, 1, 2, 30);
    EXPECT_EQ(1782873000, TTK_Time_ConvertTimeToSeconds(&summer));
    AribDateTime back{};
    ASSERT_EQ(0u, TTK_Time_ConvertSecondsToTime(1782873000, &back));
    EXPECT_EQ(2, back.hour);
    EXPECT_EQ(30, back.min);
  }
}

TEST_F(ToolkitClockTest, OrderAndConversionHoldAcross2038) {
  struct Case {
    AribDateTime date;
    int64_t seconds;
  } cases[] = {
      {Date(1899, 12, 31, 23, 59, 59), 0},  // before 1900: counts as 0
      {Date(1970, 1, 1), 0},
      {Date(2038, 1, 19, 3, 14, 7), 2147483647},
      {Date(2038, 1, 19, 3, 14, 8), 2147483648},
      {Date(2100, 2, 28, 23, 59, 59), 4107542399},
  };
  for (const Case& c : cases) EXPECT_EQ(c.seconds, TTK_Time_ConvertTimeToSeconds(&c.date)) << c.date.year;
  for (size_t i = 2; i + 1 < std::size(cases); i++) {
    EXPECT_EQ(-1, Corv_Ttk_Time_CompareTime(&cases[i].date, &cases[i + 1].date));
    EXPECT_EQ(1, Corv_Ttk_Time_CompareTime(&cases[i + 1].date, &cases[i].date));
  }
  AribDateTime zero = Date(0, 0, 0);
  EXPECT_EQ(0, Corv_Ttk_Time_CompareTime(&zero, &cases[0].date));
  AribDateTime t{};
  ASSERT_EQ(0u, TTK_Time_ConvertSecondsToTime(2147483648, &t));
  EXPECT_EQ(2038, t.year);
  EXPECT_EQ(8, t.sec);
  EXPECT_EQ(3, t.week);  // Tuesday, counted from Sunday = 1
}

TEST_F(ToolkitClockTest, WeekdayConventionsOfTheTwoProducers) {
  clock_->AdvanceMs(86400 * 1000);  // Sunday 2011-01-02
  AribDateTime utc{}, converted{}, local{};
  ASSERT_EQ(0u, Corv_Ttk_Time_GetCurUTCTime(&utc));
  ASSERT_EQ(0u, TTK_Time_ConvertSecondsToTime(TTK_Time_GetCurUTCSecond(), &converted));
  EXPECT_EQ(2, utc.day);
  EXPECT_EQ(7, utc.week);        // Monday = 1
  EXPECT_EQ(1, converted.week);  // Sunday = 1
  ASSERT_EQ(0u, Corv_Ttk_Time_SetTimeZone(0));  // Japan, +9 hours
  ASSERT_EQ(0u, Corv_Ttk_Time_GetSystemTime(&local));
  EXPECT_EQ(9, local.hour);
  EXPECT_EQ(7, local.week);
  EXPECT_EQ(TTK_ERR_NULL, Corv_Ttk_Time_GetCurUTCTime(nullptr));
}

TEST_F(ToolkitClockTest, TotOneSecondOffMovesTheOffsetTwoSecondsWritesTheChip) {
  int64_t now = kSaturday2011;
  TTK_Time_TOTNotify_Arib(Tot(now).data());  // agrees with the clock: nothing to write
  EXPECT_TRUE(gChipWrites.empty());

  TTK_Time_TOTNotify_Arib(Tot(now - 1).data());
  EXPECT_EQ(now - 1, TTK_Time_GetCurUTCSecond());
  ASSERT_EQ(1u, gChipWrites.size());  // only the record of the changed TOT difference

  TTK_Time_TOTNotify_Arib(Tot(now - 2).data());
  EXPECT_EQ(now - 2, TTK_Time_GetCurUTCSecond());
  ASSERT_EQ(3u, gChipWrites.size());  // and the system time update
  const TTK_ClockChipRecord& w = gChipWrites.back();
  EXPECT_EQ(110, w.year);  // from 1900
  EXPECT_EQ(12, w.month);
  EXPECT_EQ(31, w.day);
  EXPECT_EQ(6, w.weekday);  // Friday, Sunday = 1
  EXPECT_EQ(23, w.hour);
  EXPECT_EQ(59, w.minute);
  EXPECT_EQ(58, w.second);

  // The offset stays with the broadcast while the clock runs on.
  clock_->AdvanceMs(60 * 1000);
  EXPECT_EQ(now + 58, TTK_Time_GetCurUTCSecond());
}

TEST_F(ToolkitClockTest, ManualSetThenAgreeingAutomaticTimeWritesTheChipAgain) {
  ASSERT_EQ(0u, Corv_Ttk_Time_SetTimeZone(0));
  ASSERT_EQ(0u, Corv_Ttk_Time_SetMode(TTK_TIME_AUTO));
  AribDateTime local = Date(2011, 1, 1, 9, 0, 0);  // the clock's own time, in Japan
  ASSERT_EQ(0u, Corv_Ttk_Time_SetSystemTime(&local));
  EXPECT_EQ(kSaturday2011, TTK_Time_GetCurUTCSecond());
  ASSERT_EQ(1u, gChipWrites.size());
  EXPECT_EQ(0, gChipWrites[0].hour);

  Corv_Ttk_Time_AdjustSystemTime(kSaturday2011);
  EXPECT_EQ(2u, gChipWrites.size());
  Corv_Ttk_Time_AdjustSystemTime(kSaturday2011 + 1);  // within a second: absorbed
  EXPECT_EQ(2u, gChipWrites.size());
  EXPECT_EQ(kSaturday2011 + 1, TTK_Time_GetCurUTCSecond());

  ASSERT_EQ(0u, Corv_Ttk_Time_SetMode(TTK_TIME_MANUAL));
  Corv_Ttk_Time_AdjustSystemTime(kSaturday2011 + 500);  // manual mode ignores the broadcast
  EXPECT_EQ(kSaturday2011 + 1, TTK_Time_GetCurUTCSecond());
  EXPECT_EQ(1u, Corv_Ttk_Time_SetSystemTime(nullptr));
}

TEST_F(ToolkitClockTest, AfterSleepTheOffsetComesFromTheChipOnlyWhenItWasRead) {
  Corv_Ttk_Time_AdjustSystemTime(kSaturday2011 - 100);
  ASSERT_EQ(kSaturday2011 - 100, TTK_Time_GetCurUTCSecond());
  for (const ttk::ClockChip* chip : {&kChip, &kUnreadableChip}) {
    ttk::SetClockChip(chip);
    ASSERT_EQ(0u, TTK_Time_AdjustOffsetAfterSleep());
    EXPECT_EQ(kSaturday2011 - 100, TTK_Time_GetCurUTCSecond());
  }
  ttk::SetClockChip(&kChip);
  gChipFills = true;
  gChipTime = TTK_ClockChipRecord{110, 12, 31, 0, 23, 0, 0};  // an hour behind the clock
  ASSERT_EQ(0u, TTK_Time_AdjustOffsetAfterSleep());
  EXPECT_EQ(kSaturday2011 - 3600, TTK_Time_GetCurUTCSecond());
}

TEST_F(ToolkitClockTest, AlarmRewritesTheLocalRecordInUtc) {
  ASSERT_EQ(0u, Corv_Ttk_Time_SetTimeZone(0));
  AribDateTime t = Date(2026, 12, 15, 8, 30, 0);
  ASSERT_EQ(0u, Corv_Ttk_Time_SetAlarmTime(1, &t));
  EXPECT_EQ(14, t.day);
  EXPECT_EQ(23, t.hour);
  EXPECT_EQ(2, t.week);  // Monday, Sunday = 1
  ASSERT_EQ(1u, gAlarms.size());
  EXPECT_EQ(26, gAlarms[0].year);
  EXPECT_EQ(14, gAlarms[0].day);
  EXPECT_EQ(23, gAlarms[0].hour);
  AribDateTime raw = Date(2026, 12, 15, 8, 30, 0);
  ASSERT_EQ(0u, Corv_Ttk_Time_SetAlarmTime(0, &raw));  // disabled: used as it stands
  EXPECT_EQ(8, raw.hour);
  EXPECT_EQ(8, gAlarms[1].hour);
}

TEST_F(ToolkitClockTest, ModeAndZoneMarkTheUserPreferencesOnlyWhenChanged) {
  sysInfo.UserPref.time_mode = 0;
  sysInfo.UserPref.time_zone = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(1u, Corv_Ttk_Time_SetMode(2));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, Corv_Ttk_Time_SetMode(0));
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  EXPECT_EQ(0u, Corv_Ttk_Time_SetTimeZone(1));  // the stored zone: nothing saved, offset refreshed
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  AribDateTime local{};
  Corv_Ttk_Time_GetSystemTime(&local);
  EXPECT_EQ(8, local.hour);  // UTC+8
  EXPECT_EQ(0u, Corv_Ttk_Time_SetMode(1));
  EXPECT_EQ(1u << TTK_CFG_USERPREF, TTK_CFG_PendingItems());
  uint32_t mode = 0;
  EXPECT_EQ(0u, Corv_Ttk_Time_GetMode(&mode));
  EXPECT_EQ(1u, mode);
}

// The base library's seconds through the toolkit: the clock the TOT keeps, moved by a TOT's time.
TEST_F(ToolkitClockTest, BaseSystemSecondsAreTheBaseLibrarysClock) {
  uint32_t base = 0, seconds = 1;
  Corv_Base_GetSystemSeconds(&base);
  EXPECT_EQ(TTK_OK, TTK_Time_GetBaseSystemSeconds(&seconds));
  EXPECT_EQ(base, seconds);
  EXPECT_NE(0u, seconds);
  testing::internal::CaptureStdout();
  EXPECT_EQ(TTK_ERR_NULL, TTK_Time_GetBaseSystemSeconds(nullptr));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("ASSERT corv_failed"));
}

}  // namespace
