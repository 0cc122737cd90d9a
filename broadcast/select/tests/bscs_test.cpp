// BS/CS normal tunes: the toolkit's request through the satellite database's tune call and the
// selection queue, the lookup in the BS or CS table, the tuner set with the network's tuner type
// and the record's TS id, the PAT and PMT of that TS to state Fin, and the failures.
#include <cstring>

#include "aribsat_internal.h"
#include "corv_aribsat.h"
#include "select_testutil.h"

namespace seltest {
namespace {

using basetest::Pat;
using basetest::Pmt;
using basetest::Stream;

class BscsTune : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    ASSERT_EQ(Corv_Arib_Satellite_Init(), 0);
    Put(ARIB_SAT_BS, 0x4010, 101, 1, 0x01);
    Put(ARIB_SAT_BS, 0x4011, 0, 1, 0x01);  // a record without a service id
    Put(ARIB_SAT_CS, 0x6020, 55, 4, 0x01, 6);
    g_tuner.channels[1] = TunerChannel();
    g_tuner.channels[4] = TunerChannel();
    StartBoard();
  }
  void TearDown() override {
    SelTest::TearDown();
    Corv_Arib_Satellite_Exit();
  }
  static void Put(uint32_t type, uint16_t tsid, uint16_t sid, uint8_t phychan, uint8_t servicetype,
                  uint16_t networkid = 4) {
    AribSatService* r = Sat_NewLiveRecord();
    ASSERT_NE(r, nullptr);
    r->tsid = tsid;
    r->serviceid = sid;
    r->phychan = phychan;
    r->servicetype = servicetype;
    r->networkid = networkid;
    r->orignetid = networkid;
    Sat_InsertRecord(Sat_LiveTable(type), r);
  }
  // The toolkit's request, taken off the selection queue and handled.
  void Request(uint32_t type, uint16_t tsid, uint16_t number, uint32_t window = 0) {
    ASSERT_EQ(Corv_Arib_Sat_TuneChannel(window, type, Arib_Sat_GetHashKey(tsid, number), 0), 0);
    ASSERT_EQ(RunQueue(), 1);
  }
  static std::vector<uint32_t> Ends() {
    std::vector<uint32_t> out;
    for (const Event& e : g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX)) out.push_back(e.word0);
    return out;
  }
};

TEST_F(BscsTune, ABsServiceIsTunedOnItsTransponderAndReachesFinThroughItsPatAndPmt) {
  Request(ARIB_SAT_BS, 0x4010, 101, 2);
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  EXPECT_EQ(g_tuner.sets, (std::vector<std::vector<uint32_t>>{{2, 5, 1}}));
  EXPECT_EQ(g_tuner.tsids, (std::vector<uint32_t>{0x4010}));
  EXPECT_EQ(gSelMngInfo.fCurService, &sSatTuneService);
  EXPECT_EQ(sSatTuneService.service_id, 101);
  EXPECT_EQ(sSatTuneService.chan_3digit_num, 101);
  EXPECT_EQ(sSatTuneService.ts_id, 0x4010);
  EXPECT_EQ(sSatTuneService.original_network_id, 4);

  // A PAT of another TS on the transponder is passed over; the tuned one starts the PMT.
  Feed(0x0000, Pat(0x4011, 0, {{0x0200, 0x0210}}));
  EXPECT_EQ(gSelMngInfo.fSelFlag & SEL_FLAG_PMT, 0);
  Feed(0x0000, Pat(0x4010, 0, {{101, 0x0101}, {102, 0x0102}}));
  ASSERT_EQ(gSelMngInfo.fSelFlag & SEL_FLAG_PMT, SEL_FLAG_PMT);
  Feed(0x0101, Pmt(101, 0, 0x0100, {Stream{0x02, 0x0111, {basetest::StreamId(0x00)}}}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
  EXPECT_EQ(Ends(), (std::vector<uint32_t>{0}));
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  EXPECT_EQ(network, 1u);
}

TEST_F(BscsTune, ACsRequestAfterABsOneTunesAsCsAndCancelsWhatRan) {
  Request(ARIB_SAT_BS, 0x4010, 101);
  // Taken for a collection's tune: the new request ends the collection first.
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  Request(ARIB_SAT_CS, 0x6020, 55);
  ASSERT_EQ(g_tuner.sets.size(), 2u);
  EXPECT_EQ(g_tuner.sets[1], (std::vector<uint32_t>{0, 7, 4}));
  EXPECT_EQ(g_tuner.tsids.back(), 0x6020u);
  EXPECT_EQ(g_calls.Count("_prgArib_StopAllEitCollect"), 1);
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  EXPECT_EQ(network, 2u);

  // From Fin a new request cancels a download.
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  gSelMngInfo.fTuneType = SEL_KIND_DOWNLOAD;
  basetest::Drain(DWN_MS_QID);
  Request(ARIB_SAT_CS, 0x6020, 55);
  EXPECT_EQ(basetest::Types(basetest::Drain(DWN_MS_QID)), (std::vector<int32_t>{5})) << "the download thread cancels";
  EXPECT_EQ(gSelMngInfo.u.normal.fPrevPhyChan, 4);
}

TEST_F(BscsTune, TheServiceNumberFindsTheRecordWhateverTsTheRequestNames) {
  Request(ARIB_SAT_BS, 0x4999, 101);
  EXPECT_EQ(g_tuner.tsids, (std::vector<uint32_t>{0x4010}));
  EXPECT_EQ(sSatTuneService.ts_id, 0x4010);
}

TEST_F(BscsTune, FailuresEndTheRequestWithEvent66) {
  struct Case {
    const char* what;
    uint32_t type;
    uint16_t tsid, number;
    uint32_t word0;
  } cases[] = {
      {"network byte 3", 3, 0x4010, 101, 1},
      {"not in the BS table", ARIB_SAT_BS, 0x4010, 555, 1},
      {"a CS number asked of BS", ARIB_SAT_BS, 0x6020, 55, 1},
      {"a record with service id 0", ARIB_SAT_BS, 0x4011, 0, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_events.Clear();
    _selArib_SetOrginalNetwork(2);
    g_tuner.sets.clear();
    Request(c.type, c.tsid, c.number);
    EXPECT_EQ(Ends(), (std::vector<uint32_t>{c.word0}));
    EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
    EXPECT_TRUE(g_tuner.sets.empty());
    uint32_t network = 0;
    _selArib_GetOrginalNetwork(&network);
    EXPECT_EQ(network, c.type == 3 ? 2u : c.type) << "a bad network byte leaves the network as it was";
  }
}

TEST_F(BscsTune, ThePatHandlingAsksTheDatabaseForTheServiceTypes) {
  Put(ARIB_SAT_BS, 0x4010, 102, 1, 0xA1);
  uint16_t type = 0;
  EXPECT_EQ(Sel_SatLookupService(ARIB_SAT_BS, 0x4010, 102, &type), 0);
  EXPECT_EQ(type, 0xA1);
  EXPECT_NE(Sel_SatLookupService(ARIB_SAT_CS, 0x4010, 102, &type), 0);
  EXPECT_NE(Sel_SatLookupService(3, 0x4010, 102, &type), 0);
}

}  // namespace
}  // namespace seltest
