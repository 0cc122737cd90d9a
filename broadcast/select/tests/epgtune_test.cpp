// EPG collection tunes: the terrestrial, BS and CS steps through which the EPG engine (played by
// the test) has each transport stream tuned, the EPG tune's filters on the simulated demux path,
// the completion and cancel messages, and the EIT filtering the toolkit starts and stops.
#include <cstring>

#include "select_neighbours.h"
#include "select_testutil.h"

namespace seltest {
namespace {

using basetest::Drain;
using basetest::Types;

// Plays the EPG engine against the selection task. Collection requests arrive as messages, while
// later steps are direct calls of the step functions, which take a continue flag and write it
// back: 0 on entry starts at the first transport stream, 1 goes on with u.epg.fNextService, and on
// return it tells whether another stream follows. The tests read the outcome from gSelMngInfo, the
// recorded engine calls in g_calls and the tuner sets in g_tuner. Several tests put state and kind
// straight into gSelMngInfo to reach a situation without a real tune.
class EpgTune : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    StartBoard();
    // The digital type outlives a test and decides which network a collection request works on, so
    // the value found here is kept and put back in TearDown.
    Corv_Si_Arib_GetAribDigitalType(&saved_type_);
  }
  void TearDown() override {
    Corv_Si_Arib_SetAribDigitalType(saved_type_);
    SelTest::TearDown();
  }
  // Takes the physical channel, the third word of each recorded set, in tuning order. The result
  // covers what was tuned since g_tuner was last cleared.
  static std::vector<uint32_t> Channels() {
    std::vector<uint32_t> out;
    for (const auto& s : g_tuner.sets) out.push_back(s[2]);
    return out;
  }
  static bool InEpgTune() {
    return gSelMngInfo.fSelState == SEL_STAT_TUNE && gSelMngInfo.fTuneType == SEL_KIND_EPG;
  }
  int saved_type_ = 0;
};

TEST_F(EpgTune, ATerrestrialCollectionVisitsEachTsOnceInListOrder) {
  // Three streams with two services each, so the first records of the streams lie at indexes 0, 2
  // and 4. Those are the positions the steps must visit.
  Fill({Record(13, 0x10, 0x400, 11), Record(13, 0x10, 0x401, 12), Record(16, 0x20, 0x408, 21, 0, 2),
        Record(16, 0x20, 0x409, 22, 0, 2), Record(20, 0x30, 0x410, 31, 0, 3), Record(20, 0x30, 0x411, 32, 0, 3)});
  for (uint8_t ch : {13, 16, 20}) g_tuner.channels[ch] = TunerChannel();
  Corv_Si_Arib_SetAribDigitalType(0);
  // Set beforehand so that the 0 checked below shows that the request cleared it.
  bScanCl = 1;
  Send(MSGTYPE_SEL_EPG_TUNE);
  // The engine tuned the first TS through the step.
  EXPECT_EQ(g_calls.Count("_prgArib_AllEpgTune"), 1);
  EXPECT_EQ(bScanCl, 0);
  EXPECT_TRUE(InEpgTune());
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[0]);
  EXPECT_EQ(gSelMngInfo.fSelFlag, 0x20A1) << "PAT, NIT and TOT run";
  EXPECT_EQ(pContinue_tune.load(), 1);
  // Index 1 is passed over because it shares stream 0x10 with the current service.
  EXPECT_EQ(gSelMngInfo.u.epg.fNextService, &gServiceList[2]);
  // The engine's next steps.
  uint8_t more = pContinue_tune;
  // The flag comes in as 1, so the step goes on with the noted next service instead of the start
  // of the list.
  EXPECT_EQ(_selArib_SiTuneChan(&more), 0u);
  EXPECT_EQ(more, 1);
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[2]);
  EXPECT_EQ(_selArib_SiTuneChan(&more), 0u);
  EXPECT_EQ(more, 0) << "the third TS is the last";
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[4]);
  EXPECT_EQ(Channels(), (std::vector<uint32_t>{13, 16, 20}));
  EXPECT_TRUE(g_tuner.tsids.empty());
  EXPECT_TRUE(InEpgTune());
  // Starting again (more 0) goes back to the first TS.
  EXPECT_EQ(_selArib_SiTuneChan(&more), 0u);
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[0]);
}

TEST_F(EpgTune, ATerrestrialStepThatCannotTune) {
  uint8_t more = 0;
  EXPECT_EQ(_selArib_SiTuneChan(&more), 1u) << "an empty list";
  EXPECT_EQ(more, 0);
  EXPECT_TRUE(g_tuner.sets.empty());
  // A channel without lock: the step fails but still names the next TS.
  Fill({Record(13, 0x10, 0x400, 11), Record(16, 0x20, 0x408, 21, 0, 2)});
  // No tuner channel was set up, so channel 13 cannot lock. The flag still holds 0 from the empty
  // list, which makes this a first step.
  EXPECT_EQ(_selArib_SiTuneChan(&more), 1u);
  // A failed step that still reports 1 lets the caller carry on with the next stream, so one
  // channel without reception does not end the collection.
  EXPECT_EQ(more, 1);
  EXPECT_EQ(gSelMngInfo.u.epg.fNextService, &gServiceList[1]);
}

// Summary tables for the BS and CS steps: TSs of two services each, in TS id order, on channels
// 1, 2, ..; `complete` marks the TSs whose schedule is complete in every service.
void Summaries(AribSatServiceEntry* table, EpgServiceFlags* flags, uint32_t* num, uint16_t network,
               const std::vector<bool>& complete) {
  uint32_t n = 0;
  for (size_t ts = 0; ts < complete.size(); ts++) {
    // The entry index n runs on across the streams, so entry n belongs to stream n / 2. For ts = 2
    // that gives entries 4 and 5 with stream id 0x4012, services 0x300 and 0x301 and channel 3.
    for (uint16_t s = 0; s < 2; s++, n++) {
      AribSatServiceEntry& e = table[n];
      e.network_id = network;
      e.transport_stream_id = static_cast<uint16_t>(0x4010 + ts);
      e.service_id = static_cast<uint16_t>(0x100 * (ts + 1) + s);
      e.physical_channel = static_cast<uint8_t>(ts + 1);
      e.service_type = 1;
      const uint8_t done = complete[ts] ? 1 : 0;
      // The flags sit at the same index as their summary and repeat its service id, so the two
      // tables must be filled in step.
      flags[n] = EpgServiceFlags{e.service_id, done, done, done, done, 0, 0, 0, 0};
    }
  }
  *num = n;  // the entry after the last stays zero: the end
}

// Runs the first step of a collection for each pattern of complete streams and checks which stream
// it names next. With {false, true, true, false}, BS passes 0x4011 and 0x4012 and names 0x4013. CS
// passes only 0x4011 and names 0x4012, although that one is complete too.
TEST_F(EpgTune, BsSkipsEveryCompleteTsAndCsOnlyOne) {
  const struct Case {
    const char* what;
    uint32_t network;
    std::vector<bool> complete;  // TS 0 is visited
    uint8_t more;
    uint16_t next_tsid;  // 0: the empty next record
  } cases[] = {
      {"BS: two complete TSs skipped", 1, {false, true, true, false}, 1, 0x4013},
      {"CS: one complete TS skipped", 2, {false, true, true, false}, 1, 0x4012},
      {"BS: a TS not complete after a complete one", 1, {false, true, false, false}, 1, 0x4012},
      {"BS: the next TS is not complete", 1, {false, false, true}, 1, 0x4011},
      {"BS: only complete TSs follow", 1, {false, true, true}, 0, 0},
      {"BS: the visited TS is the last", 1, {false}, 0, 0},
      {"CS: the visited TS is the last", 2, {false}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A zero entry marks the end of a table, so summaries left by a longer case would extend a
    // shorter one.
    ResetEpgTables();
    g_tuner = Tuner();
    // Four channels cover the longest pattern, since stream number ts is put on channel ts + 1.
    for (uint8_t ch = 1; ch <= 4; ch++) g_tuner.channels[ch] = TunerChannel();
    original_network = c.network;
    const bool bs = c.network == 1;
    Summaries(bs ? Epg_BSservice : Epg_CSservice, bs ? bs_sch_service_flg : cs_sch_service_flg,
              bs ? &epg_bs_num : &epg_cs_num, bs ? 4 : 6, c.complete);
    uint8_t more = 0;
    EXPECT_EQ(bs ? _selArib_SiBSTuneChan(&more) : _selArib_SiCSTuneChan(&more), 0u);
    EXPECT_TRUE(InEpgTune());
    // The first TS is tuned by its channel and TS id.
    EXPECT_EQ(Channels(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(g_tuner.tsids, (std::vector<uint32_t>{0x4010}));
    // The middle word of a set tells the networks apart: 5 for BS and 7 for CS.
    EXPECT_EQ(g_tuner.sets[0][1], bs ? 5u : 7u);
    ASSERT_TRUE(gSelMngInfo.fCurService);
    EXPECT_EQ(gSelMngInfo.fCurService->ts_id, 0x4010);
    EXPECT_EQ(gSelMngInfo.fCurService->original_network_id, bs ? 4 : 6);
    EXPECT_EQ(more, c.more);
    const ServiceListInfo* next = gSelMngInfo.u.epg.fNextService;
    // The next record is present even when no stream follows. The end shows in its zero stream id
    // and in the flag, not in a null pointer.
    ASSERT_TRUE(next);
    EXPECT_EQ(next->ts_id, c.next_tsid);
    if (c.next_tsid) {
      const uint32_t index = bs ? epg_bs_count : epg_cs_count;
      EXPECT_EQ((bs ? Epg_BSservice : Epg_CSservice)[index].transport_stream_id, c.next_tsid) << "the count names the next TS";
      // The channel follows from how the summaries were numbered: 0x4013 - 0x4010 + 1 = 4.
      EXPECT_EQ(next->chan_physical_num, c.next_tsid - 0x4010 + 1);
      EXPECT_EQ(next->chan_3digit_num, next->service_id);
      // The engine's next step tunes it.
      g_tuner.sets.clear();
      g_tuner.tsids.clear();
      // In the cases that get here the flag came back as 1, so this call continues with the named
      // stream instead of starting over.
      EXPECT_EQ(bs ? _selArib_SiBSTuneChan(&more) : _selArib_SiCSTuneChan(&more), 0u);
      EXPECT_EQ(g_tuner.tsids, (std::vector<uint32_t>{c.next_tsid}));
    }
  }
}

TEST_F(EpgTune, TheIndexStaysInsideAFullTable) {
  // 200 summaries of one TS, all complete but the first: the step reaches the end of the table.
  for (uint32_t i = 0; i < EPG_COLLECT_SERVICES; i++) {
    // All entries share one stream and have their four schedule flags set, so the search for
    // another stream finds no match that could stop it before the table ends.
    Epg_BSservice[i] = AribSatServiceEntry{4, 0x4010, static_cast<uint16_t>(0x100 + i), 1, 1, 1, 0, {}, 0, 0};
    bs_sch_service_flg[i] = EpgServiceFlags{Epg_BSservice[i].service_id, 1, 1, 1, 1, 0, 0, 0, 0};
  }
  epg_bs_num = 1000;  // more than the table holds
  original_network = 1;
  g_tuner.channels[1] = TunerChannel();
  uint8_t more = 1;
  gSelMngInfo.fCurService = &gServiceList[0];
  // With the flag at 1 the step continues from this index, which lies far beyond the table. It has
  // to be brought into range before it is used, and the last check requires the stored index to be
  // in range afterwards.
  epg_bs_count = 5000;
  EXPECT_EQ(_selArib_SiBSTuneChan(&more), 0u);
  EXPECT_EQ(more, 0);
  EXPECT_LT(epg_bs_count, static_cast<uint32_t>(EPG_COLLECT_SERVICES));
}

// Goes through the four filter kinds in Fin, then an unknown kind, then start requests in the
// states before Fin.
TEST_F(EpgTune, EitFilteringStartsInFinAndStopsInEveryState) {
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  gServiceList[0] = Record(13, 0x10, 0x400, 11);
  gSelMngInfo.fCurService = &gServiceList[0];
  const struct {
    uint8_t kind;
    const char* start;
    // The flag bits a start sets and a stop clears. Kind 4 owns two of them, 0x4000 and 0x0800.
    uint16_t bits;
  } kinds[] = {{1, "_prgArib_EitpfFiltering", 0x0100},
               {2, "_prgArib_EitSchFiltering", 0x0200},
               {3, "_prgArib_EitOtherpfFiltering", 0x0400},
               {4, "_prgArib_EitOtherSchFiltering", 0x4800}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    g_calls.names.clear();
    // Cleared so that the comparison after the start shows this kind's bits and no others.
    gSelMngInfo.fSelFlag = 0;
    Send(MSGTYPE_SEL_EIT_FILTER_START, {k.kind});
    EXPECT_EQ(g_calls.names, (std::vector<std::string>{k.start}));
    EXPECT_EQ(gSelMngInfo.fSelFlag, k.bits);
    Send(MSGTYPE_SEL_EIT_FILTER_STOP, {k.kind});
    EXPECT_EQ(gSelMngInfo.fSelFlag, 0);
    // Stopping again, with the bit clear, still stops the engine's filter.
    Send(MSGTYPE_SEL_EIT_FILTER_STOP, {k.kind});
    const std::string stop = "_prgArib_StopEitFilter " + std::to_string(k.kind);
    // The call list was last cleared before the start, so the count covers both stops: the one
    // that cleared the bits and the one that found them clear.
    EXPECT_EQ(g_calls.Count(stop), 2);
  }
  // Unknown kinds start nothing and are still handed to the engine's stop.
  g_calls.names.clear();
  Send(MSGTYPE_SEL_EIT_FILTER_START, {9});
  Send(MSGTYPE_SEL_EIT_FILTER_STOP, {9});
  EXPECT_EQ(g_calls.names, (std::vector<std::string>{"_prgArib_StopEitFilter 9"}));
  EXPECT_EQ(gSelMngInfo.fSelFlag, 0);
  // Before Fin a request only tells the toolkit.
  for (uint32_t state : {SEL_STAT_INIT, SEL_STAT_TUNE}) {
    gSelMngInfo.fSelState = state;
    g_calls.names.clear();
    g_events.Clear();
    Send(MSGTYPE_SEL_EIT_FILTER_START, {2});
    EXPECT_TRUE(g_calls.names.empty());
    EXPECT_EQ(gSelMngInfo.fSelFlag, 0);
    const auto told = g_events.Of(TV_ARIB_NOTIFY_EIT_FILTERING_INDEX);
    ASSERT_EQ(told.size(), 1u);
    // word0 repeats the requested kind.
    EXPECT_EQ(told[0].word0, 2u);
    EXPECT_EQ(told[0].word1, 1u);
  }
}

// In Fin of a normal tune a completion counts only if the filter for its table runs: bit 0x0100
// goes with table 0x4E and bit 0x0200 with table 0x50. During an EPG tune no bit is needed, and in
// Init even set bits do not help.
TEST_F(EpgTune, CompletionsReachTheEngineOnlyForARunningCollectionOrFiltering) {
  const struct {
    uint32_t state;
    uint32_t kind;
    uint16_t flags;
    uint8_t table;
    bool judged;
  } cases[] = {
      {SEL_STAT_TUNE_FINISH, SEL_KIND_NORMAL, 0x0100, 0x4E, true},
      {SEL_STAT_TUNE_FINISH, SEL_KIND_NORMAL, 0x0200, 0x50, true},
      {SEL_STAT_TUNE_FINISH, SEL_KIND_NORMAL, 0x0200, 0x4E, false},
      {SEL_STAT_TUNE_FINISH, SEL_KIND_NORMAL, 0x0100, 0x50, false},
      {SEL_STAT_TUNE, SEL_KIND_EPG, 0, 0x50, true},
      {SEL_STAT_TUNE_FINISH, SEL_KIND_EPG, 0, 0x4E, true},
      {SEL_STAT_INIT, SEL_KIND_NONE, 0x0300, 0x50, false},
  };
  for (const auto& c : cases) {
    gSelMngInfo.fSelState = c.state;
    gSelMngInfo.fTuneType = c.kind;
    gSelMngInfo.fSelFlag = c.flags;
    g_calls.names.clear();
    // Sends each message type from MSGTYPE_SEL_EIT_COMPLETE up to 39 with the same table. The
    // expected 7 is one judgement per type.
    for (int type = MSGTYPE_SEL_EIT_COMPLETE; type <= 39; type++) Send(type, {c.table});
    // The table id is recorded in decimal, so 0x4E is looked up as 78 and 0x50 as 80.
    const std::string judge = "_prgArib_EpgCollectJudge " + std::to_string(c.table);
    EXPECT_EQ(g_calls.Count(judge), c.judged ? 7 : 0) << c.state << " " << c.kind << " " << int(c.table);
  }
}

TEST_F(EpgTune, ACancelEndsOnlyACollection) {
  gServiceList[0] = Record(13, 0x10, 0x400, 11);
  gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  gSelMngInfo.fCurService = &gServiceList[0];
  // In Fin of a normal tune the cancel must neither call the engine nor leave the state.
  Send(MSGTYPE_SEL_EPG_CANCEL);
  EXPECT_TRUE(g_calls.names.empty());
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));

  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  Send(MSGTYPE_SEL_EPG_CANCEL);
  // The comparison is exact, so it fixes the order as well: the BS and CS tune status are cleared
  // before the EIT collection is stopped.
  EXPECT_EQ(g_calls.names, (std::vector<std::string>{"_prgArib_BSClearEpgTuneStatus", "_prgArib_CSClearEpgTuneStatus",
                                                     "_prgArib_StopAllEitCollect"}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
  EXPECT_EQ(gSelMngInfo.fTuneType, static_cast<uint32_t>(SEL_KIND_NONE));
}

TEST_F(EpgTune, BsAndCsRequestsStartTheirNetworksCollection) {
  Epg_BSservice[0] = AribSatServiceEntry{4, 0x40F1, 0x101, 15, 1, 1, 0, {}, 0, 0};
  epg_bs_num = 1;
  Epg_CSservice[0] = AribSatServiceEntry{6, 0x6020, 0x201, 2, 1, 1, 0, {}, 0, 0};
  epg_cs_num = 1;
  g_tuner.channels[15] = TunerChannel();
  g_tuner.channels[2] = TunerChannel();
  const struct {
    int network;
    // With 0 a BS request resets the EIT status first. With 1 it leaves that out and goes straight
    // to clearing the tune status.
    uint8_t continue_tune;
    std::vector<std::string> calls;
    uint32_t tuned;
  } cases[] = {
      {1, 0, {"_prgArib_InitEitStatus", "_prgArib_BSClearEpgTuneStatus", "_prgArib_BSAllEpgTune"}, 15},
      {1, 1, {"_prgArib_BSClearEpgTuneStatus", "_prgArib_BSAllEpgTune"}, 15},
      {2, 1, {"_prgArib_CSClearEpgTuneStatus", "_prgArib_CSAllEpgTune"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network);
    Corv_Si_Arib_SetAribDigitalType(c.network);
    pContinue_tune = c.continue_tune;
    g_calls.names.clear();
    g_tuner.sets.clear();
    // Puts the task back to Init. Otherwise the collection left by the previous case would be
    // stopped first and add its calls to the list.
    gSelMngInfo = SelMngInfo();
    Send(MSGTYPE_SEL_BSCS_EPG_TUNE);
    std::vector<std::string> calls;
    for (const std::string& n : g_calls.names)
      if (n != "_prgAirb_EitTuneInitData") calls.push_back(n);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(original_network, static_cast<uint32_t>(c.network));
    ASSERT_EQ(g_tuner.sets.size(), 1u);
    EXPECT_EQ(g_tuner.sets[0][2], c.tuned);
    EXPECT_TRUE(InEpgTune());
  }
  // The last case set the flag to 1, so the 0 was written while its request was handled.
  EXPECT_EQ(pContinue_tune.load(), 0) << "a CS collection starts afresh";
}

TEST_F(EpgTune, ABsCsRequestOnTheTerrestrialNetworkFails) {
  Corv_Si_Arib_SetAribDigitalType(0);
  // Set to 1 as if a collection were under way, yet the request must still fail because the
  // network is neither BS nor CS.
  pContinue_tune = 1;
  Send(MSGTYPE_SEL_BSCS_EPG_TUNE);
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
  const auto ends = g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].word0, 1u);
  EXPECT_EQ(ends[0].word1, 0u);
  // The collection is closed through the completion message.
  const auto messages = Drain(SEL_MS_QID);
  ASSERT_EQ(Types(messages), (std::vector<int32_t>{MSGTYPE_SEL_EIT_COMPLETE}));
  // The payload is a table id, the same single byte that the completion messages carry in the test
  // above.
  EXPECT_EQ(messages[0].data, (Bytes{0x50}));
  EXPECT_TRUE(g_tuner.sets.empty());
}

TEST_F(EpgTune, AnotherRequestDuringACollectionStopsItFirst) {
  Fill({Record(13, 0x10, 0x400, 11), Record(16, 0x20, 0x408, 21, 0, 2)});
  g_tuner.channels[13] = TunerChannel();
  g_tuner.channels[16] = TunerChannel();
  Corv_Si_Arib_SetAribDigitalType(0);
  Send(MSGTYPE_SEL_EPG_TUNE);
  ASSERT_TRUE(InEpgTune());
  g_calls.names.clear();
  // A normal tune in Tune ends the collection's EIT work before it tunes.
  Send(MSGTYPE_SEL_NORMAL_TUNE, NormalTune(21, 0));
  ASSERT_FALSE(g_calls.names.empty());
  EXPECT_EQ(g_calls.names[0], "_prgArib_StopAllEitCollect");
  // The previous channel is that of the stream the collection had tuned, so the change from 13 to
  // 16 is seen as an ordinary channel change.
  EXPECT_EQ(gSelMngInfo.u.normal.fPrevPhyChan, 13);
  EXPECT_EQ(g_tuner.sets.back()[2], 16u);
  // A new EPG request in Tune does the same and starts over.
  Send(MSGTYPE_SEL_EPG_TUNE);
  EXPECT_EQ(g_calls.Count("_prgArib_StopAllEitCollect"), 1) << "the normal tune ran no collection";
  ASSERT_TRUE(InEpgTune());
  Send(MSGTYPE_SEL_EPG_TUNE);
  EXPECT_EQ(g_calls.Count("_prgArib_StopAllEitCollect"), 2);
  // Counts the two EPG requests made since the calls were cleared; the request that opened the
  // test is no longer in the list.
  EXPECT_EQ(g_calls.Count("_prgArib_AllEpgTune"), 2);
}

}  // namespace
}  // namespace seltest
