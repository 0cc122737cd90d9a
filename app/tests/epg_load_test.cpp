// The guide page's single events and loading over the toolkit's fake: present/following (also of a
// real capture, tsduck's dump as oracle), events by id with the present/following fall-back, event
// placing, common events across rows, loading with the head and the present/following pair, and
// scrolling along the service ring.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "APP_epg.h"
#include "broadcast_texts.h"
#include "epg_guide_fake.h"
#include "tvtest/tvtest.h"

namespace {

using epgfake::At;
using epgfake::Ev;
using epgfake::Programmes;
using epgfake::S;
using epgfake::Unimin;

// One service for each row of a six-row page, so row r holds service 0x400 + r when the page opens
// on the first.
const std::vector<uint16_t> kSix = {0x400, 0x401, 0x402, 0x403, 0x404, 0x405};

class EpgLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { epgfake::Reset(); }
  // Closes the page even when an ASSERT ended the test early.
  void TearDown() override { APP_EPG_DeInit(); }
};

// A page event of today (2024-05-14) from h1:m1 to h2:m2.
APEvt Evt(uint16_t sid, uint16_t eid, int h1, int m1, int h2, int m2) {
  APEvt e;
  // Clears the group, the reference marks and the text, so a test sets only what it is about.
  std::memset(&e, 0, sizeof e);
  e.service_id = sid;
  e.event_id = eid;
  e.start_time = APTime{2024, 5, 14, 2, static_cast<uint8_t>(h1), static_cast<uint8_t>(m1), 0,
                        Unimin(2024, 5, 14, h1, m1)};
  e.end_time = APTime{2024, 5, 14, 2, static_cast<uint8_t>(h2), static_cast<uint8_t>(m2), 0,
                      Unimin(2024, 5, 14, h2, m2)};
  // The length follows from the two times, which must be in order: 11:00 to 12:30 gives 90
  // minutes, stored as 1 hour and 30 minutes.
  const int minutes = e.end_time.uniMin - e.start_time.uniMin;
  e.duration_hour = static_cast<uint8_t>(minutes / 60);
  e.duration_minute = static_cast<uint8_t>(minutes % 60);
  e.event_name_length = 1;
  e.event_name[0] = 'x';
  return e;
}

// Overwrites a row of an open page with exactly these events, bypassing the loader. They must be
// in time order and no more than EPG_ROW_EVENTS, as nothing is checked here.
void SetRow(int row, const std::vector<APEvt>& events) {
  std::memset(pageEPG.events[row], 0, sizeof pageEPG.events[row]);
  for (size_t i = 0; i < events.size(); ++i) pageEPG.events[row][i] = events[i];
  pageEPG.event_num[row] = static_cast<int32_t>(events.size());
  // No shown window is set, so a test that finds one afterwards knows that the tested function
  // made it.
  pageEPG.shown_start_idx[row] = -1;
  pageEPG.shown_event_num[row] = 0;
}

// ---- present/following

TEST_F(EpgLoadTest, PresentAndFollowingAreStoredWithTheService) {
  Ev p = At(0x400, 7, 2024, 5, 14, 10, 0, 60, "now");
  p.has_content = true;
  p.genre[0] = 0x01;
  p.genre[1] = 0x02;
  epgfake::SetPf(0x400, p, At(0x400, 8, 2024, 5, 14, 11, 0, 30, "next"));
  APEvt e;
  std::memset(&e, 0, sizeof e);
  // The last argument picks the event: 0 the present one, 1 the following one.
  ASSERT_EQ(ap_epg_get_pfevent(0, 0, 0x400, &e, 0), 0);
  EXPECT_EQ(e.event_id, 7);
  EXPECT_EQ(e.service_id, 0x400);
  EXPECT_EQ(e.start_time.uniMin, Unimin(2024, 5, 14, 10, 0));
  EXPECT_EQ(e.end_time.uniMin, Unimin(2024, 5, 14, 11, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e.event_name), e.event_name_length), "now");
  EXPECT_EQ(e.genre[0], 0x01);
  ASSERT_EQ(ap_epg_get_pfevent(0, 0, 0x400, &e, 1), 0);
  EXPECT_EQ(e.event_id, 8);
  EXPECT_EQ(e.end_time.uniMin - e.start_time.uniMin, 30);

  // A failed copy marks the record and gives the toolkit's result.
  epgtk::S().pf_result = 1;
  EXPECT_EQ(ap_epg_get_pfevent(0, 0, 0x400, &e, 0), 1);
  // The record still held the following event from the call above, so these two values must have
  // been written by the failed call.
  EXPECT_EQ(e.video_component, 0xFF);
  EXPECT_EQ(e.audio_component_num, 0);
  EXPECT_EQ(ap_epg_get_pfevent(0, 0, 0x400, nullptr, 0), -1);
}

TEST_F(EpgLoadTest, TheTwoCsPathsReadThroughTheToolkitsCsCode) {
  epgfake::SetPf(0x200, At(0x200, 3, 2024, 5, 14, 10, 0, 60), std::nullopt);
  // Types 4, 8 and 2 all reach the toolkit as network 2, and type 1 as network 1. The logged
  // numbers are decimal: 0x6020 is 24608 and 0x200 is 512.
  for (int type : {4, 8, 2, 1}) {
    APEvt e;
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(ap_epg_get_pfevent(type, 0x6020, 0x200, &e, 0), 0) << type;
    EXPECT_EQ(e.event_id, 3) << type;
    // Calling back() on an empty list is undefined, so the test stops here if no call was logged.
    ASSERT_FALSE(epgtk::S().pf_calls.empty());
    const std::string network = type == 1 ? "1" : "2";
    EXPECT_EQ(epgtk::S().pf_calls.back(), "GetBSCSEitpf(" + network + ",24608,512,1,0)") << type;
  }
}

// The first event of each p/f section of a service in a dump of sections, as the fake's events.
std::vector<Ev> PfOfDump(const apptest::Bytes& dump, uint16_t service_id) {
  // Indexed by section number: 0 is the present event and 1 the following one.
  std::vector<Ev> out(2);
  int found = 0;
  for (const apptest::Bytes& s : apptest::SectionsOfDump(dump)) {
    // Sections of other tables, other services or with a number above 1 are passed over. The
    // length test also keeps the reads below inside the section, as the last one is byte 14 + 8 =
    // 22.
    if (s.size() < 30 || s[0] != 0x4E || (s[3] << 8 | s[4]) != service_id || s[6] > 1) continue;
    const size_t at = 14;
    Ev& e = out[s[6]];
    e.service_id = service_id;
    e.event_id = static_cast<uint16_t>(s[at] << 8 | s[at + 1]);
    const int mjd = s[at + 2] << 8 | s[at + 3];
    // MJD to a civil date (days since 1970 + 40587 = MJD).
    const int64_t z = mjd - 40587 + 719468;
    // Counts in 400-year cycles of 146097 days, with years that begin in March so that the leap
    // day comes last. Day 58944 gives z = 737825, era 5, doe 7340 and yoe 20.
    const int64_t era = z / 146097, doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Continuing that example, doy is 35 and mp is 1, the second month counted from March.
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    e.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months 0 to 9 are March to December, 10 and 11 are January and February: mp 1 gives April,
    // and day 35 - 31 + 1 = 5.
    e.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year, hence the added 1. The example ends at
    // 20 + 5 * 400 = 2020, so 2020-04-05.
    e.year = static_cast<int>(yoe + era * 400 + (e.month <= 2));
    // The times hold one decimal digit in each half byte: 0x19 is 1 * 10 + 9 = 19.
    auto dec = [](uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); };
    e.hour = dec(s[at + 4]);
    e.minute = dec(s[at + 5]);
    // Byte 6 of the event, the start's seconds, is skipped; the length begins at byte 7.
    e.duration_hours = dec(s[at + 7]);
    e.duration_minutes = dec(s[at + 8]);
    // The name is not read from the dump; any text keeps the event from being nameless.
    e.name = "x";
    ++found;
  }
  // Unless exactly two sections were accepted the result is empty, which the caller's size check
  // turns into a failure.
  if (found != 2) out.clear();
  return out;
}

TEST_F(EpgLoadTest, ACapturesPresentAndFollowingEventsAsTsduckDumpsThem) {
  const std::string tables = tvtest::FixturePath("tsduck-test/test-062.tstables.bin");
  if (tables.empty()) GTEST_SKIP() << "fixtures not available";
  const std::vector<Ev> pf = PfOfDump(tvtest::ReadFile(tables), 0x4800);
  // Must hold before pf[0] and pf[1] are read below.
  ASSERT_EQ(pf.size(), 2u);
  // tsduck's dump of the same sections names the two events and their times.
  std::ifstream dump(tvtest::FixturePath("tsduck-test/test-062.tstabdump.txt"));
  const std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  ASSERT_NE(text.find("Event Id: 0x0EDD (3805)"), std::string::npos);
  ASSERT_NE(text.find("Event Id: 0x0EDE (3806)"), std::string::npos);
  ASSERT_NE(text.find("Start JST: 2020/04/05 19:00:00"), std::string::npos);
  epgfake::SetPf(0x4800, pf[0], pf[1]);
  APEvt p, f;
  std::memset(&p, 0, sizeof p);
  std::memset(&f, 0, sizeof f);
  ASSERT_EQ(ap_epg_get_pfevent(0, 0x7FE0, 0x4800, &p, 0), 0);
  ASSERT_EQ(ap_epg_get_pfevent(0, 0x7FE0, 0x4800, &f, 1), 0);
  EXPECT_EQ(p.event_id, 0x0EDD);
  // By hand: 7400 days after 2000-01-01 are 10656000 minutes, and 19:00 adds 1140.
  EXPECT_EQ(p.start_time.uniMin, 10657140);  // 2020-04-05 19:00 (Python datetime)
  EXPECT_EQ(p.end_time.uniMin, 10657140 + 30);
  EXPECT_EQ(f.event_id, 0x0EDE);
  // The following event starts just where the present one ends, at 19:30.
  EXPECT_EQ(f.start_time.uniMin, p.end_time.uniMin);
}

// ---- events by id

TEST_F(EpgLoadTest, AnEventByIdComesFromTheScheduleOrItsPresentOrFollowingEvent) {
  // An event of the next day can't be the present or following one, so the look-up has to find it
  // in the schedule; the empty call log below shows that the fall-back was not tried.
  epgfake::AddSchedule(0, At(0x400, 50, 2024, 5, 15, 9, 0, 30, "tomorrow"));
  EPG_EventKey key{0x7FE0, 0x7FE0, 0x400, 50, 0, 0};
  APEvt e;
  std::memset(&e, 0, sizeof e);
  ASSERT_EQ(ap_epg_get_event_byid(&key, &e), 0);
  EXPECT_EQ(e.start_time.uniMin, Unimin(2024, 5, 15, 9, 0));
  EXPECT_TRUE(epgtk::S().pf_calls.empty());

  // Not (yet) in the schedule store: the present event, and when the present event is another
  // one, the following event with the key's id.
  struct Case {
    uint16_t present, following;
    int result;
    uint16_t id;
  };
  // In turn: the present event has the id, only the following one has it, and neither has it,
  // which gives -1.
  for (const Case& c : {Case{77, 78, 0, 77}, Case{76, 77, 0, 77}, Case{75, 76, -1, 0}}) {
    epgfake::SetPf(0x400, At(0x400, c.present, 2024, 5, 14, 10, 0, 60), At(0x400, c.following, 2024, 5, 14, 11, 0, 60));
    // No schedule section holds event 77, so each case gets as far as the present/following
    // fall-back.
    key.event_id = 77;
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(ap_epg_get_event_byid(&key, &e), c.result) << c.present << "/" << c.following;
    EXPECT_EQ(e.event_id, c.id);
    if (c.result != 0) {
      EXPECT_EQ(e.video_component, 0xFF);
      EXPECT_EQ(e.audio_component_num, 0);
    }
  }
}

TEST_F(EpgLoadTest, AReferenceIsAnsweredFromThePageOrTheStoreAndNeedsOneEntry) {
  epgfake::AddSchedule(0, At(0x401, 9, 2024, 5, 14, 11, 0, 60, "source"));
  // Four services on two rows: 0x400 and 0x401 have a row, the other two are in the list only.
  ASSERT_EQ(epgfake::OpenAirPage({0x400, 0x401, 0x402, 0x403}, 0x400, 2, 3), 0);
  APEvt ref = Evt(0x400, 5, 11, 0, 12, 0);
  ref.group_type = 1;
  ref.group_event_num = 1;
  ref.group_events[0] = {0x7FE0, 0x7FE0, 0x401, 9};
  APEvt out;
  // Taken after the page is open, so that reads made while loading do not count.
  const int reads = S().event_reads;
  ASSERT_EQ(ap_epg_get_referfrom_event(&ref, &out), 0);
  EXPECT_EQ(out.service_id, 0x401);
  EXPECT_EQ(out.event_id, 9);
  EXPECT_EQ(S().event_reads, reads);  // row 1 answered it

  // Off the page (row 2 of a 2-row page): the store by id.
  epgfake::AddSchedule(0, At(0x403, 4, 2024, 5, 14, 11, 0, 60, "far"));
  ref.group_events[0] = {0x7FE0, 0x7FE0, 0x403, 4};
  ASSERT_EQ(ap_epg_get_referfrom_event(&ref, &out), 0);
  EXPECT_EQ(out.event_id, 4);
  EXPECT_EQ(S().event_reads, reads + 1);

  // With two entries the event is a shared one rather than a reference to a single source, so
  // there is nothing to follow.
  ref.group_event_num = 2;
  EXPECT_EQ(ap_epg_get_referfrom_event(&ref, &out), -1);
  ref.group_event_num = 1;
  ref.group_events[0].service_id = 0x999;  // not in the list
  EXPECT_EQ(ap_epg_get_referfrom_event(&ref, &out), -1);
}

// ---- placing one event

TEST_F(EpgLoadTest, AnAddedEventTakesItsPlaceInTheRow) {
  struct Case {
    const char* what;
    std::vector<APEvt> row;
    APEvt added;
    int mode;
    std::vector<std::string> programmes;
  };
  // The mode matters only for an id the row already has: 0 keeps the stored event, 1 puts in the
  // new times. In "replace" the new event starts half an hour after the only stored one ends, and
  // takes its place instead of leaving a gap between them.
  const std::vector<Case> cases = {
      {"between", {Evt(0x400, 1, 10, 0, 11, 0), Evt(0x400, 2, 12, 0, 13, 0)}, Evt(0x400, 3, 11, 0, 12, 0), 0,
       {"1@1000-1100", "3@1100-1200", "2@1200-1300"}},
      {"contiguous append", {Evt(0x400, 1, 10, 0, 11, 0)}, Evt(0x400, 3, 11, 0, 11, 30), 0,
       {"1@1000-1100", "3@1100-1130"}},
      {"replace", {Evt(0x400, 1, 10, 0, 11, 0)}, Evt(0x400, 3, 11, 30, 12, 0), 0, {"3@1130-1200"}},
      {"head", {Evt(0x400, 1, 11, 0, 12, 0)}, Evt(0x400, 3, 9, 30, 10, 50), 0, {"3@0930-1050", "1@1100-1200"}},
      {"same id", {Evt(0x400, 1, 10, 0, 11, 0)}, Evt(0x400, 1, 10, 0, 11, 30), 0, {"1@1000-1100"}},
      {"same id again", {Evt(0x400, 1, 10, 0, 11, 0)}, Evt(0x400, 1, 10, 0, 11, 30), 1, {"1@1000-1130"}},
  };
  for (const Case& c : cases) {
    // The page is opened afresh for each case, so the row and its shown window do not carry over.
    ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
    SetRow(0, c.row);
    EXPECT_EQ(ap_epg_add_event(0, 0x400, &c.added, c.mode), 0) << c.what;
    EXPECT_EQ(Programmes(0), c.programmes) << c.what;
    // The row stays in time order without overlaps.
    for (int i = 1; i < pageEPG.event_num[0]; ++i)
      EXPECT_LE(pageEPG.events[0][i - 1].end_time.uniMin, pageEPG.events[0][i].start_time.uniMin) << c.what;
  }
  // Rows run from 0 to 5, so 6 is the first one refused.
  EXPECT_EQ(ap_epg_add_event(6, 0x400, &cases[0].added, 0), -1);
  EXPECT_EQ(ap_epg_add_event(0, 0x400, nullptr, 0), -1);
}

TEST_F(EpgLoadTest, AFullRowRefusesAFurtherEvent) {
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  std::vector<APEvt> full;
  // Lays events of one minute end to end from midnight. Unimin just adds the minutes, so a minute
  // of 60 or more still gives the right uniMin: 0:60 equals 1:00.
  for (int i = 0; i < EPG_ROW_EVENTS; ++i) full.push_back(Evt(0x400, static_cast<uint16_t>(i + 1), 0, i, 0, i + 1));
  SetRow(0, full);
  const APEvt next = Evt(0x400, 999, 2, 8, 2, 30);  // would follow the last one
  EXPECT_EQ(ap_epg_add_event(0, 0x400, &next, 0), -1);
  EXPECT_EQ(pageEPG.event_num[0], EPG_ROW_EVENTS);
  // The ids count from 1, so the last event's id equals the row's size; a changed id would mean
  // that it was overwritten.
  EXPECT_EQ(pageEPG.events[0][EPG_ROW_EVENTS - 1].event_id, EPG_ROW_EVENTS);
  const APEvt head = Evt(0x400, 998, 0, 0, 0, 0);
  EXPECT_EQ(ap_epg_insert_event_tohead(0, &head, 0, Unimin(2024, 5, 14, 13, 0), 0), -1);
  EXPECT_EQ(pageEPG.event_num[0], EPG_ROW_EVENTS);
}

TEST_F(EpgLoadTest, APresentEventAtTheHeadReplacesItsOlderCopyAndWhatItNowOverlaps) {
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  const int32_t ws = Unimin(2024, 5, 14, 10, 40), we = Unimin(2024, 5, 14, 13, 0);
  SetRow(0, {Evt(0x400, 1, 9, 30, 11, 0), Evt(0x400, 2, 11, 0, 11, 30), Evt(0x400, 3, 11, 30, 12, 0),
             Evt(0x400, 4, 12, 0, 13, 0)});
  // The new end of 11:45 covers event 2 (11:00-11:30) and cuts into event 3 (11:30-12:00), so both
  // go; event 4 starts at 12:00 and stays.
  const APEvt longer = Evt(0x400, 1, 9, 30, 11, 45);
  // The last argument is 1 for a present event, which replaces its stored copy, and 0 for an event
  // from an earlier section, which does not.
  ASSERT_EQ(ap_epg_insert_event_tohead(0, &longer, ws, we, 1), 0);
  EXPECT_EQ(epgfake::Row(0), (std::vector<std::string>{"1@0930-1145", "4@1200-1300"}));
  EXPECT_EQ(pageEPG.shown_start_idx[0], 0);
  EXPECT_EQ(pageEPG.shown_event_num[0], 2);

  // The last event of an earlier section that is stored already: nothing changes.
  const APEvt again = Evt(0x400, 4, 12, 0, 12, 30);
  ASSERT_EQ(ap_epg_insert_event_tohead(0, &again, ws, we, 0), 0);
  EXPECT_EQ(epgfake::Row(0), (std::vector<std::string>{"1@0930-1145", "4@1200-1300"}));
  // An event over before the window is refused.
  const APEvt over = Evt(0x400, 9, 9, 0, 10, 0);
  EXPECT_EQ(ap_epg_insert_event_tohead(0, &over, ws, we, 1), -1);
}

// ---- common events

TEST_F(EpgLoadTest, ACommonEventIsLinkedAcrossTheRowsThatShareIt) {
  Ev source = At(0x400, 10, 2024, 5, 14, 12, 0, 60, "shared");
  source.text = "the text";
  source.group_type = 1;
  // The source names itself first and then every service that shares it, each with that service's
  // own event id.
  source.group = {{0, 0, 0x400, 10}, {0, 0, 0x401, 21}, {0, 0, 0x402, 32}};
  epgfake::AddSchedule(0, source);
  for (const auto& [sid, eid] : {std::pair<uint16_t, uint16_t>{0x401, 21}, {0x402, 32}}) {
    Ev ref = At(sid, eid, 2024, 5, 14, 12, 0, 60);
    // Replaces the default name from At, so that a name found later must come from the source.
    ref.name.clear();
    ref.group_type = 1;
    ref.group = {{0, 0, 0x400, 10}};
    epgfake::AddSchedule(0, ref);
  }
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);

  auto find = [](int row, uint16_t eid) -> const APEvt* {
    for (int i = 0; i < pageEPG.event_num[row]; ++i)
      if (pageEPG.events[row][i].event_id == eid) return &pageEPG.events[row][i];
    return nullptr;
  };
  const APEvt* e0 = find(0, 10);
  const APEvt* e1 = find(1, 21);
  const APEvt* e2 = find(2, 32);
  // Stops the test before a missing event is read through a null pointer.
  ASSERT_TRUE(e0 && e1 && e2);
  auto marks = [](const APEvt* e) {
    return std::vector<int>{e->refer_prev[0], e->refer_prev[1], e->refer_next[0], e->refer_next[1]};
  };
  // The marks are two for the rows above and two for the rows below. The source on top has two
  // sharing rows below it, the middle event one on each side, and the last two above.
  EXPECT_EQ(marks(e0), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(marks(e1), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(marks(e2), (std::vector<int>{1, 1, 0, 0}));
  for (const APEvt* e : {e1, e2}) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->event_name), e->event_name_length), "shared");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->text), e->text_length), "the text");
    // The times are compared too, since linked cells must line up in the grid.
    EXPECT_EQ(e->start_time.uniMin, e0->start_time.uniMin);
    EXPECT_EQ(e->end_time.uniMin, e0->end_time.uniMin);
  }
  // The grid's markers read the same.
  EXPECT_EQ(Programmes(3).size(), 0u);
}

TEST_F(EpgLoadTest, AReferenceWithoutSourceOrNameGetsNoMarks) {
  Ev ref = At(0x401, 21, 2024, 5, 14, 12, 0, 60);
  // The missing name is what separates this test from the next one: with a name, the loader builds
  // the absent source.
  ref.name.clear();
  ref.group_type = 1;
  ref.group = {{0, 0, 0x400, 10}};
  epgfake::AddSchedule(0, ref);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  // The reference itself stays in its row with its own times, although it could not be linked.
  ASSERT_EQ(Programmes(1), (std::vector<std::string>{"21@1200-1300"}));
  for (int i = 0; i < pageEPG.event_num[1]; ++i) {
    const APEvt& e = pageEPG.events[1][i];
    EXPECT_EQ(e.refer_prev[0] + e.refer_prev[1] + e.refer_next[0] + e.refer_next[1], 0);
  }
  EXPECT_TRUE(Programmes(0).empty());  // no source was made up for row 0
}

TEST_F(EpgLoadTest, ANamedReferenceWhoseSourceIsMissingBuildsTheSourceOnItsService) {
  // Its name and times are all there is to build the source from, as service 0x400 sends no event
  // 10 here.
  Ev ref = At(0x401, 21, 2024, 5, 14, 12, 0, 60, "relayed");
  ref.group_type = 1;
  ref.group = {{0, 0, 0x400, 10}};
  epgfake::AddSchedule(0, ref);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  // Row 0's service (one before the referring one) gets the source, shared by two.
  ASSERT_EQ(Programmes(0), (std::vector<std::string>{"21@1200-1300"}));
  // The built source carries the referring event's id 21, not the 10 that the group entry names,
  // so the search goes by 21.
  const APEvt* built = nullptr;
  for (int i = 0; i < pageEPG.event_num[0]; ++i)
    if (pageEPG.events[0][i].event_id == 21) built = &pageEPG.events[0][i];
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->service_id, 0x400);
  // The built event lists itself and the referring service, as a broadcast source would, so the
  // linking can treat it like one.
  EXPECT_EQ(built->group_event_num, 2);
  EXPECT_EQ(built->group_events[1].service_id, 0x401);
  // The referring event takes the built source's information and marks the row above.
  for (int i = 0; i < pageEPG.event_num[1]; ++i) {
    const APEvt& e = pageEPG.events[1][i];
    if (e.event_id != 21) continue;
    EXPECT_EQ(e.refer_prev[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.event_name), e.event_name_length), "relayed");
  }
}

// ---- loading

TEST_F(EpgLoadTest, EverySectionOfTheAlignedHoursIsReadAndGapsFilled) {
  // 14:20, 3 hours: sections 12 and 15 of today.
  epgfake::SetNow(2024, 5, 14, 14, 20);
  epgfake::AddSchedule(0, At(0x400, 1, 2024, 5, 14, 14, 0, 60));
  // This event starts in the section of hour 15, the event above in that of hour 12, so both
  // sections must be read.
  epgfake::AddSchedule(0, At(0x400, 2, 2024, 5, 14, 15, 30, 90));
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  // The start is rounded down and the end up to full sections: 14:20 to 17:20 becomes 12:00 to
  // 18:00, which is 6 hours.
  EXPECT_EQ(pageEPG.align_start_hour, 12);
  EXPECT_EQ(pageEPG.align_hour_num, 6);
  EXPECT_EQ(Programmes(0), (std::vector<std::string>{"1@1400-1500", "2@1530-1700"}));
  const std::vector<std::string> row = epgfake::Row(0);
  ASSERT_GE(row.size(), 3u);
  // The half hour between the two events is stored as an event of its own with id 0.
  EXPECT_NE(std::find(row.begin(), row.end(), "-@1500-1530"), row.end());
  // A service without data: one empty event over the aligned hours.
  EXPECT_EQ(epgfake::Row(1), (std::vector<std::string>{"-@1200-1800"}));
}

TEST_F(EpgLoadTest, TheEventRunningIntoAPageOfLaterHoursComesFromTheSectionBefore) {
  epgfake::AddSchedule(0, At(0x400, 1, 2024, 5, 14, 11, 30, 60, "into"));
  epgfake::AddSchedule(0, At(0x400, 2, 2024, 5, 14, 12, 30, 60));
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  // Loads hours 12 to 15 with 0x400 on the first of 6 rows. Event 1 starts at 11:30 and so is
  // filed under section 9, outside these hours.
  ap_epg_update_events_forpage(12, 3, 0x400, 6);
  EXPECT_EQ(Programmes(0), (std::vector<std::string>{"1@1130-1230", "2@1230-1330"}));
  // The shown window begins with the event that was running before the page's first hour.
  EXPECT_EQ(pageEPG.shown_start_idx[0], 0);
}

TEST_F(EpgLoadTest, APageOfTodaysEarlierHoursGetsTheEventRunningIntoIt) {
  // 10:40; the page of 03:00-06:00 (sections 3): the 02:00-04:00 event comes from section 0.
  epgfake::AddSchedule(0, At(0x400, 2, 2024, 5, 14, 2, 0, 120));
  epgfake::AddSchedule(0, At(0x400, 3, 2024, 5, 14, 4, 0, 120));
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  // Hours 3 to 6 read section 3 alone, which holds the 04:00 event; the other one has to be
  // fetched from the section before.
  ap_epg_update_events_forpage(3, 3, 0x400, 6);
  EXPECT_EQ(Programmes(0), (std::vector<std::string>{"2@0200-0400", "3@0400-0600"}));
}

TEST_F(EpgLoadTest, TodaysPresentAndFollowingEventsReplaceTheirScheduleCopies) {
  // 10:40, page from 10:00: the event 09:30-11:00 is placed at the head, then its present event
  // (running longer) replaces it and the following event comes after.
  epgfake::AddSchedule(0, At(0x400, 1, 2024, 5, 14, 9, 30, 90));
  epgfake::AddSchedule(0, At(0x400, 2, 2024, 5, 14, 11, 0, 60));
  // The present event now lasts 105 minutes, to 11:15, and the following one starts there. The
  // schedule's event 2 begins at 11:00, overlaps the longer event and must disappear.
  epgfake::SetPf(0x400, At(0x400, 1, 2024, 5, 14, 9, 30, 105), At(0x400, 5, 2024, 5, 14, 11, 15, 45));
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  EXPECT_EQ(Programmes(0), (std::vector<std::string>{"1@0930-1115", "5@1115-1200"}));
  EXPECT_EQ(pageEPG.events[0][pageEPG.shown_start_idx[0]].event_id, 1);
}

TEST_F(EpgLoadTest, PresentOrFollowingEventsWithUndefinedTimesAreNotPlaced) {
  struct Case {
    const char* what;
    std::optional<Ev> p, f;
  };
  // Year 0 makes At mark the start as undefined.
  const Ev undefined_start = At(0x400, 7, 0, 0, 0, 0, 0, 60);
  const Ev undefined_length = At(0x400, 8, 2024, 5, 14, 11, 0, -1);
  const Ev fine_p = At(0x400, 6, 2024, 5, 14, 10, 0, 60);
  const Ev fine_f = At(0x400, 9, 2024, 5, 14, 11, 0, 60);
  const Ev overlapping_f = At(0x400, 9, 2024, 5, 14, 10, 50, 60);
  // No schedule is stored, so a programme in the row could come only from this pair. In each case
  // the sound event is left out together with the unusable one: the pair is placed as a whole or
  // not at all.
  for (const Case& c : {Case{"undefined start", undefined_start, fine_f}, Case{"undefined length", fine_p, undefined_length},
                        Case{"following before present's end", fine_p, overlapping_f},
                        Case{"only an undefined length", std::nullopt, undefined_length}}) {
    epgfake::Reset();
    epgfake::SetPf(0x400, c.p, c.f);
    ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0) << c.what;
    EXPECT_TRUE(Programmes(0).empty()) << c.what;
  }
}

// ---- scrolling

std::vector<uint16_t> Eight() { return {0x400, 0x401, 0x402, 0x403, 0x404, 0x405, 0x406, 0x407}; }

void OneProgrammeEach() {
  // The event id is derived from the service, 0x400 giving 1 and 0x407 giving 8, so a row's text
  // shows whose events it holds.
  for (uint16_t sid : Eight()) epgfake::AddSchedule(0, At(sid, static_cast<uint16_t>(sid - 0x3FF), 2024, 5, 14, 11, 0, 60));
}

std::string ProgrammeOf(uint16_t sid) { return std::to_string(sid - 0x3FF) + "@1100-1200"; }

TEST_F(EpgLoadTest, ScrollingByOneFetchesOnlyTheNewRowAndWrapsRound) {
  OneProgrammeEach();
  // The six rows hold 0x402 to 0x407, the end of the list, so one step to the right has to wrap.
  ASSERT_EQ(epgfake::OpenAirPage(Eight(), 0x402, 6, 3), 0);
  EXPECT_EQ(Programmes(5), std::vector<std::string>{ProgrammeOf(0x407)});
  // Forgets the reads made by opening the page, so that only those of the scroll are examined.
  epgtk::S().requests.clear();
  ASSERT_EQ(APP_EPG_Rightshift_Services_Forpage(1), 0);
  EXPECT_EQ(pageEPG.start_servcie, 0x403);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(Programmes(r), std::vector<std::string>{ProgrammeOf(static_cast<uint16_t>(0x403 + r))});
  EXPECT_EQ(Programmes(5), std::vector<std::string>{ProgrammeOf(0x400)});  // round the end of the list
  // Without this the loop below would pass when nothing was requested at all.
  ASSERT_FALSE(epgtk::S().requests.empty());
  // Five rows move up with their events; only the row that came in may be read from the toolkit.
  for (const epgtk::Request& r : epgtk::S().requests) EXPECT_EQ(r.service_id, 0x400);

  epgtk::S().requests.clear();
  ASSERT_EQ(APP_EPG_Leftshift_Services_Forpage(1), 0);
  EXPECT_EQ(pageEPG.start_servcie, 0x402);
  EXPECT_EQ(Programmes(0), std::vector<std::string>{ProgrammeOf(0x402)});
  ASSERT_FALSE(epgtk::S().requests.empty());
  for (const epgtk::Request& r : epgtk::S().requests) EXPECT_EQ(r.service_id, 0x402);

  // Backwards round the start of the list: a true modulo.
  ASSERT_EQ(epgfake::OpenAirPage(Eight(), 0x400, 6, 3), 0);
  // One step back from index 0 must give 7 of 8. The remainder operator alone would give -1 % 8 =
  // -1, an index outside the list.
  ASSERT_EQ(APP_EPG_Leftshift_Services_Forpage(1), 0);
  EXPECT_EQ(pageEPG.start_servcie, 0x407);
  EXPECT_EQ(pageEPG.start_serviceIdx, 7);
  EXPECT_EQ(Programmes(0), std::vector<std::string>{ProgrammeOf(0x407)});
  EXPECT_EQ(Programmes(1), std::vector<std::string>{ProgrammeOf(0x400)});
}

TEST_F(EpgLoadTest, ScrollingBackAndForthKeepsEveryRowOnItsService) {
  OneProgrammeEach();
  ASSERT_EQ(epgfake::OpenAirPage(Eight(), 0x400, 6, 3), 0);
  for (int i = 0; i < 300; ++i) {
    // Even rounds go right and odd ones left, so the first service alternates between index 1 and
    // 0, and an error that builds up over many moves would show.
    ASSERT_EQ(i % 2 ? APP_EPG_Leftshift_Services_Forpage(1) : APP_EPG_Rightshift_Services_Forpage(1), 0) << i;
    const int first = pageEPG.start_serviceIdx;
    for (int r = 0; r < 6; ++r)
      ASSERT_EQ(Programmes(r), std::vector<std::string>{ProgrammeOf(Eight()[(first + r) % 8])}) << i << " row " << r;
  }
}

TEST_F(EpgLoadTest, AnotherThreadNeitherScrollsNorReloadsThePage) {
  OneProgrammeEach();
  ASSERT_EQ(epgfake::OpenAirPage(Eight(), 0x400, 6, 3), 0);
  // Starts at 0, the value for success, so each -1 found later was really returned by a call.
  int results[4] = {0, 0, 0, 0};
  EPG_EventBInfo info;
  std::thread other([&] {
    results[0] = APP_EPG_Rightshift_Services_Forpage(1);
    results[1] = APP_EPG_Leftshift_Services_Forpage(1);
    results[2] = EPG_Update_Events_forpage(1, 10, Unimin(2024, 5, 15, 10, 0), 3, 2, 6);
    results[3] = APP_EPG_GetEventBInfoByUniMin(0x400, Unimin(2024, 5, 14, 11, 0), &info);
  });
  // The results are shared without a lock and may be read only after the thread has ended.
  other.join();
  for (int r : results) EXPECT_EQ(r, -1);
  EXPECT_EQ(pageEPG.start_servcie, 0x400);
  // The refused reload asked for day 1, so 0 shows that it left the page's state alone as well.
  EXPECT_EQ(pageEPG.day_idx, 0);
  EXPECT_EQ(Programmes(0), std::vector<std::string>{ProgrammeOf(0x400)});
  // The owner thread goes on.
  EXPECT_EQ(APP_EPG_Rightshift_Services_Forpage(1), 0);
}

TEST_F(EpgLoadTest, AShiftOfNothingOrOfAWholePageIsRefused) {
  OneProgrammeEach();
  ASSERT_EQ(epgfake::OpenAirPage(Eight(), 0x400, 6, 3), 0);
  // On a six-row page a shift must keep at least one row, so 1 to 5 are allowed.
  for (int n : {0, -1, 6, 7}) {
    EXPECT_EQ(APP_EPG_Rightshift_Services_Forpage(n), -1) << n;
    EXPECT_EQ(APP_EPG_Leftshift_Services_Forpage(n), -1) << n;
  }
  EXPECT_EQ(pageEPG.start_servcie, 0x400);
  EXPECT_EQ(Programmes(0), std::vector<std::string>{ProgrammeOf(0x400)});
}

TEST_F(EpgLoadTest, TheUiReloadsThePageForAnotherDayAndFirstService) {
  OneProgrammeEach();
  epgfake::AddSchedule(0, At(0x404, 44, 2024, 5, 15, 20, 0, 30));
  ASSERT_EQ(epgfake::OpenAirPage(Eight(), 0x400, 6, 3), 0);
  // Asks for the next day from 19:00, 3 hours, with list index 4 (0x404) first and 9 rows, more
  // than a page has.
  ASSERT_EQ(EPG_Update_Events_forpage(1, 19, Unimin(2024, 5, 15, 19, 0), 3, 4, 9), 0);
  EXPECT_EQ(pageEPG.service_num, 6);  // rows clamped to the store's
  EXPECT_EQ(pageEPG.start_servcie, 0x404);
  EXPECT_EQ(Programmes(0), std::vector<std::string>{"44@2000-2030"});
  EXPECT_EQ(ap_epg_change_pageday(1, -1), -1);
}

}  // namespace
