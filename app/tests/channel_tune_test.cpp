// The channel service: the tune, its source switch and the channel-switch window.
#include <string>
#include <vector>

#include "channel_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Plain tune tests share the ChannelTest setup. The cases that depend on the source type or on the
// switch window have their own fixtures below.
class ChanTune : public ChannelTest {};

// The wanted record equals the current one, so the tune ends early: it returns 0 with exactly one
// 0x200004 notice, no toolkit tune, and system status 0 rather than the 4 a started digital tune
// leaves.
TEST_F(ChanTune, TheSameChannelPostsTheBannerOnceAndDoesNotTune) {
  const TTK_ChanStruct a = ttkdouble::AddAir(11, 0x400);
  ttkdouble::S().current = a;
  TTK_ChanStruct wanted = a;
  EXPECT_EQ(APP_Chan_TuneChan(0, &wanted), 0);
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel"), IsEmpty());
  EXPECT_THAT(appsvc::Notifications(), ElementsAre(0x200004u));
  EXPECT_EQ(appsvc::Status(), 0u);
}

// Same record as in the test above, but with no readable current channel there is nothing to
// compare it with. The failed read must not count as a match or as an error, so the toolkit gets
// one tune request.
TEST_F(ChanTune, ACurrentChannelThatCannotBeReadDoesNotStopTheTune) {
  const TTK_ChanStruct a = ttkdouble::AddAir(11, 0x400);
  ttkdouble::S().has_current = false;
  TTK_ChanStruct wanted = a;
  EXPECT_EQ(APP_Chan_TuneChan(0, &wanted), 0);
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel").size(), 1u);
}

// The refusal has to come before any side effect. The record is a valid one, so only the source
// can cause the -1, and no source selection, status change, banner or notice may be left behind.
TEST_F(ChanTune, AnExternalInputRefusesEvenAValidDigitalChannel) {
  TTK_ChanStruct wanted = ttkdouble::AddAir(11, 0x400);
  for (TVInputSrcID external : {301u, 501u, 451u}) {
    ttkdouble::S().source = external;
    EXPECT_EQ(APP_Chan_TuneChan(0, &wanted), -1) << external;
  }
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel"), IsEmpty());
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Input_SetSrcByID"), IsEmpty());
  EXPECT_THAT(appsvc::Take(), IsEmpty());
  EXPECT_EQ(APP_Chan_TuneChan(0, nullptr), -1);
}

// Source selections of a tune by the record's type, from the source the main window is on.
struct SourceCase {
  const char* what;
  TVInputSrcID from;
  uint32_t from_path;
  uint32_t chan_type;
  uint32_t chan_path;
  // The exact selection calls expected, in order; an empty list means the tune must not touch the
  // source.
  std::vector<std::string> selects;
};

class ChanTuneSource : public ChannelTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ChanTuneSource, SelectsWhatTheChannelNeeds) {
  const SourceCase& c = GetParam();
  // Only satellite records take chan_path; the terrestrial and analog rows carry 0 there and it is
  // not used.
  TTK_ChanStruct wanted = c.chan_type == TV_AIR_DIGITAL   ? ttkdouble::AddAir(11, 0x400)
                          : c.chan_type == TV_AIR_ANALOG ? ttkdouble::AddAtv(TV_AIR_ANALOG, 5, 5)
                                                         : ttkdouble::AddSat(c.chan_type, 101, 1, c.chan_path);
  ttkdouble::S().source = c.from;
  ttkdouble::S().cs_path = c.from_path;
  // Without a current channel the same-channel shortcut cannot end the tune before the source
  // selection under test.
  ttkdouble::S().has_current = false;
  EXPECT_EQ(APP_Chan_TuneChan(0, &wanted), 0);
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_Input_SetSrcByID"), c.selects) << c.what;
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel").size(), 1u) << c.what;
}

// For CS, a change of source and a change of path each cost one selection of 155. From 113 on path
// 0 to path 1 both change, so two are expected; from 155 only the path changes, and from 154
// already on path 1 only the source changes, so one each; with both equal there is none. The test
// names use the row index because the descriptions contain spaces, which gtest names do not allow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChanTuneSource,
    ::testing::Values(
        SourceCase{"CS on the other path from terrestrial", 113, 0, TV_CS_DIGITAL, 1,
                   {"Corv_Ttk_Input_SetSrcByID(0, 155)", "Corv_Ttk_Input_SetSrcByID(0, 155)"}},
        SourceCase{"CS on the other path from CS", 155, 0, TV_CS_DIGITAL, 1, {"Corv_Ttk_Input_SetSrcByID(0, 155)"}},
        SourceCase{"CS on the same path from BS", 154, 1, TV_CS_DIGITAL, 1, {"Corv_Ttk_Input_SetSrcByID(0, 155)"}},
        SourceCase{"CS on the same path from CS", 155, 1, TV_CS_DIGITAL, 1, {}},
        SourceCase{"BS from BS", 154, 0, TV_BS_DIGITAL, 0, {}},
        SourceCase{"BS from terrestrial", 113, 0, TV_BS_DIGITAL, 0, {"Corv_Ttk_Input_SetSrcByID(0, 154)"}},
        SourceCase{"terrestrial from analog", 111, 0, TV_AIR_DIGITAL, 0, {"Corv_Ttk_Input_SetSrcByID(0, 113)"}},
        SourceCase{"analog from BS", 154, 0, TV_AIR_ANALOG, 0, {"Corv_Ttk_Input_SetSrcByID(0, 111)"}}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return "Case" + std::to_string(info.index); });

// An HDMI record matches no tuner source, so no selection is made, yet the tune still goes through
// and the toolkit decides what to do with it.
TEST_F(ChanTune, AnInputRecordSwitchesNoSourceAndIsStillHandedToTheToolkit) {
  ttkdouble::S().has_current = false;
  TTK_ChanStruct hdmi{};
  hdmi.ChanType = TV_HDMI_INPUT;
  hdmi.chan_3digit_num = 7;
  EXPECT_EQ(APP_Chan_TuneChan(0, &hdmi), 0);
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Input_SetSrcByID"), IsEmpty());
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel").size(), 1u);
}

// The steps of a tune in order, among the calls of the services fake.
std::vector<std::string> Steps() {
  std::vector<std::string> out;
  // rfind with position 0 tests for a prefix. Notices and delay queries are dropped, so the order
  // checks don't depend on how often or where they occur.
  for (const std::string& c : appsvc::Take())
    if (c.rfind("APP_SYS_SendNotify", 0) != 0 && c.rfind("APP_BG_GetSourceDelayTime", 0) != 0) out.push_back(c);
  return out;
}

// Toolkit error 7 is reported as -1, but the steps after the tune must still run, or the video,
// audio and background would stay in switch mode. The 800 ms source delay reappears in the leave
// call, and service type 2 gives the audio flag 1 in the last step.
TEST_F(ChanTune, AFailedTuneRunsEveryAfterStepAndGivesMinusOne) {
  TTK_ChanStruct wanted = ttkdouble::AddAir(11, 0x400, 2);  // an audio service
  ttkdouble::S().has_current = false;
  ttkdouble::S().tune_result = 7;
  appsvc::Lock().state.source_delay_ms = 800;
  EXPECT_EQ(APP_Chan_TuneChan(0, &wanted), -1);
  EXPECT_THAT(Steps(), ElementsAre("APP_SYS_SetSystemStatus(4, 1)", "APP_Msg_ClearALLMsg()",
                                   "APP_Banner_ShowCurEventInfo(11, 1)", "APP_BG_EnterChannelSwitchMode(0)",
                                   "APP_Video_BeforeTuneChan(0)", "APP_Video_AfterTuneChan(0)",
                                   "APP_Audio_AfterTuneChan(0)", "APP_BG_LeaveChannelSwitchMode(0, 800)",
                                   "APP_Chan_SetChanQuality(0)", "APP_Video_SetAudioChanFlag(0, 1)"));
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel").size(), 1u);
  // A digital tune keeps status 4 until the toolkit reports the end of tuning.
  EXPECT_EQ(appsvc::Status(), 4u);
}

// The source is already 111, so no selection is involved. Unlike a digital tune, status is back at
// 0 on return, and the display layer's tuner state is cleared once.
TEST_F(ChanTune, AnAnalogTuneEndsInsideTheCall) {
  ttkdouble::S().source = 111;
  ttkdouble::S().has_current = false;
  TTK_ChanStruct wanted = ttkdouble::AddAtv(TV_AIR_ANALOG, 5, 5);
  EXPECT_EQ(APP_Chan_TuneChan(0, &wanted), 0);
  EXPECT_EQ(appsvc::Status(), 0u);
  EXPECT_EQ(ttkdouble::CallsTo("Tuner_ClearTunerInfo").size(), 1u);
}

// The current channel is also the default here, which APP_Chan_TuneChan would answer with the
// banner alone; this path must still tune.
TEST_F(ChanTune, TheDefaultChannelIsTunedWithoutTheSameChannelTest) {
  const TTK_ChanStruct a = ttkdouble::AddAir(11, 0x400);
  ttkdouble::S().current = a;
  EXPECT_EQ(APP_Chan_TuneDefaultChan(0), 0);
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel").size(), 1u);
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_GetDefaultChannel"), ElementsAre("Corv_Ttk_Chan_GetDefaultChannel(113, 255)"));
  // Clears the recorded calls, so the next ElementsAre sees only the second query. On source 111
  // the default is asked for with 100, not 111, and the tune gives -1.
  ttkdouble::Reset();
  ttkdouble::S().source = 111;
  EXPECT_EQ(APP_Chan_TuneDefaultChan(0), -1);
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_GetDefaultChannel"), ElementsAre("Corv_Ttk_Chan_GetDefaultChannel(100, 255)"));
  EXPECT_EQ(appsvc::CallsTo("APP_SYS_CheckDTVSourceInitStatus").size(), 1u);
}

// ---------------------------------------------------------------- queries on the current channel

TEST_F(ChanTune, ThePhysicalChannelOfTheTerrestrialTunerFallsBackToOne) {
  struct Case {
    TVInputSrcID source;
    uint8_t physical;
    uint32_t want;
  };
  // On source 111 a physical number of 0 or 114 becomes 1 while 113 is kept. The satellite sources
  // pass theirs through unchanged, so 154 gives 0 and 155 gives 200. The record type is analog in
  // every row, so the source alone decides.
  for (const Case& c : {Case{111, 0, 1}, Case{111, 114, 1}, Case{111, 113, 113}, Case{113, 27, 27}, Case{154, 0, 0},
                        Case{155, 200, 200}}) {
    ttkdouble::Reset();
    ttkdouble::S().source = c.source;
    ttkdouble::S().current = ttkdouble::AddAtv(TV_AIR_ANALOG, c.physical, 1);
    EXPECT_EQ(APP_Chan_GetCurrentPhyNum(), c.want) << c.source << " " << int(c.physical);
  }
  // With no current channel the result is 0, not the fallback of 1; the source is still 155 from
  // the last row.
  ttkdouble::S().has_current = false;
  EXPECT_EQ(APP_Chan_GetCurrentPhyNum(), 0u);
}

TEST_F(ChanTune, ServiceIdsAndNumbersOnlyOnDigitalSources) {
  const TTK_ChanStruct data = ttkdouble::AddAir(12, 0x408, 192);
  ttkdouble::AddAir(11, 0x400);
  ttkdouble::S().current = data;
  EXPECT_EQ(APP_Chan_GetServiceId(), 0x408);
  EXPECT_EQ(APP_Chan_FindDataChan(), 0);
  EXPECT_EQ(APP_Chan_GetChanNumberByServiceID(0, 0x400), 11);
  EXPECT_EQ(APP_Chan_GetChanNumberByServiceID(0, 0x999), 0);
  // With first argument 1 the number equals the service id, although no such channel was added;
  // with 0 an unknown id gives 0.
  EXPECT_EQ(APP_Chan_GetChanNumberByServiceID(1, 101), 101);
  ttkdouble::S().source = 111;
  EXPECT_EQ(APP_Chan_GetServiceId(), 0);
  EXPECT_EQ(APP_Chan_FindDataChan(), -1);
  EXPECT_EQ(APP_Chan_GetCurTunerType(), 3u);
  ttkdouble::S().source = 155;
  EXPECT_EQ(APP_Chan_GetCurTunerType(), 7u);
}

// ---------------------------------------------------------------- the channel-switch window

class ChanSwitchWindow : public ChannelTest {
 protected:
  // Tunes a terrestrial channel from another one.
  void TuneDigital() {
    // The two channels must differ, or the tune would stop at the banner and never open the
    // window.
    const TTK_ChanStruct from = ttkdouble::AddAir(11, 0x400);
    TTK_ChanStruct to = ttkdouble::AddAir(12, 0x408);
    ttkdouble::S().current = from;
    ASSERT_EQ(APP_Chan_TuneChan(0, &to), 0);
  }
};

// The end is exclusive: open at 9999 ms, closed at exactly 10000 ms. Both queries must agree on
// it.
TEST_F(ChanSwitchWindow, IsOpenTenSecondsAfterADigitalTune) {
  TuneDigital();
  clock_->AdvanceMs(9999);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 1);
  EXPECT_EQ(APP_Chan_IsFastSwitching(), 1);
  clock_->AdvanceMs(1);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 0);
  EXPECT_EQ(APP_Chan_IsFastSwitching(), 0);
}

// The end report replaces the remaining time instead of adding to it: the window closes at 300 +
// 1000 = 1300 ms, not at 10000 ms.
TEST_F(ChanSwitchWindow, ClosesOneSecondAfterTheEndOfTuning) {
  TuneDigital();
  clock_->AdvanceMs(300);
  APP_Chan_SetChanSwitchDelay(1);  // what the tuning-end report does
  clock_->AdvanceMs(999);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 1);
  clock_->AdvanceMs(1);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 0);
}

// On source 111 neither delay call may take effect: 100 would hold the window open longer and 0
// would close it. It still ends where the digital tune put it, at 2000 + 7999 + 1 = 10000 ms.
TEST_F(ChanSwitchWindow, StaysAsItWasOnAnalog) {
  TuneDigital();
  clock_->AdvanceMs(2000);
  ttkdouble::S().source = 111;
  APP_Chan_SetChanSwitchDelay(100);
  APP_Chan_SetChanSwitchDelay(0);
  TTK_ChanStruct analog = ttkdouble::AddAtv(TV_AIR_ANALOG, 5, 5);
  ASSERT_EQ(APP_Chan_TuneChan(0, &analog), 0);  // an analog tune opens and closes nothing here
  clock_->AdvanceMs(7999);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 1);
  clock_->AdvanceMs(1);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 0);
}

// The window counts monotonic time: the broadcast clock stepping back does not stretch it, and
// monotonic times past 2^32 seconds (where a 32-bit count of seconds wraps) keep it right.
TEST_F(ChanSwitchWindow, FollowsMonotonicTimeNotTheWallClock) {
  // Set before the tune, so the window both starts and ends past the wrap, where a 32-bit count of
  // seconds would have restarted from 0.
  clock_->SetMonotonicNs((uint64_t{1} << 32) * 1000000000u + 500000000u);
  TuneDigital();
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 1);
  clock_->SetWallNs(clock_->WallNs() - 3600LL * 1000000000LL);
  clock_->AdvanceMs(10000);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 0);
  // A jump forward of a day must not reopen a window that has already closed.
  clock_->SetWallNs(clock_->WallNs() + 86400LL * 1000000000LL);
  EXPECT_EQ(APP_Chan_IsInChanSwitchDelay(), 0);
}

}  // namespace
