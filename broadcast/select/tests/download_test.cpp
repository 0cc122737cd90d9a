// The download tune: the check before a request, the terrestrial and BS tunes of the engineering
// service through PAT and PMT to the module download, the module table named by a handle, the end
// and the cancel.
#include <cstring>

#include "platform/bytes.h"
#include "select_neighbours.h"
#include "select_testutil.h"

namespace seltest {
namespace {

using basetest::Pat;
using basetest::Pmt;
using basetest::Stream;

// Drives download requests through the selection task and checks each stage of the tune: what the
// tuner was set to, what gSelMngInfo holds and which result event went out. The fixture prepares a
// list of two services, two tuner channels and one module table reachable through its handle. A
// test sends a request, then feeds the PAT and, on the PID the PAT names, the PMT, which takes the
// state from Tune to Fin. Recorded tuner sets, events and calls accumulate within a test, so
// several tests clear them before the step they measure.
constexpr uint32_t kTable = 7;  // the handle of the toolkit's module table

// The request, big-endian: ids, then module count, time-out, component tag and the module table's handle.
Bytes Request(uint16_t onid, uint16_t tsid, uint16_t sid, uint8_t tag = 0x40, uint32_t handle = kTable) {
  Bytes p;
  plat::ByteWriter w(p);
  w.U16(onid);
  w.U16(tsid);
  w.U16(sid);
  // A zero half-word pads the three ids to 8 bytes. The module count then sits at offset 8, the
  // time-out at 12, the tag at 16 and the handle at 20, which makes 24 bytes in total.
  w.U16(0);
  w.U8(1);  // the module count, then the time-out, the tag, the handle
  w.Fill(0, 3);
  w.U32(30);
  w.U8(tag);
  w.Fill(0, 3);
  w.U32(handle);
  return p;
}

class DownloadTune : public SelTest {
 protected:
  // The order given to Fill fixes the positions the tests compare with: service 0x400 becomes
  // gServiceList[0] and the engineering service gServiceList[1].
  void SetUp() override {
    SelTest::SetUp();
    ServiceListInfo engineering = Record(13, 0x7FE0, 0xFFF0, 0xFFF0);
    // The type is what the check looks for: service 0x400 on the same stream lacks it and is
    // answered with ARIB_SEL_NOT_IN_LIST.
    engineering.service_type = 0xA4;
    Fill({Record(13, 0x7FE0, 0x400, 11), engineering});
    g_tuner.channels[13] = TunerChannel();
    g_tuner.channels[15] = TunerChannel();
    module_.module_id = 1;
    module_.buffer_size = sizeof buffer_;
    module_.buffer = buffer_;
    // The handle leads to a bare pointer into this fixture, so the entry is usable only while the
    // test object lives.
    g_calls.download_tables[kTable] = &module_;
    StartBoard();
  }
  // Collects word0 of the tune-error events in order. Success is reported through the same event
  // with 0, so {0} means one good result and an empty vector means that nothing was reported.
  static std::vector<uint32_t> Errors() {
    std::vector<uint32_t> out;
    for (const Event& e : g_events.Of(TV_ARIB_NOTIFY_TUNE_ERROR_INDEX)) out.push_back(e.word0);
    return out;
  }
  static bool Idle() { return gSelMngInfo.fSelState == SEL_STAT_INIT && gSelMngInfo.fTuneType == SEL_KIND_NONE; }

  DldModule module_ = {};
  uint8_t buffer_[64] = {};
};

TEST_F(DownloadTune, TheCheckAcceptsOnlyAListedEngineeringService) {
  const DldParam good = {1, 30, 0x40, &module_};
  // Differs from the accepted parameters in the module count alone, so the refusal below rests on
  // that 0.
  const DldParam none = {0, 30, 0x40, &module_};
  const struct {
    const char* what;
    std::vector<uint16_t> ids;
    const DldParam* params;
    int result;
  } cases[] = {
      {"engineering service", {0x7FE0, 0x7FE0, 0xFFF0}, &good, ARIB_SEL_SUCCESS},
      {"another service type", {0x7FE0, 0x7FE0, 0x400}, &good, ARIB_SEL_NOT_IN_LIST},
      {"not listed", {0x7FE0, 0x7FE1, 0xFFF0}, &good, ARIB_SEL_NOT_IN_LIST},
      {"a zero id", {0x7FE0, 0, 0xFFF0}, &good, ARIB_SEL_FAIL},
      {"parameters refused", {0x7FE0, 0x7FE0, 0xFFF0}, &none, ARIB_SEL_FAIL},
      {"no parameters", {0x7FE0, 0x7FE0, 0xFFF0}, nullptr, ARIB_SEL_NULL_POINTER},
  };
  for (const auto& c : cases) {
    // The check takes non-const pointers, hence the copy of the ids and the const_cast on the
    // parameters.
    std::vector<uint16_t> ids = c.ids;
    EXPECT_EQ(Corv_Base_SELCheckDownloadInfo(ids.data(), const_cast<DldParam*>(c.params)), c.result) << c.what;
  }
  EXPECT_EQ(Corv_Base_SELCheckDownloadInfo(nullptr, const_cast<DldParam*>(&good)), ARIB_SEL_NULL_POINTER);
}

TEST_F(DownloadTune, ATerrestrialRequestTunesThroughPatAndPmtToTheModuleDownload) {
  Send(MSGTYPE_SEL_DOWNLOAD_TUNE, Request(0x7FE0, 0x7FE0, 0xFFF0));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  EXPECT_EQ(gSelMngInfo.fTuneType, static_cast<uint32_t>(SEL_KIND_DOWNLOAD));
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[1]);
  // The last word of a set is the physical channel. The middle word is 3 for this terrestrial tune
  // and 5 for the BS tune below.
  EXPECT_EQ(g_tuner.sets, (std::vector<std::vector<uint32_t>>{{0, 3, 13}}));
  EXPECT_TRUE(g_tuner.tsids.empty());
  // The request's words are kept for the PMT, the module table resolved from its handle.
  EXPECT_EQ(gSelMngInfo.u.download.module_num, 1);
  EXPECT_EQ(gSelMngInfo.u.download.timeout, 30u);
  EXPECT_EQ(gSelMngInfo.u.download.component_tag, 0x40);
  EXPECT_EQ(gSelMngInfo.u.download.pDownModule, &module_);

  // The PAT lists both services, so the tune must follow 0xFFF0 to PID 0x1F10 and not take the
  // first entry's 0x1F00.
  Feed(0x0000, Pat(0x7FE0, 0, {{0x400, 0x1F00}, {0xFFF0, 0x1F10}}));
  Feed(0x1F10, Pmt(0xFFF0, 0, 0x1FFF, {Stream{0x0D, 0x0300, {basetest::StreamId(0x40)}}}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
  EXPECT_EQ(gSelMngInfo.fSelFlag & SEL_FLAG_NIT, SEL_FLAG_NIT) << "the download tune's NIT runs";
  EXPECT_EQ(Errors(), (std::vector<uint32_t>{0}));

  // The end of the module download returns to Init.
  Send(MSGTYPE_SEL_DOWNLOAD_END);
  EXPECT_TRUE(Idle());
}

TEST_F(DownloadTune, ABsRequestTunesTheChannelOfItsTsId) {
  // Starts at 3 so that the 1 expected below can only have been written by the tune.
  original_network = 3;
  Send(MSGTYPE_SEL_DOWNLOAD_TUNE, Request(4, 0x40F1, 0x0A40));
  EXPECT_EQ(g_tuner.sets, (std::vector<std::vector<uint32_t>>{{0, 5, 15}}));
  EXPECT_EQ(g_tuner.tsids, (std::vector<uint32_t>{0x40F1}));
  EXPECT_EQ(original_network, 1u);
  // The BS service is not in the list, so the current service is a separate record filled from the
  // request, with 0x0A40 serving as service id and as three-digit number.
  ASSERT_EQ(gSelMngInfo.fCurService, &sSatTuneService);
  EXPECT_EQ(sSatTuneService.chan_physical_num, 15);
  EXPECT_EQ(sSatTuneService.ts_id, 0x40F1);
  EXPECT_EQ(sSatTuneService.service_id, 0x0A40);
  EXPECT_EQ(sSatTuneService.chan_3digit_num, 0x0A40);
  EXPECT_EQ(sSatTuneService.original_network_id, 4);
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  // Neither PAT nor PMT was fed, so the tune is still waiting and has no result to report.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(DownloadTune, FailedRequestsEndInInitWithTheirResult) {
  const struct {
    const char* what;
    Bytes request;
    uint32_t error;
  } cases[] = {
      {"service not listed", Request(0x7FE0, 0x7FE0, 0xFFF1), 1},
      {"unknown module table", Request(0x7FE0, 0x7FE0, 0xFFF0, 0x40, 99), 1},
      {"no lock", Request(4, 0x4031, 0x0A40), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must see its own result alone. The tune state needs no reset, because a failed
    // request has to end in Init anyway.
    g_events.Clear();
    g_tuner.sets.clear();
    Send(MSGTYPE_SEL_DOWNLOAD_TUNE, c.request);
    EXPECT_EQ(Errors(), (std::vector<uint32_t>{c.error}));
    EXPECT_TRUE(Idle());
  }
}

TEST_F(DownloadTune, AnEndOutsideADownloadChangesNothing) {
  // A normal tune in Fin.
  Send(MSGTYPE_SEL_NORMAL_TUNE, NormalTune(11, 0));
  Feed(0x0000, Pat(0x7FE0, 0, {{0x400, 0x1F00}}));
  Feed(0x1F00, Pmt(0x400, 0, 0x1FFF, {Stream{0x02, 0x0111, {basetest::StreamId(0x00)}}}));
  ASSERT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
  const SelMngInfo before = gSelMngInfo;
  Send(MSGTYPE_SEL_DOWNLOAD_END);
  // Comparing the bytes of the whole structure also catches a change in a member the test does not
  // name.
  EXPECT_EQ(std::memcmp(&before, &gSelMngInfo, sizeof before), 0);
  // Init and Tune ignore it as well.
  gSelMngInfo = SelMngInfo();
  Send(MSGTYPE_SEL_DOWNLOAD_END);
  EXPECT_TRUE(Idle());
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_DOWNLOAD;
  Send(MSGTYPE_SEL_DOWNLOAD_END);
  EXPECT_EQ(gSelMngInfo.fTuneType, static_cast<uint32_t>(SEL_KIND_DOWNLOAD));
}

TEST_F(DownloadTune, ARequestDuringAnEpgCollectionCancelsItBeforeTuning) {
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  gSelMngInfo.fCurService = &gServiceList[0];
  // Dropping the calls recorded so far makes index 0 the first call of this request, which proves
  // that the cancel precedes the tune.
  g_calls.names.clear();
  Send(MSGTYPE_SEL_DOWNLOAD_TUNE, Request(0x7FE0, 0x7FE0, 0xFFF0));
  ASSERT_GE(g_calls.names.size(), 2u);
  EXPECT_EQ(g_calls.names[0], "_prgArib_StopAllEitCollect");
  EXPECT_EQ(g_calls.names[1], "_prgAirb_EitTuneInitData") << "then the tune";
  EXPECT_EQ(gSelMngInfo.fTuneType, static_cast<uint32_t>(SEL_KIND_DOWNLOAD));
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[1]);
}

TEST_F(DownloadTune, ANewRequestInFinCancelsTheRunningModuleDownload) {
  Send(MSGTYPE_SEL_DOWNLOAD_TUNE, Request(0x7FE0, 0x7FE0, 0xFFF0));
  Feed(0x0000, Pat(0x7FE0, 0, {{0xFFF0, 0x1F10}}));
  Feed(0x1F10, Pmt(0xFFF0, 0, 0x1FFF, {Stream{0x0D, 0x0300, {basetest::StreamId(0x40)}}}));
  ASSERT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
  // Empties the queue of what the first tune posted, so the next drain shows the cancel alone.
  basetest::Drain(DWN_MS_QID);
  // A normal tune: the download thread is asked to cancel (message 5) before the tune.
  Send(MSGTYPE_SEL_NORMAL_TUNE, NormalTune(11, 0));
  const auto posted = basetest::Types(basetest::Drain(DWN_MS_QID));
  EXPECT_EQ(posted, (std::vector<int32_t>{5}));
  EXPECT_EQ(gSelMngInfo.fTuneType, static_cast<uint32_t>(SEL_KIND_NORMAL));
  // Without a download running nothing is posted.
  Send(MSGTYPE_SEL_NORMAL_TUNE, NormalTune(11, 0));
  EXPECT_TRUE(basetest::Drain(DWN_MS_QID).empty());
}

}  // namespace
}  // namespace seltest
