// The guide's time base, the page store's ring and accessors, the event records and extended items
// built from the engine's storage, and the booking record's codec.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "corv_epg.h"
#include "epg_page_fixture.h"

namespace {

using epgtest::PageFixture;
using epgtest::SidOf;
using epgtest::U;

// ------------------------------------------------------------------ time base

TEST(EpgTime, UniminIsTimegmMinutesEveryDayOf2000To2099) {
  // tm_year counts from 1900, so 100 is the year 2000, and the zeroed tm_mon is January. tm_mday
  // has to be set to 1, since timegm would take day 0 as the day before. t0 is then 2000-01-01
  // 00:00 UTC, where unimin is 0.
  std::tm base{};
  base.tm_year = 100;
  base.tm_mday = 1;
  const time_t t0 = timegm(&base);
  for (int y = 2000; y <= 2099; y++) {
    for (int m = 1; m <= 12; m++) {
      for (int d = 1; d <= ap_epg_get_monthdays(y, m); d++) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        // Hour and minute are derived from the day, so the sweep meets varied times without two
        // more loops: day 5 gives 35 % 24 = 11 and 65 % 60 = 5, that is 11:05.
        tm.tm_hour = (d * 7) % 24;
        tm.tm_min = (d * 13) % 60;
        const time_t t = timegm(&tm);
        // timegm normalises its argument in place: a day the month lacks, such as 30 February,
        // rolls into the next month and changes tm_mday. This catches an ap_epg_get_monthdays that
        // returns too many days.
        ASSERT_EQ(tm.tm_mday, d) << y << "-" << m << " has no day " << d;
        ASSERT_EQ(ap_epg_datetime_to_unimin(y, m, d, (d * 7) % 24, (d * 13) % 60), (t - t0) / 60)
            << y << "-" << m << "-" << d;
      }
    }
  }
}

TEST(EpgTime, KnownValues) {
  // Reference values from Python's datetime: (dt - datetime(2000, 1, 1)) // timedelta(minutes=1).
  EXPECT_EQ(U(2000, 1, 1, 0, 0), 0);
  // January's 31 days and the 29 of a leap February make 60 days, and 60 * 1440 = 86400.
  EXPECT_EQ(U(2000, 3, 1, 0, 0), 86400);
  // The eleven years 2000 to 2010 have 11 * 365 + 3 leap days = 4018 days, or 5785920 minutes; the
  // last minute of 2010 is one less.
  EXPECT_EQ(U(2010, 12, 31, 23, 59), 5785919);
  // Unimin is signed and runs on below zero for times before 2000, here by one minute.
  EXPECT_EQ(U(1999, 12, 31, 23, 59), -1);
  EXPECT_EQ(ap_epg_get_monthdays(2000, 2), 29);
  // A century year is a leap year only if 400 divides it, which is why 2000 has 29 days in
  // February and 2100 has 28.
  EXPECT_EQ(ap_epg_get_monthdays(2100, 2), 28);
  EXPECT_EQ(ap_epg_get_monthdays(2004, 2), 29);
  EXPECT_EQ(ap_epg_get_monthdays(2026, 13), 0);
  // A month number outside 1..12 adds nothing for the months after December.
  EXPECT_EQ(U(2001, 13, 1, 0, 0), U(2001, 12, 1, 0, 0) + 31 * 1440);
}

TEST(EpgTime, SpanAddition) {
  struct Case {
    // The initialisers run year, month, day, week, hour, minute, second. The week is stepped on
    // from the value given and not worked out from the date: 31 December 2010 was a Friday, yet
    // its case starts at 7 to reach the wrap to 1.
    AribDateTime from;
    int days, hours, minutes;
    AribDateTime want;
  };
  // The minutes may be negative and are summed with the hours before the day carries: 23:45 plus 4
  // hours less 45 minutes is 1425 + 240 - 45 = 1620 minutes, one day and 180 minutes, so 03:00 on
  // the 17th and the week goes from 3 to 4.
  const Case cases[] = {
      {{2010, 12, 31, 7, 10, 0, 0}, 1, 0, 0, {2011, 1, 1, 1, 10, 0, 0}},      // year end, week 7 wraps to 1
      {{2100, 2, 28, 1, 12, 0, 0}, 1, 0, 0, {2100, 3, 1, 2, 12, 0, 0}},       // 2100 is no leap year
      {{2004, 2, 28, 6, 12, 0, 0}, 1, 0, 0, {2004, 2, 29, 7, 12, 0, 0}},      // 2004 is one
      {{2000, 2, 28, 1, 12, 0, 0}, 1, 0, 0, {2000, 2, 29, 2, 12, 0, 0}},      // so is 2000
      {{2026, 12, 16, 3, 23, 45, 0}, 0, 27 - 23, -45, {2026, 12, 17, 4, 3, 0, 0}},  // to hour 27
      {{2026, 12, 16, 3, 23, 30, 0}, 0, 1, 15, {2026, 12, 17, 4, 0, 45, 0}},
  };
  for (const Case& c : cases) {
    AribDateTime got{};
    ASSERT_EQ(ap_epg_systime_add(&c.from, c.days, c.hours, c.minutes, &got), 0);
    EXPECT_EQ(got.year, c.want.year);
    EXPECT_EQ(got.month, c.want.month);
    EXPECT_EQ(got.day, c.want.day);
    EXPECT_EQ(got.week, c.want.week);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.min, c.want.min);
  }
  // Month 0 has no place in the calendar, so the addition is refused with -1, as it is for a null
  // source.
  AribDateTime bad{2026, 0, 1, 1, 0, 0, 0};
  AribDateTime out{};
  EXPECT_EQ(ap_epg_systime_add(&bad, 1, 0, 0, &out), -1);
  EXPECT_EQ(ap_epg_systime_add(nullptr, 1, 0, 0, &out), -1);
}

TEST(EpgTime, MovingToAnHourKeepsUniminExact) {
  APTime t{2026, 12, 16, 3, 23, 45, 9, U(2026, 12, 16, 23, 45)};
  APTime out{};
  ASSERT_EQ(ap_epg_eventtime_add(&t, 0, 27 - 23, -45, &out), 0);
  EXPECT_EQ(out.day, 17);
  EXPECT_EQ(out.hour, 3);
  EXPECT_EQ(out.minute, 0);
  EXPECT_EQ(out.second, 9);  // carried as it was
  // uniMin is checked twice: here as a difference, 4 hours less 45 minutes being 195 minutes, and
  // below against the calendar date, so the broken-down fields and the minute count cannot drift
  // apart.
  EXPECT_EQ(out.uniMin, t.uniMin + 3 * 60 + 15);
  EXPECT_EQ(out.uniMin, U(2026, 12, 17, 3, 0));
}

TEST(EpgTime, DayOfMonthAndWeek) {
  AribDateTime jan30{2026, 1, 30, 5, 0, 0, 0};
  // Three days on from 30 January are the 31st, the 1st and the 2nd. Only the day of the month is
  // returned, so the caller cannot tell from the result that the month changed.
  EXPECT_EQ(ap_epg_getMonthDay(&jan30, 3), 2);
  AribDateTime feb27{2001, 2, 27, 2, 0, 0, 0};
  EXPECT_EQ(ap_epg_getMonthDay(&feb27, 3), 2);
  EXPECT_EQ(feb27.month, 2);  // not changed
  // Unlike ap_epg_getMonthDay, this one moves the date it is given, in place, and returns a
  // status. February 2001 has 28 days, so the 27th plus 3 is 2 March.
  ASSERT_EQ(ap_epg_getYearMonthDay(&feb27, 3), 0);
  EXPECT_EQ(feb27.month, 3);
  EXPECT_EQ(feb27.day, 2);
  AribDateTime dec30{2026, 12, 30, 3, 0, 0, 0};
  ASSERT_EQ(ap_epg_getYearMonthDay(&dec30, 5), 0);
  EXPECT_EQ(dec30.year, 2027);
  EXPECT_EQ(dec30.month, 1);
  EXPECT_EQ(dec30.day, 4);
}

TEST_F(PageFixture, DateOfAnOffsetAndTheCurrentHour) {
  // A Sunday, week 7, late in a 31-day month, so that offsets cross both the week and the month.
  // Offset 8 gives day 28 and week 15, which comes down by two weeks to 1; offset 12 gives 32 - 31
  // = 1.
  epgtest::SetNow(2026, 12, 20, 14, 5, 7);
  uint8_t day = 0, week = 0;
  EXPECT_EQ(APP_EPG_GetDate(8, &day, &week), 28);
  EXPECT_EQ(week, 1);
  EXPECT_EQ(APP_EPG_GetDate(12, &day, &week), 1);  // wraps once at the month's end
  EXPECT_EQ(APP_EPG_GetDate(0, nullptr, &week), -1);
  EXPECT_EQ(APP_EPG_GetCurSysHour(), 14);
  EXPECT_EQ(ap_epg_get_curunimin(), U(2026, 12, 20, 14, 5));
  AribDateTime today{};
  // The return value and the filled record both stand for midnight of the current day, not for the
  // current time of 14:05.
  EXPECT_EQ(ap_epg_get_todayunimin(&today), U(2026, 12, 20, 0, 0));
  EXPECT_EQ(today.hour, 0);
  EXPECT_EQ(today.day, 20);
}

TEST_F(PageFixture, HourOfAUniminIsItsOwnHour) {
  // Counted from the unimin itself: 11:10 is hour 11 also when now is 10:50 (20 minutes later
  // but within the next hour), and an hour before midnight stays 23.
  epgtest::SetNow(2026, 12, 16, 10, 50);
  EXPECT_EQ(ap_epg_get_hour_of_unimin(U(2026, 12, 16, 11, 10)), 11);
  epgtest::SetNow(2026, 12, 17, 1, 0);
  EXPECT_EQ(ap_epg_get_hour_of_unimin(U(2026, 12, 16, 23, 0)), 23);
  EXPECT_EQ(ap_epg_get_hour_of_unimin(-1), -1);
}

TEST_F(PageFixture, PageWindowAlignsToThreeHours) {
  struct Case {
    int hour, hours, align_start, align_num;
  };
  // The start goes down and the end up to a multiple of 3, and align_num is the distance between
  // them. 14 for 3 hours ends at 17, so 12 to 18 is 6 hours. 23 for 24 hours ends at 47, counted
  // on past midnight, so 21 to 48 is 27. 15 to 18 already fits and stays as it is.
  const Case cases[] = {{14, 3, 12, 6}, {15, 3, 15, 3}, {23, 24, 21, 27}, {0, 1, 0, 3}};
  epgtest::SetNow(2026, 12, 16, 14, 20);
  for (const Case& c : cases) {
    ASSERT_EQ(ap_epg_set_page_window(1, c.hour, c.hours), 0);
    EXPECT_EQ(pageEPG.start_hour, c.hour);
    EXPECT_EQ(pageEPG.align_start_hour, c.align_start) << c.hour;
    EXPECT_EQ(pageEPG.align_hour_num, c.align_num) << c.hour;
    EXPECT_EQ(pageEPG.start_time, U(2026, 12, 17, c.hour, 0));
    EXPECT_EQ(pageEPG.end_time, pageEPG.start_time + 60 * c.hours);
  }
  // Start hours end at 23; hour 24 is refused and not taken as hour 0 of the next day.
  EXPECT_EQ(ap_epg_set_page_window(0, 24, 3), -1);
  // Today's page once its first hour has begun: the window opens at the current minute.
  ASSERT_EQ(ap_epg_set_page_window(0, 14, 3), 0);
  int32_t ws = 0, we = 0;
  ap_epg_get_page_window(&ws, &we);
  EXPECT_EQ(ws, U(2026, 12, 16, 14, 20));
  EXPECT_EQ(we, U(2026, 12, 16, 17, 0));
  // The page's own time stays at its first full hour, 14:00, although the window returned above
  // opens at 14:20. Code that needs the page's left edge must not take it from the window.
  APTime page{};
  ASSERT_EQ(APP_EPG_GetCurPageDateTime(&page), 0);
  EXPECT_EQ(page.uniMin, U(2026, 12, 16, 14, 0));
  EXPECT_EQ(APP_EPG_ConvertTimeToUniMin(9, 30), U(2026, 12, 16, 9, 30));
}

// ------------------------------------------------------------------ ring and accessors

TEST_F(PageFixture, RingPutsListIndexesOnRows) {
  MakePage(10, 8, 6);
  // The row is (index - 8 + 10) % 10 and counts only while it is below the six rows: index 1 gives
  // 3, index 7 gives 9 and so -1. Rows 0 to 5 hold indexes 8, 9, 0, 1, 2, 3.
  const int want[10] = {2, 3, 4, 5, -1, -1, -1, -1, 0, 1};
  for (int i = 0; i < 10; i++) EXPECT_EQ(ap_epg_get_idxofpage_by_idxofList(i), want[i]) << i;
  EXPECT_EQ(ap_epg_get_idxofpage_by_idxofList(1), 3);
  EXPECT_EQ(ap_epg_get_idxofpage_by_idxofList(7), -1);
  EXPECT_EQ(ap_epg_get_idxofpage_by_serviceid(SidOf(1)), 3);
  EXPECT_EQ(ap_epg_get_idxofpage_by_idxofList(-1), -1);
  EXPECT_EQ(ap_epg_get_idxofpage_by_idxofList(10), -1);
}

TEST_F(PageFixture, ShiftsWrapWithATrueModulo) {
  MakePage(10, 0, 6);
  EXPECT_EQ(APP_EPG_GetNextServiceID(SidOf(9)), SidOf(0));
  EXPECT_EQ(APP_EPG_GetPrevServiceID(SidOf(0)), SidOf(9));
  struct Case {
    int from, n;
    bool left;
    int want;
  };
  // A negative count shifts the other way, and counts beyond the list are reduced by its length.
  // The last case takes the largest int: 2147483647 % 10 is 7, and 5 - 7 = -2 wraps to 8.
  // Arithmetic on the count before it is reduced could overflow here.
  const Case cases[] = {{2, 3, false, 5}, {2, 13, false, 5}, {2, 3, true, 9}, {2, 23, true, 9},
                        {2, -3, false, 9}, {2, -3, true, 5}, {0, 10, true, 0}, {5, 2147483647, true, 8}};
  for (const Case& c : cases) {
    const int got = c.left ? ap_epg_serviceid_leftshift(SidOf(c.from), c.n)
                           : ap_epg_serviceid_rightshift(SidOf(c.from), c.n);
    EXPECT_EQ(got, SidOf(c.want)) << c.from << (c.left ? " left " : " right ") << c.n;
  }
  EXPECT_EQ(ap_epg_serviceid_rightshift(0x999, 1), -1);
}

TEST_F(PageFixture, RowsBeyondSixAreNeverAddressed) {
  // service_num holds 9 here, so the accessors must apply the store's limit of six rows
  // themselves; trusting service_num would index past the row arrays.
  MakePage(10, 0, 9);  // more rows asked than the store has
  EXPECT_EQ(ap_epg_get_idxofpage_by_idxofList(5), 5);
  EXPECT_EQ(ap_epg_get_idxofpage_by_idxofList(6), -1);
  EXPECT_EQ(ap_epg_get_idxofpage_by_serviceid(SidOf(8)), -1);
  EXPECT_EQ(EPG_GetEvtCntInRange(7), -1);
}

TEST_F(PageFixture, AccessorsBeforeThePageIsReady) {
  // SetUp leaves the page cleared with is_ready unset, and the accessors answer -1 until MakePage
  // sets it. APP_EPG_DeInit at the end brings the page back to that state.
  EXPECT_EQ(EPG_GetChannelCount(), -1);
  int a, b, c, d;
  EXPECT_EQ(EPG_GetInfoFrompageEPG(&a, &b, &c, &d), -1);
  EXPECT_EQ(APP_EPG_GetCurServiceID(), -1);
  EXPECT_EQ(APP_EPG_Init_Right(), -1);
  MakePage(10, 8, 6);
  EXPECT_EQ(APP_EPG_Init_Right(), 0);
  EXPECT_EQ(EPG_GetChannelCount(), 10);
  ASSERT_EQ(EPG_GetInfoFrompageEPG(&a, &b, &c, &d), 0);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, pageEPG.start_time);
  EXPECT_EQ(c, 8);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(APP_EPG_GetCurServiceID(), SidOf(8));
  APP_EPG_DeInit();
  EXPECT_EQ(EPG_GetChannelCount(), -1);
}

TEST_F(PageFixture, ServiceIdSourceAndGenreOfShownEvents) {
  MakePage(10, 0, 6);
  EXPECT_EQ(EPG_GetServiceID(3, 0), SidOf(3));
  EXPECT_EQ(EPG_GetServiceID(10, 0), -1);
  // Network types 1, 2, 4 and 8 are single bits and map to sources 1 to 4, with 0 as source 0. 3
  // has two bits set, matches no source and gives -1.
  const int sources[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {8, 4}, {3, -1}};
  for (const auto& s : sources) {
    pageEPG.network_type = s[0];
    EXPECT_EQ(EPG_GetCurSource(), s[1]);
  }
  pageEPG.network_type = 3;
  EXPECT_EQ(EPG_GetServiceID(3, 0), -1);
  pageEPG.network_type = 0;

  // Callers of the accessors count events from the first shown one. With shown_start_idx at 1,
  // their index 0 is this stored event 1.
  APEvt& e = pageEPG.events[2][1];
  std::memset(e.genre, EPG_GENRE_UNDEFINED, 4);
  e.refer_prev[0] = 1;
  e.refer_next[0] = 1;
  e.refer_next[1] = 1;
  pageEPG.event_num[2] = 3;
  pageEPG.shown_start_idx[2] = 1;
  pageEPG.shown_event_num[2] = 2;
  uint8_t major = 0, minor = 0;
  EXPECT_EQ(EPG_GetEventGenre(2, 0, &major, &minor), 0);
  EXPECT_EQ(major, 15);
  EXPECT_EQ(minor, 15);
  // Two events are shown, so index 2 is the first one past them and gets -2, while a negative
  // index gets -1. Callers can tell the two apart.
  EXPECT_EQ(EPG_GetEventGenre(2, 2, &major, &minor), -2);
  EXPECT_EQ(EPG_GetEventGenre(2, -1, &major, &minor), -1);
  int prev = 0, next = 0;
  EXPECT_EQ(EPG_GetEventRefer(2, 0, &prev, &next), 0);
  EXPECT_EQ(prev, 1);
  EXPECT_EQ(next, 2);
  EXPECT_EQ(EPG_GetEvtCntInRange(2), 2);
  EXPECT_EQ(EPG_GetEvtCntInRange(6), -1);  // not on the page
}

TEST_F(PageFixture, ServiceDetailNeverCopiesPastTheRecordsNames) {
  MakePage(3, 0, 3);
  ServiceListInfo& air = pageEPG.air_service_list[1];
  air.chan_3digit_num = 21;
  air.service_type = 0x0101;
  // The record claims 30 bytes for a name cut to 20. The 'X' put in reserved77 is a marker: a copy
  // that trusted the length could bring it into the detail, where the comparison of 24 bytes
  // expects zeros after the 20 letters.
  air.servicenamelen = 30;
  std::memset(air.service_name, 'N', sizeof air.service_name);
  air.reserved77 = 'X';
  EPG_ServiceDetail d{};
  ASSERT_EQ(APP_EPG_GetServiceInfo(SidOf(1), &d), 0);
  EXPECT_EQ(d.three_digit_num, 21);
  EXPECT_EQ(d.service_type, 1);
  EXPECT_EQ(d.name_length, 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.name), 24), std::string(20, 'N') + std::string(4, '\0'));
  EXPECT_EQ(d.provider_length, 0);

  pageEPG.network_type = 1;
  pageEPG.total_bscs_service_num = 2;
  AribSatService& bs = pageEPG.bscs_service_list[1];
  bs.serviceid = 181;
  bs.servicetype = 1;
  bs.servicenamelen = 30;
  std::memset(bs.servicename, 'B', sizeof bs.servicename);
  bs.providernamelen = 5;
  std::memcpy(bs.providername, "PROVX", 5);
  ASSERT_EQ(APP_EPG_GetServiceInfo(181, &d), 0);
  // A satellite record has no separate three-digit number set here; the detail gives the service
  // id, 181, in its place.
  EXPECT_EQ(d.three_digit_num, 181);
  EXPECT_EQ(d.network_type, 1);
  EXPECT_EQ(d.name_length, ARIB_SAT_NAME);  // the record holds no more
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.name), ARIB_SAT_NAME), std::string(ARIB_SAT_NAME, 'B'));
  EXPECT_EQ(d.name[ARIB_SAT_NAME], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.provider), d.provider_length), "PROVX");
  EXPECT_EQ(APP_EPG_GetServiceInfo(999, &d), -1);
  EXPECT_EQ(APP_EPG_GetServiceInfo(-1, &d), -1);
}

TEST_F(PageFixture, PageUpdateNotifiesOnlyShownServicesAndHours) {
  MakePage(10, 8, 3);
  // The callback captures nothing, so the list it fills has to be static. It therefore outlives
  // the test body and is cleared first, in case the test is repeated in one process.
  static std::vector<std::pair<int, int>> calls;
  calls.clear();
  ap_epg_set_eventupdate_callback([](int sid, int hour) { calls.emplace_back(sid, hour); });
  // The three rows hold list indexes 8, 9 and 0, and the page covers hours 10, 11 and 12. Hour 13
  // is thus the first one outside, and index 1 the first service below the last row.
  ap_epg_notify_pageupdate(SidOf(0), 11);  // row 2
  ap_epg_notify_pageupdate(SidOf(1), 11);  // off the page
  ap_epg_notify_pageupdate(SidOf(9), 13);  // past the hours
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(static_cast<int>(SidOf(0)), 11));
}

TEST_F(PageFixture, EntryPointsRefuseAnotherThread) {
  MakePage(10, 0, 6);
  int count = 0;
  // SetUp bound the page to the test's thread, so the same call that gives 10 there gives -1 here.
  // The join comes before count is read, which keeps the two threads from racing on it.
  std::thread other([&] { count = EPG_GetChannelCount(); });
  other.join();
  EXPECT_EQ(count, -1);
  EXPECT_EQ(EPG_GetChannelCount(), 10);
}

// ------------------------------------------------------------------ records

APEvt Store(const epgtk::Event& e, uint32_t size = EPG_STORAGE_SIZE) {
  // size must not exceed the built storage, or the iterator range below would run past its end.
  // The record starts zeroed, so a field that reads 0 may simply not have been filled.
  const epgtk::Built b = epgtk::Build(e);
  // Exactly `size` bytes: a read past them is caught by the sanitizer.
  std::vector<uint8_t> storage(b.storage.begin(), b.storage.begin() + size);
  APEvt out{};
  ap_epg_store_event(storage.data(), size, &b.header, &out);
  return out;
}

TEST(EpgRecords, GenreDefaultsAndCuts) {
  epgtk::Event e;
  e.service_id = 0x400;
  e.event_id = 0x1234;
  e.name = std::string(96, 'n');
  // The declared length of 100 is more than the 96 bytes of name, and the stored length must come
  // out as 96.
  e.name_length = 100;
  e.text = std::string(192, 't');
  APEvt a = Store(e);
  EXPECT_EQ(a.service_id, 0x400);
  EXPECT_EQ(a.event_id, 0x1234);
  for (uint8_t g : a.genre) EXPECT_EQ(g, 0x0F);
  EXPECT_EQ(a.event_name_length, 96);
  EXPECT_EQ(a.text_length, 192);

  e.has_content = true;
  const uint8_t genre[4] = {0x3, 0x1, 0xE, 0x2};
  std::memcpy(e.genre, genre, 4);
  e.group_type = 1;
  // Forty group events are offered and 31 kept, so index 30 is the last one; its ids are compared
  // to show that the cut drops the tail and not the head.
  for (int i = 0; i < 40; i++)
    e.group.push_back({static_cast<uint16_t>(1), static_cast<uint16_t>(2), static_cast<uint16_t>(0x400 + i),
                       static_cast<uint16_t>(0x100 + i)});
  e.audio = 3;
  e.has_video = true;
  e.video = 0xB3;
  a = Store(e);
  EXPECT_EQ(0, std::memcmp(a.genre, genre, 4));
  EXPECT_EQ(a.group_type, 1);
  EXPECT_EQ(a.group_event_num, 31);
  EXPECT_EQ(a.group_events[30].service_id, 0x400 + 30);
  EXPECT_EQ(a.group_events[30].event_id, 0x100 + 30);
  EXPECT_EQ(a.audio_component_num, 2);
  EXPECT_EQ(a.audio_components[1].component_type, 2);
  EXPECT_EQ(a.audio_components[1].component_tag, 0x11);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.audio_components[0].ISO_639_language_code), 3), "jpn");
  EXPECT_EQ(a.video_component, 0xB3);
}

TEST(EpgRecords, EndCrossesMidnight) {
  epgtk::Event e;
  e.hour = 23;
  e.minute = 30;
  e.duration_hours = 1;
  e.duration_minutes = 15;
  const APEvt a = Store(e);
  EXPECT_EQ(a.start_time.uniMin, U(2026, 12, 16, 23, 30));
  EXPECT_EQ(a.end_time.day, 17);
  EXPECT_EQ(a.end_time.hour, 0);
  EXPECT_EQ(a.end_time.minute, 45);
  EXPECT_EQ(a.end_time.uniMin, a.start_time.uniMin + 75);
  EXPECT_EQ(a.duration_hour, 1);
  EXPECT_EQ(a.duration_minute, 15);
}

TEST(EpgRecords, UndefinedStartIsTheMarkedUnimin) {
  epgtk::Event e;
  e.undefined_start = true;
  e.undefined_duration = true;
  const APEvt a = Store(e);
  EXPECT_EQ(a.start_time.uniMin, EPG_UNDEFINED_START);
  EXPECT_EQ(a.duration_hour * 60 + a.duration_minute, EPG_UNDEFINED_DURATION);
}

TEST(EpgRecords, BlocksPastTheStorageAreNotRead) {
  epgtk::Event e;
  e.name = "abc";
  e.audio = 2;
  e.has_content = true;
  e.genre[0] = 2;
  // Only the event information fits: the rest keeps the defaults.
  APEvt a = Store(e, EPG_EVENT_INFO_SIZE + 10);
  EXPECT_EQ(a.event_name_length, 0);
  EXPECT_EQ(a.genre[0], 0x0F);
  EXPECT_EQ(a.audio_component_num, 0);
  a = Store(e, 8);  // not even that
  // 0 here means that no start was decoded; it is also the unimin of 2000-01-01 00:00, so it
  // cannot serve as a validity check.
  EXPECT_EQ(a.start_time.uniMin, 0);
}

std::string Item(const std::string& name, const std::string& text) {
  // An item is a length byte and its name, then a length byte and its text: Item("Cast", "Alice")
  // takes 1 + 4 + 1 + 5 = 11 bytes. Each part has to stay within 255 bytes for its length to fit.
  return std::string(1, static_cast<char>(name.size())) + name + std::string(1, static_cast<char>(text.size())) + text;
}

TEST(EpgRecords, ExtendedItems) {
  EPG_EventExtendInfo x{};
  // An item with an empty name continues the text of the one before it, so four items fill three
  // slots. The name of 120 is cut to 96 when stored, but the parser must still step over all 120
  // bytes to find "text". The whole loop is 155 bytes, within its one-byte length.
  const std::string loop = Item("Cast", "Alice") + Item("", " and Bob") + Item(std::string(120, 'D'), "text") +
                           Item("Music", "M");
  ASSERT_EQ(ap_epg_parse_itemofextend(reinterpret_cast<const uint8_t*>(loop.data()),
                                      static_cast<uint8_t>(loop.size()), &x),
            0);
  ASSERT_EQ(x.item_num, 4);  // item 0 stays for the short text
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.item[1].name), x.item[1].name_len), "Cast");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.item[1].content), x.item[1].content_len), "Alice and Bob");
  EXPECT_EQ(x.item[2].name_len, 96);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.item[2].content), x.item[2].content_len), "text");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.item[3].name), x.item[3].name_len), "Music");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.item[3].content), x.item[3].content_len), "M");

  // A loop cut inside an item stores nothing of it; a full table takes no more.
  EPG_EventExtendInfo y{};
  // Item("B", "22") is five bytes and loses its last one, so its text length says 2 with a single
  // byte left. Only A is stored, in slot 1, and item_num is 2.
  const std::string cut = Item("A", "1") + Item("B", "22").substr(0, 4);
  ap_epg_parse_itemofextend(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<uint8_t>(cut.size()), &y);
  EXPECT_EQ(y.item_num, 2);
  EPG_EventExtendInfo z{};
  // One slot is left: A takes it, and B finds the table full.
  z.item_num = EPG_EXTEND_ITEMS - 1;
  const std::string two = Item("A", "1") + Item("B", "2");
  ap_epg_parse_itemofextend(reinterpret_cast<const uint8_t*>(two.data()), static_cast<uint8_t>(two.size()), &z);
  EXPECT_EQ(z.item_num, EPG_EXTEND_ITEMS);
  EXPECT_EQ(ap_epg_parse_itemofextend(nullptr, 3, &z), -1);
}

TEST(EpgRecords, MergedTextStopsAt512Bytes) {
  EPG_EventExtendInfo x{};
  std::string loop = Item("Long", std::string(200, 'a'));
  // Four separate calls feed the same record, with 200 bytes each: "Long" first, then the nameless
  // items. The text grows to 200 and 400, is cut at 512 in the third call, and takes nothing from
  // the fourth.
  for (int i = 0; i < 3; i++) {
    const std::string more = Item("", std::string(200, 'b'));
    ap_epg_parse_itemofextend(reinterpret_cast<const uint8_t*>(loop.data()), static_cast<uint8_t>(loop.size()),
                              &x);
    loop = more;
  }
  ap_epg_parse_itemofextend(reinterpret_cast<const uint8_t*>(loop.data()), static_cast<uint8_t>(loop.size()), &x);
  EXPECT_EQ(x.item_num, 2);
  EXPECT_EQ(x.item[1].content_len, 512);
}

TEST_F(PageFixture, PresentEventsExtendedItems) {
  epgtk::Event e;
  // The nameless item opens the second descriptor and continues "Cast" from the first, so the
  // merge has to carry over from one descriptor to the next.
  e.extended = {Item("Cast", "Alice"), Item("", " and Bob") + Item("Music", "M")};
  epgtk::S().pf = epgtk::Build(e);
  epgtk::S().pf_pair[0] = epgtk::S().pf.header;
  for (int network : {0, 8}) {
    pageEPG.network_type = network;
    EPG_EventExtendInfo x{};
    ASSERT_EQ(ap_epg_get_eventextend_byid_formPF(1, 2, 0x400, 7, &x), 0);
    EXPECT_EQ(x.item_num, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(x.item[1].content), x.item[1].content_len), "Alice and Bob");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(x.item[2].name), x.item[2].name_len), "Music");
  }
  ASSERT_EQ(epgtk::S().pf_calls.size(), 2u);
  EXPECT_EQ(epgtk::S().pf_calls[0], "GetEitpf(1024,1,0)");
  EXPECT_EQ(epgtk::S().pf_calls[1], "GetBSCSEitpf(2,2,1024,1,0)");  // CS path 1 reads CS code 2
  pageEPG.network_type = 3;
  EPG_EventExtendInfo x{};
  EXPECT_EQ(ap_epg_get_eventextend_byid_formPF(1, 2, 0x400, 7, &x), -1);
  // An error from the engine's getter is passed on unchanged, whereas the -1 above is the
  // function's own answer to a network type it does not handle.
  epgtk::S().pf_result = 5;
  pageEPG.network_type = 0;
  EXPECT_EQ(ap_epg_get_eventextend_byid_formPF(1, 2, 0x400, 7, &x), 5);
}

// ------------------------------------------------------------------ booking codec

BookProgramEntry SampleBooking() {
  BookProgramEntry b{};
  b.start = AribDateTime{2026, 12, 24, 4, 21, 0, 0};
  b.chan.ChanType = TV_AIR_DIGITAL;
  b.chan.chan_3digit_num = 11;
  b.network_type = 8;
  b.service_type = 1;
  b.provider_length = 3;
  std::memcpy(b.provider, "PRV", 3);
  b.name_length = 4;
  std::memcpy(b.name, "NAME", 4);
  b.end = AribDateTime{2026, 12, 24, 4, 22, 30, 0};
  b.event_name_length = 2;
  b.event_name[0] = 0xA4;
  b.event_name[1] = 0xA2;
  b.major_genre = 6;
  b.minor_genre = 2;
  b.item_num = 2;
  b.item[0].name_len = 4;
  std::memset(b.item[0].name, 0xFF, 4);
  // Two different bytes, so that a swapped byte order shows in the encoded record.
  b.item[0].content_len = 0x0123;
  b.item[0].content[0] = 'x';
  // Slot 19 is filled although item_num is 2: the codec carries all twenty slots whatever the
  // count, and the last byte of the last text checks the far end of the layout.
  b.item[19].name_len = 1;
  b.item[19].content_len = 512;
  b.item[19].content[511] = 'z';
  return b;
}

TEST(EpgBooking, GoldenProgrammeBytes) {
  const BookProgramEntry b = SampleBooking();
  // The buffer starts as 0xEE, so a byte the encoder skips stays nonzero and upsets the count at
  // the end.
  std::vector<uint8_t> p(EPG_BOOK_PROGRAMME_SIZE, 0xEE);
  ap_epg_book_encode(&b, p.data());
  // Offsets of the whole record (the programme bytes start at 32).
  const std::pair<size_t, uint8_t> golden[] = {
      {32, 8},      {33, 1},      {34, 3},        {35, 'P'},      {37, 'V'},      {38, 0},
      {59, 4},      {60, 'N'},    {63, 'E'},      {64, 0},        {84, 0x07},     {85, 0xEA},  // year 2026 big-endian
      {86, 12},     {87, 24},     {88, 4},        {89, 22},       {90, 30},       {91, 0},
      {92, 2},      {93, 0xA4},   {94, 0xA2},     {95, 0},        {189, 6},       {190, 2},
      {191, 0},     {192, 2},     {193, 0},       {194, 4},       {195, 0xFF},    {198, 0xFF},
      {199, 0},     {292, 0x01},  {293, 0x23},    {294, 'x'},     // content_len 0x0123 big-endian
      {194 + 19 * 612, 1},        {194 + 19 * 612 + 98, 0x02},    {194 + 19 * 612 + 99, 0x00},
      {194 + 19 * 612 + 100 + 511, 'z'},          {12434, 0},     {12435, 0},
  };
  // An item takes 612 bytes from offset 194: its name length at 0, the name from 1, content_len at
  // 98 and the text from 100. Item 19 starts at 194 + 11628 = 11822 and its text ends at 12433.
  for (const auto& g : golden) EXPECT_EQ(p[g.first - 32], g.second) << "offset " << g.first;
  size_t nonzero = 0;
  for (uint8_t v : p) nonzero += v != 0;
  // The 35 are 6 bytes up to the provider, 5 of service name, 7 of end time, 3 of event name, 2 of
  // genre, 1 of item count, 8 of item 0 and 3 of item 19, whose length 512 is 0x0200 and has one
  // nonzero byte.
  EXPECT_EQ(nonzero, 35u);  // every byte no field names is 0 (no 0xEE left)
}

TEST(EpgBooking, RoundTripThroughTheToolkitsRecord) {
  const BookProgramEntry b = SampleBooking();
  TTK_BookRecord r{};
  ASSERT_EQ(ap_epg_book_to_record(&b, &r), 0);
  // The start and the channel travel in the record's own fields, ahead of the programme bytes, so
  // ap_epg_book_encode alone does not preserve them.
  EXPECT_EQ(r.start.year, 2026);
  EXPECT_EQ(r.chan.chan_3digit_num, 11);
  BookProgramEntry back{};
  ASSERT_EQ(ap_epg_book_from_record(&r, &back), 0);
  EXPECT_EQ(0, std::memcmp(&back, &b, sizeof b));
}

TEST(EpgBooking, StoredLengthsBeyondTheirFieldsAreCut) {
  BookProgramEntry b = SampleBooking();
  std::vector<uint8_t> p(EPG_BOOK_PROGRAMME_SIZE);
  ap_epg_book_encode(&b, p.data());
  p[59 - 32] = 200;                 // service name length
  // Offset 292 is the high byte of the big-endian length, so 0x0123 becomes 0xFF23, far above the
  // 512 bytes of the field.
  p[194 + 98 - 32] = 0xFF;          // item 0 content_len 0xFF23
  BookProgramEntry back{};
  // -1 reports that something was cut, but the entry is filled all the same, with each length
  // brought down to its field's size.
  EXPECT_EQ(ap_epg_book_decode(p.data(), &back), -1);
  EXPECT_EQ(back.name_length, 24);
  EXPECT_EQ(back.item[0].content_len, 512);
  EXPECT_EQ(back.item[0].content[0], 'x');  // the bytes are kept
}

}  // namespace
