// Event-by-event steps along a service row and the hour-window queries, over the guide's fakes: the
// page window moves an hour at its edges, reloading only when it leaves the loaded 3-hour range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "epg_guide_fake.h"

namespace {

using epgfake::At;
using epgfake::Unimin;

constexpr uint16_t kSid = 0x400;
const std::vector<uint16_t> kTwo = {kSid, 0x401};

// DayChanged appends in call order and the tests compare the whole vector, so an extra or repeated
// call fails them as much as a missing one.
std::vector<std::pair<int, int>> g_day_changes;
void DayChanged(int day, int zero) { g_day_changes.push_back({day, zero}); }

class EpgStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    epgfake::Reset();  // 2024-05-14 10:40
    g_day_changes.clear();
  }
  void TearDown() override { ap_epg_clear_page(); }

  // Schedules hourly programmes (id = hour) of the day offset from `from` to `to` hours, then opens
  // the page and moves it to the window.
  void Open(int day, int start_hour, int hours) {
    // Programmes must be added with Add before this call, since none are scheduled here.
    // OpenAirPage starts the page at the clock's hour, so SetPageWindow then moves it to the hour
    // and day asked for, and the assertions confirm that before any step is measured.
    ASSERT_EQ(epgfake::OpenAirPage(kTwo, kSid, 2, hours), 0);
    ap_epg_set_daychange_callback(DayChanged);
    ASSERT_EQ(APP_EPG_SetPageWindow(start_hour, hours, kSid, 2, day), 0);
    ASSERT_EQ(pageEPG.day_idx, day);
    ASSERT_EQ(pageEPG.start_hour, start_hour);
  }
  static void Add(uint16_t eid, int day, int hour, int minute, int minutes) {
    epgfake::AddSchedule(0, At(kSid, eid, 2024, 5, 14 + day, hour, minute, minutes));
  }
  // Tests take this count before a step and compare it afterwards: an unchanged count means the
  // step was answered from what the page already held.
  static size_t Reads() { return epgtk::S().requests.size(); }

  EPG_EventBInfo out_{};
};

// The page covers 20:00-24:00 of day 7. The 22:00 programme runs to its end and there is no later
// hour to move to, so the step answers -2, distinct from the -1 for a service off the page.
TEST_F(EpgStepTest, NextAtTheLastDaysLastHoursStops) {
  Add(1, 7, 20, 0, 120);
  Add(2, 7, 22, 0, 120);
  Open(7, 20, 4);
  EXPECT_EQ(APP_EPG_GetNextEventBInfo(kSid, Unimin(2024, 5, 21, 22, 0), &out_), -2);
  EXPECT_EQ(pageEPG.day_idx, 7);
  EXPECT_EQ(pageEPG.start_hour, 20);
  // From the first programme the next is the second, on the page as it is.
  ASSERT_EQ(APP_EPG_GetNextEventBInfo(kSid, Unimin(2024, 5, 21, 20, 0), &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 21, 22, 0));
}

// 22:00-23:30, 23:30-00:30, 00:30-01:30, 01:30-03:00, 03:00-05:00 across midnight.
class EpgStepMidnight : public EpgStepTest {
 protected:
  // The base SetUp has to run first, because its Reset would drop programmes added before it.
  void SetUp() override {
    EpgStepTest::SetUp();
    Add(1, 0, 22, 0, 90);
    Add(2, 0, 23, 30, 60);
    Add(3, 1, 0, 30, 60);
    Add(4, 1, 1, 30, 90);
    Add(5, 1, 3, 0, 120);
  }
};

// Loading goes by 3-hour blocks, so 23:00-03:00 holds 21:00-03:00. The step to 03:00 moves the
// window to 00:00-04:00, whose last hour lies in the next block and forces a reload.
TEST_F(EpgStepMidnight, AFourHourPageMovesToTheNextDayAndReloads) {
  Open(0, 23, 4);
  const size_t reads = Reads();
  ASSERT_EQ(APP_EPG_GetNextEventBInfo(kSid, Unimin(2024, 5, 15, 1, 30), &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 15, 3, 0));
  EXPECT_EQ(pageEPG.day_idx, 1);
  EXPECT_EQ(pageEPG.start_hour, 0);
  EXPECT_EQ(pageEPG.start_time, Unimin(2024, 5, 15, 0, 0));
  EXPECT_EQ(g_day_changes, (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_GT(Reads(), reads);
}

// The window 23:00-01:00 holds the same blocks, 21:00-03:00. Moving to 00:00-02:00 stays inside
// them, so the day changes and is reported without one more request.
TEST_F(EpgStepMidnight, ATwoHourPageOnlyMovesItsWindow) {
  Open(0, 23, 2);
  const size_t reads = Reads();
  ASSERT_EQ(APP_EPG_GetNextEventBInfo(kSid, Unimin(2024, 5, 15, 0, 30), &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 15, 1, 30));
  EXPECT_EQ(pageEPG.day_idx, 1);
  EXPECT_EQ(pageEPG.start_hour, 0);
  EXPECT_EQ(pageEPG.start_time, Unimin(2024, 5, 15, 0, 0));
  EXPECT_EQ(g_day_changes, (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_EQ(Reads(), reads);
}

// Hourly programmes 12:00 .. 20:00; a 4-hour page from 13:00 has 12:00-18:00 loaded.
TEST_F(EpgStepTest, AStepInsideTheLoadedHoursOnlyMovesTheWindow) {
  for (int h = 12; h <= 20; ++h) Add(static_cast<uint16_t>(h), 0, h, 0, 60);
  Open(0, 13, 4);
  ASSERT_EQ(pageEPG.align_start_hour, 12);
  ASSERT_EQ(pageEPG.align_hour_num, 6);
  size_t reads = Reads();
  // The 17:00 programme begins where the window 13:00-17:00 ends, so the window moves one hour, to
  // 14:00-18:00, which is still loaded.
  ASSERT_EQ(APP_EPG_GetNextEventBInfo(kSid, Unimin(2024, 5, 14, 16, 0), &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 17, 0));
  EXPECT_EQ(pageEPG.start_hour, 14);
  EXPECT_EQ(Reads(), reads);
  // From 14:00 the next window (15:00-19:00) leaves the loaded hours.
  reads = Reads();
  ASSERT_EQ(APP_EPG_GetNextEventBInfo(kSid, Unimin(2024, 5, 14, 17, 0), &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 18, 0));
  EXPECT_EQ(pageEPG.start_hour, 15);
  EXPECT_GT(Reads(), reads);
  // A service off the page has no row to step in.
  EXPECT_EQ(APP_EPG_GetNextEventBInfo(0x999, Unimin(2024, 5, 14, 17, 0), &out_), -1);
}

// With the clock at 10:40, hour 10 is the earliest start for today: a step back from the first
// programme answers -1 and moves nothing.
TEST_F(EpgStepTest, PreviousStopsAtTheCurrentHourOfToday) {
  Add(10, 0, 10, 0, 60);
  Add(11, 0, 11, 0, 60);
  Open(0, 10, 3);
  EXPECT_EQ(APP_EPG_GetPreEventBInfo(kSid, Unimin(2024, 5, 14, 10, 0), &out_), -1);
  EXPECT_EQ(pageEPG.start_hour, 10);
  ASSERT_EQ(APP_EPG_GetPreEventBInfo(kSid, Unimin(2024, 5, 14, 11, 0), &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 10, 0));
}

// The window moves back from 00:00 on 16 May to 23:00 on 15 May, outside the loaded block. Open
// took the page from day 0 to day 2 with the callback already set, yet only the step's change is
// expected: setting a window directly is not reported.
TEST_F(EpgStepTest, PreviousFromMidnightOfDayTwoReloadsDayOneAtEleven) {
  Add(1, 1, 22, 0, 60);
  Add(2, 1, 23, 0, 60);
  Add(3, 2, 0, 0, 60);
  Add(4, 2, 1, 0, 60);
  Open(2, 0, 3);
  const size_t reads = Reads();
  ASSERT_EQ(APP_EPG_GetPreEventBInfo(kSid, Unimin(2024, 5, 16, 0, 0), &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 15, 23, 0));
  EXPECT_EQ(pageEPG.day_idx, 1);
  EXPECT_EQ(pageEPG.start_hour, 23);
  EXPECT_EQ(pageEPG.start_time, Unimin(2024, 5, 15, 23, 0));
  EXPECT_EQ(g_day_changes, (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_GT(Reads(), reads);
}

// 09:00-09:30, 09:30-11:00, 11:00-12:00 on a page of 09:00-12:00 opened before it.
TEST_F(EpgStepTest, TheHourQueriesCountWhatOverlapsEachHour) {
  // The clock is set before the page opens because the page takes its first hour from it: 08:05
  // gives hour 8, one before the window the queries ask for.
  epgfake::SetNow(2024, 5, 14, 8, 5);
  Add(1, 0, 9, 0, 30);
  Add(2, 0, 9, 30, 90);
  Add(3, 0, 11, 0, 60);
  ASSERT_EQ(epgfake::OpenAirPage(kTwo, kSid, 2, 3), 0);
  ASSERT_EQ(pageEPG.start_hour, 8);
  struct Hour {
    int idx;
    std::vector<int32_t> starts;
  };
  // The 09:30-11:00 programme counts in hours 0 and 1 but not in hour 2, which begins just as it
  // ends.
  const std::vector<Hour> hours = {{0, {Unimin(2024, 5, 14, 9, 0), Unimin(2024, 5, 14, 9, 30)}},
                                   {1, {Unimin(2024, 5, 14, 9, 30)}},
                                   {2, {Unimin(2024, 5, 14, 11, 0)}}};
  // The query is passed no buffer size, so the caller must provide enough room; the fullest hour
  // here has two programmes.
  std::vector<EPG_EventBInfo> out(30);
  for (const Hour& h : hours) {
    SCOPED_TRACE(h.idx);
    const int n = APP_EPG_GetEventsCntBInfoInHour(kSid, 9, 3, h.idx, out.data());
    ASSERT_EQ(n, static_cast<int>(h.starts.size()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i].start_time.uniMin, h.starts[i]);
  }
  EXPECT_EQ(pageEPG.start_hour, 9);  // the page followed the asked window
  EXPECT_EQ(APP_EPG_GetEventsCntBInfoInHour(kSid, 9, 3, 3, out.data()), -1);
  // Over the whole window a programme counts once, giving 3, although the hourly counts 2, 1 and 1
  // add up to 4.
  EXPECT_EQ(APP_EPG_GetEventCntInHours(kSid, 9, 3, 0), 3);
  ASSERT_EQ(APP_EPG_GetEventBInfoByIdxInHours(kSid, 9, 3, 1, &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 9, 30));
  EXPECT_EQ(APP_EPG_GetEventBInfoByIdxInHours(kSid, 9, 3, 3, &out_), -1);
  EXPECT_EQ(APP_EPG_GetEventBInfoByIdxInHours(kSid, 9, 3, -1, &out_), -1);
}

// 11:00-11:30, a 5-minute gap, 11:35-12:00, a 15-minute gap, 12:15-13:00.
TEST_F(EpgStepTest, ShortGapsAreSteppedOverLongerOnesReturned) {
  Add(1, 0, 11, 0, 30);
  Add(2, 0, 11, 35, 25);
  Add(3, 0, 12, 15, 45);
  Open(0, 11, 3);
  // The third argument is the limit in minutes: the 5-minute gap is under 10 and is stepped over,
  // while the 15-minute gap from 12:00 comes back as an event with is_empty set.
  ASSERT_EQ(APP_EPG_GetNextValidEventBInfo(kSid, Unimin(2024, 5, 14, 11, 0), 10, &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 11, 35));
  EXPECT_EQ(out_.is_empty, 0);
  ASSERT_EQ(APP_EPG_GetNextValidEventBInfo(kSid, Unimin(2024, 5, 14, 11, 35), 10, &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 12, 0));
  EXPECT_EQ(out_.is_empty, 1);
  ASSERT_EQ(APP_EPG_GetPreValidEventBInfo(kSid, Unimin(2024, 5, 14, 11, 35), 10, &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 11, 0));
  EXPECT_EQ(APP_EPG_GetPreValidEventBInfo(kSid, Unimin(2024, 5, 14, 11, 35), 10, nullptr), -1);
}

// Two empty events of no length at the same minute: a step from the first answers the second, which
// starts where the step began. The skip stops there instead of stepping for ever.
TEST_F(EpgStepTest, TheGapSkipStopsWhenAStepMakesNoProgress) {
  Add(1, 0, 11, 0, 30);
  Add(2, 0, 11, 30, 30);
  Add(3, 0, 12, 0, 60);
  Open(0, 11, 3);
  const int row = ap_epg_get_idxofpage_by_serviceid(kSid);
  ASSERT_GE(row, 0);
  APEvt* e = pageEPG.events[row];
  ASSERT_EQ(e[1].start_time.uniMin, Unimin(2024, 5, 14, 11, 30));
  for (int i : {1, 2}) {
    // The gap is built in a local because e[1] is both the source of the times and the first entry
    // overwritten. Equal start and end make its length zero, below the limit of 10.
    APEvt gap;
    ap_epg_construct_one_emptyevent(&e[1].start_time, &e[1].start_time, &gap);
    e[i] = gap;
  }
  ap_epg_update_shownevents(row);
  ASSERT_EQ(APP_EPG_GetNextValidEventBInfo(kSid, Unimin(2024, 5, 14, 11, 0), 10, &out_), 0);
  EXPECT_EQ(out_.start_time.uniMin, Unimin(2024, 5, 14, 11, 30));
  EXPECT_EQ(out_.is_empty, 1);
}

TEST_F(EpgStepTest, SettingTheSameWindowLoadsNothing) {
  Add(10, 0, 10, 0, 60);
  Open(0, 12, 3);
  const size_t reads = Reads();
  // A day of -1 keeps the page's day, so nothing differs and nothing is read. With the same hours,
  // a new day alone is enough to reload.
  EXPECT_EQ(APP_EPG_SetPageWindow(12, 3, kSid, 2, -1), 0);
  EXPECT_EQ(Reads(), reads);
  EXPECT_EQ(APP_EPG_SetPageWindow(12, 3, kSid, 2, 1), 0);
  EXPECT_EQ(pageEPG.day_idx, 1);
  EXPECT_GT(Reads(), reads);
}

}  // namespace
