// EIT retrieval by segment, and the event index: genre search and the section of one event.
#include <algorithm>
#include <set>

#include "MessageCapture.h"
#include "si_eit.h"
#include "si_testutil.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

constexpr int kPhy = 13;

void Handle(const Bytes& s) {
  const int type = s[0] == 0x4E ? SI_EIT_PF : Si_Arib_TableGetEitType(s[0]);
  Si_Arib_TableEITHandle(-1, type, s.data(), kPhy);
}

Bytes Slot(const std::vector<uint8_t>& slots, int n, size_t size) {
  return Bytes(slots.begin() + n * SI_SECTION_MAX, slots.begin() + n * SI_SECTION_MAX + size);
}

class EitData : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.reset(new SiBoard());
    RegisterAll();
    Corv_Si_Arib_SetAribDigitalType(0);
    Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 27, 1, 0);
  }
  std::unique_ptr<SiBoard> board_;
};

TEST_F(EitData, NoMoreThanEightSlotsAreFilledWhateverTheSectionsClaim) {
  std::vector<Bytes> stored;
  for (uint8_t secno = 0; secno < 10; secno++) {
    EitHead h;
    h.service_id = 0x0B01;
    h.secno = secno;
    h.last = 0xFF;
    h.seglast = 0xFF;  // a segment that never ends
    stored.push_back(Eit(h, {{static_cast<uint16_t>(secno + 1), {}}}, 1000 + secno));
    Handle(stored.back());
  }
  std::vector<uint8_t> slots((SI_EIT_SLOTS + 1) * SI_SECTION_MAX, 0xAA);
  uint32_t count = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitData(kPhy, 0x0B01, 1, 1, 0x50, slots.data(), &count), SI_OK);
  EXPECT_EQ(count, 8u);
  for (int n = 0; n < 8; n++) EXPECT_EQ(Slot(slots, n, stored[n].size()), stored[n]) << n;
  EXPECT_EQ(std::count(slots.begin() + SI_EIT_SLOTS * SI_SECTION_MAX, slots.end(), 0xAA), SI_SECTION_MAX);
}

TEST_F(EitData, TheWalkStartsAtTheSlotsFirstSectionAndEndsWithItsSegment) {
  struct Case {
    int day, time, tid, first;
  } cases[] = {{4, 8, 0x50, 248}, {5, 1, 0x51, 0}, {6, 3, 0x51, 80}, {1, 2, 0x58, 8}};
  uint16_t sid = 0x0B10;
  for (const Case& c : cases) {
    sid++;
    std::vector<Bytes> sections;
    for (int k = 0; k < 3; k++) {
      EitHead h;
      h.table_id = static_cast<uint8_t>(c.tid);
      h.service_id = sid;
      h.secno = static_cast<uint8_t>(c.first + k);
      h.last = 0xFF;
      h.seglast = static_cast<uint8_t>(c.first + 1);  // the segment holds two sections
      sections.push_back(Eit(h, {{static_cast<uint16_t>(k + 1), {}}}));
      Handle(sections.back());
    }
    std::vector<uint8_t> slots(SI_EIT_SLOTS * SI_SECTION_MAX);
    uint32_t count = 0;
    ASSERT_EQ(Corv_Si_Arib_GetEitData(kPhy, sid, c.day, c.time, c.tid, slots.data(), &count), SI_OK);
    ASSERT_EQ(count, 2u) << c.day << "/" << c.time;
    EXPECT_EQ(Slot(slots, 0, sections[0].size()), sections[0]);
    EXPECT_EQ(Slot(slots, 1, sections[1].size()), sections[1]);
  }
}

TEST_F(EitData, MissingDataAndBadArguments) {
  std::vector<uint8_t> slots(SI_EIT_SLOTS * SI_SECTION_MAX);
  uint32_t count = 5;
  // No node and nothing in flash.
  EXPECT_EQ(Corv_Si_Arib_GetEitData(kPhy, 0x0B20, 1, 1, 0x50, slots.data(), &count), SI_ERR_NO_DATA);
  EXPECT_EQ(count, 0u);
  // A node, but not this service: nothing, and no error.
  EitHead h;
  h.service_id = 0x0B21;
  Handle(Eit(h, {{1, {}}}));
  count = 5;
  EXPECT_EQ(Corv_Si_Arib_GetEitData(kPhy, 0x0B20, 1, 1, 0x50, slots.data(), &count), SI_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Corv_Si_Arib_GetBSEitData(0x7FE0, 0x0B20, 1, 1, 0x50, slots.data(), &count), SI_ERR_NO_DATA);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Si_Arib_GetEitData(kPhy, 0x0B21, 1, 1, 0x50, nullptr, &count), SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Si_Arib_GetEitData(kPhy, 0x0B21, 1, 1, 0x50, slots.data(), nullptr), SI_ERR_BAD_ARGUMENT);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("assertion `pSection != NULL' failed!"), std::string::npos);
  EXPECT_NE(out.find("assertion `pSize != NULL' failed!"), std::string::npos);
  for (auto dt : {std::pair<int, int>{0, 1}, {9, 1}, {1, 0}, {1, 9}})
    EXPECT_EQ(Corv_Si_Arib_GetEitData(kPhy, 0x0B21, dt.first, dt.second, 0x50, slots.data(), &count),
              SI_ERR_BAD_ARGUMENT);
}

// ------------------------------------------------------------------ event index

class EitIndex : public EitData {
 protected:
  void SetUp() override {
    EitData::SetUp();
    g_services[0] = {{0x0C01, kPhy}};
    EitHead h;
    h.service_id = 0x0C01;
    h.last = 0x08;
    h.seglast = 0;
    basic_ = Eit(h, {{0x101, {0x24, 0x60}}, {0x102, {0x24}}, {0x103, {0x24}}});
    h.secno = 8;
    h.seglast = 8;
    basic2_ = Eit(h, {{0x104, {0x24}}, {0x105, {0x24}}});
    EitHead x = h;
    x.table_id = 0x58;
    x.secno = 0;
    extended_ = Eit(x, {{0x109, {0x24}}});
    EitHead other = h;
    other.service_id = 0x0C02;
    other.secno = 0;
    unlisted_ = Eit(other, {{0x201, {0x24}}});
    for (const Bytes* s : {&basic_, &basic2_, &extended_, &unlisted_}) Handle(*s);
  }

  SiSEvent Event(uint16_t sid, uint16_t eid, uint8_t kind = 1) {
    SiSEvent e = {};
    e.original_network_id = 0x7FE0;
    e.service_id = sid;
    e.event_id = eid;
    e.kind = kind;
    return e;
  }

  Bytes basic_, basic2_, extended_, unlisted_;
};

TEST_F(EitIndex, AGenreSearchFindsTheBasicEventsOfTheListedServices) {
  std::vector<SiSEvent> events(10);
  for (SiSEvent& e : events) e.transport_stream_id = 0xABCD;
  int size = 10;
  ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, events.data(), &size, 0), SI_OK);
  ASSERT_EQ(size, 5);
  std::set<int> ids;
  for (int i = 0; i < size; i++) {
    const SiSEvent& e = events[i];
    ids.insert(e.event_id);
    EXPECT_EQ(e.original_network_id, 0x7FE0);
    EXPECT_EQ(e.service_id, 0x0C01);
    EXPECT_EQ(e.transport_stream_id, 0xABCD);  // left as it was
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.section_number, 0);
    EXPECT_EQ(e.start_mjd_high, 0);
    EXPECT_EQ(Bytes(e.start_time, e.start_time + 4), (Bytes{0xCD, 0x06, 0x00, 0x00}));
  }
  EXPECT_EQ(ids, (std::set<int>{0x101, 0x102, 0x103, 0x104, 0x105}));
  // An event with two genres is in both.
  size = 10;
  ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(6, 0, events.data(), &size, 0), SI_OK);
  ASSERT_EQ(size, 1);
  EXPECT_EQ(events[0].event_id, 0x101);
  // Capacity 3 of 5: three records, the two others logged.
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  size = 3;
  ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, events.data(), &size, 0), SI_OK);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(log.Count("size too larger=3!"), 2u);
  // Genres outside 0-19, an empty genre, a failing service list.
  size = 10;
  EXPECT_EQ(Corv_Si_Arib_EitGetSEvent(20, 0, events.data(), &size, 0), SI_ERR_GENRE);
  EXPECT_EQ(size, 0);
  size = 10;
  EXPECT_EQ(Corv_Si_Arib_EitGetSEvent(19, 0, events.data(), &size, 0), SI_OK);
  EXPECT_EQ(size, 0);
  g_service_result[0] = 611;
  size = 10;
  EXPECT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, events.data(), &size, 0), 611);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(log.Contains("Meet error"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, nullptr, &size, 0), SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, events.data(), nullptr, 0), SI_ERR_BAD_ARGUMENT);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("assertion `event != NULL' failed!"), std::string::npos);
}

TEST_F(EitIndex, ASearchOverAllNetworksKnowsEveryServiceOfTheirLists) {
  // 150 terrestrial, 250 BS and 250 CS services; the one searched for is the last CS one.
  g_services[0].clear();
  for (int i = 0; i < 150; i++) g_services[0].push_back({static_cast<uint16_t>(0x1000 + i), kPhy});
  for (int net = 1; net <= 2; net++) {
    g_services[net].clear();
    for (int i = 0; i < 250; i++) g_services[net].push_back({static_cast<uint16_t>(0x2000 * net + i), 0});
  }
  g_services[2].back().service_id = 0x0C02;
  std::vector<SiSEvent> events(4);
  int size = 4;
  ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, events.data(), &size, 3), SI_OK);
  ASSERT_EQ(size, 1);
  EXPECT_EQ(events[0].event_id, 0x201);
  // A failing list of one network does not stop the others.
  g_service_result[1] = 1015;
  size = 4;
  ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, events.data(), &size, 3), SI_OK);
  EXPECT_EQ(size, 1);
}

TEST_F(EitIndex, TheSectionOfAnEventIsCopiedWholeAndNeverFromAFreedCopy) {
  uint8_t out[SI_SECTION_MAX];
  uint32_t size = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C01, 0x102), out, &size), SI_OK);
  EXPECT_EQ(Bytes(out, out + size), basic_);
  ASSERT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C01, 0x109, 2), out, &size), SI_OK);
  EXPECT_EQ(Bytes(out, out + size), extended_);

  // A new version without event 0x102 replaces the section: that event is gone, 0x103 is in the new one.
  EitHead h;
  h.service_id = 0x0C01;
  h.last = 0x08;
  h.version = 2;
  const Bytes v2 = Eit(h, {{0x101, {0x24}}, {0x103, {0x24}}});
  Handle(v2);
  size = 99;
  EXPECT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C01, 0x102), out, &size), SI_ERR_EVENT_NOT_FOUND);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C01, 0x103), out, &size), SI_OK);
  EXPECT_EQ(Bytes(out, out + size), v2);

  // Not indexed, and the service has no channel: no reload.
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  EXPECT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C09, 0x1), out, &size), SI_ERR_EVENT_NOT_FOUND);
  EXPECT_TRUE(log.Contains("Still do not have event id:1 since phy is not available"));
  // With a channel the schedule is reloaded (from flash, empty here) and the search still fails.
  g_services[0].push_back({0x0C09, kPhy});
  EXPECT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C09, 0x1), out, &size), SI_ERR_EVENT_NOT_FOUND);
  EXPECT_EQ(log.Count("Still do not have event id:1"), 2u);
}

TEST_F(EitIndex, AFlushOfAllSectionsWaitsForASearchAndASearchDuringItAnswersBusy) {
  Si_Arib_TableSetEitHandling(0, 1);
  const uint32_t done = Si_Arib_TableEitFlushCount();
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 28, 0, 0);
  ASSERT_TRUE(tvtest::WaitFor([] { return Si_Arib_Table_IsEITFlushing(0) == 1; }));
  uint8_t out[SI_SECTION_MAX];
  uint32_t size = 0;
  EXPECT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C01, 0x102), out, &size), SI_ERR_EIT_FLUSHING);
  EXPECT_EQ(Corv_Si_Arib_LoadSectionData(0, kPhy, 0x0C01, 1, 1, 0x50), 1);
  Si_Arib_TableSetEitHandling(0, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Si_Arib_TableEitFlushCount() > done; }));
  // The flush took the sections and the service-event table; the search now reloads and misses.
  EXPECT_EQ(Corv_Si_Arib_GetEitSection(Event(0x0C01, 0x102), out, &size), SI_ERR_EVENT_NOT_FOUND);
}

TEST(EitParse, ShortOrCutSectionsIndexOnlyWhatLiesInside) {
  SiBoard si;
  Corv_Si_Arib_SetAribDigitalType(0);
  // section_length 22: too short to hold an event.
  Bytes short_one = Eit(EitHead(), {});
  short_one.resize(25);
  short_one[1] = 0xF0;
  short_one[2] = 22;
  EXPECT_EQ(Si_Arib_EitSimpleParse(short_one.data(), 0), SI_ERR_SECTION_SHORT);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Si_Arib_EitSimpleParse(nullptr, 0), SI_ERR_BAD_ARGUMENT);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("assertion `buf != NULL' failed!"), std::string::npos);
  // An event whose descriptor loop claims more than the section holds: its genres inside count.
  EitHead h;
  h.service_id = 0x0D01;
  Bytes s = Eit(h, {{0x301, {0x31}}});
  s[14 + 10] = 0x8F;  // descriptors_loop_length 0xF04
  s[14 + 11] = 0x04;
  EXPECT_EQ(Si_Arib_EitSimpleParse(s.data(), 0), SI_OK);
  g_services[0] = {{0x0D01, 1}};
  SiSEvent events[2];
  int size = 2;
  ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(3, 1, events, &size, 0), SI_OK);
  EXPECT_EQ(size, 1);
  // Taken out again, it leaves the event index.
  EXPECT_EQ(Si_Arib_EitSimpleParse(s.data(), 1), SI_OK);
  pthread_mutex_lock(&gSiEitMutex);
  EXPECT_EQ(k_hash_table_lookup_ext(gSiEitEventHash, KUINT_TO_POINTER(0x0D010301u), KUINT_TO_POINTER((1u << 24) | 0x7FE0)),
            nullptr);
  pthread_mutex_unlock(&gSiEitMutex);
}

// A service numbered 0 writes its ids into the first free block and leaves it free: the reset
// empties that block too, so the next service to take it does not find 0's ids as its own.
TEST(EitParse, ServiceZeroIdsGoWithTheReset) {
  SiBoard si;
  Corv_Si_Arib_SetAribDigitalType(0);
  EitHead zero;
  zero.service_id = 0;
  zero.secno = 5;
  zero.last = 5;
  EXPECT_EQ(Si_Arib_EitSimpleParse(Eit(zero, {{0x301, {0x31}}}).data(), 0), SI_OK);
  Corv_Si_Arib_ResetEitServiceEventBuffer();
  EitHead next;
  next.service_id = 0x0D02;
  EXPECT_EQ(Si_Arib_EitSimpleParse(Eit(next, {{0x302, {0x31}}}).data(), 0), SI_OK);
  EXPECT_EQ(Si_Eit_IndexedSection(0x0D02, 0x302, 1), 0);
  EXPECT_EQ(Si_Eit_IndexedSection(0x0D02, 0x301, 1), -1);
  Corv_Si_Arib_ResetEitServiceEventBuffer();
  // Without a service 0, the reset leaves the free block as it found it: empty.
  EXPECT_EQ(Si_Arib_EitSimpleParse(Eit(next, {{0x303, {0x31}}}).data(), 0), SI_OK);
  EXPECT_EQ(Si_Eit_IndexedSection(0x0D02, 0x302, 1), -1);
  EXPECT_EQ(Si_Eit_IndexedSection(0x0D02, 0x303, 1), 0);
}

}  // namespace
}  // namespace sitest
