// The guide's basic event information over the toolkit's fake: the record a page event becomes, its
// empty and booked flags, the look-ups by start time and of the current event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "epg_guide_fake.h"

namespace {

using epgfake::At;
using epgfake::Ev;
using epgfake::S;
using epgfake::Unimin;

// One service for each row of a six-row page. OpenAirPage numbers them 11 to 16 in this order,
// which the bookings below rely on.
const std::vector<uint16_t> kSix = {0x400, 0x401, 0x402, 0x403, 0x404, 0x405};

class EpgInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { epgfake::Reset(); }
  // Runs even after an ASSERT has left the test early, so an open page does not reach the next
  // test.
  void TearDown() override { APP_EPG_DeInit(); }
};

// The pointer leads into pageEPG itself, so use or copy it before the page is loaded again.
const APEvt* Find(int row, uint16_t eid) {
  for (int i = 0; i < pageEPG.event_num[row]; ++i)
    if (pageEPG.events[row][i].event_id == eid) return &pageEPG.events[row][i];
  return nullptr;
}

TTK_BookRecord Booking(uint16_t number, uint16_t ts_id, uint8_t branch, int year, int month, int day, int week, int hour,
                       int minute) {
  TTK_BookRecord b;
  // Cleared first, so that the fields not set below are zero.
  std::memset(&b, 0, sizeof b);
  b.start = AribDateTime{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                         static_cast<uint8_t>(week), static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0};
  b.chan.ChanType = 4;
  b.chan.serviceType = 1;
  b.chan.chan_3digit_num = number;
  b.chan.tsid = ts_id;
  b.chan.branch_num = branch;
  return b;
}

TEST_F(EpgInfoTest, APageEventBecomesTheUisRecord) {
  // The name has exactly the 96 bytes the record has room for, so it must arrive uncut.
  Ev e = At(0x400, 1, 2024, 5, 14, 11, 0, 60, std::string(96, 'n'));
  e.has_content = true;
  e.genre[0] = 0x02;
  e.genre[1] = 0x03;
  e.has_video = true;
  e.video = 0xB3;
  e.audio = 1;
  epgfake::AddSchedule(0, e);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  EPG_EventBInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 11, 0), &info), 0);
  EXPECT_EQ(info.end_time.uniMin, Unimin(2024, 5, 14, 12, 0));
  EXPECT_EQ(info.event_name_length, 96);
  EXPECT_EQ(info.genre[0], 0x02);
  EXPECT_EQ(info.genre[1], 0x03);
  EXPECT_EQ(info.is_empty, 0);
  EXPECT_EQ(info.is_booked, 0);
  EXPECT_EQ(info.video_component, 0xB3);
  ASSERT_EQ(info.audio_component_num, 1);
  EXPECT_EQ(info.audio_components[0].sampling_rate, 7);

  // A page event with a name longer than the record's room keeps 96 bytes.
  APEvt long_name = *Find(0, 1);
  // Only the copy's length is raised, so the page's own event stays intact and the length is what
  // forces the cut.
  long_name.event_name_length = 120;
  EPG_EventBInfo cut;
  // Filled with a non-zero pattern, so a field the call forgets to write can't pass for a cleared
  // one.
  std::memset(&cut, 0xAA, sizeof cut);
  ap_epg_get_eventbinfo_fromevent(&long_name, &cut, &long_name);
  EXPECT_EQ(cut.event_name_length, 96);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cut.event_name), 96), std::string(96, 'n'));

  // The gap before it is an empty event: filled, with -2.
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 9, 0), &info), -2);
  EXPECT_EQ(info.is_empty, 1);
  EXPECT_EQ(info.video_component, 0xFF);
  EXPECT_EQ(info.audio_component_num, 0);
  // The gap runs from 09:00, where the section holding 10:40 begins, to the event's start at
  // 11:00.
  EXPECT_EQ(info.end_time.uniMin, Unimin(2024, 5, 14, 11, 0));

  // The start must match to the minute: 11:01 lies inside the event and still finds nothing.
  EXPECT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 11, 1), &info), -1);
  // 0x406 is the first id past the page's services.
  EXPECT_EQ(APP_EPG_GetEventBInfoByUniMin(0x406, Unimin(2024, 5, 14, 11, 0), &info), -1);
  EXPECT_EQ(APP_EPG_GetEventBInfoByUniMin(-1, 0, &info), -1);
  EXPECT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, 0, nullptr), -1);
}

TEST_F(EpgInfoTest, TheCurrentEventIsRowZerosFirstShownEvent) {
  // Runs from 10:30 to 11:00, across the clock's 10:40, so it is the first event row 0 shows.
  epgfake::AddSchedule(0, At(0x400, 3, 2024, 5, 14, 10, 30, 30, "now"));
  EPG_EventBInfo info;
  EXPECT_EQ(APP_EPG_GetCurEventBInfo(&info), -1);  // no page
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  ASSERT_EQ(APP_EPG_GetCurEventBInfo(&info), 0);
  EXPECT_EQ(info.start_time.uniMin, Unimin(2024, 5, 14, 10, 30));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.event_name), info.event_name_length), "now");
}

TEST_F(EpgInfoTest, ARunningEventsUndecidedEndIsTakenFromItsPresentEvent) {
  epgfake::AddSchedule(0, At(0x400, 3, 2024, 5, 14, 10, 0, 60));
  // The present event has the same id and start as the schedule's 60-minute copy, but no length.
  epgfake::SetPf(0x400, At(0x400, 3, 2024, 5, 14, 10, 0, -1), std::nullopt);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  EPG_EventBInfo info;
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 10, 0), &info), 0);
  // An open end is stored as the start plus EPG_UNDEFINED_DURATION, so the difference of the two
  // times is what tells it.
  EXPECT_EQ(info.end_time.uniMin - info.start_time.uniMin, EPG_UNDEFINED_DURATION);
  // At its very start it does not run yet: the page's end stays.
  epgfake::SetNow(2024, 5, 14, 10, 0);
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 10, 0), &info), 0);
  EXPECT_EQ(info.end_time.uniMin, Unimin(2024, 5, 14, 11, 0));
}

TEST_F(EpgInfoTest, ABookingOnTheEventsChannelAndStartMarksItBooked) {
  // Service 0x400 is three-digit number 11 on TS 0x7FE0, branch 0; the event starts 2024-05-14
  // (a Tuesday, week 2) 11:00.
  struct Case {
    const char* what;
    uint32_t network;  // the page's
    TTK_BookRecord booking;
    uint8_t group_type;
    bool booked;
  };
  // Each terrestrial case departs from "exact" in one point. The week day may differ, while
  // minute, branch, TS and the event's group type may not. The BS case uses the service id as its
  // number and shows that branch 3 does no harm.
  const std::vector<Case> cases = {
      {"exact", 0, Booking(11, 0x7FE0, 0, 2024, 5, 14, 2, 11, 0), 0, true},
      {"another week day", 0, Booking(11, 0x7FE0, 0, 2024, 5, 14, 5, 11, 0), 0, true},
      {"a minute later", 0, Booking(11, 0x7FE0, 0, 2024, 5, 14, 2, 11, 1), 0, false},
      {"another branch", 0, Booking(11, 0x7FE0, 1, 2024, 5, 14, 2, 11, 0), 0, false},
      {"another TS", 0, Booking(11, 0x7FE1, 0, 2024, 5, 14, 2, 11, 0), 0, false},
      {"relay group", 0, Booking(11, 0x7FE0, 0, 2024, 5, 14, 2, 11, 0), 2, false},
      {"BS: branch not compared", 1, Booking(0x400, 0, 3, 2024, 5, 14, 2, 11, 0), 0, true},
  };
  for (const Case& c : cases) {
    // Each case starts clean, since sections, channels and bookings of the case before would mix
    // with its own.
    epgfake::Reset();
    Ev e = At(0x400, 1, 2024, 5, 14, 11, 0, 60);
    e.group_type = c.group_type;
    if (c.network == 0) {
      epgfake::AddSchedule(0, e);
      ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0) << c.what;
    } else {
      ttkdouble::S().network = 1;
      ttkdouble::S().source = 154;
      // OpenAirPage makes terrestrial channels only, so the satellite ones are added here, with
      // 0x400 as the current one from which the page starts.
      for (uint16_t sid : kSix) {
        const TTK_ChanStruct chan = ttkdouble::AddSat(8, sid);
        if (sid == 0x400) ttkdouble::S().current = chan;
      }
      epgfake::AddSchedule(1, e);
      ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0) << c.what;
    }
    // The booking is stored after the page was loaded, so the flag has to be worked out when the
    // record is asked for, not during loading.
    S().bookings = {c.booking};
    EPG_EventBInfo info;
    ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 11, 0), &info), 0) << c.what;
    EXPECT_EQ(info.is_booked, c.booked ? 1 : 0) << c.what;
    APP_EPG_DeInit();
  }
}

TEST_F(EpgInfoTest, ACommonEventIsBookedThroughAnyOfItsServices) {
  Ev source = At(0x400, 10, 2024, 5, 14, 12, 0, 60, "shared");
  source.group_type = 1;
  // The group lists the source itself first, then the two services that share it; the booking
  // below is on the third entry, so the search must get past the first two.
  source.group = {{0, 0, 0x400, 10}, {0, 0, 0x401, 21}, {0, 0, 0x402, 32}};
  epgfake::AddSchedule(0, source);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  S().bookings = {Booking(13, 0x7FE0, 0, 2024, 5, 14, 2, 12, 0)};  // 0x402's number
  EPG_EventBInfo info;
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 12, 0), &info), 0);
  EXPECT_EQ(info.is_booked, 1);
  // A group naming a service off the list ends the test there.
  APEvt e = *Find(0, 10);
  // The entry that matches the booking is still in the group, but behind the unknown service, so
  // it is no longer reached.
  e.group_events[0].service_id = 0x999;
  ap_epg_get_eventbinfo_fromevent(&e, &info, &e);
  EXPECT_EQ(info.is_booked, 0);
}

TEST_F(EpgInfoTest, AReferringEventShowsItsSourcesInformation) {
  Ev source = At(0x400, 10, 2024, 5, 14, 12, 0, 60, "shared");
  source.group_type = 1;
  source.group = {{0, 0, 0x400, 10}, {0, 0, 0x401, 21}};
  epgfake::AddSchedule(0, source);
  Ev ref = At(0x401, 21, 2024, 5, 14, 12, 0, 60);
  // At fills in "ev21" when no name is given, so the name is cleared here to make an event that
  // has none of its own.
  ref.name.clear();
  ref.group_type = 1;
  // A single entry pointing at another service makes this a reference; the source's own group
  // lists two.
  ref.group = {{0, 0, 0x400, 10}};
  epgfake::AddSchedule(0, ref);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  EPG_EventBInfo info;
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x401, Unimin(2024, 5, 14, 12, 0), &info), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.event_name), info.event_name_length), "shared");
  // The mark says that the event continues the one on the row above, where the source is.
  EXPECT_EQ(info.refer_prev[0], 1);
  EXPECT_EQ(info.is_empty, 0);
}

}  // namespace
