// The rows of the guide page: the shown-window test, a 3-hour section loaded into a row, the gaps
// filled with empty events, and the shown window moved on as time passes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "epg_page_fixture.h"

namespace {

using epgtest::PageFixture;
using epgtest::PhyOf;
using epgtest::SidOf;
using epgtest::U;

TEST(EpgWindow, ShownWindowTest) {
  struct Case {
    int32_t s, e;
    int in;
    const char* what;
  };
  const int32_t ws = 100, we = 200;
  const Case cases[] = {
      {50, 100, 0, "ends at the window's start"},
      {50, 101, 1, "ends inside"},
      {150, 200, 1, "ends at the window's end"},
      {200, 250, 0, "starts at the window's end"},
      {199, 250, 1, "starts inside"},
      {100, 150, 1, "starts at the window's start"},
      {50, 250, 1, "covers the window"},
      {50, 99, 0, "before"},
      {250, 300, 0, "after"},
  };
  for (const Case& c : cases) EXPECT_EQ(ap_epg_is_event_in_window(c.s, c.e, ws, we), c.in) << c.what;
}

class Rows : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    MakePage(10, 0, 6);  // 10:00 to 13:00 of today, sections 9 and 12 (09:00 to 15:00)
    ap_epg_get_page_window(&ws_, &we_);
  }
  // Events of service 0's section (day 1, hour).
  void Section(int hour, const std::vector<epgtk::Event>& events) {
    for (const epgtk::Event& e : events) epgtk::Add(0, PhyOf(0), 1, hour, e);
  }
  int Load(int hour) { return ap_epg_load_align3hours_events(SidOf(0), hour, ws_, we_, &last_); }
  const APEvt& At(int i) const { return pageEPG.events[0][i]; }

  int32_t ws_ = 0, we_ = 0;
  uint32_t last_ = UINT32_MAX;
};

TEST_F(Rows, SectionAppendsEventsAndKeepsAShownDuplicateOnce) {
  ASSERT_EQ(ws_, U(2026, 12, 16, 10, 0));
  ASSERT_EQ(we_, U(2026, 12, 16, 13, 0));
  Section(9, {Ev(0, 1, 9, 0, 1, 0), Ev(0, 1, 9, 0, 1, 0),  // outside: appended even when stored
              Ev(0, 2, 10, 0, 1, 0), Ev(0, 2, 10, 0, 1, 0),  // inside: kept once
              Ev(0, 3, 11, 0, 1, 0)});
  ASSERT_EQ(Load(9), 0);
  EXPECT_EQ(pageEPG.event_num[0], 4);
  EXPECT_EQ(pageEPG.shown_start_idx[0], 2);
  EXPECT_EQ(pageEPG.shown_event_num[0], 2);
  EXPECT_EQ(At(2).event_id, 2);
  EXPECT_EQ(At(3).event_id, 3);
  EXPECT_EQ(At(3).service_id, SidOf(0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(At(3).event_name), At(3).event_name_length), "ev3");
  ASSERT_EQ(epgtk::S().requests.size(), 5u);
  EXPECT_EQ(epgtk::S().requests[0].chan_or_ts, PhyOf(0));
  EXPECT_EQ(epgtk::S().requests[0].day, 1);
  EXPECT_EQ(epgtk::S().requests[0].hour, 9);
}

TEST_F(Rows, SectionHoursPastMidnightAskForTheNextDay) {
  EXPECT_EQ(Load(24), 0);
  pageEPG.day_idx = 1;
  EXPECT_EQ(Load(27), 0);
  ASSERT_EQ(epgtk::S().requests.size(), 2u);
  EXPECT_EQ(epgtk::S().requests[0].day, 2);
  EXPECT_EQ(epgtk::S().requests[0].hour, 0);
  EXPECT_EQ(epgtk::S().requests[1].day, 3);
  EXPECT_EQ(epgtk::S().requests[1].hour, 3);
  EXPECT_EQ(Load(10), -1);  // not a section's hour
  EXPECT_EQ(ap_epg_load_align3hours_events(0x999, 9, ws_, we_, &last_), -1);
  EXPECT_EQ(ap_epg_load_align3hours_events(SidOf(0), 9, ws_, we_, nullptr), -1);
}

TEST_F(Rows, ASectionMetTwiceIsNotStoredAgain) {
  // The getter moves an empty section's request back to 09:00: met the first time, every event of
  // it is stored; met again, nothing is.
  Section(9, {Ev(0, 1, 8, 0, 1, 0), Ev(0, 2, 10, 0, 1, 0), Ev(0, 3, 11, 0, 1, 0)});
  ASSERT_EQ(Load(12), 0);  // answered from 09:00
  EXPECT_EQ(last_, 9u);
  EXPECT_EQ(pageEPG.event_num[0], 3);
  EXPECT_EQ(Load(15), -1);  // 09:00 again
  EXPECT_EQ(pageEPG.event_num[0], 3);
  // Read where it was asked for, then met again through a later section's request.
  ap_epg_clear_page();
  MakePage(10, 0, 6);
  last_ = UINT32_MAX;
  ASSERT_EQ(Load(9), 0);
  EXPECT_EQ(Load(12), -1);
  EXPECT_EQ(pageEPG.event_num[0], 3);  // the 08:00 event outside the window is not stored twice
}

TEST_F(Rows, DataServicesAndSatelliteNetworksAskTheirGetters) {
  pageEPG.air_service_list[0].service_type = 0xC0;
  Load(9);
  pageEPG.air_service_list[0].service_type = 0x02;  // no schedule for this type: nothing asked
  Load(9);
  pageEPG.network_type = 8;
  pageEPG.total_bscs_service_num = 1;
  pageEPG.bscs_service_list[0].serviceid = SidOf(0);
  pageEPG.bscs_service_list[0].tsid = 0x6020;
  pageEPG.bscs_service_list[0].servicetype = 1;
  Load(9);
  const auto& r = epgtk::S().requests;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].data_service);
  EXPECT_EQ(r[1].network, 2u);
  EXPECT_EQ(r[1].chan_or_ts, 0x6020);
  EXPECT_EQ(pageEPG.event_num[0], 0);
}

TEST_F(Rows, NoDataGivesOneEmptyEventOverTheAlignedHours) {
  ASSERT_EQ(Load(9), 0);
  ASSERT_EQ(Load(12), 0);
  ap_epg_checkevent_for_service(SidOf(0), ws_, we_);
  ASSERT_EQ(pageEPG.event_num[0], 1);
  EXPECT_EQ(pageEPG.shown_start_idx[0], 0);
  EXPECT_EQ(pageEPG.shown_event_num[0], 1);
  EXPECT_EQ(At(0).event_id, 0);
  EXPECT_EQ(At(0).service_id, 0);
  EXPECT_EQ(At(0).event_name_length, 0);
  EXPECT_EQ(At(0).start_time.uniMin, U(2026, 12, 16, 9, 0));
  EXPECT_EQ(At(0).end_time.uniMin, U(2026, 12, 16, 15, 0));
  EXPECT_EQ(At(0).end_time.hour, 15);
  EXPECT_EQ(At(0).duration_hour, 6);
}

TEST_F(Rows, GapsAreFilledAndAOneMinuteGapJoinedIntoTheHour) {
  Section(9, {Ev(0, 1, 10, 0, 0, 59),    // ends 10:59, the next starts 11:00
              Ev(0, 2, 11, 0, 0, 30),    // ends 11:30, the next starts 11:32
              Ev(0, 3, 11, 32, 0, 28)});  // ends 12:00: the tail is empty up to 15:00
  ASSERT_EQ(Load(9), 0);
  ap_epg_checkevent_for_service(SidOf(0), ws_, we_);
  ASSERT_EQ(pageEPG.event_num[0], 5);
  EXPECT_EQ(At(0).event_id, 1);
  EXPECT_EQ(At(0).end_time.hour, 11);
  EXPECT_EQ(At(0).end_time.minute, 0);
  EXPECT_EQ(At(0).end_time.uniMin, U(2026, 12, 16, 11, 0));
  EXPECT_EQ(At(0).duration_hour, 1);
  EXPECT_EQ(At(0).duration_minute, 0);
  EXPECT_EQ(At(2).event_id, 0);  // 11:30 to 11:32
  EXPECT_EQ(At(2).start_time.uniMin, U(2026, 12, 16, 11, 30));
  EXPECT_EQ(At(2).end_time.uniMin, U(2026, 12, 16, 11, 32));
  EXPECT_EQ(At(2).duration_minute, 2);
  EXPECT_EQ(At(4).event_id, 0);  // 12:00 to 15:00
  EXPECT_EQ(At(4).start_time.uniMin, U(2026, 12, 16, 12, 0));
  EXPECT_EQ(At(4).end_time.uniMin, U(2026, 12, 16, 15, 0));
  for (int i = 0; i + 1 < pageEPG.event_num[0]; i++)
    EXPECT_EQ(At(i).end_time.uniMin, At(i + 1).start_time.uniMin) << i;
  EXPECT_EQ(pageEPG.shown_start_idx[0], 0);
  EXPECT_EQ(pageEPG.shown_event_num[0], 5);
}

TEST_F(Rows, HeadAndOneMinuteTail) {
  Section(9, {Ev(0, 1, 10, 30, 2, 29)});  // 10:30 to 12:59
  ASSERT_EQ(Load(9), 0);
  ap_epg_checkevent_for_service(SidOf(0), ws_, we_);
  ASSERT_EQ(pageEPG.event_num[0], 2);
  EXPECT_EQ(At(0).event_id, 0);
  EXPECT_EQ(At(0).start_time.uniMin, U(2026, 12, 16, 9, 0));
  EXPECT_EQ(At(0).end_time.uniMin, U(2026, 12, 16, 10, 30));
  EXPECT_EQ(At(1).end_time.uniMin, we_);  // lengthened to the window's end
  EXPECT_EQ(At(1).end_time.hour, 13);
  EXPECT_EQ(At(1).end_time.minute, 0);
}

TEST_F(Rows, PassedEventsLeaveTheShownWindow) {
  epgtest::SetNow(2026, 12, 16, 10, 31);
  Section(9, {Ev(0, 1, 10, 0, 0, 31), Ev(0, 2, 10, 31, 0, 1), Ev(0, 3, 10, 32, 0, 28)});
  ASSERT_EQ(Load(9), 0);
  ASSERT_EQ(pageEPG.shown_event_num[0], 3);
  ASSERT_EQ(APP_EPG_DeletePassedEventsEachMin(), 0);
  EXPECT_EQ(pageEPG.shown_start_idx[0], 1);  // the event ending 10:31 has passed
  EXPECT_EQ(pageEPG.shown_event_num[0], 2);  // the one ending 10:32 stays
  EXPECT_EQ(pageEPG.event_num[0], 3);        // nothing is removed
  // Another day's page is left as it is.
  pageEPG.day_idx = 1;
  epgtest::SetNow(2026, 12, 16, 11, 0);
  APP_EPG_DeletePassedEventsEachMin();
  EXPECT_EQ(pageEPG.shown_start_idx[0], 1);
}

TEST_F(Rows, AFullRowTakesNoMoreEvents) {
  for (int i = 0; i < EPG_ROW_EVENTS; i++) {
    APEvt& e = pageEPG.events[0][i];
    e.event_id = static_cast<uint16_t>(1000 + i);
    e.start_time.uniMin = U(2026, 12, 15, 0, 0) + i * 2;
    e.end_time.uniMin = e.start_time.uniMin + 1;
  }
  pageEPG.event_num[0] = EPG_ROW_EVENTS;
  Section(9, {Ev(0, 1, 10, 0, 1, 0)});
  EXPECT_EQ(Load(9), -1);
  EXPECT_EQ(pageEPG.event_num[0], EPG_ROW_EVENTS);
  APEvt gap{};
  ap_epg_insert_one_emptyevent(0, 5, &gap, ws_, we_);
  EXPECT_EQ(pageEPG.event_num[0], EPG_ROW_EVENTS);
  EXPECT_EQ(pageEPG.events[0][5].event_id, 1005);
  // Gaps everywhere but no room: the row stays whole.
  pageEPG.shown_start_idx[0] = 0;
  pageEPG.shown_event_num[0] = 1;
  ap_epg_checkevent_for_service(SidOf(0), U(2026, 12, 15, 0, 0), U(2026, 12, 15, 6, 0));
  EXPECT_EQ(pageEPG.event_num[0], EPG_ROW_EVENTS);
  EXPECT_EQ(pageEPG.events[0][EPG_ROW_EVENTS - 1].event_id, 1000 + EPG_ROW_EVENTS - 1);
}

TEST_F(Rows, AnEndlessSectionIsGivenUp) {
  Section(9, {Ev(0, 2, 10, 0, 1, 0)});
  epgtk::S().endless = true;
  EXPECT_EQ(Load(9), -1);
  EXPECT_EQ(pageEPG.event_num[0], 1);
  EXPECT_EQ(epgtk::S().requests.size(), 1024u);
}

TEST_F(Rows, InsertionKeepsTheRowContiguous) {
  APEvt a{}, b{};
  a.event_id = 7;
  a.start_time.uniMin = U(2026, 12, 16, 10, 0);
  a.end_time.uniMin = U(2026, 12, 16, 11, 0);
  b.event_id = 8;
  b.start_time.uniMin = U(2026, 12, 16, 9, 0);
  b.end_time.uniMin = U(2026, 12, 16, 10, 0);
  ap_epg_insert_one_emptyevent(0, 40, &a, ws_, we_);  // past the end: placed after the last
  ap_epg_insert_one_emptyevent(0, 0, &b, ws_, we_);
  ASSERT_EQ(pageEPG.event_num[0], 2);
  EXPECT_EQ(At(0).event_id, 8);
  EXPECT_EQ(At(1).event_id, 7);
  EXPECT_EQ(pageEPG.shown_start_idx[0], 1);
  EXPECT_EQ(pageEPG.shown_event_num[0], 1);
  ap_epg_insert_one_emptyevent(6, 0, &b, ws_, we_);
  ap_epg_insert_one_emptyevent(0, 128, &b, ws_, we_);
  EXPECT_EQ(pageEPG.event_num[0], 2);
}

}  // namespace
