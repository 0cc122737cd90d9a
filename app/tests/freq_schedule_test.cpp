// The frequency-change schedule over a scripted toolkit record: which change the set wakes up for,
// the period's start and end, and the record's counts taken no further than the record goes. Every
// test runs under UTC, Asia/Tokyo and a zone with summer time: nothing may depend on the host zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "APP_system.h"
#include "MessageCapture.h"
#include "freq_schedule_fakes.h"

namespace {

using freqfake::Date;
using freqfake::Given;

// Tests fill this by position: {date, 14, 27, 31, false} is 14 days of simulcast, channel 27 to
// 31, still pending.
struct Change {
  AribDateTime effective;
  uint8_t days;  // simulcast
  uint8_t old_ch, new_ch;
  bool done;
};

// Zero-padded, unlike the module's log lines: the same moment is "2027-01-05 04:00:00" here and
// "2027-1-5 4:0" there, so the two forms can't be compared directly.
std::string Text(const AribDateTime& t) {
  char s[40];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.min, t.sec);
  return s;
}

// The schedule and period live in the module, and TZ and the trace level in the process, so they
// outlast a test. SetUp saves or clears each and TearDown undoes it; otherwise one zone's run
// would leak into the next.
class FreqSchedule : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The value is copied into a string because setenv may invalidate the pointer getenv returned.
    // had_tz_ keeps "unset" apart from "set but empty".
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) saved_tz_ = tz;
    setenv("TZ", GetParam(), 1);
    // Makes the C library take up the new TZ; without it the local-time functions could go on
    // using the previous zone.
    tzset();
    saved_level_ = trace_levels[3];
    trace_levels[3] = 1;
    Fresh();
  }
  void TearDown() override {
    Clean();
    trace_levels[3] = saved_level_;
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static void Clean() {
    // Reset() clears only the fakes. The module's own schedule and period have to be emptied
    // through its setters, the period with zero dates for both ends.
    APP_SYS_SetFreqUpSchedule(nullptr, 0);
    const AribDateTime zero{};
    APP_SYS_SetFreqUpPeriod(&zero, &zero);
    freqfake::Reset();
  }
  // A fresh start at 2026-12-16 15:00.
  static void Fresh() {
    Clean();
    // Every relative case counts from this moment: "tomorrow" is 2026-12-17, and a period is over
    // once its end is not later than 15:00 on the 16th.
    Given().now = Date(2026, 12, 16, 15, 0);
  }
  // Appends the changes as one area of the toolkit's record.
  static void Area(uint8_t area, uint8_t version, const std::vector<Change>& changes) {
    // Each call fills the next free slot and raises area_num, so the order of calls is the order
    // of areas. Nothing is checked here: keep to 64 areas and 50 changes each.
    TTK_FreqUpInfo& info = *Given().info;
    TTK_FreqUpArea& a = info.areas[info.area_num++];
    a.area = area;
    a.list_version = version;
    a.entry_num = static_cast<uint32_t>(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
      TTK_FreqUpEntry& e = a.entries[i];
      e.effective_time = changes[i].effective;
      e.simul_duration = changes[i].days;
      e.old_phy_ch = changes[i].old_ch;
      e.new_phy_ch = changes[i].new_ch;
      e.done = changes[i].done ? 1 : 0;
    }
  }
  // Fetches the record and works out the schedule: its result.
  static int Run() {
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. The
    // caller therefore sees only the second step's result, and that step works on what the first
    // one fetched.
    EXPECT_EQ(APP_SYS_UpdateCurrentAreaFreqUpInfo(), 0);
    return APP_SYS_SetEffectiveFreqSchedule();
  }
  static std::vector<std::string> WakeUps() {
    std::vector<std::string> out;
    // The recorded times pile up until Reset(), so a second Run() without Fresh() adds to the
    // first one's.
    for (const AribDateTime& t : freqfake::FreqListTimes()) out.push_back(Text(t));
    return out;
  }
  static std::string Start() {
    AribDateTime t{};
    EXPECT_EQ(APP_SYS_GetFreqUpStartTime(&t), 0);
    return Text(t);
  }
  static std::string End() {
    AribDateTime t{};
    EXPECT_EQ(APP_SYS_GetFreqUpEndTime(&t), 0);
    return Text(t);
  }
  // The log lines holding `text`, in order.
  static std::vector<std::string> Lines(utiltest::MessageCapture& log, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : log.Lines())
      if (l.text.find(text) != std::string::npos) out.push_back(l.text);
    return out;
  }

  int saved_level_ = 0;
  bool had_tz_ = false;
  std::string saved_tz_;
};

// The change is still ahead, so its own date is the wake-up. The end is 17 December plus 14 days,
// which is the 31st, plus 2 days, which crosses into the new year.
TEST_P(FreqSchedule, APendingChangeTomorrowIsTheWakeUpAndSetsThePeriod) {
  Area(0x41, 3, {{Date(2026, 12, 17, 10, 0), 14, 27, 31, false}});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(WakeUps(), std::vector<std::string>{"2026-12-17 10:00:00"});
  EXPECT_EQ(Start(), "2026-12-17 10:00:00");
  EXPECT_EQ(End(), "2027-01-02 10:00:00") << "14 days of simulcast and 2 more";
}

TEST_P(FreqSchedule, TheSortIsStableAndTheWalkTakesTheFirstPendingChange) {
  // Two areas, out of date order; three changes on one date keep the areas' order.
  const AribDateTime same = Date(2027, 1, 20, 4, 0);
  // The durations 1, 2 and 3 on the shared date act as labels for input order: the sort has to
  // keep them in that order although they come from two areas.
  Area(0x41, 1, {{Date(2027, 2, 1, 4, 0), 10, 40, 41, false}, {same, 1, 20, 21, true}});
  Area(0x42, 1, {{same, 2, 22, 23, true}, {Date(2027, 1, 5, 4, 0), 3, 50, 51, true}, {same, 3, 24, 25, false}});
  utiltest::MessageCapture log;
  ASSERT_EQ(Run(), 0);
  const std::vector<std::string> sorted = Lines(log, "Schedule Lists");
  ASSERT_EQ(sorted.size(), 5u);
  EXPECT_NE(sorted[0].find("[2027-1-5 4:0], simul_duration=3"), std::string::npos) << sorted[0];
  EXPECT_NE(sorted[1].find("simul_duration=1"), std::string::npos) << sorted[1];
  EXPECT_NE(sorted[2].find("simul_duration=2"), std::string::npos) << sorted[2];
  EXPECT_NE(sorted[3].find("simul_duration=3"), std::string::npos) << sorted[3];
  EXPECT_NE(sorted[4].find("[2027-2-1 4:0], simul_duration=10"), std::string::npos) << sorted[4];
  // The done ones are passed; the walk stops at the first pending one.
  const std::vector<std::string> walked = Lines(log, "repack from");
  // Five changes are sorted but only four are walked: three done ones, then the pending ch24 one,
  // where the walk ends. The 1 February change is never reached.
  ASSERT_EQ(walked.size(), 4u);
  EXPECT_NE(walked[0].find("succeed to repack from ch50 to ch51"), std::string::npos);
  EXPECT_NE(walked[1].find("succeed to repack from ch20 to ch21"), std::string::npos);
  EXPECT_NE(walked[2].find("succeed to repack from ch22 to ch23"), std::string::npos);
  EXPECT_NE(walked[3].find("Failed to repack from ch24 to ch25"), std::string::npos);
  EXPECT_EQ(WakeUps(), std::vector<std::string>{"2027-01-20 04:00:00"});
  // The start is the earliest date even though that change is already done. The end comes from 1
  // February plus 10 and 2 days, later than 20 January plus 3 and 2.
  EXPECT_EQ(Start(), "2027-01-05 04:00:00");
  EXPECT_EQ(End(), "2027-02-13 04:00:00");
}

TEST_P(FreqSchedule, AnOverdueChangeInsideItsPeriodIsDoneTomorrowOrAtANearerChange) {
  struct Case {
    const char* what;
    std::vector<Change> changes;
    const char* wake;  // "" none
  };
  // An overdue change stays alive for its simulcast days plus 2. 13 November plus 32 days is 15
  // December, already past, so the walk moves on. 4 December 15:00:01 plus 12 days ends one second
  // after now, so it is retried tomorrow at its hour and minute with the seconds dropped. That
  // retry gives way to any change falling before it, even a done one: 16 December 20:00 beats 17
  // December 10:00.
  const Case cases[] = {
      {"yesterday, 30 days: tomorrow at its hour", {{Date(2026, 12, 15, 10, 0), 30, 1, 2, false}}, "2026-12-17 10:00:00"},
      {"a change before tomorrow's time comes first",
       {{Date(2026, 12, 15, 10, 0), 30, 1, 2, false}, {Date(2026, 12, 17, 8, 30), 5, 3, 4, false}},
       "2026-12-17 08:30:00"},
      {"a done change counts as nearer too",
       {{Date(2026, 12, 15, 10, 0), 30, 1, 2, false}, {Date(2026, 12, 16, 20, 0), 5, 3, 4, true}},
       "2026-12-16 20:00:00"},
      {"later changes are skipped",
       {{Date(2026, 12, 15, 23, 45), 30, 1, 2, false}, {Date(2026, 12, 18, 1, 0), 5, 3, 4, false}},
       "2026-12-17 23:45:00"},
      {"33 days ago with 30 days: over, the next pending one decides",
       {{Date(2026, 11, 13, 10, 0), 30, 1, 2, false}, {Date(2027, 1, 9, 6, 0), 5, 3, 4, false}},
       "2027-01-09 06:00:00"},
      {"the period and 2 days end one second from now: still done tomorrow",
       {{Date(2026, 12, 4, 15, 0, 1), 10, 1, 2, false}}, "2026-12-17 15:00:00"},
      {"the period and 2 days end now: over", {{Date(2026, 12, 4, 15, 0), 10, 1, 2, false}}, ""},
      {"all done", {{Date(2026, 12, 15, 10, 0), 30, 1, 2, true}, {Date(2027, 1, 9, 6, 0), 5, 3, 4, true}}, ""},
  };
  // All rows share one test, so each needs a fresh start; otherwise wake-ups and the record's
  // areas would carry over from the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Area(0x41, 1, c.changes);
    ASSERT_EQ(Run(), 0);
    // An empty string means that no wake-up may be set at all, not one with an empty time.
    const std::vector<std::string> want = *c.wake ? std::vector<std::string>{c.wake} : std::vector<std::string>{};
    EXPECT_EQ(WakeUps(), want);
    // The period is kept whether or not a change is pending.
    EXPECT_EQ(Start(), Text(c.changes.size() > 1 && freqfake::Seconds(c.changes[1].effective) <
                                                        freqfake::Seconds(c.changes[0].effective)
                                ? c.changes[1].effective
                                : c.changes[0].effective));
  }
}

// A setting of 1 means the user switched the change off. The target is worked out and logged
// before the setting is consulted, and the period is still set: 20 December plus 7 and 2 days is
// the 29th.
TEST_P(FreqSchedule, WithTheUserSettingOffTheTargetIsOnlyLogged) {
  Given().repack_setting = 1;
  Area(0x41, 1, {{Date(2026, 12, 20, 3, 0), 7, 27, 31, false}});
  utiltest::MessageCapture log;
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(WakeUps().empty());
  EXPECT_TRUE(log.Contains("Set repack effectiveDate[2026-12-20 3:0]!!!"));
  EXPECT_TRUE(log.Contains("Get user setting repack value = 1 Disalbe repack by user!!!"));
  EXPECT_EQ(Start(), "2026-12-20 03:00:00");
  EXPECT_EQ(End(), "2026-12-29 03:00:00");
}

// The three ends are 17 January (10 + 5 + 2), 6 February (5 + 30 + 2) and 11 January (8 + 1 + 2).
// Taking the end of the latest date would give 17 January, so each end has to be compared.
TEST_P(FreqSchedule, TheEndFollowsTheLatestEndNotTheLatestDate) {
  Area(0x41, 1, {{Date(2027, 1, 10, 5, 0), 5, 1, 2, false}});
  Area(0x42, 1, {{Date(2027, 1, 5, 6, 30), 30, 3, 4, false}, {Date(2027, 1, 8, 0, 0), 1, 5, 6, true}});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Start(), "2027-01-05 06:30:00");
  EXPECT_EQ(End(), "2027-02-06 06:30:00") << "2027-01-05 + 30 days + 2 days";
  EXPECT_EQ(WakeUps(), std::vector<std::string>{"2027-01-05 06:30:00"});
}

TEST_P(FreqSchedule, AreasWithoutChangesReadNothing) {
  // Two areas there, neither with a change; what lies behind their counts is not there.
  TTK_FreqUpInfo& info = *Given().info;
  // Plants two decoys: a change in area 0, whose count is 0, and a whole area at index 2, just
  // behind the area count. Reading either would produce a wake-up and a log line.
  info.area_num = 2;
  info.areas[0].entries[0].effective_time = Date(2026, 12, 20, 3, 0);
  info.areas[2].entry_num = 1;
  info.areas[2].entries[0].effective_time = Date(2026, 12, 21, 3, 0);
  // A recognisable old period. Finding it unchanged afterwards shows that a record without changes
  // leaves the period alone rather than zeroing it.
  const AribDateTime from = Date(2020, 1, 1, 0, 0), to = Date(2020, 2, 1, 0, 0);
  ASSERT_EQ(APP_SYS_SetFreqUpPeriod(&from, &to), 0);
  utiltest::MessageCapture log;
  // Areas without changes still count as information, so the result is 0; a record with no areas
  // at all gives -1 instead.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WakeUps().empty());
  EXPECT_TRUE(Lines(log, "Schedule Lists").empty());
  EXPECT_EQ(Start(), Text(from));
  EXPECT_EQ(End(), Text(to));
}

TEST_P(FreqSchedule, CountsAreTakenNoFurtherThanTheRecordGoes) {
  // The toolkit claims 200 areas of 1000 changes: 64 areas of 50 are there, and only they are read
  // (the record is on the heap at its size: a read past it is caught).
  TTK_FreqUpInfo& info = *Given().info;
  info.area_num = 200;
  for (uint32_t a = 0; a < 64; ++a) {
    info.areas[a].area = static_cast<uint8_t>(a);
    info.areas[a].list_version = static_cast<uint8_t>(a + 100);
    info.areas[a].entry_num = 1000;
    for (uint32_t i = 0; i < 50; ++i) {
      TTK_FreqUpEntry& e = info.areas[a].entries[i];
      // The remainders keep day in 1 to 28 and hour in 1 to 20, so every date is valid. Area 1
      // also yields 14 March 2027 02:00, an hour New York skips for summer time, which would
      // expose a conversion through local time.
      e.effective_time = Date(2027, 3, 1 + static_cast<int>(i % 28), 1 + static_cast<int>(a % 20), 0);
      e.simul_duration = 1;
      e.done = 1;
    }
  }
  // The only pending change sits in the very last slot that exists, so stopping one area or one
  // entry early would lose it. Its date is 22 March 04:00, from 49 % 28 and 63 % 20.
  info.areas[63].entries[49].done = 0;
  info.areas[63].entries[49].old_phy_ch = 63;
  info.areas[63].entries[49].new_phy_ch = 49;
  utiltest::MessageCapture log;
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Lines(log, "Schedule Lists").size(), 64u * 50u);
  EXPECT_EQ(Lines(log, "Failed to repack from ch63 to ch49").size(), 1u);
  ASSERT_EQ(WakeUps().size(), 1u);
  EXPECT_EQ(WakeUps()[0], Text(info.areas[63].entries[49].effective_time));
  // Area 63 is the last one present and carries version 63 + 100, so the version lookup has to
  // reach it as well.
  Given().real_area = 63;
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 163);

  // Fewer areas than the record holds: changes behind an area's count and areas behind the area
  // count are not there, however early they are.
  Fresh();
  Area(0x41, 7, {{Date(2027, 3, 1, 10, 0), 2, 1, 2, false}});
  Area(0x42, 8, {{Date(2027, 3, 2, 10, 0), 2, 3, 4, false}});
  TTK_FreqUpInfo& fewer = *Given().info;
  // Both decoys are dated before the real changes. If either were read, the start would move from
  // 1 March to 1 or 2 January.
  fewer.areas[0].entries[1].effective_time = Date(2027, 1, 1, 0, 0);
  fewer.areas[2].area = 13;
  fewer.areas[2].list_version = 99;
  fewer.areas[2].entry_num = 1;
  fewer.areas[2].entries[0].effective_time = Date(2027, 1, 2, 0, 0);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(WakeUps(), std::vector<std::string>{"2027-03-01 10:00:00"});
  EXPECT_EQ(Start(), "2027-03-01 10:00:00");
  // Area 13 exists only behind the area count, so its version 99 must not be found and the answer
  // is 0, the value for an unknown area.
  Given().real_area = 13;
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 0);
  Given().real_area = 0x42;
  EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 8);
}

TEST_P(FreqSchedule, WithoutInformationNothingChanges) {
  struct Case {
    uint32_t toolkit_result;
    uint8_t areas;
    int update_result;
  };
  // Toolkit errors come back unchanged (1 and 1501), while a successful fetch that reports no
  // areas is turned into 1.
  const Case cases[] = {{1, 1, 1}, {1501, 1, 1501}, {0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toolkit_result);
    Fresh();
    // A schedule from before: the update clears it.
    Area(0x41, 5, {{Date(2026, 12, 20, 3, 0), 7, 27, 31, false}});
    // A complete run comes first, so that there is a wake-up, a period and a version the failed
    // update could disturb.
    ASSERT_EQ(Run(), 0);
    const std::string start = Start(), end = End();
    Given().schedule_result = c.toolkit_result;
    Given().info->area_num = c.areas;
    utiltest::MessageCapture log;
    EXPECT_EQ(APP_SYS_UpdateCurrentAreaFreqUpInfo(), c.update_result);
    // The failed update has emptied the schedule, so this step finds nothing and sets no wake-up.
    // The period from the first run survives, but the area's version 5 is gone and reads as 0.
    EXPECT_EQ(APP_SYS_SetEffectiveFreqSchedule(), -1);
    EXPECT_TRUE(log.Contains("No schedule for repack!!"));
    EXPECT_EQ(WakeUps().size(), 1u) << "only the first run's";
    EXPECT_EQ(Start(), start);
    EXPECT_EQ(End(), end);
    Given().real_area = 0x41;
    EXPECT_EQ(APP_SYS_GetFreqUpVersion(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, FreqSchedule, ::testing::Values("UTC", "Asia/Tokyo", "America/New_York"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "Asia/Tokyo" becomes "Asia_Tokyo"; the slash would be rejected.
                           std::string name = info.param;
                           for (char& ch : name)
                             if (ch == '/') ch = '_';
                           return name;
                         });

}  // namespace
