// The all-service collection against stand-ins of the selection task's visit steps and the SI
// library.
#include <gtest/gtest.h>

#include "epg_fakes.h"

namespace epgtest {
namespace {

// Drives the all-service guide collection by calling its steps directly, in the order a selection
// task would. A tune step picks a stream or channel, data filtering builds the service list and
// starts the section filters, table completions post a message, and the judge then tunes again or
// ends the collection. Results are read from shared globals: g_sel records tunes and messages,
// g_si records library calls, g_raised holds raised events, and the engine's own flags and tables
// show its state. The fixture supplies service rows and reads the code out of the latest event.
class EpgCollection : public EngineTest {
 protected:
  static AribSatServiceEntry Sat(uint16_t tsid, uint16_t sid, uint8_t type) {
    AribSatServiceEntry e = {};
    e.network_id = 4;
    e.transport_stream_id = tsid;
    e.service_id = sid;
    e.service_type = type;
    return e;
  }
  static ServiceListInfo Terrestrial(uint8_t chan, uint16_t sid, uint16_t type) {
    ServiceListInfo r = {};
    r.chan_physical_num = chan;
    r.service_id = sid;
    r.service_type = type;
    return r;
  }
  // The code is the 32-bit word at byte 4 of the newest event. Zero also stands for "no event
  // raised", so a check against 3 fails cleanly when nothing was sent.
  static uint32_t LastCode() {
    const auto events = RaisedOf(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX);
    return events.empty() ? 0 : U32(events.back().data() + 4);
  }
};

TEST_F(EpgCollection, ASatelliteNetworkWithoutServicesEndsAtOnce) {
  for (int network : {1, 2}) {
    SCOPED_TRACE(network);
    // Both networks run in one test, so the records are emptied here; otherwise the second pass
    // could succeed on the first one's event. init_selection is left to add up, which is why it
    // reads 2 after the loop.
    g_raised.clear();
    g_sel.tunes.clear();
    EXPECT_EQ(network == 1 ? _prgArib_BSAllEpgTune() : _prgArib_CSAllEpgTune(), 1u);
    EXPECT_TRUE(g_sel.tunes.empty());
    EXPECT_EQ(LastCode(), 3u);
    EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
    EXPECT_EQ(EpgAllCollectstatus_flag.load(), 0);
    EXPECT_EQ(g_si.fast_parse, 0);
  }
  EXPECT_EQ(g_sel.init_selection, 2);
}

TEST_F(EpgCollection, OnlyTelevisionAndPromotionServicesAreListedSortedByTransportStream) {
  // Types 0x01 and 0xA5 are kept, while 0xC0, 0x02 and 0xA4 are dropped, leaving three of the six
  // rows. The rows are deliberately out of order: 0x4031 comes first here and must end up last.
  g_sel.sat_services[1] = {Sat(0x4031, 0x0103, 0x01), Sat(0x4010, 0x0101, 0xC0), Sat(0x4011, 0x0191, 0x02),
                           Sat(0x4010, 0x0102, 0xA5), Sat(0x4020, 0x0104, 0xA4), Sat(0x4011, 0x0105, 0x01)};
  g_sel.more_after = {1};
  EXPECT_EQ(_prgArib_BSAllEpgTune(), 0u);
  ASSERT_EQ(epg_bs_num, 3u);
  const uint16_t want_ts[] = {0x4010, 0x4011, 0x4031}, want_sid[] = {0x0102, 0x0105, 0x0103};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Epg_BSservice[i].transport_stream_id, want_ts[i]);
    EXPECT_EQ(Epg_BSservice[i].service_id, want_sid[i]);
    EXPECT_EQ(bs_sch_service_flg[i].service_id, want_sid[i]);
  }
  // A service id of 0 behind the last entry marks the end of the list in both parallel tables.
  EXPECT_EQ(bs_sch_service_flg[3].service_id, 0);
  EXPECT_EQ(Epg_BSservice[3].service_id, 0);
  EXPECT_EQ(g_sel.tunes, std::vector<int>{1});
  EXPECT_EQ(pContinue_tune.load(), 1);
  EXPECT_EQ(EITALLFILTER_TIMER.load(), 0);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 1);
  EXPECT_EQ(g_si.fast_parse, 1);
  // The next visit keeps the list.
  EXPECT_EQ(_prgArib_BSAllEpgTune(), 0u);
  // A rebuild that appended would give 6 here. The count stays at 3 while the second tune is still
  // made.
  EXPECT_EQ(epg_bs_num, 3u);
  EXPECT_EQ(g_sel.tunes.size(), 2u);
}

TEST_F(EpgCollection, ATerrestrialChannelCollectsScheduledTelevisionServicesOnly) {
  g_sel.services = {Terrestrial(20, 0x0400, 0x01), Terrestrial(20, 0x0401, 0xC0), Terrestrial(20, 0x0402, 0xA5),
                    Terrestrial(20, 0x0403, 0x01), Terrestrial(21, 0x0408, 0x01)};
  // A service has to pass three tests: its channel, its type and an announced schedule. 0x0401
  // fails on type, 0x0403 on schedule and 0x0408 on channel, so 0x0400 and 0x0402 fill slots 0 and
  // 1 without a gap.
  g_si.schedule_services = {0x0400, 0x0401, 0x0402, 0x0408};  // 0x0403 announces no schedule
  EXPECT_EQ(_prgArib_EpgDataFiltering(20), 0);
  EXPECT_EQ(sch_service_flg[0].service_id, 0x0400);
  EXPECT_EQ(sch_service_flg[1].service_id, 0x0402);
  EXPECT_EQ(sch_service_flg[2].service_id, 0);
  // The whole call list is compared, so order counts and an extra call fails the test. The flushes
  // come before the first filter, so that old sections are gone before new ones arrive. Service id
  // ffff lets one filter per table serve every service of the channel.
  const std::vector<std::string> want = {"FlushSectionData 20 15", "FlushSectionData 20 16",
                                         "StartEitSchFilter 20 0x50 pid=18 sid=ffff",
                                         "StartEitSchFilter 20 0x58 pid=18 sid=ffff",
                                         "StartEitSchFilter 20 0x51 pid=18 sid=ffff",
                                         "StartEitSchFilter 20 0x59 pid=18 sid=ffff"};
  EXPECT_EQ(g_si.calls, want);
  EXPECT_TRUE(g_sel.messages.empty());
}

TEST_F(EpgCollection, AChannelWithNothingEligibleEndsItsVisitAtOnce) {
  // Each service meets just one condition: 0x0500 has a schedule but the wrong type, 0x0501 has
  // the right type but no schedule. With no filter started no completion could ever arrive, so the
  // visit has to post its own end message or the collection would stall.
  g_sel.services = {Terrestrial(22, 0x0500, 0xC0), Terrestrial(22, 0x0501, 0x01)};
  g_si.schedule_services = {0x0500};
  EXPECT_EQ(_prgArib_EpgDataFiltering(22), 0);
  EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE});
  EXPECT_EQ(Count("StartEitSchFilter"), 0u);
  g_sel.messages.clear();
  EXPECT_EQ(_prgArib_EpgDataFiltering(23), 0);  // a channel without services
  EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE});
}

TEST_F(EpgCollection, StoredScheduleSectionsAreFlushedOncePerChannel) {
  g_sel.services = {Terrestrial(0, 0x0300, 0x01), Terrestrial(20, 0x0400, 0x01)};
  g_si.schedule_services = {0x0300, 0x0400};
  _prgArib_EpgDataFiltering(0);  // channel 0 is the one flushed last at start-up
  EXPECT_EQ(Count("FlushSectionData"), 0u);
  // Only the last flushed channel matters. Going 0, 20, 20, 0 gives 0, 2, 2 and 4 flushes: the
  // repeat of 20 adds none, but the return to 0 flushes its two kinds again.
  _prgArib_EpgDataFiltering(20);
  _prgArib_EpgDataFiltering(20);
  EXPECT_EQ(Count("FlushSectionData"), 2u);
  _prgArib_EpgDataFiltering(0);
  EXPECT_EQ(Count("FlushSectionData"), 4u);
}

TEST_F(EpgCollection, ASatelliteVisitStartsWithWhatEarlierVisitsCollected) {
  g_si.digital_type = 1;
  g_sel.ts_id = 0x4010;
  epg_bs_num = 3;
  Epg_BSservice[0] = Sat(0x4010, 0x0101, 0x01);
  Epg_BSservice[1] = Sat(0x4010, 0x0102, 0x01);
  Epg_BSservice[2] = Sat(0x4011, 0x0103, 0x01);
  for (int i = 0; i < 3; i++) bs_sch_service_flg[i].service_id = Epg_BSservice[i].service_id;
  // Only 0x0101 has both basic tables so far. Its flags must travel with it from index 0 of the
  // satellite list to index 1 of the visit's list, because the walk runs backwards.
  bs_sch_service_flg[0].AllEitSchBas50_flg = bs_sch_service_flg[0].AllEitSchBas51_flg = 1;
  g_si.schedule_services = {0x0101, 0x0102, 0x0103};
  _prgArib_EpgDataFiltering(7);
  // The list walked from its end; the other stream's service passed over.
  EXPECT_EQ(sch_service_flg[0].service_id, 0x0102);
  EXPECT_EQ(sch_service_flg[1].service_id, 0x0101);
  EXPECT_EQ(sch_service_flg[1].AllEitSchBas51_flg, 1);
  EXPECT_EQ(sch_service_flg[2].service_id, 0);
  // A satellite visit starts eight filters where the terrestrial one above starts four.
  EXPECT_EQ(Count("StartEitSchFilter"), 8u);
  EXPECT_EQ(Count("PatStop") + Count("NitStop") + Count("SdtStop"), 3u);
  // Once every service has its basic tables the visit ends without filters.
  bs_sch_service_flg[1].AllEitSchBas50_flg = bs_sch_service_flg[1].AllEitSchBas51_flg = 1;
  g_si.calls.clear();
  _prgArib_EpgDataFiltering(7);
  EXPECT_EQ(Count("StartEitSchFilter"), 0u);
  EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE});
}

TEST_F(EpgCollection, TheJudgeMovesOnOrEndsTheCollection) {
  // Table id 0x4E is not a schedule table, so the judge returns 1 and leaves the collection as it
  // was.
  EXPECT_EQ(_prgArib_EpgCollectJudge(0x4E), 1u);
  EXPECT_TRUE(g_sel.tunes.empty());
  // The flag says that another stream is waiting. The first 0x50 therefore tunes and raises
  // nothing; that tune clears the flag, so the second 0x50 ends the collection with code 3.
  pContinue_tune = 1;
  EXPECT_EQ(_prgArib_EpgCollectJudge(0x50), 0u);
  EXPECT_EQ(g_sel.tunes, std::vector<int>{0});
  EXPECT_TRUE(g_raised.empty());
  EXPECT_EQ(pContinue_tune.load(), 0);  // the step found no further stream
  EXPECT_EQ(_prgArib_EpgCollectJudge(0x50), 0u);
  EXPECT_EQ(LastCode(), 3u);
  EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 0);
  EXPECT_EQ(g_sel.init_selection, 1);
  EXPECT_EQ(Count("DestroyFlaglist"), 1u);
}

TEST_F(EpgCollection, ARefusedTuneEndsTheVisitItself) {
  // The refused tune closes the visit, not the collection: the timer stays at 0 and the status
  // flag at 1 until the judge sees the completion and ends it.
  g_sel.tune_results = {1};
  EXPECT_EQ(_prgArib_AllEpgTune(), 1u);
  EXPECT_EQ(g_sel.messages, std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE});
  EXPECT_EQ(Count("StopEitSchFilter"), 4u);
  EXPECT_EQ(EITALLFILTER_TIMER.load(), 0);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 1);
  EXPECT_EQ(_prgArib_EpgCollectJudge(0x50), 0u);
  EXPECT_EQ(LastCode(), 3u);
}

// A whole terrestrial collection of two channels, the selection task played by the test: each
// visit's filters start, the completions end it, the judge moves on, the end is event 14 code 3.
TEST_F(EpgCollection, ATerrestrialCollectionVisitsEveryChannel) {
  g_sel.services = {Terrestrial(20, 0x0400, 0x01), Terrestrial(21, 0x0408, 0x01)};
  g_si.schedule_services = {0x0400, 0x0408};
  // The first tune reports another channel to follow and the second reports none, so the judge
  // tunes once after channel 20 and finishes after channel 21.
  g_sel.more_after = {1, 0};
  const uint8_t chans[] = {20, 21};
  const uint16_t services[] = {0x0400, 0x0408};
  EXPECT_EQ(_prgArib_AllEpgTune(), 0u);
  for (int visit = 0; visit < 2; visit++) {
    EXPECT_EQ(EITALLFILTER_TIMER.load(), 0);
    _prgArib_EpgDataFiltering(chans[visit]);
    for (uint8_t t : {0x50, 0x51, 0x58, 0x59}) Si_Arib_NotifyEitComplete(services[visit], t);
    // Four completed tables must give exactly one message per visit. The fatal check also protects
    // the back() calls below from an empty list.
    ASSERT_EQ(g_sel.messages.size(), static_cast<size_t>(visit + 1));
    ASSERT_EQ(g_sel.messages.back(), MSGTYPE_SEL_EIT_COMPLETE);
    _prgArib_EpgCollectJudge(g_sel.payloads.back()[0]);
  }
  EXPECT_EQ(g_sel.tunes.size(), 2u);
  ASSERT_EQ(RaisedOf(TV_ARIB_NOTIFY_EIT_UPDATE_INDEX).size(), 1u);
  EXPECT_EQ(LastCode(), 3u);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 0);
}

TEST_F(EpgCollection, TheResetReturnsEveryFlagAndTable) {
  // Each value starts away from its reset state, so a forgotten one shows up. The timer has to
  // return to -1, not 0, because 0 is what it holds while a collection is under way.
  Epgpffilter_flag = Epgschfilter_flag = EpgOtherpffilter_flag = EpgOtherschfilter_flag = 1;
  EpgAllCollectstatus_flag = pContinue_tune = firstfilterflag = 1;
  EITALLFILTER_TIMER = 17;
  epg_bs_num = epg_cs_num = 2;
  bs_sch_service_flg[0].service_id = cs_sch_service_flg[0].service_id = sch_service_flg[0].service_id = 5;
  g_si.fast_parse = 1;
  _prgArib_InitEitStatus();
  EXPECT_EQ(Epgpffilter_flag + Epgschfilter_flag + EpgOtherpffilter_flag + EpgOtherschfilter_flag, 0);
  EXPECT_EQ(EpgAllCollectstatus_flag + pContinue_tune + firstfilterflag, 0);
  EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
  EXPECT_EQ(epg_bs_num + epg_cs_num, 0u);
  EXPECT_EQ(bs_sch_service_flg[0].service_id + cs_sch_service_flg[0].service_id + sch_service_flg[0].service_id, 0);
  EXPECT_EQ(g_si.fast_parse, 0);
}

}  // namespace
}  // namespace epgtest
