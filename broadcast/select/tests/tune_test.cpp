// A terrestrial normal tune over the base library and the SI library on the simulated board's demux
// path: message 1 through tune, PAT and PMT to state Fin and event 66, its failures, and how a
// finished tune follows its PAT and PMT.
#include <algorithm>

#include "select_testutil.h"

namespace seltest {
namespace {

using basetest::Drain;
using basetest::Pat;
using basetest::Pmt;
using basetest::Stream;
using basetest::Types;

constexpr uint16_t kTs13 = 0x7FE0, kTs16 = 0x7FE1;

// The fixture has the same name as the payload builder and hides it in the tests, which is why
// they write seltest::NormalTune to reach the function.
class NormalTune : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    // Services 11 and 12 share channel 13 and one TS, so a tune between them stays on the channel;
    // 21 is on channel 16 with a TS of its own.
    Fill({Record(13, kTs13, 0x0400, 11), Record(13, kTs13, 0x0401, 12), Record(16, kTs16, 0x0408, 21, 0, 2)});
    // The channels are scripted after the base SetUp because that resets the tuner; without an
    // entry a channel would never lock.
    g_tuner.channels[13] = TunerChannel();
    g_tuner.channels[16] = TunerChannel();
    StartBoard();
  }
  void TearDown() override {
    // The refusal switch is a global of the base test library, so it is cleared here too, in case
    // a test ends before doing so.
    basetest::g_refuse_filter_start = false;
    SelTest::TearDown();
  }
  // A higher version makes the PAT a changed table, and pid400 moves the PMT of service 0x0400
  // while 0x0401 stays where it was.
  static Bytes PatOf13(uint8_t version = 0, uint16_t pid400 = 0x1FC8) {
    return Pat(kTs13, version, {{0x0400, pid400}, {0x0401, 0x1FC9}});
  }
  // The two streams carry component tags 0x00 and 0x10. Changing video_pid moves the first and
  // leaves the second on 0x0112.
  static Bytes PmtOf(uint16_t program, uint8_t version = 0, uint16_t video_pid = 0x0111,
                     const std::vector<basetest::Descriptor>& info = {}) {
    return Pmt(program, version, 0x01FF,
               {Stream{0x02, video_pid, {basetest::StreamId(0x00)}}, Stream{0x0F, 0x0112, {basetest::StreamId(0x10)}}},
               info);
  }
  // Tunes 011-0 to state Fin.
  void TuneTo11() {
    // The order matters: the request starts the wait for a PAT, the PAT names 0x1FC8 as the PMT's
    // PID, and the PMT on that PID completes the tune. A failed assertion at the end leaves this
    // helper but not the calling test.
    Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(11, 0));
    Feed(0x0000, PatOf13());
    Feed(0x1FC8, PmtOf(0x0400));
    ASSERT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
  }
  // The selection's events (the base library's table-update notices left out).
  static std::vector<uint32_t> Codes() {
    std::vector<uint32_t> out;
    for (uint32_t c : g_events.Codes())
      if (c != TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX) out.push_back(c);
    return out;
  }
  // The result word of each tuning end, in order: 0 is success, and an empty list means that no
  // request has ended yet.
  static std::vector<uint32_t> Ends() {
    std::vector<uint32_t> out;
    for (const Event& e : g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX)) out.push_back(e.word0);
    return out;
  }
  static std::vector<uint32_t> Words(uint32_t code) {
    std::vector<uint32_t> out;
    for (const Event& e : g_events.Of(code)) out.push_back(e.word0);
    return out;
  }
};

TEST_F(NormalTune, TheRequestRunsThroughPatAndPmtToFin) {
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(11, 0, 2, 0));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  // Window 2 comes from the request, and channel 13 from the list record that number 11 matches.
  EXPECT_EQ(g_tuner.sets, (std::vector<std::vector<uint32_t>>{{2, 3, 13}}));
  EXPECT_TRUE(g_tuner.tsids.empty()) << "a terrestrial tune sets no TS";
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{TV_ARIB_NOTIFY_TUNING_START_INDEX}));
  // The flags grow with the tune: the PAT bit on the request, the PMT bit once the PAT has been
  // analysed, and the normal-set bit at the finish.
  EXPECT_EQ(gSelMngInfo.fSelFlag, SEL_FLAG_PAT);
  EXPECT_EQ(_selArib_GetPhysicalChan(), 13);

  Feed(0x0000, PatOf13());
  EXPECT_EQ(gSelMngInfo.fSelFlag, SEL_FLAG_PAT | SEL_FLAG_PMT);
  EXPECT_EQ(sPmtPid, 0x1FC8);
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));

  Feed(0x1FC8, PmtOf(0x0400));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
  EXPECT_EQ(gSelMngInfo.fSelFlag, SEL_FLAG_PAT | SEL_FLAG_PMT | SEL_FLAG_NORMAL_SET);
  EXPECT_EQ(Codes(),
            (std::vector<uint32_t>{TV_ARIB_NOTIFY_TUNING_START_INDEX, TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX}));
  EXPECT_EQ(Ends(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX)[0].word1, 0u);
  EXPECT_EQ(g_calls.Count("Peer_Arib_JudgeBMLstart"), 1);
  EXPECT_EQ(g_calls.Count("Peer_Arib_ChanEnd"), 1);
  // The current service is a pointer into the list itself, here its first slot, so changes to that
  // slot show through it.
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[0]);
  // The follow-up tables' filters run: the NIT, SDT and TOT have their time-outs armed.
  EXPECT_GE(Base_NitTime(), -1);
  EXPECT_GE(Base_SdtTime(), 0);
  SelChannelKey key = {};
  EXPECT_EQ(_selArib_GetCurrentChanInfo(&key), ARIB_SEL_SUCCESS);
  EXPECT_EQ(key.chan_3digit_num, 11);
}

// Each case breaks one stage. Number 13 is a physical channel but no service's number, so the list
// search fails with 23; a listed service without lock gives 7; a refused section filter gives 1.
TEST_F(NormalTune, FailuresEndTheRequestWithTheirResult) {
  struct Case {
    const char* name;
    uint16_t number;
    uint8_t lock;
    bool refuse_filters;
    uint32_t code;
  } cases[] = {
      {"not listed", 13, 1, false, 23},
      {"no lock", 11, 0, false, 7},
      {"filter refused", 11, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run on one fixture, so old events are dropped to leave a single end for the check.
    // Each failure must also bring the state back to Init, from where the next case starts.
    g_events.Clear();
    g_tuner.channels[13].lock = c.lock;
    basetest::g_refuse_filter_start = c.refuse_filters;
    Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(c.number, 0));
    EXPECT_EQ(Ends(), (std::vector<uint32_t>{c.code}));
    EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
    EXPECT_EQ(gSelMngInfo.fCurService, nullptr);
    EXPECT_EQ(gSelMngInfo.fSelFlag, 0);
    basetest::g_refuse_filter_start = false;
    g_tuner.channels[13].lock = 1;
  }
}

TEST_F(NormalTune, TheThirdFailedPatAnalysisFailsTheTune) {
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(11, 0));
  // No PAT is held: each analysis fails.
  Send(MSGTYPE_SEL_PAT, Bytes(16, 0));
  // The second failure is still tolerated: the tune goes on and no end is raised until the third,
  // which ends it with result 1.
  Send(MSGTYPE_SEL_PAT, Bytes(16, 0));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  EXPECT_TRUE(Ends().empty());
  Send(MSGTYPE_SEL_PAT, Bytes(16, 0));
  EXPECT_EQ(Ends(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
}

TEST_F(NormalTune, ALatePatOfThePreviousChannelIsIgnoredAndAnUnknownTsFails) {
  TuneTo11();
  g_events.Clear();
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(21, 0));
  // The channel being left is remembered, so that a PAT still arriving from it can be told from a
  // wrong one on the new channel.
  EXPECT_EQ(gSelMngInfo.u.normal.fPrevPhyChan, 13);
  EXPECT_EQ(_selArib_GetPhysicalChan(), 16);
  // This is the old channel's PAT with a new version. It must neither finish the tune to channel
  // 16 nor fail it.
  Feed(0x0000, PatOf13(1));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  EXPECT_TRUE(Ends().empty());
  basetest::BaseBoard::Cycle(12);
  // The PAT does list service 0x0408, which is the one wanted, but its TS id 0x1234 matches no
  // record. The TS decides, and the result is 23, as for an unlisted number.
  Feed(0x0000, Pat(0x1234, 0, {{0x0408, 0x1FD0}}));
  EXPECT_EQ(Ends(), (std::vector<uint32_t>{23}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
}

TEST_F(NormalTune, APmtTimeOutFinishesTheTuneAndTheLatePmtRaisesNoSecondEnd) {
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(11, 0));
  Feed(0x0000, PatOf13());
  // A PMT time-out during the tune still leads to Fin, with result 24 in place of 0; a missing PAT
  // analysis, by contrast, leads back to Init.
  Send(MSGTYPE_SEL_PMT_TIMEOUT, Bytes(16, 0));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
  EXPECT_EQ(Ends(), (std::vector<uint32_t>{24}));
  Feed(0x1FC8, PmtOf(0x0400));
  EXPECT_EQ(Ends(), (std::vector<uint32_t>{24}));
  EXPECT_EQ(g_calls.Count("Peer_Arib_JudgeBMLstart"), 1) << "the late PMT is handled in Fin";
  // In Fin the time-outs are reported, the state stays.
  Send(MSGTYPE_SEL_PAT_TIMEOUT, Bytes(16, 0));
  Send(MSGTYPE_SEL_PMT_TIMEOUT, Bytes(16, 0));
  // In Fin the same two messages become notices, 2 for the PAT and 3 for the PMT, and raise no
  // further tuning end.
  EXPECT_EQ(Words(TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
}

TEST_F(NormalTune, InFinAChangedPmtPidAndAVanishedServiceAreReported) {
  TuneTo11();
  g_events.Clear();
  basetest::BaseBoard::Cycle(12);
  // The PMT of the current service moves from 0x1FC8 to 0x1FD0, which is reported as 5. The next
  // PAT has a new version but the same PID, so nothing is added.
  Feed(0x0000, PatOf13(1, 0x1FD0));
  EXPECT_EQ(Words(TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX), (std::vector<uint32_t>{5}));
  basetest::BaseBoard::Cycle(12);
  Feed(0x0000, PatOf13(2, 0x1FD0));
  EXPECT_EQ(Words(TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX), (std::vector<uint32_t>{5})) << "once";
  basetest::BaseBoard::Cycle(12);
  // Service 0x0400 is gone while the TS and its neighbour 0x0401 remain, which gives 6 and leaves
  // the tune finished.
  Feed(0x0000, Pat(kTs13, 3, {{0x0401, 0x1FC9}}));
  EXPECT_EQ(Words(TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
}

TEST_F(NormalTune, InFinAMovedActiveComponentRaisesFollowBeforeChange) {
  TuneTo11();
  g_events.Clear();
  AribActiveComponentList active = {};
  active.count = 2;
  // The active tags must be those that PmtOf puts on its streams, or the moved video would not
  // count as an active component.
  active.entries[0].component_tag = 0x00;
  active.entries[0].state = 1;
  active.entries[1].component_tag = 0x10;
  active.entries[1].state = 1;
  ASSERT_EQ(_si_Arib_PmtSetActiveComponent(&active), 1);
  basetest::BaseBoard::Cycle(12);
  // The video goes from 0x0111 to 0x0151 under the same tag. The follow event has to come first,
  // then the general change.
  Feed(0x1FC8, PmtOf(0x0400, 1, 0x0151));
  EXPECT_EQ(Codes(),
            (std::vector<uint32_t>{TV_ARIB_NOTIFY_COMPONENT_FOLLOW_INDEX, TV_ARIB_NOTIFY_COMPONENT_CHANGE_INDEX}));
}

TEST_F(NormalTune, AnEmergencyWarningIsReportedOnceUntilItsFlagDrops) {
  const auto ews = basetest::Emergency(0x0400, true, true, {0x0DE});
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(11, 0));
  Feed(0x0000, PatOf13());
  Feed(0x1FC8, PmtOf(0x0400, 0, 0x0111, {ews}));
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_EWS_INDEX).size(), 1u);
  // The repeats carry versions 1, 2 and 3, so each is a changed table and any missing event is due
  // to the warning already being reported.
  uint8_t version = 1;
  auto again = [&](bool with) {
    basetest::BaseBoard::Cycle(12);
    Feed(0x1FC8, PmtOf(0x0400, version++, 0x0111, with ? std::vector<basetest::Descriptor>{ews}
                                                         : std::vector<basetest::Descriptor>{}));
  };
  again(true);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_EWS_INDEX).size(), 1u);
  // Version 2 has no warning, which re-arms the report; version 3 brings the warning back and
  // raises the second event.
  again(false);
  again(true);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_EWS_INDEX).size(), 2u);
}

TEST_F(NormalTune, ALowRateTuneTakesThePmtFromItsFixedPidWithoutAPat) {
  // This replaces the first slot, so number 11 is no longer listed, while 12 and 21 stay.
  Fill({Record(13, kTs13, 0x0409, 611)});
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(611, 0, 0, 1));
  // With rate 1 the request goes straight to waiting for the PMT, and the PAT bit is never set.
  EXPECT_EQ(gSelMngInfo.fSelFlag, SEL_FLAG_PMT);
  Send(MSGTYPE_SEL_PAT, Bytes(16, 0));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE)) << "PATs are not looked at";
  // No PAT has been fed, so the selection manager must have chosen PID 0x1FC9 by itself.
  Feed(0x1FC9, PmtOf(0x0409));
  EXPECT_EQ(Ends(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE_FINISH));
}

TEST_F(NormalTune, ALaterTuneDropsTableNoticesButKeepsRequests) {
  TuneTo11();  // the first full-rate tune keeps the queue
  const uint8_t nothing[16] = {};
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_PAT, nothing, 16), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_SCAN_CANCEL, nullptr, 0), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_TOT, nullptr, 0), ARIB_SUCCESS);
  // Send dispatches the tune directly and not through the queue, so the three messages are still
  // waiting when it starts. The PAT and TOT notices belong to the old channel and are dropped; the
  // scan cancel is a request and survives.
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(12, 0));
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_SCAN_CANCEL}));
}

TEST_F(NormalTune, TheFirstTuneKeepsTheQueue) {
  const uint8_t nothing[16] = {};
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_PAT, nothing, 16), ARIB_SUCCESS);
  // Nothing has been tuned since SetUp, so the waiting PAT notice is left in place, unlike in the
  // test above.
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(11, 0));
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
}

TEST_F(NormalTune, AServiceOnANewPhysicalChannelIsTunedThere) {
  // The record still names physical channel 13; a non-zero new channel takes precedence over it.
  gServiceList[0].new_physical_chan = 16;
  Send(MSGTYPE_SEL_NORMAL_TUNE, seltest::NormalTune(11, 0));
  ASSERT_EQ(g_tuner.sets.size(), 1u);
  EXPECT_EQ(g_tuner.sets[0][2], 16u);
}

}  // namespace
}  // namespace seltest
