// Directed tunes and the signal-level test over the scripted toolkit and the recording application
// services: the level of raw readings, the quality switch, the prompts' tunes, and the test thread's
// start, passes and leave on the manual clock.
#include <gtest/gtest.h>

#include "APP_channel_directed.h"
#include "APP_thread_start.h"
#include "app_services_fake.h"
#include "platform/clock.h"
#include "tvservices_double.h"

namespace {

// The notice each pass of the test thread posts. The thread test counts it to show that at least
// two passes ran.
constexpr uint32_t kSignalReading = 0x20001f;

// The doubles and the code under test keep global state, so each test starts from one known
// position: digital channel 11, service 0x0400, at quality 0.
class DirectedTunesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appsvc::Reset();
    tvdouble::Reset();
    tvdouble::Lock().script.current = tvdouble::DigitalChan(11, 0x0400);
    // The quality is held by the code under test, so neither reset above touches it. A test that
    // ended at 1 would make the next one's first switch to 1 look like no change.
    APP_Chan_SetChanQuality(0);
  }
  // The derived fixture's clock is a member and dies with its test, so the global pointer to it
  // must be taken back before then.
  void TearDown() override {
    appthread::SetStarter(nullptr);
    plat::SetClock(nullptr);
  }
};

TEST(SignalLevel, RawReadingsGiveTheLevelsShown) {
  // The rows sit on both sides of the curve's ends: 141 still gives 56 and 142 gives 55, while 207
  // gives 1 and 208 gives 0. The largest 32-bit value shows that a huge reading stays at 0 and
  // does not wrap.
  const struct {
    uint32_t raw;
    int level;
  } cases[] = {{0, 56},   {141, 56}, {142, 55}, {146, 47}, {150, 40}, {151, 38}, {155, 34},
               {160, 29}, {161, 28}, {184, 15}, {207, 1},  {208, 0},  {209, 0},  {0xFFFFFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(APP_Chan_ConvertSignalLevel(c.raw), c.level) << c.raw;
  // The level never rises with the reading.
  for (uint32_t r = 141; r < 208; r++) EXPECT_LE(APP_Chan_ConvertSignalLevel(r + 1), APP_Chan_ConvertSignalLevel(r));
}

TEST_F(DirectedTunesTest, TheQualitySwitchesOnceEachWayAndOnlyWhereItApplies) {
  // A tune is expected only when the step changes the quality, rain is 1 and the source is 113 or
  // 154. Steps 1, 1, 0, 0 therefore give two calls, and rain 0 or source 111 gives none.
  const struct {
    TVInputSrcID source;
    int rain;
    std::vector<uint32_t> steps;
    std::vector<std::string> calls;
  } cases[] = {
      {113, 1, {1, 1, 0, 0}, {"Corv_Ttk_Chan_TuneChanByQualityType(1)", "Corv_Ttk_Chan_TuneChanByQualityType(0)"}},
      {113, 1, {0, 1}, {"Corv_Ttk_Chan_TuneChanByQualityType(1)"}},
      {154, 1, {1}, {"Corv_Ttk_Chan_TuneChanByQualityType(1)"}},
      {113, 0, {1, 0}, {}},
      {111, 1, {1, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source * 10 + c.rain);
    // The reset wipes the script along with the recorded calls, so the source has to be set after
    // it.
    tvdouble::Reset();
    appsvc::Lock().state.rain = c.rain;
    tvdouble::Lock().script.source = c.source;
    // Each case starts from quality 0, which makes a leading step of 0 a repetition: steps 0, 1
    // record the single call with 1.
    APP_Chan_SetChanQuality(0);
    for (uint32_t q : c.steps) APP_Chan_TuneChanByQuality(q);
    EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Chan_TuneChanByQualityType"), c.calls);
  }
}

TEST_F(DirectedTunesTest, PromptsTuneTheFirstServiceOfTheirNumber) {
  {
    // The block ends the lock on the script before the tunes below reach the double.
    auto locked = tvdouble::Lock();
    // The emergency prompt starts from a service id and needs this way back to a number; the delay
    // prompt starts from the number itself. Number 21 has two services, and the first is the one
    // expected.
    locked.script.numbers_by_service[0x0408] = 21;
    locked.script.by_number[21] = {tvdouble::DigitalChan(21, 0x0408), tvdouble::DigitalChan(21, 0x0409)};
  }
  APP_Chan_SetEWSChanServiceID(0x0408);
  EXPECT_EQ(APP_Chan_GetEWSChanServiceID(), 0x0408);
  EXPECT_EQ(APP_Chan_TuneEWSChan(), 0);
  APP_Chan_SetEventDelayChan(21);
  EXPECT_EQ(APP_Chan_TuneEventDelayChan(), 0);
  EXPECT_EQ(tvdouble::CallsTo("APP_Chan_TuneChan"),
            (std::vector<std::string>{"APP_Chan_TuneChan(0, 21)", "APP_Chan_TuneChan(0, 21)"}));
  EXPECT_EQ(appsvc::CallsTo("APP_Msg_ClearALLMsg").size(), 2u);

  // No such service in the network: nothing tuned, the messages cleared all the same.
  APP_Chan_SetEventDelayChan(33);
  // Number 33 has no entry in the script, so the lookup finds nothing to tune.
  EXPECT_EQ(APP_Chan_TuneEventDelayChan(), -1);
  EXPECT_EQ(APP_Chan_DontTuneEWSChan(), 0);
  EXPECT_EQ(appsvc::CallsTo("APP_Msg_ClearALLMsg").size(), 4u);
  // Service 0x0408 is still set and could be tuned a moment ago, so the refusal below comes from
  // the source alone.
  tvdouble::Lock().script.source = 111;
  EXPECT_EQ(APP_Chan_TuneEWSChan(), -1);
  EXPECT_EQ(tvdouble::CallsTo("APP_Chan_TuneChan").size(), 2u);
}

TEST_F(DirectedTunesTest, BookedAndDataBroadcastRecordsSwitchToTheirSourceFirst) {
  // The last column counts the switches of one tune. Type 8 stays on source 154, type 4 on 113 and
  // type 9 on 155; from the other sources listed each needs one switch. Type 6 on 113 needs none.
  const struct {
    uint32_t chan_type;
    TVInputSrcID source;
    size_t switches;
  } cases[] = {{8, 113, 1}, {8, 154, 0}, {4, 154, 1}, {4, 113, 0}, {9, 155, 0}, {9, 113, 1}, {6, 113, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chan_type * 1000 + c.source);
    appsvc::Reset();
    tvdouble::Reset();
    TTK_ChanStruct chan = tvdouble::DigitalChan(5, 0x0101);
    chan.ChanType = c.chan_type;
    APP_Chan_SetBookChan(chan);
    APP_Chan_SetBMLChan(chan);
    tvdouble::Lock().script.source = c.source;
    EXPECT_EQ(APP_Chan_TuneBookChan(), 0);
    tvdouble::Lock().script.source = c.source;  // the switch moved it
    EXPECT_EQ(APP_Chan_TuneBMLChan(), 0);
    // Two tunes run per case, hence the doubling. Had the source not been put back between them,
    // the second tune would find it already right and only one switch would be recorded.
    EXPECT_EQ(appsvc::CallsTo("APP_Input_SetSource").size(), 2 * c.switches);
    EXPECT_EQ(tvdouble::CallsTo("APP_Chan_TuneChan").size(), 2u);
  }
}

TEST_F(DirectedTunesTest, TheLatestChannelOfAKind) {
  TTK_ChanStruct data = tvdouble::DigitalChan(12, 0x0402);
  data.serviceType = 192;
  {
    auto locked = tvdouble::Lock();
    locked.script.current = data;
    locked.script.has_default = true;
    locked.script.default_chan = tvdouble::DigitalChan(11, 0x0400);
  }
  EXPECT_EQ(APP_Chan_TuneLatestDataChan(0), 0);  // already on a data service
  EXPECT_TRUE(tvdouble::CallsTo("APP_Chan_TuneChan").empty());
  EXPECT_EQ(APP_Chan_TuneLatestVideoChan(0), 0);  // no latest video channel: the default one
  // The list keeps the order across the three names: the latest channel is asked for first, and
  // the default one only after that gave nothing.
  EXPECT_EQ(tvdouble::CallsAmong({"Corv_Ttk_Chan_GetLatestChannel", "Corv_Ttk_Chan_GetDefaultChannel", "APP_Chan_TuneChan"}),
            (std::vector<std::string>{"Corv_Ttk_Chan_GetLatestChannel(0, 113, 1)",
                                      "Corv_Ttk_Chan_GetDefaultChannel(113, 1)", "APP_Chan_TuneChan(0, 11)"}));
  tvdouble::Lock().script.has_default = false;
  EXPECT_EQ(APP_Chan_TuneLatestChan(0), -1);
  // The data service is still current, yet the answer changes from 0 to -1: the source outweighs
  // the shortcut for a channel already on data.
  tvdouble::Lock().script.source = 111;
  EXPECT_EQ(APP_Chan_TuneLatestDataChan(0), -1);
}

TEST_F(DirectedTunesTest, AForcedRetuneWaitsForAnIdleSystem) {
  appsvc::Lock().state.status = APP_SYS_STATUS_TUNING;
  EXPECT_EQ(APP_Chan_ForceTuneCurChan(0), -1);
  appsvc::Lock().state.status = 0;
  EXPECT_EQ(APP_Chan_ForceTuneCurChan(0), 0);
  // The single call belongs to the second attempt; the one refused during tuning left no trace.
  EXPECT_EQ(tvdouble::CallsTo("APP_Chan_TTKTuneChan"), std::vector<std::string>{"APP_Chan_TTKTuneChan(0, 11)"});
  tvdouble::Lock().script.has_current = false;
  EXPECT_EQ(APP_Chan_ForceTuneCurChan(0), -1);
}

class SignalTestClock : public DirectedTunesTest {
 protected:
  void SetUp() override {
    DirectedTunesTest::SetUp();
    // The thread's pauses run on this clock, so the test decides when a pass may go on.
    plat::SetClock(&clock_);
    auto locked = tvdouble::Lock();
    locked.script.phy = 27;
    // Reading 150 stands for level 40 and reading 161 for level 28, so a level tells which channel
    // was read.
    locked.script.strength = {{27, 150}, {30, 161}};
    locked.script.locked = {27, 30};
  }
  plat::ManualClock clock_;
};

TEST_F(SignalTestClock, LeavingJoinsAfterThePassThenRetunes) {
  int32_t level = -1;
  EXPECT_EQ(APP_Chan_EnterSignalLevelTest(&level), 27);
  EXPECT_EQ(level, 40);
  EXPECT_EQ(appsvc::Status() & APP_SYS_STATUS_SIGNAL_TEST, APP_SYS_STATUS_SIGNAL_TEST);
  EXPECT_EQ(appsvc::CallsTo("APP_BG_EnterChannelSwitchMode").size(), 1u);

  // One whole pass: a reading of the channel, the pause, the lock, the notice.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  // The thread is in its pause and has not read channel 30 yet, so the answer is channel 27's 40
  // and not 28.
  EXPECT_EQ(APP_Chan_SignalLevelTestSetPhyNo(30), 40);  // the answer is the last reading's level
  {
    // The latch must exist before the clock moves, or the thread could take the reading before
    // anyone watches for it.
    tvdouble::CallLatch next_pass("Corv_Ttk_Tuner_GetSignalStrength(3, 30)");
    clock_.AdvanceMs(200);
    next_pass.Wait();
  }
  // The pass under way when the test is left ends; the next one, on channel 0, is the last.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_EQ(APP_Chan_LeaveSignalLevelTest(), 0);
  const std::vector<std::string> calls = tvdouble::CallsAmong(
      {"Corv_Ttk_Tuner_GetSignalStrength", "Corv_Ttk_Tuner_GetStateInfo", "APP_Chan_TTKTuneChan"});
  // An assertion that stops the test, because the fixed indexes below would run past a shorter
  // list.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls.front(), "Corv_Ttk_Tuner_GetSignalStrength(3, 27)");  // the entry's reading
  EXPECT_EQ(calls[1], "Corv_Ttk_Tuner_GetSignalStrength(3, 27)");
  EXPECT_EQ(calls[2], "Corv_Ttk_Tuner_GetStateInfo(3)");
  EXPECT_EQ(calls[3], "Corv_Ttk_Tuner_GetSignalStrength(3, 30)");
  EXPECT_EQ(calls[calls.size() - 2], "Corv_Ttk_Tuner_GetSignalStrength(3, 0)");  // the last pass
  EXPECT_EQ(calls.back(), "APP_Chan_TTKTuneChan(0, 11)");  // the retune follows the join
  EXPECT_GE(appsvc::CountNotify(kSignalReading), 2u);
  EXPECT_EQ(APP_Chan_SignalLevelTestSetPhyNo(0), 0);  // channel 0 gives no reading
  EXPECT_EQ(appsvc::Status() & APP_SYS_STATUS_SIGNAL_TEST, 0u);
  EXPECT_EQ(appsvc::CallsTo("APP_BG_LeaveChannelSwitchMode"),
            std::vector<std::string>{"APP_BG_LeaveChannelSwitchMode(0, 1000)"});
}

TEST_F(SignalTestClock, ATestThreadThatCannotStartClearsTheStatusAndTheSwitchMode) {
  // The starter fails the way pthread_create does, with an error number as its result. Channel and
  // level are still delivered, since they do not depend on the thread.
  appthread::SetStarter([](pthread_t*, void* (*)(void*), void*) { return EAGAIN; });
  int32_t level = -1;
  EXPECT_EQ(APP_Chan_EnterSignalLevelTest(&level), 27);
  EXPECT_EQ(level, 40);
  EXPECT_EQ(appsvc::Status() & APP_SYS_STATUS_SIGNAL_TEST, 0u);
  EXPECT_EQ(appsvc::CallsTo("APP_BG_LeaveChannelSwitchMode").size(), 1u);
  // Without a place for the level the entry answers 0 instead of the channel.
  EXPECT_EQ(APP_Chan_EnterSignalLevelTest(nullptr), 0);
  // A leave without a thread joins nothing and still retunes.
  EXPECT_EQ(APP_Chan_LeaveSignalLevelTest(), 0);
  EXPECT_EQ(tvdouble::CallsTo("APP_Chan_TTKTuneChan").size(), 1u);
}

}  // namespace
