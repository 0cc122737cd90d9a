// The programme search over the guide's fakes: the result store's order, network cut and day cut,
// the search driver's requests to the toolkit's genre search, the result records built from the EIT
// store, and the look-ups of one result.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "epg_guide_fake.h"
#include "epg_search_fake.h"

namespace {

using epgfake::At;
using epgfake::Ev;
using epgfake::Unimin;
using epgsearchfake::MakeHit;

// The search code works on one global store, gSEventData, so its state would leak from test to
// test if it were not zeroed on both sides. The order and cut tests place hits and results in it
// by hand and call a single step; the driver tests script genre hits and EIT events, run
// APP_Epg_GetEventByGenre_Date() and then read the same store.
class EpgSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    epgfake::Reset();  // the clock: 2024-05-14 10:40
    epgsearchfake::Reset();
    ap_epg_bind_thread();
    std::memset(&gSEventData, 0, sizeof gSEventData);
  }
  void TearDown() override {
    std::memset(&gSEventData, 0, sizeof gSEventData);
    epgsearchfake::Reset();
  }

  // Puts raw hits into the store as a request would (results not built).
  static void SetHits(uint32_t code, const std::vector<SiSEvent>& hits) {
    // Sets the code, the count and the hits. Results left by an earlier call stay in place, so a
    // test of a step that reads results calls SetResult() after this. The list must fit the
    // store's hits array, as nothing checks it here.
    gSEventData.network_code = code;
    gSEventData.total_sevent_num = static_cast<int32_t>(hits.size());
    for (size_t i = 0; i < hits.size(); ++i) gSEventData.hits[i] = hits[i];
  }
  // A built result of hit i from its times (today's date unless given).
  static void SetResult(int i, int32_t start, int32_t end, uint16_t sid) {
    // Result i belongs to hit i, as the sort and the cuts move the two together. In both times
    // uniMin alone is filled; the calendar fields stay 0 after the memset.
    EPG_SearchResult& r = gSEventData.results[i];
    std::memset(&r, 0, sizeof r);
    r.start_time.uniMin = start;
    r.end_time.uniMin = end;
    r.service_id = sid;
  }
  // Reads as many entries as the store counts, so one comparison shows both the order and what a
  // cut removed.
  static std::vector<uint16_t> HitEvents() {
    std::vector<uint16_t> out;
    for (int i = 0; i < gSEventData.total_sevent_num; ++i) out.push_back(gSEventData.hits[i].event_id);
    return out;
  }
  static std::vector<uint16_t> ResultServices() {
    std::vector<uint16_t> out;
    for (int i = 0; i < gSEventData.total_sevent_num; ++i) out.push_back(gSEventData.results[i].service_id);
    return out;
  }
  static AribDateTime Day(int year, int month, int day, int hour = 0, int minute = 0) {
    return AribDateTime{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day), 1,
                        static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0};
  }
};

// ------------------------------------------------------------------ order and network cut

TEST_F(EpgSearchTest, TheNetworkCutKeepsTheHitsOfTheChosenNetworkInTheirOrder) {
  // All five start at the same minute, so sorting has nothing to move and the outcome shows the
  // network cut alone.
  const std::vector<SiSEvent> hits = {
      MakeHit(0x7FE0, 0x400, 1, 2024, 5, 14, 12, 0), MakeHit(6, 0x100, 2, 2024, 5, 14, 12, 0),
      MakeHit(4, 0x101, 3, 2024, 5, 14, 12, 0),      MakeHit(7, 0x200, 4, 2024, 5, 14, 12, 0),
      MakeHit(0x7FE1, 0x401, 5, 2024, 5, 14, 12, 0)};
  struct Case {
    uint32_t code;
    std::vector<uint16_t> kept;
  };
  // Code 2 keeps original networks 6 and 7 (events 2 and 4), 1 keeps network 4 (event 3), 0 keeps
  // those that are none of these (1 and 5), and 5 keeps everything. 9 is no known code and empties
  // the store.
  const Case cases[] = {{2, {2, 4}}, {1, {3}}, {0, {1, 5}}, {5, {1, 2, 3, 4, 5}}, {9, {}}};
  for (const Case& c : cases) {
    // Filled again for each case, since the cut before it has shrunk the store.
    SetHits(c.code, hits);
    ap_epg_sortandfilter_searchedevent();
    EXPECT_EQ(HitEvents(), c.kept) << "code " << c.code;
  }
}

TEST_F(EpgSearchTest, HitsAreOrderedByStartWithEqualStartsInTheirOrder) {
  SetHits(5, {MakeHit(0x7FE0, 0x400, 1, 2024, 5, 14, 10, 0), MakeHit(0x7FE0, 0x401, 2, 2024, 5, 14, 9, 30),
              MakeHit(0x7FE0, 0x402, 3, 2024, 5, 14, 9, 30)});
  // The results move with their hits.
  for (int i = 0; i < 3; ++i) SetResult(i, 0, 0, static_cast<uint16_t>(0x400 + i));
  ap_epg_sortandfilter_searchedevent();
  // 2 and 3 both start at 9:30 and must not change places; 1 starts at 10:00 and goes last. A sort
  // that is not stable could give 3, 2, 1.
  EXPECT_EQ(HitEvents(), (std::vector<uint16_t>{2, 3, 1}));
  EXPECT_EQ(ResultServices(), (std::vector<uint16_t>{0x401, 0x402, 0x400}));
}

TEST_F(EpgSearchTest, AStartWhoseMjdPassesAMultipleOf256SortsAfterTheDayBefore) {
  // Find a day whose MJD ends in 0xFF: the next day's low byte is 0x00.
  int y = 2024, m = 1, d = 1;
  uint8_t start[5] = {};
  // The low byte repeats after 256 days, so 400 steps are enough to meet 0xFF from any starting
  // day.
  for (int i = 0; i < 400; ++i) {
    epgtk::StartBytes(y, m, d, 0, 0, start);
    if (start[1] == 0xFF) break;
    // Past the month's last day the date goes to the 1st of the next month; after December the
    // comma expression raises the year and gives month 1.
    if (++d > ap_epg_get_monthdays(y, m)) d = 1, m = m == 12 ? (++y, 1) : m + 1;
  }
  ASSERT_EQ(start[1], 0xFF);
  int ny = y, nm = m, nd = d + 1;
  if (nd > ap_epg_get_monthdays(y, m)) nd = 1, nm = m == 12 ? (++ny, 1) : m + 1;
  // Event 1 starts at 0:10 on the day with low byte 0x00, event 2 at 23:00 the day before with
  // 0xFF. Comparing start_time without start_mjd_high would put event 1 first.
  SetHits(5, {MakeHit(0x7FE0, 0x400, 1, ny, nm, nd, 0, 10), MakeHit(0x7FE0, 0x400, 2, y, m, d, 23, 0)});
  ap_epg_sortandfilter_searchedevent();
  EXPECT_EQ(HitEvents(), (std::vector<uint16_t>{2, 1}));
}

// ------------------------------------------------------------------ day cut

TEST_F(EpgSearchTest, WithoutDaysTheResultsNotYetEndedStay) {
  const int32_t now = Unimin(2024, 5, 14, 10, 40);
  SetHits(5, {MakeHit(0x7FE0, 0x400, 1, 2024, 5, 14, 10, 0), MakeHit(0x7FE0, 0x401, 2, 2024, 5, 14, 10, 0),
              MakeHit(0x7FE0, 0x402, 3, 2024, 5, 14, 10, 0)});
  SetResult(0, now - 60, now - 1, 0x400);  // ended a minute ago
  SetResult(1, now - 60, now + 1, 0x401);  // ends in a minute
  SetResult(2, now - 60, now, 0x402);      // ends now
  AribDateTime unused[1] = {};
  // A count of 0 asks for no day window, and the cut then goes by the clock: a result stays while
  // its end is later than now. With now at 10:40, an end of 10:41 stays, while 10:40 and 10:39 go.
  ASSERT_EQ(ap_epg_select_inTimeSpan(unused, 0), 0);
  EXPECT_EQ(HitEvents(), (std::vector<uint16_t>{2}));
  EXPECT_EQ(ResultServices(), (std::vector<uint16_t>{0x401}));
}

TEST_F(EpgSearchTest, ADayWindowKeepsWhatEndsAtItsEndAndDropsWhatStartsThere) {
  // The day asked for is tomorrow by the fake clock, so its window opens at midnight and runs 1440
  // minutes. A programme stays when it ends after the opening and starts before the end; touching
  // either edge from outside is not enough.
  const int32_t day = Unimin(2024, 5, 15, 0, 0), end = day + 1440;
  struct Case {
    int32_t start, finish;
    bool stays;
  };
  const Case cases[] = {
      {end - 60, end, true},       // ends exactly at the window's end
      {end, end + 60, false},      // starts exactly there
      {day - 60, day + 30, true},  // runs into the day
      {day - 60, day, false},      // ends as the day begins
  };
  for (const Case& c : cases) {
    // The hit is the same in each case while the outcome differs: the cut goes by the result's
    // times, not by the hit's start.
    SetHits(5, {MakeHit(0x7FE0, 0x400, 1, 2024, 5, 15, 0, 0)});
    SetResult(0, c.start, c.finish, 0x400);
    const AribDateTime days[] = {Day(2024, 5, 15)};
    ASSERT_EQ(ap_epg_select_inTimeSpan(days, 1), 0);
    EXPECT_EQ(gSEventData.total_sevent_num, c.stays ? 1 : 0) << c.start << "-" << c.finish;
  }
}

TEST_F(EpgSearchTest, TodaysWindowOpensNowSoAProgrammeRunningIntoTodayStays) {
  // The window for today runs from 00:30, not from midnight. The programme ending at 01:00 reaches
  // into it; the one ending at 00:30 would have passed a window opened at 00:00 but is dropped
  // here.
  epgfake::SetNow(2024, 5, 14, 0, 30);
  SetHits(5, {MakeHit(0x7FE0, 0x400, 1, 2024, 5, 13, 23, 0), MakeHit(0x7FE0, 0x401, 2, 2024, 5, 13, 23, 0)});
  SetResult(0, Unimin(2024, 5, 13, 23, 0), Unimin(2024, 5, 14, 1, 0), 0x400);
  SetResult(1, Unimin(2024, 5, 13, 23, 0), Unimin(2024, 5, 14, 0, 30), 0x401);  // ends now
  const AribDateTime days[] = {Day(2024, 5, 14)};
  ASSERT_EQ(ap_epg_select_inTimeSpan(days, 1), 0);
  EXPECT_EQ(ResultServices(), (std::vector<uint16_t>{0x400}));
}

TEST_F(EpgSearchTest, ADayWhoseDateDoesNotConvertGetsNoWindow) {
  const int32_t now = Unimin(2024, 5, 14, 10, 40);
  SetHits(5, {MakeHit(0x7FE0, 0x400, 1, 2024, 5, 14, 10, 0)});
  SetResult(0, now - 60, now + 60, 0x400);  // running now
  // The call still returns 0, but the store ends up empty although the programme is running. A day
  // without a window matches nothing, and the cut does not fall back to the rule for no days.
  const AribDateTime bad[] = {Day(1999, 12, 31)};
  ASSERT_EQ(ap_epg_select_inTimeSpan(bad, 1), 0);
  EXPECT_EQ(gSEventData.total_sevent_num, 0);

  // Beside a good day the good day's window decides.
  SetHits(5, {MakeHit(0x7FE0, 0x400, 1, 2024, 5, 14, 10, 0)});
  SetResult(0, now - 60, now + 60, 0x400);
  const AribDateTime mixed[] = {Day(1999, 12, 31), Day(2024, 5, 14)};
  ASSERT_EQ(ap_epg_select_inTimeSpan(mixed, 2), 0);
  EXPECT_EQ(gSEventData.total_sevent_num, 1);
}

TEST_F(EpgSearchTest, NineDaysOrNoneGiveMinusOneAndLeaveTheStoreAlone) {
  SetHits(5, {MakeHit(0x7FE0, 0x400, 1, 2024, 5, 14, 10, 0)});
  SetResult(0, 1, 2, 0x400);  // long ended: any run of the cut would drop it
  // Compared byte by byte at the end, so a refused call that had touched the count, the order or a
  // single record would show.
  auto before = std::make_unique<EPG_SearchStore>(gSEventData);
  AribDateTime days[9];
  // The dates run from 14 to 22 May and are all valid, which leaves the number of days as the
  // reason for the refusal.
  for (int i = 0; i < 9; ++i) days[i] = Day(2024, 5, 14 + i);
  EXPECT_EQ(ap_epg_select_inTimeSpan(days, 9), -1);
  EXPECT_EQ(ap_epg_select_inTimeSpan(days, -1), -1);
  EXPECT_EQ(ap_epg_select_inTimeSpan(nullptr, 1), -1);
  EXPECT_EQ(std::memcmp(before.get(), &gSEventData, sizeof gSEventData), 0);
}

TEST_F(EpgSearchTest, TheDayMaskMatchesTheStartDayOfTodayPlusTheBit) {
  EPG_SearchResult r{};
  r.start_time.day = 16;  // today is the 14th
  // Bit 2 (0x04) stands for the 14th plus 2, the 16th. Mask 0x03 holds bits 0 and 1, the 14th and
  // 15th, and does not match.
  EXPECT_EQ(ap_epg_is_event_in_daymask(&r, 0x04), 1);
  EXPECT_EQ(ap_epg_is_event_in_daymask(&r, 0x03), 0);
}

// ------------------------------------------------------------------ the search driver

// An event of the EIT store with a genre, and its hit.
SiSEvent Programme(uint32_t network, uint16_t onid, uint16_t sid, uint16_t eid, int day, int hour, int minute,
                   int duration, uint8_t major, uint8_t minor, const std::string& name = "") {
  Ev e = At(sid, eid, 2024, 5, day, hour, minute, duration, name);
  e.has_content = true;
  e.genre[0] = static_cast<uint8_t>(major << 4 | minor);
  epgfake::AddSchedule(network, e);
  return MakeHit(onid, sid, eid, 2024, 5, day, hour, minute);
}

TEST_F(EpgSearchTest, AGenreOf12OrMoreOnOneNetworkSearchesOtherWithEveryMinor) {
  epgsearchfake::AddHit(0x0F, 3, Programme(1, 4, 0x101, 7, 14, 20, 0, 60, 0x0F, 3));
  epgsearchfake::AddHit(13, 2, Programme(1, 4, 0x102, 8, 14, 21, 0, 60, 13, 2));
  AribDateTime days[1] = {};
  ASSERT_EQ(APP_Epg_GetEventByGenre_Date(1, 13, 2, days, 0), 0);
  const std::vector<epgsearchfake::Request>& q = epgsearchfake::S().requests;
  // Major 13 is searched as 0x0F and the minor asked for, 2, gives way to 0 to 15, one request
  // each. The hit scripted under 13/2 is therefore not found, and event 7 under 0x0F/3 is.
  ASSERT_EQ(q.size(), 16u);
  for (int m = 0; m < 16; ++m) {
    EXPECT_EQ(q[m].major, 0x0F);
    EXPECT_EQ(q[m].minor, m);
    EXPECT_EQ(q[m].type, 1u);
  }
  EXPECT_EQ(q[3].capacity, 512);
  EXPECT_EQ(q[4].capacity, 511);  // after the hit of minor 3
  EXPECT_EQ(HitEvents(), (std::vector<uint16_t>{7}));
  EXPECT_EQ(gSEventData.network_code, 1u);
  // The store keeps the genre as the caller gave it, not the 0x0F that was searched.
  EXPECT_EQ(gSEventData.major_genre, 13u);
}

TEST_F(EpgSearchTest, AllNetworksPassTheGenreUnchangedAndLeaveTheRestToBsAndCs) {
  // 512 terrestrial hits of which 12 have ended: BS and CS are asked for the 12 left.
  for (int i = 0; i < 512; ++i) {
    // The first 12 run for a minute each from 8:00 to 8:11 on the 14th, before the clock's 10:40.
    // The other 500 start between 00:12 and 08:31 on the 15th and are still to come.
    const bool ended = i < 12;
    epgsearchfake::AddHit(13, 1, Programme(0, 0x7FE0, 0x400, static_cast<uint16_t>(i + 1), ended ? 14 : 15,
                                           ended ? 8 : (i / 60) % 24, (i % 60), 1, 13, 1));
  }
  epgsearchfake::AddHit(13, 1, Programme(1, 4, 0x101, 1000, 15, 20, 0, 30, 13, 1));
  // Asked for after BS but starting an hour before the BS programme, so the passes have to be
  // sorted together and not just appended.
  epgsearchfake::AddHit(13, 1, Programme(2, 6, 0x201, 1001, 15, 19, 0, 30, 13, 1));
  AribDateTime days[1] = {};
  ASSERT_EQ(APP_Epg_GetEventByGenre_Date(0, 13, 1, days, 0), 0);
  const std::vector<epgsearchfake::Request>& q = epgsearchfake::S().requests;
  ASSERT_EQ(q.size(), 3u);
  const uint32_t types[] = {0, 1, 2};
  // The terrestrial pass fills all 512 places and the cut frees 12 before BS is asked; the one BS
  // hit leaves 11 for CS. Were the cut made only at the end, BS and CS would get no room.
  const int capacities[] = {512, 12, 11};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(q[k].major, 13);
    EXPECT_EQ(q[k].minor, 1);
    EXPECT_EQ(q[k].type, types[k]);
    EXPECT_EQ(q[k].capacity, capacities[k]);
  }
  // 500 terrestrial programmes, one BS and one CS.
  EXPECT_EQ(gSEventData.total_sevent_num, 502);
  EXPECT_EQ(gSEventData.network_code, 5u);
  // In start order across the networks.
  for (int i = 1; i < gSEventData.total_sevent_num; ++i)
    EXPECT_LE(gSEventData.results[i - 1].start_time.uniMin, gSEventData.results[i].start_time.uniMin) << i;
  // Each hit was looked up once.
  EXPECT_EQ(epgfake::S().event_reads, 512 + 1 + 1);
}

TEST_F(EpgSearchTest, AResultCarriesItsNetworkNumberNameAndTimes) {
  ttkdouble::AddAir(21, 0x400);
  epgsearchfake::AddHit(2, 0, Programme(0, 0x7FE0, 0x400, 1, 15, 9, 0, 45, 2, 0, "news"));
  epgsearchfake::AddHit(2, 0, Programme(0, 0x7FE0, 0x499, 2, 15, 10, 0, 30, 2, 0));  // no channel
  epgsearchfake::AddHit(2, 0, Programme(2, 6, 0x2A1, 3, 15, 11, 0, 30, 2, 0));
  epgsearchfake::AddHit(2, 0, Programme(1, 4, 0x0B1, 4, 15, 12, 0, 30, 2, 0));
  AribDateTime days[1] = {Day(2024, 5, 15)};
  ASSERT_EQ(APP_Epg_GetEventByGenre_Date(0, 2, 0, days, 1), 0);
  ASSERT_EQ(gSEventData.total_sevent_num, 4);
  struct Want {
    uint32_t network, number;
    uint16_t sid;
  };
  // In start order, 9:00 to 12:00. A terrestrial service takes its number from its channel, 21, or
  // 0 when it has none, and stays in the list either way; for BS and CS the number equals the
  // service id.
  const Want want[] = {{0, 21, 0x400}, {0, 0, 0x499}, {2, 0x2A1, 0x2A1}, {1, 0x0B1, 0x0B1}};
  for (int i = 0; i < 4; ++i) {
    EPG_SearchResult r;
    ASSERT_EQ(APP_EPG_GetSearchEvent_byIdx(i, &r), 0);
    EXPECT_EQ(r.network_type, want[i].network) << i;
    EXPECT_EQ(r.three_digit_num, want[i].number) << i;
    EXPECT_EQ(r.service_id, want[i].sid) << i;
  }
  const EPG_SearchResult& first = gSEventData.results[0];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.name), first.name_len), "news");
  EXPECT_EQ(first.start_time.uniMin, Unimin(2024, 5, 15, 9, 0));
  EXPECT_EQ(first.end_time.uniMin, Unimin(2024, 5, 15, 9, 45));
  EPG_SearchResult r;
  // Index 4 is one past the last of the four results.
  EXPECT_EQ(APP_EPG_GetSearchEvent_byIdx(4, &r), -1);
  EXPECT_EQ(APP_EPG_GetSearchEvent_byIdx(0, nullptr), -1);
}

TEST_F(EpgSearchTest, AHitWhoseEventCannotBeFetchedLeavesAClearedResultNotAnEarlierOne) {
  // The terrestrial pass builds the 12:00 programme's result; the BS hit sorts before it (11:00),
  // but its event is not in the store.
  epgsearchfake::AddHit(3, 1, Programme(0, 0x7FE0, 0x400, 1, 15, 12, 0, 60, 3, 1));
  // The hit has no event behind it. If its slot kept what the first pass had built there, the
  // 12:00 programme would appear twice.
  epgsearchfake::AddHit(3, 1, MakeHit(4, 0x101, 99, 2024, 5, 15, 11, 0));
  // An event without genre and without group: no result either.
  Ev plain = At(0x201, 5, 2024, 5, 15, 10, 0, 60);
  epgfake::AddSchedule(2, plain);
  epgsearchfake::AddHit(3, 1, MakeHit(6, 0x201, 5, 2024, 5, 15, 10, 0));
  AribDateTime days[1] = {};
  ASSERT_EQ(APP_Epg_GetEventByGenre_Date(0, 3, 1, days, 0), 0);
  // A cleared result has an end of 0, which the cut for no days takes as long past, so both hits
  // without a result disappear along with their records.
  EXPECT_EQ(HitEvents(), (std::vector<uint16_t>{1}));
  EXPECT_EQ(ResultServices(), (std::vector<uint16_t>{0x400}));
}

TEST_F(EpgSearchTest, AResultsEventIsReadByItsIdsWithItsChannelsTs) {
  ttkdouble::AddSat(TV_BS_DIGITAL, 0x101);
  Ev e = At(0x101, 9, 2024, 5, 15, 20, 0, 60, "drama");
  e.has_content = true;
  e.genre[0] = 0x30;
  e.text = "short";
  // Item data: length 2 and "ab", then length 3 and "xyz". The literal is split because a and b
  // are hex digits and would otherwise be read as part of the \x02 escape.
  e.extended = {std::string("\x02" "ab" "\x03" "xyz", 7)};
  epgfake::AddSchedule(1, e);
  epgsearchfake::AddHit(3, 0, MakeHit(4, 0x101, 9, 2024, 5, 15, 20, 0));
  AribDateTime days[1] = {};
  ASSERT_EQ(APP_Epg_GetEventByGenre_Date(1, 3, 0, days, 0), 0);
  ASSERT_EQ(gSEventData.total_sevent_num, 1);

  EPG_EventBInfo basic;
  std::memset(&basic, 0, sizeof basic);
  ASSERT_EQ(APP_EPG_GetEventBasicInfoByPSResultIdx(0, &basic), 0);
  EXPECT_EQ(basic.start_time.uniMin, Unimin(2024, 5, 15, 20, 0));
  EXPECT_EQ(basic.genre[0], 0x30);

  auto info = std::make_unique<EPG_EventExtendInfo>();
  ASSERT_EQ(APP_EPG_GetEventFullInfoByPSResultIdx(0, 1, info.get()), 0);
  ASSERT_EQ(info->item_num, 2);
  // Item 0 carries the event's short text, "short", and item 1 the extended text, "xyz".
  EXPECT_EQ(info->item[0].content_len, 5);
  EXPECT_EQ(info->item[1].content_len, 3);
  // Mode 2: the items only, from index 1 (item 0 not written).
  std::memset(info.get(), 0x5A, sizeof *info);
  ASSERT_EQ(APP_EPG_GetEventFullInfoByPSResultIdx(0, 2, info.get()), 0);
  EXPECT_EQ(info->item_num, 2);
  EXPECT_EQ(info->item[0].content_len, 0x5A5A);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->item[1].content), info->item[1].content_len), "xyz");

  EXPECT_EQ(APP_EPG_GetEventFullInfoByPSResultIdx(1, 1, info.get()), -1);
  EXPECT_EQ(APP_EPG_GetEventBasicInfoByPSResultIdx(-1, &basic), -1);
  // A service without channel: the channel look-up's result.
  gSEventData.results[0].service_id = 0x1FF;
  // The result was changed by hand to a service that has no channel. The caller gets 1 here,
  // distinct from the -1 for an index outside the results.
  EXPECT_EQ(APP_EPG_GetEventBasicInfoByPSResultIdx(0, &basic), 1);
}

}  // namespace
