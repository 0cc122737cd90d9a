// The event and table-update handlers: the TOT of an EPG collection tune, the CDT, EIT, multi-view
// and parental notices, the event relay and temporary services.
#include <cstring>

#include "MessageCapture.h"
#include "platform/crc.h"
#include "select_neighbours.h"
#include "select_testutil.h"
#include "tvtest/tvtest.h"

namespace seltest {
namespace {

using basetest::Drain;

// A TOT section of 2026-12-14 12:34:56 JST without descriptors.
Bytes Tot() {
  // The two length bytes stay zero until the size is known. The time of day is BCD, so 12:34:56 is
  // written as 0x12, 0x34, 0x56, and the last two bytes give an empty descriptor loop.
  Bytes s = {0x73, 0, 0, 0xEA, 0x06, 0x12, 0x34, 0x56, 0xF0, 0x00};
  // The section length leaves out the three header bytes and includes the four CRC bytes: 10 - 3 +
  // 4 = 11, stored as 0x30 and 0x0B.
  const size_t length = s.size() - 3 + 4;
  s[1] = static_cast<uint8_t>(0x30 | (length >> 8));
  s[2] = static_cast<uint8_t>(length);
  // The CRC covers the length bytes, so it can be computed only after they are filled in. It is
  // appended with the high byte first, giving 14 bytes.
  const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

// Handles queued messages on the calling thread until Sel_RunOne reports that none is left, so one
// call may run several handlers.
void RunQueueOnce() {
  while (Sel_RunOne(false)) {
  }
}

// Gives the handler tests two services of one stream and a trace level high enough for log texts
// to be captured. Tests here change state of the base and SI libraries, which outlives a test, so
// TearDown puts it back.
class Handlers : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    Fill({Record(13, 0x10, 0x400, 11), Record(13, 0x10, 0x401, 12)});
    saved_level_ = trace_levels[BASE_TRACE_MODULE];
    trace_levels[BASE_TRACE_MODULE] = 8;
  }
  void TearDown() override {
    trace_levels[BASE_TRACE_MODULE] = saved_level_;
    Base_TotReset();
    // The special-service table is shared with the SI library, so it is written under its mutex
    // here and in the tests.
    pthread_mutex_lock(&gSiAribPatMut);
    gSiAribPatSpecial = AribPatSpecial{};
    pthread_mutex_unlock(&gSiAribPatMut);
    SelTest::TearDown();
  }
  // Collects word0 of the events with this code in order, so one comparison checks both their
  // number and their values.
  static std::vector<uint32_t> Words(uint32_t code) {
    std::vector<uint32_t> out;
    for (const Event& e : g_events.Of(code)) out.push_back(e.word0);
    return out;
  }
  int saved_level_ = 0;
};

TEST_F(Handlers, ATotOfAnEpgTuneWithItsSdtStartsTheScheduleOnce) {
  StartBoard();
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  gSelMngInfo.fCurService = &gServiceList[0];
  ASSERT_EQ(_si_Arib_TotStart(), 1);
  // Before the SDT: the TOT is only noted.
  board_->Inject(0x0014, Tot());
  // The SI library's callback thread posts the TOT notice; the task's work runs here.
  ASSERT_TRUE(tvtest::WaitFor([] {
    // The notice comes from another thread at an unknown moment, so the queue is worked off again
    // on each poll until the flag shows that the handler ran.
    RunQueueOnce();
    return gSelMngInfo.u.epg.fEpgTblFlag != 0;
  }, 60000));
  // Bit 8 stands for the TOT and bit 4, set by hand below, for the SDT. The schedule waits until
  // both have been seen, whichever comes last.
  EXPECT_EQ(gSelMngInfo.u.epg.fEpgTblFlag, 8);
  EXPECT_EQ(g_calls.Count("_prgArib_EpgDataFiltering"), 0);
  // With the SDT in: the schedule starts, and a later TOT does not start it again.
  gSelMngInfo.u.epg.fEpgTblFlag = 4;
  basetest::BaseBoard::Cycle(1);
  Send(MSGTYPE_SEL_TOT);
  EXPECT_EQ(g_calls.Count("_prgArib_EpgDataFiltering"), 1);
  EXPECT_EQ(gSelMngInfo.fSelFlag & 0x0A00, 0x0A00);
  Send(MSGTYPE_SEL_TOT);
  // The count is not reset in between, so an unchanged 1 means that the second TOT started
  // nothing.
  EXPECT_EQ(g_calls.Count("_prgArib_EpgDataFiltering"), 1);
  // A TOT in a normal tune touches no EPG state.
  gSelMngInfo = SelMngInfo();
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  Send(MSGTYPE_SEL_TOT);
  EXPECT_EQ(gSelMngInfo.u.epg.fEpgTblFlag, 0);
}

TEST_F(Handlers, ACdtIsTakenOnlyWhenTheSelectionStartedItsFilter) {
  utiltest::MessageCapture log;
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  Send(MSGTYPE_SEL_CDT);
  EXPECT_EQ(log.Count("recieve closs event !! CDT update ignore."), 1u);
  gSelMngInfo.fSelFlag = SEL_FLAG_CDT;
  Send(MSGTYPE_SEL_CDT);
  // The log also keeps the first message, so a count that stays at 1 shows that the second CDT was
  // not ignored.
  EXPECT_EQ(log.Count("recieve closs event !! CDT update ignore."), 1u);
}

TEST_F(Handlers, AnEitUpdateGoesToTheEngineForTheSelectionsNetwork) {
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  const Bytes eit = {0x10, 0x00, 0x00, 0x04, 0x4E, 0x00};
  Send(MSGTYPE_SEL_EIT, eit);
  EXPECT_TRUE(g_calls.names.empty()) << "no p/f filtering runs";
  gSelMngInfo.fSelFlag = SEL_FLAG_EIT_PF_OTHER;
  // The engine numbers the networks differently from original_network: terrestrial is 3 here and 0
  // there, while BS and CS keep 1 and 2.
  const std::pair<uint32_t, const char*> cases[] = {{3, "_prgArib_EitpfafterParse 0"},
                                                    {1, "_prgArib_EitpfafterParse 1"},
                                                    {2, "_prgArib_EitpfafterParse 2"}};
  for (const auto& c : cases) {
    original_network = c.first;
    g_calls.names.clear();
    Send(MSGTYPE_SEL_EIT, eit);
    EXPECT_EQ(g_calls.names, (std::vector<std::string>{c.second}));
  }
  // With the filter flag still set, only the unknown network number can keep the engine from being
  // called.
  original_network = 4;
  g_calls.names.clear();
  Send(MSGTYPE_SEL_EIT, eit);
  EXPECT_TRUE(g_calls.names.empty());
}

TEST_F(Handlers, AMultiViewStartWithoutAGroupRaisesNothing) {
  g_calls.mv_group_keeps_flag = 0;
  Send(MSGTYPE_SEL_MV_EVENT_START);
  EXPECT_TRUE(g_events.Of(TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX).empty());
  EXPECT_EQ(g_Current_isMVEvent, 0);
  g_calls.mv_group_keeps_flag = 1;
  Send(MSGTYPE_SEL_MV_EVENT_START);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX).size(), 1u);
  Send(MSGTYPE_SEL_MV_EVENT_END);
  EXPECT_EQ(g_Current_isMVEvent, 0);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFYEITMVEVENTEND_INDEX).size(), 1u);
  // The reset is counted for all three messages, so it also ran for the start that raised no
  // event.
  EXPECT_EQ(g_calls.Count("_prgArib_EitMV_ResetMVData"), 3);
}

TEST_F(Handlers, AParentalRatingIsReportedWhenTheEngineHasOne) {
  Send(MSGTYPE_SEL_PARENTAL_START);
  EXPECT_TRUE(g_events.Of(TV_ARIB_NOTIFY_PARENTAL_CONTROL_START_INDEX).empty());
  g_calls.parental_size = 3;
  Send(MSGTYPE_SEL_PARENTAL_START);
  EXPECT_EQ(Words(TV_ARIB_NOTIFY_PARENTAL_CONTROL_START_INDEX), (std::vector<uint32_t>{0x0C}));
}

TEST_F(Handlers, AnEventRelayCarriesTheEnginesRecordOnce) {
  // Marks a relay record as pending. The handler clears the mark when it raises the event, which
  // is why the second start finds nothing to report.
  g_CurrentReliMng[0] = 1;
  Send(MSGTYPE_SEL_EVENT_RELAY_START);
  const auto relays = g_events.Of(TV_ARIB_NOTIFY_EVENT_RELAY_INDEX);
  ASSERT_EQ(relays.size(), 1u);
  EXPECT_EQ(g_CurrentReliMng[0], 0);
  Send(MSGTYPE_SEL_EVENT_RELAY_START);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_EVENT_RELAY_INDEX).size(), 1u);
}

// Announces a temporary service twice and ends it twice, first with the current service in the
// special table and then with the other one. The start is reported with 0 in both rounds, the end
// with 1 only in the first.
TEST_F(Handlers, ATemporaryServiceIsAnnouncedOnceAndItsEndOnlyForTheCurrentService) {
  gSelMngInfo.fCurService = &gServiceList[0];
  for (bool current : {true, false}) {
    SCOPED_TRACE(current ? "the current service is the temporary one" : "another service is");
    g_events.Clear();
    pthread_mutex_lock(&gSiAribPatMut);
    gSiAribPatSpecial = AribPatSpecial{};
    gSiAribPatSpecial.fnum = 1;
    gSiAribPatSpecial.entries[0].service_id = current ? 0x400 : 0x401;
    pthread_mutex_unlock(&gSiAribPatMut);
    _selArib_JudgeTempServiceNotify(1);
    _selArib_JudgeTempServiceNotify(1);
    EXPECT_EQ(Words(TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX), (std::vector<uint32_t>{0}));
    _selArib_JudgeTempServiceNotify(0);
    const std::vector<uint32_t> expected = current ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{0};
    EXPECT_EQ(Words(TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX), expected);
    // A repeated end adds no event, so the counts stay at 2 and 1.
    _selArib_JudgeTempServiceNotify(0);
    EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX).size(), current ? 2u : 1u);
  }
}

TEST_F(Handlers, LogOnlyHandlersChangeNothing) {
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  const SelMngInfo before = gSelMngInfo;
  for (int type : {MSGTYPE_SEL_BIT, MSGTYPE_SEL_SDTT, MSGTYPE_SEL_SDTT_TIMEOUT, MSGTYPE_SEL_NIT_TIMEOUT,
                   MSGTYPE_SEL_SDT_TIMEOUT})
    Send(type);
  // Compares the whole structure, so a handler that touched any part of the selection state would
  // be noticed.
  EXPECT_EQ(std::memcmp(&before, &gSelMngInfo, sizeof before), 0);
  EXPECT_TRUE(g_events.All().empty());
}

}  // namespace
}  // namespace seltest
