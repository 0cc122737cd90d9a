// EIT access over the EPG engine and the SI library's EIT store on the simulated board: the schedule
// read stepping back over empty slots, the present/following checks, the genre search's network
// filter against the SI library's own answer, the collection requests as the selection task's
// queue receives them, and the guide update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "corv_epg.h"
#include "corv_si.h"
#include "corv_ttk_chan.h"
#include "ttk_ccguide_fakes.h"
#include "ttk_fakes.h"
#include "ttk_sys.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ccguide::EitBoard;
using ccguide::Selected;

constexpr int kPhy = EitBoard::kPhy;

struct Service {
  uint16_t id;
  uint16_t onid;  // carried by its EIT sections
};
const Service kServices[] = {{0x0400, 0x7FE0}, {0x0401, 4}, {0x0402, 6}, {0x0403, 7}};

// One EIT schedule section of a service: events {id, genre byte}.
Bytes ScheduleSection(uint8_t table_id, const Service& s, uint8_t number, uint8_t segment_last,
                      const std::vector<std::pair<uint16_t, uint8_t>>& events) {
  std::vector<Bytes> list;
  for (const auto& e : events) list.push_back(ccguide::EitEvent(e.first, {0x54, 2, e.second, 0x00}));
  return ccguide::EitSection(table_id, s.id, s.onid, number, segment_last, list);
}

class Eit : public ::testing::Test {
 protected:
  void SetUp() override {
    ccguide::Reset();
    ttkfake::Reset();
    for (const Service& s : kServices) Selected().services.push_back({s.id, kPhy, 1});
    board_.reset(new EitBoard());
    EpgAllCollectstatus_flag = 0;
  }
  void TearDown() override {
    EpgAllCollectstatus_flag = 0;
    board_.reset();
    ttkfake::Reset();
    ccguide::Reset();
  }
  void Store(uint8_t table_id, const std::vector<Bytes>& sections) { board_->StoreSchedule(table_id, sections); }
  // The messages posted to the selection task since the last call: type and data.
  std::vector<std::pair<int32_t, Bytes>> Sent() {
    auto sent = Selected().sent;
    Selected().sent.clear();
    return sent;
  }
  uint16_t EventIdIn(const std::vector<uint8_t>& storage) {
    uint16_t id = 0;
    std::memcpy(&id, storage.data() + 2, 2);
    return id;
  }

  std::unique_ptr<EitBoard> board_;
};

TEST_F(Eit, AnEmptyFirstSlotOfTodayEndsOnTheDayBefore) {
  Store(0x50, {ScheduleSection(0x50, kServices[0], 0, 0, {})});
  std::vector<uint8_t> storage(EPG_STORAGE_SIZE);
  uint8_t header[EPG_EVENT_HEADER_SIZE] = {};
  int16_t day = 1, g_time = 0;
  uint8_t more = 0;
  EXPECT_EQ(Corv_Ttk_Arib_GetEitTVService(storage.data(), kPhy, 0x0400, &day, &g_time, 1, &more, header), 1u);
  EXPECT_EQ(day, 0);
  EXPECT_EQ(g_time, 21);
}

TEST_F(Eit, AnEmptySlotStepsBackToTheLastSlotOfTheDayBefore) {
  Store(0x50, {ScheduleSection(0x50, kServices[0], 64, 64, {}),                        // day 2, 00:00
               ScheduleSection(0x50, kServices[0], 56, 56, {{0x0156, 0x12}, {0x0157, 0x12}})});  // day 1, 21:00
  std::vector<uint8_t> storage(EPG_STORAGE_SIZE);
  uint8_t header[EPG_EVENT_HEADER_SIZE] = {};
  int16_t day = 2, g_time = 0;
  uint8_t more = 0;
  utiltest::MessageCapture log;
  trace_levels[TTK_TRACE_MODULE] = 6;
  EXPECT_EQ(Corv_Ttk_Arib_GetTVService(0, storage.data(), kPhy, 0x0400, &day, &g_time, 1, &more, header), 0u);
  trace_levels[TTK_TRACE_MODULE] = 0;
  EXPECT_EQ(day, 1);
  EXPECT_EQ(g_time, 21);
  EXPECT_TRUE(log.Contains("Get the another EIT section day = 1, g_time = 21!"));
  // The read went on through the slot while the engine had more: the last event is in the storage.
  EXPECT_EQ(EventIdIn(storage), 0x0157);
  EXPECT_EQ(more, 0);
  // A slot with events is read as it stands.
  day = 1;
  g_time = 21;
  more = 0;
  EXPECT_EQ(Corv_Ttk_Arib_GetEitTVService(storage.data(), kPhy, 0x0400, &day, &g_time, 1, &more, header), 0u);
  EXPECT_EQ(EventIdIn(storage), 0x0156);
  EXPECT_EQ(more, 1);
  EXPECT_EQ(day, 1);
}

TEST_F(Eit, AnEventIsFoundByItsIdAcrossTheSlot) {
  Store(0x50, {ScheduleSection(0x50, kServices[0], 56, 56, {{0x0156, 0x12}, {0x0157, 0x12}, {0x0158, 0x12}})});
  std::vector<uint8_t> storage(EPG_STORAGE_SIZE);
  uint8_t header[EPG_EVENT_HEADER_SIZE] = {};
  int16_t day = 1, g_time = 21;
  EXPECT_EQ(Corv_Ttk_Arib_GetTVEvent(0, storage.data(), 0, kPhy, 0x0400, &day, &g_time, 1, 0x0157, header), 0u);
  EXPECT_EQ(EventIdIn(storage), 0x0157);
  // An id the slot does not hold: the walk ends with its last event.
  EXPECT_EQ(Corv_Ttk_Arib_GetTVEvent(0, storage.data(), 0, kPhy, 0x0400, &day, &g_time, 1, 0x0999, header), 0u);
  EXPECT_EQ(EventIdIn(storage), 0x0158);
  EXPECT_EQ(Corv_Ttk_Arib_GetTVService(7, storage.data(), kPhy, 0x0400, &day, &g_time, 1, nullptr, header), 1u);
}

TEST_F(Eit, PresentFollowingArgumentsAreCheckedBeforeAnyCopy) {
  std::vector<uint8_t> storage(64, 0xEE);
  uint32_t size = storage.size();
  uint32_t empty = 0;
  utiltest::MessageCapture log;
  struct Case {
    uint8_t* storage;
    uint32_t* size;
    uint8_t present, follow;
    const char* line;
  } cases[] = {
      {nullptr, &size, 1, 0, "APP_eitStorage buffer pointer is NULL!"},
      {storage.data(), &empty, 1, 0, "APP_eitStorage area size error!"},
      {storage.data(), &size, 2, 0, "arg error!"},
      {storage.data(), &size, 0, 2, "arg error!"},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(Corv_Ttk_Arib_GetEitpf(c.storage, c.size, 0x0400, c.present, c.follow), 1u) << c.line;
    EXPECT_EQ(Corv_Ttk_Arib_GetBSCSEitpf(1, c.storage, c.size, 0x4010, 0x0400, c.present, c.follow), 1u) << c.line;
    EXPECT_EQ(log.Count(c.line), 2u) << c.line;  // logged whatever the trace level
  }
  EXPECT_EQ(size, storage.size());
  // A network other than BS or CS copies nothing and is not a failure.
  EXPECT_EQ(Corv_Ttk_Arib_GetBSCSEitpf(0, storage.data(), &size, 0x4010, 0x0400, 1, 0), 0u);
  EXPECT_EQ(storage, std::vector<uint8_t>(64, 0xEE));
  uint8_t info[TTK_EITPF_SIZE_CACHE] = {};
  EXPECT_EQ(Corv_Ttk_Arib_GetBSCSEITPfInfoSize(0, 0x4010, 0x0400, info), 1u);
  // Nothing received for the service: the copy fails.
  EXPECT_EQ(Corv_Ttk_Arib_GetEitpf(storage.data(), &size, 0x0400, 1, 0), 1u);
}

TEST_F(Eit, GenreSearchKeepsTheRequestedNetworksInTheirOrder) {
  // Each network's sections while the SI library is on that network (it keeps no others).
  for (size_t k = 0; k < 4; k++) {
    const uint8_t number = static_cast<uint8_t>(8 * (k + 1));
    const int network = kServices[k].onid == 4 ? 1 : kServices[k].onid >= 6 && kServices[k].onid <= 7 ? 2 : 0;
    Corv_Si_Arib_SetAribDigitalType(network);
    Store(0x50, {ScheduleSection(0x50, kServices[k], number, number, {{static_cast<uint16_t>(0x10 + k), 0x12}})});
  }
  Corv_Si_Arib_SetAribDigitalType(0);
  // The satellite database's lists: every service is also in the BS and CS lists, so the SI
  // library answers each network with all four and the filter alone chooses.
  for (int n = 0; n < 2; n++) ttkfake::Scripted().sat_service_ids[n] = {0x0400, 0x0401, 0x0402, 0x0403};
  auto keeps = [](uint32_t type, uint16_t onid) {
    const bool bs = onid == 4, cs = onid == 6 || onid == 7;
    if (type == 0) return !bs && !cs;
    if (type == 1) return bs;
    if (type == 2 || type == 4 || type == 8) return cs;
    return type == 5;
  };
  struct Case {
    uint32_t type;
    int si_type;
    size_t kept;
  } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {5, 5, 4}, {9, 9, 0}, {4, 2, 2}};
  for (const Case& c : cases) {
    std::vector<SiSEvent> raw(16);
    int raw_count = 16;
    ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(1, 2, raw.data(), &raw_count, c.si_type), 0);
    ASSERT_EQ(raw_count, 4) << c.type;
    raw.resize(raw_count);
    std::vector<SiSEvent> expected;
    for (const SiSEvent& e : raw)
      if (keeps(c.type, e.original_network_id)) expected.push_back(e);
    std::vector<SiSEvent> got(16);
    int count = 16;
    EXPECT_EQ(Corv_Ttk_Arib_GetEitSEvent(1, 2, got.data(), &count, c.type), 0u);
    ASSERT_EQ(static_cast<size_t>(count), c.kept) << c.type;
    ASSERT_EQ(expected.size(), c.kept);
    for (int k = 0; k < count; k++) {
      EXPECT_EQ(got[k].service_id, expected[k].service_id) << c.type;
      EXPECT_EQ(got[k].event_id, expected[k].event_id) << c.type;
    }
  }
  // Room for two: the SI library fills two, the filter never reads past them.
  std::vector<SiSEvent> two(2);
  int count = 2;
  EXPECT_EQ(Corv_Ttk_Arib_GetEitSEvent(1, 2, two.data(), &count, 5), 0u);
  EXPECT_EQ(count, 2);
}

TEST_F(Eit, CollectionKindsOneToFourReachTheSelectionTask) {
  for (uint32_t kind : {0u, 5u}) {
    EXPECT_EQ(TTK_Arib_StartCollectEitInfo(kind), 1u);
    EXPECT_EQ(TTK_Arib_StopCollectEitInfo(kind), 1u);
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(TTK_Arib_StartCollectEitInfo(4), 0u);
  EXPECT_EQ(TTK_Arib_StopCollectEitInfo(1), 0u);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, 31);
  EXPECT_EQ(sent[0].second, Bytes{4});
  EXPECT_EQ(sent[1].first, 32);
  EXPECT_EQ(sent[1].second, Bytes{1});
  // A refused send is a failure.
  Selected().send_result = 401;
  utiltest::MessageCapture log;
  EXPECT_EQ(TTK_Arib_StartCollectEitInfo(2), 1u);
  EXPECT_TRUE(log.Contains("EIT:filtering start fail"));
  EXPECT_EQ(TTK_Arib_StopCollectEitInfo(2), 1u);
  EXPECT_TRUE(log.Contains("EIT:MessageSend fail"));
}

TEST_F(Eit, TheAllScheduleCollectionFailsOnAnySendFailure) {
  EXPECT_EQ(TTK_Arib_StartCollectBSAllEitInfo(), 0u);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 1);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 46);
  EXPECT_TRUE(sent[0].second.empty());
  // Not only 401: any send failure leaves the collection flag alone.
  for (int result : {401, 7}) {
    EpgAllCollectstatus_flag = 0;
    Selected().send_result = result;
    utiltest::MessageCapture log;
    EXPECT_EQ(TTK_Arib_StartCollectISDBTAllEitInfo(), 1u) << result;
    EXPECT_EQ(EpgAllCollectstatus_flag.load(), 0) << result;
    EXPECT_TRUE(log.Contains("EIT:TV_Arib_StartAllEitInfo fail")) << result;
  }
  EXPECT_EQ(Sent().size(), 2u);
  // Each collection first suspends a running scan.
  EXPECT_EQ(std::count(ccguide::Calls().begin(), ccguide::Calls().end(), "SELScanSuspend"), 3);
}

TEST_F(Eit, TheGuideUpdateStartsOnTheTerrestrialNetworkAndItsCancelRestoresCollection) {
  bEPGUpdate_Status[0] = bEPGUpdate_Status[1] = bEPGUpdate_Status[2] = 1;
  static std::vector<std::vector<uint8_t>>* records;
  std::vector<std::vector<uint8_t>> seen;
  records = &seen;
  ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback([](uint32_t reason, TTK_UIParam* p) {
              if (reason == _EPG_UPDATE_) {
                const uint8_t* b = reinterpret_cast<const uint8_t*>(&p->EPGUpdate);
                records->push_back({b, b + 4});
              }
            }),
            0u);
  EXPECT_EQ(Corv_Ttk_Arib_StartEPGUpdate(), 0u);
  ttk::ForgetUICallback();
  EXPECT_EQ(bEPGUpdate_Status[0] + bEPGUpdate_Status[1] + bEPGUpdate_Status[2], 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<uint8_t>{0, 0, 0, 0}));
  const auto& calls = ccguide::Calls();
  const auto before = std::find(calls.begin(), calls.end(), "BeforeChange 0");
  ASSERT_NE(before, calls.end());
  EXPECT_NE(std::find(before, calls.end(), "SELScanSuspend"), calls.end());  // then the collection
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 4);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 1);

  EXPECT_EQ(Corv_Ttk_Arib_StopEPGUpdate(), 0u);
  sent = Sent();
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 5);
  EXPECT_EQ(ccguide::Calls().back(), "AfterChange 0");
  // A failed cancel leaves the collection as it was.
  Selected().send_result = 401;
  ccguide::Calls().clear();
  EXPECT_EQ(Corv_Ttk_Arib_StopEPGUpdate(), 1u);
  EXPECT_TRUE(ccguide::Calls().empty());
}

TEST_F(Eit, ParentalRatingOfThePresentEventIsCopied) {
  const Bytes rating = {0x55, 8, 'j', 'p', 'n', 0x05, 'u', 's', 'a', 0x0A};
  board_->StorePresentFollowing(0x0400, {ccguide::EitSection(0x4E, 0x0400, 0x7FE0, 0, 1, {ccguide::EitEvent(0x0101, rating)}),
                                         ccguide::EitSection(0x4E, 0x0400, 0x7FE0, 1, 1, {ccguide::EitEvent(0x0102, {})})});
  TTK_UIParam record;
  std::memset(&record, 0xEE, sizeof record);
  ASSERT_EQ(TTK_Data_Get_ParentRatingInfo(TTK_ChanStruct{}, &record), 0u);
  EXPECT_EQ(record.ParentalControl.source, 1u);
  EXPECT_EQ(record.ParentalControl.privateID, 0x04000101u);  // service id, event id
  ASSERT_EQ(record.ParentalControl.count, 2);
  EXPECT_EQ(std::memcmp(record.ParentalControl.rating[0], "jpn\x05", 4), 0);
  EXPECT_EQ(std::memcmp(record.ParentalControl.rating[1], "usa\x0a", 4), 0);
  EXPECT_EQ(record.ParentalControl.rating[2][0], 0);  // the rest cleared
}

TEST_F(Eit, ParentalRatingOfThePresentEventIsAbsentWithoutOne) {
  TTK_UIParam record;
  std::memset(&record, 0xEE, sizeof record);
  TTK_ChanStruct chan{};
  EXPECT_NE(TTK_Data_Get_ParentRatingInfo(chan, &record), 0u);
  EXPECT_EQ(record.ParentalControl.source, 0u);  // cleared
  EXPECT_EQ(record.ParentalControl.count, 0);
  EXPECT_EQ(TTK_Data_Get_ParentRatingInfo(chan, nullptr), 1501u);
  uint8_t level = 0;
  const uint8_t saved = sysInfo.UserPref.parental_rating;
  sysInfo.UserPref.parental_rating = 12;
  EXPECT_EQ(Corv_Ttk_SYS_Get_ParentRating(&level), 0u);
  EXPECT_EQ(level, 12);
  sysInfo.UserPref.parental_rating = saved;
  EXPECT_EQ(Corv_Ttk_SYS_Get_ParentRating(nullptr), 1501u);
}

}  // namespace
