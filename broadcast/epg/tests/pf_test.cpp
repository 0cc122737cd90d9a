// The present/following store: the update with its notices, the size query and the copy-out, the
// relay and parental questions about the present event, and the multi-view groups.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "epg_fakes.h"

namespace epgtest {
namespace {

constexpr uint16_t kTs = 0x7FE8;

// Payload: language, name length, name, then a text length of 0. Short("news") has 3 + 1 + 4 + 1 =
// 9 bytes. The item the engine makes of it has a fixed size whatever the name.
Bytes Short(const char* name) {
  Bytes b = {'j', 'p', 'n', static_cast<uint8_t>(std::strlen(name))};
  b.insert(b.end(), name, name + std::strlen(name));
  b.push_back(0);
  return Desc(0x4D, b);
}
Bytes Rating(std::initializer_list<uint8_t> ratings) {
  Bytes b;
  for (uint8_t r : ratings) b.insert(b.end(), {'J', 'P', 'N', r});
  return Desc(0x55, b);
}
// Event group of type 1 (common event) or 2 (relay): the services with event ids.
Bytes Group(uint8_t type, std::initializer_list<uint16_t> services) {
  // Type and count share a byte, so at most 15 services fit. Each service gets event id 0x0010:
  // Group(2, {0x0410}) has the payload 21 04 10 00 10.
  Bytes b = {static_cast<uint8_t>(type << 4 | services.size())};
  for (uint16_t s : services) b.insert(b.end(), {static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s), 0x00, 0x10});
  return Desc(0xD6, b);
}
// Component group: groups of CA units {id, tags}.
using Unit = std::pair<uint8_t, Bytes>;
// Counts and ids are nibbles, so 15 is the limit for each. One group with the unit {0, {0x10}}
// gives 01 01 01 10 00: group count, group id and unit count, unit id and tag count, the tag, text
// length. Group ids count up from 0.
Bytes ComponentGroup(const std::vector<std::vector<Unit>>& groups) {
  Bytes b = {static_cast<uint8_t>(0x00 << 5 | 0 << 4 | groups.size())};
  uint8_t id = 0;
  for (const auto& units : groups) {
    b.push_back(static_cast<uint8_t>(id++ << 4 | units.size()));
    for (const Unit& u : units) {
      b.push_back(static_cast<uint8_t>(u.first << 4 | u.second.size()));
      b.insert(b.end(), u.second.begin(), u.second.end());
    }
    b.push_back(0);  // text_length
  }
  return Desc(0xD9, b);
}

// A present/following section of one event (none when `event_id` is 0).
Bytes Pf(uint16_t service, uint8_t section, uint8_t last, uint16_t event_id, const Bytes& descriptors = {},
         Bytes start = {0xE0, 0x3D, 0x20, 0x00, 0x00}, Bytes duration = {0x01, 0x30, 0x00}) {
  EitHead h;
  h.table_id = 0x4E;
  h.service_id = service;
  h.section_number = section;
  h.last_section_number = last;
  h.segment_last = last;
  h.ts_id = kTs;
  std::vector<Event> events;
  if (event_id) events.push_back({event_id, descriptors, start, duration});
  return Eit(h, events);
}

class PfStore : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_sel.physical_chan = 20;
    g_sel.original_network = 3;
  }
  // Stores sections 0 and 1 (event ids e and e + 1) and runs the update.
  uint32_t Update(uint16_t service, uint16_t e, const Bytes& present = {}, const Bytes& following = {}) {
    // Both sections are stored before the update runs: section 0 announces a last section of 1,
    // and an update that can't find section 1 is refused.
    StorePf(0, 20, Pf(service, 0, 1, e, present));
    StorePf(0, 20, Pf(service, 1, 1, static_cast<uint16_t>(e + 1), following));
    return _prgArib_EitpfafterParse(kTs, service, 0x4E, 0);
  }
  // Copies out the present event alone and reads its id. 0 stands for a refused copy, so tests
  // must not use 0 as an event id.
  static uint16_t PresentEventId(uint16_t service, uint32_t network = 0) {
    uint8_t area[EPG_STORAGE_SIZE];
    uint32_t size = sizeof area;
    if (_prgArib_EitpfDatacopy(area, &size, service, 1, 0, network) != 0) return 0;
    return U16(area + EPG_EI_EVENT_ID);
  }
  // Looks into the engine's store directly: slots below count with state 1 hold a service. The
  // result is -1 when the service has none.
  static int SlotOf(uint16_t service) {
    const epg::PfStore* s = epg::PfStoreOf(0);
    for (uint32_t i = 0; i < s->count; i++)
      if (s->slots[i].state == 1 && s->slots[i].service_id == service) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(PfStore, AStoredServiceIsRewrittenInPlace) {
  ASSERT_EQ(Update(0x0400, 0x0100), 0u);
  ASSERT_EQ(Update(0x0408, 0x0200), 0u);
  // Slots are given out in order of first arrival; a later update has to reuse the service's slot
  // and leave its neighbour's data alone, even though the event now has an item it lacked before.
  ASSERT_EQ(SlotOf(0x0408), 1);
  ASSERT_EQ(Update(0x0400, 0x0110, Short("news")), 0u);
  EXPECT_EQ(SlotOf(0x0400), 0);
  EXPECT_EQ(PresentEventId(0x0400), 0x0110);
  EXPECT_EQ(PresentEventId(0x0408), 0x0200);
  uint8_t info[240];
  ASSERT_EQ(_prgArib_EitpfGetInfoSize(0x1234, 0x0400, info, 0), 0u);  // terrestrial: any TS id
  EXPECT_EQ(PairOf(info, EPG_KIND_SHORT_EVENT), (Pair{1, EPG_SHORT_EVENT_SIZE}));
  EXPECT_EQ(U32(info + EPG_HDR_TOTAL_SIZE), EPG_EVENT_INFO_SIZE + EPG_SHORT_EVENT_SIZE);
}

TEST_F(PfStore, ATableWithOnlySectionZeroHasAnEmptyFollowingHeader) {
  // A last section number of 0 says there is no section 1, so its absence is no error here, unlike
  // in the refused updates of the next test.
  StorePf(0, 20, Pf(0x0400, 0, 0, 0x0100, Short("a")));
  ASSERT_EQ(_prgArib_EitpfafterParse(kTs, 0x0400, 0x4E, 0), 0u);
  uint8_t info[240];
  ASSERT_EQ(_prgArib_EitpfGetInfoSize(kTs, 0x0400, info, 0), 0u);
  const uint8_t* following = info + 120;
  EXPECT_EQ(U16(following + EPG_HDR_TSID), kTs);
  EXPECT_EQ(U16(following + EPG_HDR_SERVICE_ID), 0x0400);
  for (int k = 0; k < EPG_KIND_COUNT; k++) EXPECT_EQ(PairOf(following, k), (Pair{0, 0})) << k;
  uint8_t area[EPG_STORAGE_SIZE];
  uint32_t size = sizeof area;
  EXPECT_EQ(_prgArib_EitpfDatacopy(area, &size, 0x0400, 1, 1, 0), 1u);  // no following section
  EXPECT_EQ(size, EPG_EVENT_INFO_SIZE + EPG_SHORT_EVENT_SIZE);         // the present items stay
}

TEST_F(PfStore, RefusedUpdatesKeepTheLastGoodEvents) {
  ASSERT_EQ(Update(0x0400, 0x0100), 0u);
  struct Case {
    const char* name;
    std::function<void()> store;
    // An empty present section returns 0, not 1, although the stored events are kept as well: the
    // result does not tell whether anything was replaced.
    uint32_t result;
  } cases[] = {
      {"section 0 without events", [&] { StorePf(0, 20, Pf(0x0400, 0, 1, 0)); }, 0},
      {"section 1 missing",
       [&] {
         StorePf(0, 20, Pf(0x0400, 0, 1, 0x0300));
         g_si.pf.erase({0, 20, 1, 0x0400});
       },
       1},
      {"a third section", [&] { StorePf(0, 20, Pf(0x0400, 0, 2, 0x0300)); }, 1},
      {"an undefined descriptor",
       [&] {
         StorePf(0, 20, Pf(0x0400, 0, 1, 0x0300));
         // The refused descriptor is in the following event, yet the present event 0x0300 is not
         // taken over either: the two are replaced together or not at all.
         StorePf(0, 20, Pf(0x0400, 1, 1, 0x0301, Desc(0x99, {1})));
       },
       1},
      {"events beyond the work area",
       [&] {
         Bytes many;
         for (int i = 0; i < 100; i++) {
           // Each descriptor is 2 + 1 + 9 * 4 = 39 bytes, 3900 for the hundred. That still fits a
           // 12-bit descriptor loop length, so it is the parsed form that runs out of room.
           Bytes g = Group(2, {0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409});
           many.insert(many.end(), g.begin(), g.end());
         }
         StorePf(0, 20, Pf(0x0400, 0, 1, 0x0300, many));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_si.pf.clear();
    StorePf(0, 20, Pf(0x0400, 1, 1, 0x0101));
    c.store();
    EXPECT_EQ(_prgArib_EitpfafterParse(kTs, 0x0400, 0x4E, 0), c.result);
    EXPECT_EQ(PresentEventId(0x0400), 0x0100);
  }
}

TEST_F(PfStore, TheFiftyFirstTerrestrialServiceFindsNoSlot) {
  for (uint16_t s = 1; s <= 50; s++) ASSERT_EQ(Update(s, s), 0u) << s;
  EXPECT_EQ(Update(51, 51), 1u);
  EXPECT_EQ(SlotOf(51), -1);
  for (uint16_t s = 1; s <= 50; s++) EXPECT_EQ(PresentEventId(s), s) << s;
  EXPECT_EQ(Update(50, 0x0500), 0u);  // stored services still refresh
  EXPECT_EQ(PresentEventId(50), 0x0500);
}

TEST_F(PfStore, EveryUpdateRaisesElevenAndSixtyFour) {
  g_sel.current_service = 0x0400;
  Update(0x0400, 0x0100, Short("x"));
  Update(0x0408, 0x0200);
  const auto infos = RaisedOf(TV_ARIB_NOTIFY_EITPF_UPDATE_INDEX);
  ASSERT_EQ(infos.size(), 2u);
  uint8_t info[240];
  ASSERT_EQ(_prgArib_EitpfGetInfoSize(kTs, 0x0400, info, 0), 0u);
  EXPECT_EQ(infos[0], Bytes(info, info + 240));
  const auto services = RaisedOf(TV_ARIB_NOTIFY_EITPF_EVENT_INDEX);
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(U32(services[1].data()), 0u);
  EXPECT_EQ(U32(services[1].data() + 4), 0x0408u);
  EXPECT_TRUE(RaisedOf(TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX).empty());
}

TEST_F(PfStore, ParentalControlEndsWhenThePresentEventCarriesNoRating) {
  g_sel.current_service = 0x0400;
  Update(0x0400, 0x0100, Rating({0x05}));
  uint8_t record[1024];
  uint32_t size = sizeof record;
  // The rating is fetched while it is on air, so there is a reported rating whose end can be
  // announced; the test above, with no rating, raises no end notice.
  ASSERT_EQ(_prgArib_GetCurParentalControl(record, &size), 0u);
  // The following event still rated: the programme on air decides.
  Update(0x0400, 0x0101, Rating({0x05}), Rating({0x06}));
  EXPECT_TRUE(RaisedOf(TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX).empty());
  Update(0x0400, 0x0102, {}, Rating({0x06}));
  auto ends = RaisedOf(TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(U32(ends[0].data()), 0u);
  // Service id in the upper half, event id in the lower: 0x0400 and 0x0102.
  EXPECT_EQ(U32(ends[0].data() + 4), 0x04000102u);
  Update(0x0400, 0x0103);  // reported once until a rating is reported again
  EXPECT_EQ(RaisedOf(TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX).size(), 1u);
}

struct Common {
  // Byte 0 of the notice: 1 when the service shares the event, 0 when it no longer does.
  uint8_t common;
  uint16_t service;
};
std::vector<Common> CommonNotices() {
  std::vector<Common> out;
  for (const Bytes& b : RaisedOf(TV_ARIB_NOTIFY_SERVICE_DISABLE_INDEX)) out.push_back({b[0], U16(b.data() + 4)});
  return out;
}

TEST_F(PfStore, CommonEventGroupsRaiseEightyForTheOtherServices) {
  const uint16_t a = 0x0400, b = 0x0401, c = 0x0402;
  // The service that was updated is in its own group but gets no notice, so three members give
  // two.
  Update(a, 0x0100, Group(1, {a, b, c}));
  auto n = CommonNotices();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].common, 1);
  EXPECT_EQ(n[0].service, b);
  EXPECT_EQ(n[1].common, 1);
  EXPECT_EQ(n[1].service, c);
  g_raised.clear();
  Update(a, 0x0101, Group(1, {a, b}));
  n = CommonNotices();
  // The new group is compared with the last one: b is still a member and is announced again, c has
  // dropped out and is reported with 0.
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].common, 1);
  EXPECT_EQ(n[0].service, b);
  EXPECT_EQ(n[1].common, 0);
  EXPECT_EQ(n[1].service, c);
  // The on-demand check of a terrestrial service.
  g_raised.clear();
  EXPECT_EQ(_prgArib_CheckEventGroup(a, 3), 0u);
  // The check raises the notice for b again from the stored event; no new section is needed. A
  // service that is not stored and network 7 return 1.
  EXPECT_EQ(CommonNotices().size(), 1u);
  EXPECT_EQ(Corv_Base_CheckEventGroup(0x0999, 3), 1u);
  EXPECT_EQ(_prgArib_CheckEventGroup(a, 7), 1u);
}

TEST_F(PfStore, ARelayIsAnnouncedOnceUntilHandled) {
  g_sel.current_service = 0x0400;
  // A refused update announces nothing and leaves the record.
  StorePf(0, 20, Pf(0x0400, 0, 1, 0x00FF, Group(2, {0x0430})));
  EXPECT_EQ(_prgArib_EitpfafterParse(kTs, 0x0400, 0x4E, 0), 1u);  // section 1 is missing
  EXPECT_TRUE(g_sel.messages.empty());
  for (uint8_t byte : g_CurrentReliMng) ASSERT_EQ(byte, 0);
  // The present event's group, not the following event's.
  Update(0x0400, 0x0100, Group(2, {0x0410}), Group(2, {0x0420}));
  EXPECT_EQ(std::count(g_sel.messages.begin(), g_sel.messages.end(), MSGTYPE_SEL_EVENT_RELAY_START), 1);
  // The first byte marks a relay still to be handled. The group byte 0x21 is stored as type 2 and
  // count 1, followed by four bytes for each target, service id and event id.
  EXPECT_EQ(g_CurrentReliMng[0], 1);
  EXPECT_EQ(g_CurrentReliMng[EPG_RELI_GROUP], 2);
  EXPECT_EQ(g_CurrentReliMng[EPG_RELI_GROUP + 1], 1);
  EXPECT_EQ(U16(g_CurrentReliMng + EPG_RELI_EVENTS), 0x0410);
  EXPECT_EQ(U16(g_CurrentReliMng + EPG_RELI_EVENTS + 2), 0x0010);
  Update(0x0400, 0x0101, Group(2, {0x0410}));
  EXPECT_EQ(std::count(g_sel.messages.begin(), g_sel.messages.end(), MSGTYPE_SEL_EVENT_RELAY_START), 1);
  g_CurrentReliMng[0] = 0;  // the selection task raised event 74
  Update(0x0400, 0x0102, Group(2, {0x0410}));
  EXPECT_EQ(std::count(g_sel.messages.begin(), g_sel.messages.end(), MSGTYPE_SEL_EVENT_RELAY_START), 2);
  // Another service's relay is not the programme on air.
  Update(0x0408, 0x0200, Group(2, {0x0410}));
  EXPECT_EQ(std::count(g_sel.messages.begin(), g_sel.messages.end(), MSGTYPE_SEL_EVENT_RELAY_START), 2);
  _prgAirb_EitTuneInitData();
  for (uint8_t byte : g_CurrentReliMng) ASSERT_EQ(byte, 0);
}

TEST_F(PfStore, AComponentGroupOfTheCurrentServiceStartsMultiView) {
  g_sel.current_service = 0x0400;
  const Bytes group = ComponentGroup({{{0, {0x00, 0x10}}}, {{0, {0x01, 0x11}}}});
  Update(0x0408, 0x0200, group);
  EXPECT_EQ(std::count(g_sel.messages.begin(), g_sel.messages.end(), MSGTYPE_SEL_MV_EVENT_START), 0);
  Update(0x0400, 0x0100, group);
  EXPECT_EQ(std::count(g_sel.messages.begin(), g_sel.messages.end(), MSGTYPE_SEL_MV_EVENT_START), 1);
}

// ------------------------------------------------------------------ relay and rating

int Mjd(int y, int m, int d) {
  // January and February count as months 13 and 14 of the year before. For 2021-01-10: l = 1, 120
  // * 365.25 = 43830, 14 * 30.6001 cut to 428, and 14956 + 10 + 43830 + 428 = 59224, or 0xE758.
  const int l = (m == 1 || m == 2) ? 1 : 0;
  return 14956 + d + static_cast<int>((y - 1900 - l) * 365.25) + static_cast<int>((m + 1 + l * 12) * 30.6001);
}
Bytes Start(int y, int m, int d, uint8_t hour_bcd, uint8_t min_bcd) {
  const int mjd = Mjd(y, m, d);
  return {static_cast<uint8_t>(mjd >> 8), static_cast<uint8_t>(mjd), hour_bcd, min_bcd, 0x00};
}
// The clock of the test: set before each check and handed out by Now, so the result does not
// depend on the real time.
AribDateTime g_now;
void Now(AribDateTime* t) { *t = g_now; }

TEST_F(PfStore, ARelayIsCheckedAgainstTheClockToTheMinute) {
  g_sel.current_service = 0x0400;
  epg::SetSystemTimeSource(Now);
  EXPECT_EQ(_prgArib_CheckCurrentEventRelay(), 1u);  // nothing stored
  struct Case {
    // The span includes the start minute and excludes the end: 20:00 plus 1:30 is on air at
    // 21:29:59 and over at 21:30:00. The last two cases cross midnight, where 23:30 plus 1:00 ends
    // at 00:30 of the next day, so the date has to carry.
    Bytes start, duration;
    AribDateTime now;
    bool on_air;
  } cases[] = {
      {Start(2021, 1, 10, 0x20, 0x00), {0x01, 0x30, 0x00}, {2021, 1, 10, 0, 21, 29, 59}, true},
      {Start(2021, 1, 10, 0x20, 0x00), {0x01, 0x30, 0x00}, {2021, 1, 10, 0, 21, 30, 0}, false},
      {Start(2021, 1, 10, 0x20, 0x00), {0x01, 0x30, 0x00}, {2021, 1, 10, 0, 20, 0, 0}, true},
      {Start(2021, 1, 10, 0x20, 0x00), {0x01, 0x30, 0x00}, {2021, 1, 10, 0, 19, 59, 59}, false},
      {Start(2021, 1, 10, 0x23, 0x30), {0x01, 0x00, 0x00}, {2021, 1, 11, 0, 0, 10, 0}, true},
      {Start(2021, 1, 10, 0x23, 0x30), {0x01, 0x00, 0x00}, {2021, 1, 11, 0, 0, 30, 0}, false},
  };
  uint16_t e = 0x0100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.now.day) << " " << int(c.now.hour) << ":" << int(c.now.min));
    StorePf(0, 20, Pf(0x0400, 0, 0, e++, Group(2, {0x0410}), c.start, c.duration));
    ASSERT_EQ(_prgArib_EitpfafterParse(kTs, 0x0400, 0x4E, 0), 0u);
    // The update may have announced the relay already. Record and messages are emptied after it so
    // that what is counted comes from the check alone; a record left pending would also suppress
    // the message.
    _prgAirb_EitTuneInitData();
    g_sel.messages.clear();
    g_now = c.now;
    EXPECT_EQ(Corv_Base_EitCheckCurEventRelay(), 0u);
    EXPECT_EQ(g_sel.messages.size(), c.on_air ? 1u : 0u);
    EXPECT_EQ(g_CurrentReliMng[0], c.on_air ? 1 : 0);
  }
  // A common-event group is no relay.
  StorePf(0, 20, Pf(0x0400, 0, 0, 0x0200, Group(1, {0x0401})));
  _prgArib_EitpfafterParse(kTs, 0x0400, 0x4E, 0);
  g_sel.messages.clear();
  EXPECT_EQ(_prgArib_CheckCurrentEventRelay(), 0u);
  EXPECT_TRUE(g_sel.messages.empty());
}

TEST_F(PfStore, TheParentalRecordFitsTheCallersCapacityOrIsNotWritten) {
  g_sel.current_service = 0x0400;
  uint8_t record[1033];
  uint32_t size = sizeof record;
  EXPECT_EQ(_prgArib_GetCurParentalControl(record, &size), 1u);
  EXPECT_EQ(size, 0u);
  // Two rating descriptors: the record takes the ratings of the first, 0x05 and 0x0A, and not the
  // second's 0x0C.
  Update(0x0400, 0x0123, Cat({Rating({0x05, 0x0A}), Rating({0x0C})}));
  // The record needs 4 + 4 + 1 + 2 * 4 = 17 bytes: two words, a count and four bytes per rating. A
  // capacity of 17 is just enough, and the byte behind the record keeps its 0xEE.
  for (uint32_t capacity : {1024u, 1033u, 17u}) {
    std::memset(record, 0xEE, sizeof record);
    size = capacity;
    ASSERT_EQ(Corv_Base_Arib_CheckCurParentalControl(record, &size), 0u) << capacity;
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(U32(record), 1u);
    EXPECT_EQ(U32(record + 4), 0x04000123u);
    EXPECT_EQ(Bytes(record + 8, record + 18), (Bytes{2, 'J', 'P', 'N', 0x05, 'J', 'P', 'N', 0x0A, 0xEE}));
  }
  std::memset(record, 0xEE, sizeof record);
  // One byte short: size comes back as 0 and the record is left as it was, not cut off after the
  // first rating.
  size = 16;
  EXPECT_EQ(_prgArib_GetCurParentalControl(record, &size), 1u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(record[0], 0xEE);
  EXPECT_EQ(_prgArib_GetCurParentalControl(nullptr, &size), 1501u);
  EXPECT_EQ(_prgArib_GetCurParentalControl(record, nullptr), 1501u);
}

// ------------------------------------------------------------------ copy-out

TEST_F(PfStore, CopiesFollowBehindPresentOrStartTheAreaAlone) {
  Update(0x0400, 0x0100, Short("now"), Cat({Short("next"), Desc(0x54, {0x12, 0xFF})}));
  uint8_t both[EPG_STORAGE_SIZE] = {}, alone[EPG_STORAGE_SIZE] = {};  // unwritten item bytes stay as they were
  uint32_t size = sizeof both;
  ASSERT_EQ(Corv_Base_EitpfDatacopy(both, &size, 0x0400, 1, 1), 0u);
  const uint32_t present = EPG_EVENT_INFO_SIZE + EPG_SHORT_EVENT_SIZE;
  ASSERT_EQ(size, present + EPG_EVENT_INFO_SIZE + EPG_SHORT_EVENT_SIZE + EPG_CONTENT_SIZE);
  uint32_t alone_size = sizeof alone;
  // With the present flag 0 the following event starts the area; its bytes are the same as behind
  // the present one, so nothing in the event depends on its place.
  ASSERT_EQ(Corv_Base_EitpfDatacopy(alone, &alone_size, 0x0400, 0, 1), 0u);
  EXPECT_EQ(alone_size, size - present);
  EXPECT_EQ(U16(alone + EPG_EI_EVENT_ID), 0x0101);
  EXPECT_EQ(std::memcmp(alone, both + present, alone_size), 0);
  // The content count comes with the following event.
  EXPECT_EQ(alone[EPG_EVENT_INFO_SIZE + EPG_SHORT_EVENT_SIZE + EPG_CT_COUNT], 1);
  // Both flags 0: nothing, size 0.
  size = sizeof both;
  EXPECT_EQ(Corv_Base_EitpfDatacopy(both, &size, 0x0400, 0, 0), 0u);
  EXPECT_EQ(size, 0u);
  // The service is looked up even when both flags are 0: asking for nothing still fails for a
  // service that is not stored.
  EXPECT_EQ(Corv_Base_EitpfDatacopy(both, &size, 0x0999, 0, 0), 1u);
}

TEST_F(PfStore, TwoCopiesAreByteIdenticalAndAShortAreaGetsNothing) {
  Update(0x0400, 0x0100, Cat({Short("now"), Rating({1}), Group(1, {0x0400, 0x0401})}), Short("next"));
  // Zero-filled because the copy leaves unused item bytes alone; different contents beforehand
  // would make a and b differ there.
  std::vector<uint8_t> a(EPG_STORAGE_SIZE, 0), b(EPG_STORAGE_SIZE, 0);
  uint32_t sa = EPG_STORAGE_SIZE, sb = EPG_STORAGE_SIZE;
  ASSERT_EQ(_prgArib_EitpfDatacopy(a.data(), &sa, 0x0400, 1, 1, 0), 0u);
  ASSERT_EQ(_prgArib_EitpfDatacopy(b.data(), &sb, 0x0400, 1, 1, 0), 0u);
  EXPECT_EQ(sa, sb);
  EXPECT_EQ(a, b);
  std::vector<uint8_t> c(EPG_STORAGE_SIZE, 0xEE);
  uint32_t sc = sa - 1;
  EXPECT_EQ(_prgArib_EitpfDatacopy(c.data(), &sc, 0x0400, 1, 1, 0), 1u);
  EXPECT_EQ(sc, 0u);
  EXPECT_EQ(c, std::vector<uint8_t>(EPG_STORAGE_SIZE, 0xEE));
}

TEST_F(PfStore, SatelliteCopiesFindTheServiceByIdWhateverTheTransportStream) {
  struct Case {
    uint32_t network;
    int store;  // -1: refused
  } cases[] = {{1, 1}, {2, 2}, {4, 2}, {8, 2}, {3, -1}, {5, -1}, {9, -1}};
  StorePf(1, kTs, Pf(0x0101, 0, 0, 0x0011));
  ASSERT_EQ(_prgArib_EitpfafterParse(kTs, 0x0101, 0x4E, 1), 0u);
  StorePf(2, kTs, Pf(0x0201, 0, 0, 0x0022));
  ASSERT_EQ(_prgArib_EitpfafterParse(kTs, 0x0201, 0x4E, 2), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    // A refused network gets service 0x0201, which is stored, so the 0 comes from the network and
    // not from a missing service.
    const uint16_t service = c.store == 1 ? 0x0101 : 0x0201;
    EXPECT_EQ(PresentEventId(service, c.network), c.store < 0 ? 0 : (c.store == 1 ? 0x0011 : 0x0022));
  }
  uint8_t area[64];
  uint32_t size = sizeof area;
  EXPECT_EQ(Corv_Base_BSEitpfDatacopy(area, &size, 0x9999, 0x0101, 1, 0), 0u);
  uint8_t info[240];
  EXPECT_EQ(Corv_Base_BSEitpfGetInfoSize(0x9999, 0x0101, info), 1u);  // the size query matches the TS id
  EXPECT_EQ(Corv_Base_BSEitpfGetInfoSize(kTs, 0x0101, info), 0u);
  EXPECT_EQ(Corv_Base_CSEitpfGetInfoSize(kTs, 0x0201, info), 0u);
  // The copy-out refused network 3 above, while the size query answers it.
  EXPECT_EQ(_prgArib_EitpfGetInfoSize(kTs, 0x0201, info, 3), 0u);  // any other network is CS
}

TEST_F(PfStore, CopyCapsContentEntriesAndComponentGroups) {
  Bytes content;
  for (uint8_t i = 0; i < 9; i++) content.insert(content.end(), {static_cast<uint8_t>(0x10 + i), 0xFF});
  const Bytes group = ComponentGroup({{{0, {1}}, {0, {2}}, {0, {3}}}, {{0, {4}}}, {{0, {5}}}, {{0, {6}}}});
  Update(0x0400, 0x0100, Cat({Desc(0x54, content), group}));
  uint8_t area[EPG_STORAGE_SIZE] = {};
  uint32_t size = sizeof area;
  ASSERT_EQ(_prgArib_EitpfDatacopy(area, &size, 0x0400, 1, 0, 0), 0u);
  const uint8_t* cg = area + EPG_EVENT_INFO_SIZE;
  // The counts are passed on as broadcast, 4 groups, 3 units and 9 content entries, while the item
  // keeps fewer. Whoever reads it must limit the counts to the places there are.
  EXPECT_EQ(cg[EPG_CG_NUM_OF_GROUP], 4);  // raw
  EXPECT_EQ(cg[EPG_CG_GROUPS + 1], 3);    // num_of_CA_unit raw
  EXPECT_EQ(cg[EPG_CG_GROUPS + EPG_CG_UNITS + 2], 1);
  EXPECT_EQ(cg[EPG_CG_GROUPS + EPG_CG_UNITS + EPG_CG_UNIT_SIZE + 2], 2);
  EXPECT_EQ(cg[EPG_CG_GROUPS + 2 * EPG_CG_GROUP_SIZE + EPG_CG_UNITS + 2], 5);
  const uint8_t* ct = cg + EPG_COMPONENT_GROUP_SIZE;
  EXPECT_EQ(ct[EPG_CT_COUNT], 9);
  EXPECT_EQ(Bytes(ct + EPG_CT_ENTRIES + 4 * 6, ct + EPG_CT_ENTRIES + 4 * 7), (Bytes{0x1, 0x6, 0xF, 0xF}));
  EXPECT_EQ(size, EPG_EVENT_INFO_SIZE + EPG_COMPONENT_GROUP_SIZE + EPG_CONTENT_SIZE);
}

// ------------------------------------------------------------------ multi-view

class MultiViewGroups : public PfStore {
 protected:
  void SetUp() override {
    PfStore::SetUp();
    g_sel.current_service = 0x0400;
    // The PID is 0x0100 plus the tag, so a PID tells which tag was matched. The tags are out of
    // order, so matching by position instead of by tag would fail.
    const uint8_t tags[] = {0x10, 0x00, 0x11, 0x01, 0x12, 0x02};
    gSiAribPmtContent.fContentNum = sizeof tags;
    for (size_t i = 0; i < sizeof tags; i++) {
      gSiAribPmtContent.components[i].fComponentTag = tags[i];
      gSiAribPmtContent.components[i].fPid = static_cast<uint16_t>(0x0100 + tags[i]);
    }
  }
  static uint16_t PidOf(const uint8_t* group, int k) {
    // A group record is a count in byte 0, then the PMT records from byte 4. They are copied out
    // with memcpy because the record is a plain byte array with no alignment promise.
    AribPmtComponent c;
    std::memcpy(&c, group + 4 + EPG_MV_PMT_RECORD_SIZE * k, sizeof c);
    return c.fPid;
  }
};

TEST_F(MultiViewGroups, GroupsTakeTheFirstFreeCaUnitsTagsMatchedToThePmt) {
  Update(0x0400, 0x0100,
         ComponentGroup({{{0, {0x00, 0x10, 0x33}}},
                         {{1, {0x01}}},
                         {{2, {0x02}}, {0, {0x11, 0x01}}},
                         {{0, {0x12}}}}));
  ASSERT_EQ(Corv_Base_Check_ISMV_ThenCopyData(), 1u);
  EXPECT_EQ(g_Current_isMVEvent, 1);
  uint8_t g[EPG_MV_GROUP_RECORD_SIZE];
  for (uint8_t i : {0, 1, 2}) {
    std::memset(g, 0xEE, sizeof g);
    _prgArib_EitMV_GetMVComponetContentByIndex(g, i);
    if (i == 0) {
      // Tag 0x33 is not in the PMT, but it still counts: the group has 3 components and the third
      // has PID 0.
      EXPECT_EQ(g[0], 3);
      EXPECT_EQ(PidOf(g, 0), 0x0100);
      EXPECT_EQ(PidOf(g, 1), 0x0110);
      EXPECT_EQ(PidOf(g, 2), 0);  // no PMT component of that tag
    } else if (i == 1) {
      EXPECT_EQ(g[0], 0);  // its only CA unit is scrambled
    } else {
      EXPECT_EQ(g[0], 2);  // the second unit, the free one
      EXPECT_EQ(PidOf(g, 0), 0x0111);
      EXPECT_EQ(PidOf(g, 1), 0x0101);
    }
  }
  std::memset(g, 0xEE, sizeof g);
  _prgArib_EitMV_GetMVComponetContentByIndex(g, 3);  // the fourth group is not kept
  EXPECT_EQ(g[0], 0xEE);
}

TEST_F(MultiViewGroups, StepsWalkTheGroupsFromTheSecond) {
  Update(0x0400, 0x0100, ComponentGroup({{{0, {0x00}}}, {{0, {0x01}}}, {{0, {0x02}}}}));
  ASSERT_EQ(_prgArib_EitMV_GetMVGroupContent(), 0);
  uint8_t g[EPG_MV_GROUP_RECORD_SIZE];
  std::vector<uint16_t> pids;
  // A build leaves the position on the first group, so the first step gives the second: 1, 2, 0,
  // 1. The third step wraps around.
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(Corv_Base_SELGetNextContents(g), 0u);
    pids.push_back(PidOf(g, 0));
  }
  EXPECT_EQ(pids, (std::vector<uint16_t>{0x0101, 0x0102, 0x0100, 0x0101}));
  // Another service on air: the table is not handed out.
  g_sel.current_service = 0x0408;
  std::memset(g, 0xEE, sizeof g);
  _prgArib_EitMV_GetNextMVComponetContent(g);
  EXPECT_EQ(g[0], 0xEE);
  // A reset empties it; a build without a component group clears the flag.
  g_sel.current_service = 0x0400;
  _prgArib_EitMV_ResetMVData();
  EXPECT_EQ(g_Current_isMVEvent, 0);
  Update(0x0400, 0x0101);
  EXPECT_EQ(Corv_Base_Check_ISMV_ThenCopyData(), 0u);
  EXPECT_EQ(g_Current_isMVEvent, 0);
  EXPECT_EQ(Corv_Base_SELGetNextContents(nullptr), 1u);
}

}  // namespace
}  // namespace epgtest

namespace epgtest {
namespace {

// A step on the application's thread while the selection task rebuilds the table: every group
// handed out is whole, never half of one build and half of another.
TEST_F(MultiViewGroups, AStepDuringABuildHandsOutAWholeGroup) {
  // Two present events whose groups name different components: every component of a group of the
  // first event has a PID below 0x0110, of the second one at or above.
  const Bytes low = ComponentGroup({{{0, {0x00, 0x01, 0x02}}}, {{0, {0x02, 0x01, 0x00}}}});
  // The second group repeats the first's tags in reverse. Each group has three components, all on
  // one side of 0x0110, so a mixture shows in a single record.
  const Bytes high = ComponentGroup({{{0, {0x10, 0x11, 0x12}}}, {{0, {0x12, 0x11, 0x10}}}});
  StorePf(0, 20, Pf(0x0400, 0, 0, 0x0100, low));
  ASSERT_EQ(_prgArib_EitpfafterParse(kTs, 0x0400, 0x4E, 0), 0u);
  // The table is built once before the thread starts. Without it the first steps could find
  // nothing, leave g zeroed and be counted as torn.
  ASSERT_EQ(_prgArib_EitMV_GetMVGroupContent(), 0);
  std::atomic<bool> done{false};
  std::atomic<int> builds{0};
  std::thread builder([&] {
    for (int i = 0; i < 200; i++) {
      StorePf(0, 20, Pf(0x0400, 0, 0, static_cast<uint16_t>(0x0200 + i), i % 2 ? low : high));
      _prgArib_EitpfafterParse(kTs, 0x0400, 0x4E, 0);
      _prgArib_EitMV_GetMVGroupContent();
      builds++;
    }
    done = true;
  });
  int torn = 0, steps = 0;
  uint8_t g[EPG_MV_GROUP_RECORD_SIZE];
  while (!done || steps == 0) {
    std::memset(g, 0, sizeof g);
    _prgArib_EitMV_GetNextMVComponetContent(g);
    steps++;
    // The record was zeroed before the step, so a step that wrote nothing counts as a failure too.
    if (g[0] != 3) {
      torn++;
      continue;
    }
    const bool first_low = PidOf(g, 0) < 0x0110;
    for (int k = 1; k < 3; k++) torn += (PidOf(g, k) < 0x0110) != first_low;
  }
  // The thread holds references to done and builds, so it is joined before they go out of scope
  // and before the counts are judged.
  builder.join();
  EXPECT_EQ(builds.load(), 200);
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace epgtest

namespace epgtest {
namespace {

// The extended-event item keeps 250 positions of entries; what does not fit is dropped with the
// length byte that failed. Built straight in a work area: a broadcast descriptor cannot carry a
// 250-byte description, a damaged work item can.
TEST(ExtendedPacking, EntriesStopAtTheTwoHundredFiftiethPosition) {
  struct Case {
    // An entry takes a length byte and description, then a length byte and item. {100, 100} ends
    // at 202; a description of 20 with both length bytes reaches 224 and leaves 26 of 250: an item
    // of 26 fits, one of 27 or 60 is dropped and leaves its length byte. A first description of
    // 250 needs 251 and leaves 1 byte.
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> entries;  // description and item lengths
    uint8_t length_of_items;
    uint32_t written;  // item bytes from byte 3 on that were written
  } cases[] = {
      {"first description of 250", {{250, 1}}, 252, 1},
      {"two entries that fit", {{2, 3}, {4, 5}}, 18, 18},
      {"the second item overruns", {{100, 100}, {20, 60}}, 250, 202 + 1 + 20 + 1},
      {"an item reaching position 250 is dropped", {{100, 100}, {20, 27}}, 250, 202 + 1 + 20 + 1},
      {"the items end at 250", {{100, 100}, {20, 26}}, 250, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkArea work;
    epg::EitEventinfo* e = work.event();
    const epg::Ref x = epg::Alloc<epg::ExtendedEventItem>();
    e->extended_event = x;
    epg::ExtendedEventItem* item = work.At<epg::ExtendedEventItem>(x);
    item->length_of_items = c.length_of_items;
    epg::Ref last = 0;
    for (const auto& en : c.entries) {
      const epg::Ref r = epg::Alloc<epg::ExtendedEntry>();
      const Bytes description(en.first, 'd'), text(en.second, 't');
      epg::ExtendedEntry* entry = work.At<epg::ExtendedEntry>(r);
      entry->item_description_length = en.first;
      entry->description = epg::CopyChars(description.data(), en.first);
      entry->item_length = en.second;
      entry->item = epg::CopyChars(text.data(), en.second);
      // The first entry hangs on the item, later ones on the next field of the one before; a Ref
      // of 0 means there is none yet.
      if (last)
        work.At<epg::ExtendedEntry>(last)->next = r;
      else
        work.At<epg::ExtendedEventItem>(x)->entries = r;
      last = r;
    }
    Bytes area(EPG_STORAGE_SIZE, 0xEE);
    const epg::FlatCopyRules rules = {0x0400, 0, false};
    ASSERT_EQ(epg::FlatCopyEvent(area.data(), EPG_STORAGE_SIZE, epg::g_eit.Section(), rules), 0);
    const uint8_t* ee = area.data() + EPG_EVENT_INFO_SIZE;
    // The length is copied as it stands, also when entries were dropped, so it can exceed what was
    // written: 250 against 224 in the overrun cases.
    EXPECT_EQ(ee[EPG_EE_LENGTH_OF_ITEMS], c.length_of_items);
    EXPECT_EQ(ee[EPG_EE_ITEMS], c.entries[0].first);  // the first length byte is always written
    // Counts up to the first byte that still has the 0xEE fill; 253 bounds the scan.
    uint32_t written = 0;
    while (written < 253 && ee[EPG_EE_ITEMS + written] != 0xEE) written++;
    EXPECT_EQ(written, c.written);
  }
}

}  // namespace
}  // namespace epgtest
