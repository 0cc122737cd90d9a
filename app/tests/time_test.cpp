// The time module over the whole microcontroller link (input layer, serial bridge, microcontroller
// simulator, all in this process) and recording fakes of its other neighbours (time_fakes.h): the
// clock's source, the power-on and download wake-ups as the simulator records them, the announced
// download times, the conversions and the UI's entry points. The expected dates come from Python's
// datetime (time_expected.py wrote time_expected.inc). Every date test runs under UTC, Asia/Tokyo
// and America/New_York: the module's results must not depend on the host's zone or summer time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "APP_time.h"
#include "InOut.h"
#include "link_bench.h"
#include "time_fakes.h"
#include "time_internal.h"

namespace {

struct Date {
  int year, month, day, hour, minute, second;
};
struct ConversionCase {
  Date date;
  int64_t seconds;
  int weekday;
};
struct PowerOnCase {
  Date now, wake;
};
struct EpgCase {
  Date now;
  int finished;
  Date last, epg;
};
struct EsCase {
  Date now, first, second, wake;
  bool second_to_toolkit;
};
struct LogoCase {
  Date announced, bs_wake, cs_wake;
};
struct McuClockCase {
  int64_t seconds;
  Date date;
  bool used;
};

#include "time_expected.inc"

// Wake-up kinds as the simulator records them.
enum Kind { kWakePowerOn = 0, kWakeEpg = 1, kWakeEs = 2, kWakeLists = 3, kWakeBsLogo = 4, kWakeCsLogo = 5 };

AribDateTime Record(const Date& d) {
  AribDateTime t{};
  t.year = static_cast<uint16_t>(d.year);
  t.month = static_cast<uint8_t>(d.month);
  t.day = static_cast<uint8_t>(d.day);
  t.hour = static_cast<uint8_t>(d.hour);
  t.min = static_cast<uint8_t>(d.minute);
  t.sec = static_cast<uint8_t>(d.second);
  return t;
}

std::string Text(const Date& d) {
  char s[40];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return s;
}
std::string Text(const AribDateTime& t) { return Text(Date{t.year, t.month, t.day, t.hour, t.min, t.sec}); }
std::string Text(const mcusim::ServiceTime& s) {
  if (!s.set) return "cleared";
  return Text(Date{2000 + s.year, s.month, s.day, s.hour, s.minute, s.second});
}

// The host's zone for one test; the one before comes back after it.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class Time : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    zone_ = std::make_unique<ScopedZone>(GetParam());
    timefake::Reset();
    apptime::ResetForTest();
    ASSERT_TRUE(bench_.Start());
    sim_ = &bench_.sim();
    // Every wake-up set, so that a clear shows.
    sim_->Update([](mcusim::McuState& s) {
      for (mcusim::ServiceTime& t : s.service) t = {true, 99, 9, 9, 9, 9, 9};
    });
  }
  void TearDown() override {
    bench_.Stop();
    apptime::ResetForTest();
    zone_.reset();
  }

  static void Now(const Date& d) { timefake::SetNow(d.year, d.month, d.day, d.hour, d.minute, d.second); }
  // The clock set from a broadcast TOT.
  static void ClockFromBroadcast() {
    static const uint8_t tot[5] = {0xE7, 0x5C, 0x12, 0x00, 0x00};
    APP_Arib_TimeInfoNotify_Arib(tot);
    ASSERT_EQ(APP_Time_IsSystemTimeUpdated(), 1);
  }
  // Waits until the simulator has handled every command sent so far: the line keeps their order, so
  // once a key-lock value of its own has arrived, so has everything before it. (No request: the
  // bridge passes a reply on only while it waits, which a loaded machine can outlast.)
  mcusim::McuState Settled() {
    const int32_t mark = ++mark_ & 0x7F;
    int32_t value = mark;
    EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_SET_KEY_LOCK, &value), 0);
    EXPECT_TRUE(sim_->WaitFor([mark](const mcusim::McuState& s) { return s.key_lock == mark; }, 20000));
    return sim_->State();
  }
  std::string Wake(Kind kind) { return Text(Settled().service[kind]); }
  // The command codes the simulator received since `from` (a count of Commands()).
  std::vector<uint8_t> CodesSince(size_t from) {
    Settled();
    std::vector<uint8_t> codes;
    const std::vector<std::vector<uint8_t>> all = sim_->Commands();
    for (size_t i = from; i < all.size(); ++i)
      if (!all[i].empty() && all[i][0] != 0x17) codes.push_back(all[i][0]);  // the settling mark left out
    return codes;
  }

  std::unique_ptr<ScopedZone> zone_;
  int32_t mark_ = 0;
  mcusim::LinkBench bench_;
  mcusim::McuSim* sim_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Zones, Time, ::testing::Values("UTC", "Asia/Tokyo", "America/New_York"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

// ---------------------------------------------------------------- conversions

TEST_P(Time, ConversionsMatchPythonsDatetime) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(Text(c.date));
    const AribDateTime t = Record(c.date);
    EXPECT_EQ(APP_Time_ConvertToSecond(&t), c.seconds);
    AribDateTime back{};
    back.week = 0x5A;  // left as it was
    ASSERT_EQ(APP_Time_ConvertToSysDate(c.seconds, &back), 0);
    EXPECT_EQ(Text(back), Text(c.date));
    EXPECT_EQ(back.week, 0x5A);
  }
  EXPECT_EQ(APP_Time_ConvertToSysDate(0, nullptr), -1);
}

TEST_P(Time, TheCurrentTimeAsEightBytes) {
  const ConversionCase& c = kConversions[2];
  Now(c.date);
  unsigned char bytes[8];
  ASSERT_EQ(APP_Arib_GetTime(bytes), 0);
  const unsigned char expected[8] = {static_cast<unsigned char>(c.date.year >> 8), static_cast<unsigned char>(c.date.year),
                                     static_cast<unsigned char>(c.date.month),     static_cast<unsigned char>(c.date.day),
                                     static_cast<unsigned char>(c.weekday),        static_cast<unsigned char>(c.date.hour),
                                     static_cast<unsigned char>(c.date.minute),    static_cast<unsigned char>(c.date.second)};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  EXPECT_EQ(APP_Arib_GetTime(nullptr), -1);
}

TEST_P(Time, TheScheduleCompareLooksAtYearToMinute) {
  const AribDateTime base = Record({2024, 3, 10, 2, 0, 30});
  struct {
    Date other;
    int sign;
  } cases[] = {{{2024, 3, 10, 2, 0, 59}, 0},  {{2024, 3, 10, 2, 1, 0}, -1}, {{2023, 12, 31, 23, 59, 0}, 1},
               {{2024, 4, 1, 0, 0, 0}, -1},   {{2024, 3, 9, 23, 0, 0}, 1}};
  for (const auto& c : cases) {
    const AribDateTime other = Record(c.other);
    const int r = APP_Time_SDTTCompareTime(&base, &other);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << Text(c.other);
  }
}

// ---------------------------------------------------------------- the clock's source

TEST_P(Time, TheMicrocontrollerClockIsUsedUnlessItWasReset) {
  for (const McuClockCase& c : kMcuClock) {
    SCOPED_TRACE(Text(c.date));
    apptime::ResetForTest();
    timefake::Reset();
    sim_->Update([&](mcusim::McuState& s) { s.clock_seconds = c.seconds; });
    APP_Time_GetMCUUTCTime();
    APP_Time_Init();
    if (!c.used) {
      EXPECT_TRUE(timefake::S().clock_sets.empty());
      EXPECT_EQ(APP_Time_IsSystemTimeUpdated(), 0);
      continue;
    }
    ASSERT_EQ(timefake::S().clock_sets.size(), 1u);
    // The simulator's clock runs on: the record is the one set, give or take the seconds the read took.
    const AribDateTime& set = timefake::S().clock_sets[0];
    const int64_t drift = APP_Time_ConvertToSecond(&set) - c.seconds;
    EXPECT_GE(drift, 0);
    EXPECT_LE(drift, 2);
    EXPECT_EQ(APP_Time_IsSystemTimeUpdated(), 1);
    // A clock taken from the microcontroller never runs the download check.
    EXPECT_TRUE(timefake::CallsTo("APP_SYS_SendNotify").empty());
  }
}

TEST_P(Time, TheFirstBroadcastTimeRunsTheDownloadCheckOnce) {
  Now({2024, 3, 10, 1, 59, 0});
  timefake::S().es_time = static_cast<uint32_t>(kEsStored);  // ahead of now
  EXPECT_EQ(APP_Time_UpdateSystemTime(0, 1), 0);             // the microcontroller's clock: no check
  EXPECT_TRUE(timefake::CallsTo("APP_SYS_SendNotify").empty());
  static const uint8_t tot[5] = {0xE7, 0x5C, 0x01, 0x59, 0x00};
  APP_Arib_TimeInfoNotify_Arib(tot);
  APP_Arib_TimeInfoNotify_Arib(tot);
  EXPECT_EQ(APP_Time_UpdateSystemTime(1, 0), 1);
  EXPECT_EQ(timefake::CallsTo("APP_SYS_SendNotify"), std::vector<std::string>{"APP_SYS_SendNotify 0x200012"});
}

TEST_P(Time, TheDownloadCheckPostsOnlyForATimeAheadWithAutoDownloadOn) {
  struct {
    uint8_t auto_download;
    int64_t stored;
    bool posted;
  } cases[] = {{1, kEsStored, true}, {0, kEsStored, false}, {1, 0, false}, {1, kListsPast, false}};
  for (const auto& c : cases) {
    apptime::ResetForTest();
    timefake::Reset();
    Now({2024, 3, 10, 1, 59, 0});
    timefake::S().auto_download = c.auto_download;
    timefake::S().es_time = static_cast<uint32_t>(c.stored);
    EXPECT_EQ(APP_Time_UpdateSystemTime(1, 0), 1);
    EXPECT_EQ(timefake::CallsTo("APP_SYS_SendNotify").size(), c.posted ? 1u : 0u)
        << int(c.auto_download) << " " << c.stored;
  }
}

// TOTs arrive on the toolkit's threads: however they meet, the check runs once.
TEST_P(Time, BroadcastTimesOnSeveralThreadsRunTheCheckOnce) {
  Now({2024, 3, 10, 1, 59, 0});
  timefake::S().es_time = static_cast<uint32_t>(kEsStored);
  static const uint8_t tot[5] = {0xE7, 0x5C, 0x01, 0x59, 0x00};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int n = 0; n < 50; ++n) APP_Arib_TimeInfoNotify_Arib(tot);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(timefake::CallsTo("APP_SYS_SendNotify").size(), 1u);
}

TEST_P(Time, AFailedConversionLeavesTheClockUnset) {
  static const uint8_t damaged[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  APP_Arib_TimeInfoNotify_Arib(damaged);
  APP_Arib_TimeInfoNotify_Arib(nullptr);
  EXPECT_EQ(APP_Time_IsSystemTimeUpdated(), 0);
  EXPECT_EQ(APP_Time_UpdateSystemTime(0, 0), 0);  // the check has not run
}

// ---------------------------------------------------------------- stand-by: nothing before the clock

TEST_P(Time, NothingReachesTheMicrocontrollerBeforeTheClockIsSet) {
  Now({2024, 3, 10, 1, 59, 0});
  const size_t before = sim_->Commands().size();
  EXPECT_EQ(APP_Time_Store(), 1);
  EXPECT_EQ(APP_Time_SetAutoTurnOn2MCU(), -1);
  EXPECT_EQ(APP_Time_SetServiceTime2MCU(), -1);
  EXPECT_TRUE(CodesSince(before).empty());
}

TEST_P(Time, TheStoredClockIsTheToolkitsLocalTime) {
  for (const ConversionCase& c : {kConversions[2], kConversions[3], kConversions[4]}) {
    SCOPED_TRACE(Text(c.date));
    Now(c.date);
    ClockFromBroadcast();
    EXPECT_EQ(APP_Time_Store(), 0);
    const int64_t clock = Settled().clock_seconds;
    EXPECT_GE(clock, c.seconds);  // the simulator's clock runs on from the value written
    EXPECT_LE(clock, c.seconds + 2);
  }
}

// ---------------------------------------------------------------- automatic power-on

TEST_P(Time, ThePowerOnWakeUpMovesToTomorrowWhenLessThanFiveSecondsAhead) {
  timefake::S().auto_on_time = Record({2000, 1, 1, 7, 0, 0});
  for (const PowerOnCase& c : kPowerOn) {
    SCOPED_TRACE(Text(c.now));
    Now(c.now);
    ClockFromBroadcast();
    EXPECT_EQ(APP_Time_SetAutoTurnOn2MCU(), 0);
    EXPECT_EQ(Wake(kWakePowerOn), Text(c.wake));
  }
  timefake::S().auto_on_mode = 0;
  EXPECT_EQ(APP_Time_SetAutoTurnOn2MCU(), 0);
  EXPECT_EQ(Wake(kWakePowerOn), "cleared");
}

// The link answers -1 to every clear; switching the power-on off still succeeds once it is sent.
TEST_P(Time, SwitchingThePowerOnOffClearsTheWakeUpAndSucceeds) {
  EXPECT_EQ(APP_Time_SetAutoTurnOnMode(0), 0);
  EXPECT_EQ(Wake(kWakePowerOn), "cleared");
  EXPECT_EQ(APP_Time_SetAutoTurnOnMode(1), 0);
  EXPECT_EQ(timefake::CallsTo("APP_CFG_SetAutoTurnOnMode"),
            (std::vector<std::string>{"APP_CFG_SetAutoTurnOnMode 0", "APP_CFG_SetAutoTurnOnMode 1"}));
  int32_t mode = -1;
  EXPECT_EQ(APP_Time_GetAutoTurnOnMode(&mode), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(Wake(kWakePowerOn), "cleared");  // mode 1 only stores
}

// ---------------------------------------------------------------- the programme guide

TEST_P(Time, TheGuideDownloadTimeFromTheThreeDailySlots) {
  for (const EpgCase& c : kEpg) {
    SCOPED_TRACE(Text(c.now) + (c.finished ? " finished " + Text(c.last) : ""));
    Now(c.now);
    ClockFromBroadcast();
    timefake::S().epg_finished = static_cast<uint8_t>(c.finished);
    timefake::S().epg_last = Record(c.last);
    AribDateTime epg{};
    ASSERT_EQ(APP_Time_GetEPGDownloadTime(&epg), 0);
    EXPECT_EQ(Text(epg), Text(c.epg));
    // The same time is the guide's wake-up.
    timefake::S().epg_finished = static_cast<uint8_t>(c.finished);
    ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
    EXPECT_EQ(Wake(kWakeEpg), Text(c.epg));
    // A download finished on another day is forgotten.
    EXPECT_EQ(timefake::S().epg_finished, c.finished && c.last.day == c.now.day ? 1 : 0);
  }
  timefake::S().epg_status = 0;
  ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
  EXPECT_EQ(Wake(kWakeEpg), "cleared");
}

// ---------------------------------------------------------------- the receiver software

TEST_P(Time, AnAnnouncedStartTooCloseHandsTheToolkitTheSecondStart) {
  for (const EsCase& c : kEs) {
    SCOPED_TRACE(Text(c.first));
    apptime::ResetForTest();
    timefake::Reset();
    Now(c.now);
    ClockFromBroadcast();
    ASSERT_EQ(APP_Time_SetESDownloadTime(Record(c.first), Record(c.second)), 0);
    ASSERT_NE(APP_Time_GetESDownloadTime(), nullptr);
    EXPECT_EQ(Text(APP_Time_GetESDownloadTime()[1]), Text(c.second));
    ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
    EXPECT_EQ(Wake(kWakeEs), Text(c.wake));
    if (c.second_to_toolkit) {
      ASSERT_EQ(timefake::S().download_times.size(), 1u);
      EXPECT_EQ(Text(timefake::S().download_times[0]), Text(c.second));
    } else {
      EXPECT_TRUE(timefake::S().download_times.empty());
    }
  }
}

TEST_P(Time, TheSoftwareWakeUpWithoutAnAnnouncement) {
  const Date now = {2024, 3, 10, 1, 50, 0};  // the stored time is 10 minutes 30 s ahead
  struct {
    uint8_t auto_download;
    int64_t stored;
    std::string wake;
  } cases[] = {{1, kEsStored, Text(Date{2024, 3, 10, 1, 58, 30})},  // stored 02:00:30, 2 minutes early
               {1, 0, "cleared"},
               {1, kListsPast, "cleared"},
               {0, kEsStored, "cleared"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Now(now);
    ClockFromBroadcast();
    timefake::S().auto_download = c.auto_download;
    timefake::S().es_time = static_cast<uint32_t>(c.stored);
    ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
    EXPECT_EQ(Wake(kWakeEs), c.wake);
  }
}

TEST_P(Time, TheUisMessageNamesTheStoredTimeLessThreeMinutes) {
  EXPECT_EQ(APP_Time_GetESDownloadTimeForESMessage(), nullptr);
  timefake::S().es_time = static_cast<uint32_t>(kEsStored);
  const AribDateTime* at = APP_Time_GetESDownloadTimeForESMessage();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(Text(*at), Text(kEsMessage));
  EXPECT_EQ(at->week, kEsMessageWeekday);
}

// ---------------------------------------------------------------- frequency lists and logos

TEST_P(Time, APassedFrequencyListTimeIsTriedAnHourFromNow) {
  Now(kListsNow);
  ClockFromBroadcast();
  timefake::S().fl_time = static_cast<uint32_t>(kListsPast);
  ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
  EXPECT_EQ(Wake(kWakeLists), Text(kListsWake));
  EXPECT_EQ(timefake::S().fl_time, static_cast<uint32_t>(kListsWakeSeconds));
  timefake::S().fl_time = 0;
  ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
  EXPECT_EQ(Wake(kWakeLists), "cleared");
  // An announced time ahead is the wake-up as it stands (and stored).
  const AribDateTime announced = Record({2024, 3, 12, 4, 0, 0});
  ASSERT_EQ(APP_Time_SetFreqListTime(announced), 0);
  EXPECT_EQ(timefake::S().fl_time, static_cast<uint32_t>(APP_Time_ConvertToSecond(&announced)));
  ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
  EXPECT_EQ(Wake(kWakeLists), Text(announced));
}

TEST_P(Time, TheLogoWakeUpsComeBeforeTheFirstGuideDownloadAfterTheAnnouncedTime) {
  for (const LogoCase& c : kLogo) {
    SCOPED_TRACE(Text(c.announced));
    apptime::ResetForTest();
    timefake::Reset();
    Now(kLogoNow);
    ClockFromBroadcast();
    ASSERT_EQ(APP_Time_SetBSLogoTime(Record(c.announced)), 0);
    ASSERT_EQ(APP_Time_SetCSLogoTime(Record(c.announced)), 0);
    ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
    const mcusim::McuState s = Settled();
    EXPECT_EQ(Text(s.service[kWakeBsLogo]), Text(c.bs_wake));
    EXPECT_EQ(Text(s.service[kWakeCsLogo]), Text(c.cs_wake));
    // Stored, for the next stand-by without an announcement.
    const AribDateTime bs = Record(c.bs_wake), cs = Record(c.cs_wake);
    EXPECT_EQ(timefake::S().bs_time, static_cast<uint32_t>(APP_Time_ConvertToSecond(&bs)));
    EXPECT_EQ(timefake::S().cs_time, static_cast<uint32_t>(APP_Time_ConvertToSecond(&cs)));
  }
}

TEST_P(Time, StoredLogoTimesAreProgrammedAgainWhileAhead) {
  Now(kLogoNow);
  ClockFromBroadcast();
  const AribDateTime ahead = Record(kLogo[0].bs_wake);
  timefake::S().bs_time = static_cast<uint32_t>(APP_Time_ConvertToSecond(&ahead));
  timefake::S().cs_time = static_cast<uint32_t>(kListsPast);
  ASSERT_EQ(APP_Time_SetServiceTime2MCU(), 0);
  const mcusim::McuState s = Settled();
  EXPECT_EQ(Text(s.service[kWakeBsLogo]), Text(kLogo[0].bs_wake));
  EXPECT_EQ(Text(s.service[kWakeCsLogo]), "cleared");
}

// ---------------------------------------------------------------- announced times

TEST_P(Time, AnAnnouncedTimeIsKeptOnceAndOnlyWhenItDiffers) {
  AribDateTime out{};
  EXPECT_EQ(APP_Time_GetFreqListTime(&out), -1);
  // All zero on an empty module: nothing announced.
  EXPECT_EQ(APP_Time_SetFreqListTime(AribDateTime{}), 0);
  EXPECT_EQ(APP_Time_GetFreqListTime(&out), -1);
  EXPECT_EQ(APP_Time_SetESDownloadTime(AribDateTime{}, AribDateTime{}), 0);
  EXPECT_EQ(APP_Time_GetESDownloadTime(), nullptr);
  const AribDateTime t = Record({2024, 3, 12, 4, 0, 0});
  AribDateTime same_minute = t;
  same_minute.sec = 30;
  EXPECT_EQ(APP_Time_SetFreqListTime(t), 0);
  EXPECT_EQ(APP_Time_SetFreqListTime(same_minute), 0);
  EXPECT_EQ(timefake::CallsTo("APP_CFG_SetFLDownloadTime").size(), 1u);
  ASSERT_EQ(APP_Time_GetFreqListTime(&out), 0);
  EXPECT_EQ(Text(out), Text(t));
  // An earlier time replaces it as well.
  const AribDateTime earlier = Record({2024, 3, 11, 4, 0, 0});
  EXPECT_EQ(APP_Time_SetFreqListTime(earlier), 0);
  ASSERT_EQ(APP_Time_GetFreqListTime(&out), 0);
  EXPECT_EQ(Text(out), Text(earlier));
  EXPECT_EQ(APP_Time_GetBSLogoTime(&out), -1);
  EXPECT_EQ(APP_Time_SetBSLogoTime(t), 0);
  EXPECT_EQ(APP_Time_GetBSLogoTime(&out), 0);
  EXPECT_EQ(APP_Time_GetCSLogoTime(&out), -1);
  EXPECT_EQ(APP_Time_GetCSLogoTime(nullptr), -1);
  // The software schedule: unchanged only when both starts are; the first start is stored.
  EXPECT_EQ(APP_Time_SetESDownloadTime(t, t), 0);
  EXPECT_EQ(APP_Time_SetESDownloadTime(t, t), 0);
  EXPECT_EQ(APP_Time_SetESDownloadTime(t, earlier), 0);
  EXPECT_EQ(timefake::CallsTo("APP_CFG_SetESDownloadTime").size(), 2u);
  EXPECT_EQ(timefake::S().es_time, static_cast<uint32_t>(APP_Time_ConvertToSecond(&t)));
}

// ---------------------------------------------------------------- settings and the UI's entry points

TEST_P(Time, TheSleepTimerAndThePowerSettings) {
  EXPECT_EQ(APP_Time_GetSleepTime(), 0);
  EXPECT_EQ(APP_Time_SetSleepTime(90), 0);
  EXPECT_EQ(APP_Time_GetSleepTime(), 90);
  EXPECT_EQ(APP_Time_SetAutoTurnOffMode(1), 0);
  int32_t mode = 0;
  EXPECT_EQ(APP_Time_GetAutoTurnOffMode(&mode), 0);
  EXPECT_EQ(mode, 1);
  const AribDateTime on = Record({2000, 1, 1, 6, 45, 0});
  EXPECT_EQ(APP_Time_SetAutoTurnOnTime(&on), 0);
  AribDateTime back{};
  EXPECT_EQ(APP_Time_GetAutoTurnOnTime(&back), 0);
  EXPECT_EQ(Text(back), Text(on));
}

TEST_P(Time, TheUisEntryPointsReachTheirServices) {
  EXPECT_EQ(Pelo_SourceItem(0), 113);
  EXPECT_EQ(Pelo_SourceItem(1), 451);
  EXPECT_EQ(Pelo_TunePreChan(), 7);
  EXPECT_EQ(Pelo_TuneNextChan(), 8);
  EXPECT_EQ(Pelo_CancelAutoScan(), 9);
  EXPECT_EQ(Pelo_StartAutoScan(0x101), 10);  // the low 8 bits
  EXPECT_EQ(timefake::S().calls,
            (std::vector<std::string>{"APP_Input_GetInputSrcID 0", "APP_Input_GetInputSrcID 1", "APP_Chan_TunePreChan",
                                      "APP_Chan_TuneNextChan", "APP_Scan_CancelAutoScan", "APP_Scan_StartAutoScan 1"}));
}

// ---------------------------------------------------------------- a clock that cannot be read

// A read that got no answer is not a time: the clock is not set to the epoch.
TEST(TimeLink, AnUnansweredClockReadLeavesTheClockAlone) {
  timefake::Reset();
  apptime::ResetForTest();
  mcusim::LinkBench bench;
  ASSERT_TRUE(bench.Start());
  bench.sim().SetNoReply(true);
  APP_Time_GetMCUUTCTime();
  bench.sim().SetNoReply(false);
  APP_Time_Init();
  EXPECT_TRUE(timefake::S().clock_sets.empty());
  EXPECT_EQ(APP_Time_IsSystemTimeUpdated(), 0);
  bench.Stop();
  apptime::ResetForTest();
}

}  // namespace
