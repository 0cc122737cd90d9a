// The periodic service checks pass by pass on a manual clock, over scripted fakes of what they read
// and call (service_check_fakes.h): the sleep timer and the no-signal power-off against steps of the
// wall clock, the no-signal notice, the headphone under the hotel's speaker lock, the HDMI +5V,
// the caption auto display, the antenna power and the slow part's rhythm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "APP_background.h"
#include "background_internal.h"
#include "platform/clock.h"
#include "service_check_fakes.h"

namespace {

using Codes = std::vector<uint32_t>;
using Calls = std::vector<std::string>;

constexpr uint32_t kPowerOffCountDown = 0x20000a;
constexpr int64_t kHourNs = 3600LL * 1000000000LL;

class ServiceChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    clock_.SetWallNs(1767225600LL * 1000000000LL);  // 2026-01-01 00:00 UTC
    svcfake::Reset();
    bg::ResetServiceChecks();
  }
  void TearDown() override {
    bg::ResetServiceChecks();
    plat::SetClock(nullptr);
  }
  // One supervising pass, 200 ms after the last.
  void Pass() {
    clock_.AdvanceMs(200);
    APP_BG_Service();
  }
  // n slow passes (five supervising passes each, one second).
  void SlowPasses(int n) {
    for (int i = 0; i < 5 * n; i++) Pass();
  }
  static svcfake::State& Set() { return svcfake::Get(); }
  static bool Has(const Codes& codes, uint32_t code) { return std::count(codes.begin(), codes.end(), code) > 0; }
  plat::ManualClock clock_;
};

// ---------------------------------------------------------------- rhythm

TEST_F(ServiceChecks, ReceptionCheckEveryPassAndTheSlowPartEveryFifth) {
  for (int pass = 1; pass <= 10; pass++) {
    Pass();
    EXPECT_EQ(svcfake::CallsTo("APP_Msg_BG_CheckDTVMsg").size(), 1u) << pass;
    EXPECT_EQ(svcfake::CallsTo("APP_Video_CheckParentLock").size(), pass % 5 == 0 ? 1u : 0u) << pass;
    EXPECT_EQ(svcfake::CallsTo("APP_CFG_BGGetDHCPIP").size(), pass % 5 == 0 ? 1u : 0u) << pass;
    svcfake::Take();
  }
  // The digital source initialisation is checked while it has not been done.
  Set().dtv_source_init = 0;
  SlowPasses(1);
  EXPECT_EQ(svcfake::CallsTo("APP_SYS_CheckDTVSourceInitStatus").size(), 1u);
}

// ---------------------------------------------------------------- sleep timer

TEST_F(ServiceChecks, OneMinuteSleepTimerWarnsOnTheFirstSlowPass) {
  Set().sleep_minutes = 1;
  for (int pass = 1; pass < 5; pass++) Pass();
  EXPECT_TRUE(svcfake::Posted().empty());
  Pass();
  EXPECT_EQ(svcfake::Posted(), Codes{kPowerOffCountDown});
  EXPECT_EQ(svcfake::CallsTo("APP_Time_SetSleepTime"), Calls{"APP_Time_SetSleepTime(0)"});
  svcfake::Take();
  SlowPasses(3);
  EXPECT_TRUE(svcfake::Posted().empty());
}

// The warning comes one minute before the end, on the monotonic clock: steps of the wall clock (the
// broadcast time, the microcontroller) neither bring it forward nor set it off at once.
TEST_F(ServiceChecks, SleepTimerWarnsAMinuteBeforeItsEndWhateverTheWallClockDoes) {
  for (const int64_t step : {int64_t{0}, -kHourNs, kHourNs}) {
    SCOPED_TRACE(step / 1000000000);
    svcfake::Reset();
    bg::ResetServiceChecks();
    Set().sleep_minutes = 3;
    SlowPasses(1);  // the timer is seen on this pass
    clock_.SetWallNs(clock_.WallNs() + step);
    SlowPasses(119);
    EXPECT_TRUE(svcfake::Posted().empty());
    SlowPasses(1);  // 120 s after it was first seen
    EXPECT_EQ(svcfake::Posted(), Codes{kPowerOffCountDown});
  }
}

TEST_F(ServiceChecks, ANewSleepTimeRestartsTheMeasurement) {
  Set().sleep_minutes = 2;
  SlowPasses(50);
  Set().sleep_minutes = 3;  // the user chose a longer time: seen on the next slow pass
  SlowPasses(120);
  EXPECT_TRUE(svcfake::Posted().empty());
  SlowPasses(1);
  EXPECT_EQ(svcfake::Posted(), Codes{kPowerOffCountDown});
}

// ---------------------------------------------------------------- no-signal power-off

class NoSignalPowerOff : public ServiceChecks {
 protected:
  void SetUp() override {
    ServiceChecks::SetUp();
    Set().source = 113;
    Set().auto_off_mode = 1;
  }
  // One check a second for `seconds`; the codes posted.
  Codes Run(int seconds) {
    svcfake::Take();
    for (int i = 0; i < seconds; i++) {
      APP_BG_CheckNoSignalTimerOff();
      clock_.AdvanceMs(1000);
    }
    return svcfake::Posted();
  }
};

TEST_F(NoSignalPowerOff, PostsAfter840SecondsWithoutSignal) {
  EXPECT_TRUE(Run(840).empty());  // checks at 0 .. 839 s
  EXPECT_EQ(Run(1), Codes{kPowerOffCountDown});
  EXPECT_EQ(bg::NoSignalNotice().load(), 30);
  // The measurement starts again after the post.
  EXPECT_TRUE(Run(840).empty());
  EXPECT_EQ(Run(1), Codes{kPowerOffCountDown});
}

// A +1 h step of the broadcast clock is not an hour without signal; a backward step does not hold
// the power-off back.
TEST_F(NoSignalPowerOff, WallClockStepsDoNotCount) {
  for (const int64_t step : {kHourNs, -kHourNs}) {
    SCOPED_TRACE(step / 1000000000);
    APP_BG_CheckNoSignalTimerOff_Reset();
    EXPECT_TRUE(Run(100).empty());
    clock_.SetWallNs(clock_.WallNs() + step);
    EXPECT_TRUE(Run(740).empty());
    EXPECT_EQ(Run(1), Codes{kPowerOffCountDown});
  }
}

TEST_F(NoSignalPowerOff, AKeyOrASignalRestartsTheMeasurement) {
  EXPECT_TRUE(Run(500).empty());
  APP_BG_CheckNoSignalTimerOff_Reset();  // the UI on a key
  EXPECT_TRUE(Run(840).empty());
  EXPECT_EQ(Run(1), Codes{kPowerOffCountDown});

  EXPECT_TRUE(Run(500).empty());
  Set().signal_good = 1;
  EXPECT_TRUE(Run(1).empty());
  Set().signal_good = 0;
  EXPECT_TRUE(Run(840).empty());
  EXPECT_EQ(Run(1), Codes{kPowerOffCountDown});
}

TEST_F(NoSignalPowerOff, HotelAutoOffAgingModeAndTheUserSettingSuppressIt) {
  struct Case {
    const char* name;
    int32_t mode, hotel, hotel_auto_off;
    uint8_t aging;
    bool posts;
  };
  const Case cases[] = {
      {"auto turn-off on", 1, 0, 0, 0, true},
      {"auto turn-off off", 0, 0, 0, 0, false},
      {"hotel auto power-off", 1, 1, 1, 0, false},
      {"hotel mode, its auto power-off off", 1, 1, 0, 0, true},
      {"hotel auto power-off outside hotel mode", 1, 0, 1, 0, true},
      {"aging mode", 1, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    APP_BG_CheckNoSignalTimerOff_Reset();
    Set().auto_off_mode = c.mode;
    Set().hotel = c.hotel;
    Set().hotel_auto_off = c.hotel_auto_off;
    Set().aging = c.aging;
    EXPECT_EQ(Run(900), c.posts ? Codes{kPowerOffCountDown} : Codes{});
  }
}

TEST_F(NoSignalPowerOff, RunsOnTheSlowPassOfTheService) {
  SlowPasses(840);
  EXPECT_TRUE(svcfake::Posted().empty());
  SlowPasses(1);
  EXPECT_EQ(svcfake::Posted(), Codes{kPowerOffCountDown});
}

// ---------------------------------------------------------------- no-signal notice

TEST_F(ServiceChecks, NoSignalNoticeEveryElevenSlowPassesWhileNoUiIsUp) {
  Set().source = 301;  // an external video input
  std::vector<int> posted_at;
  for (int slow = 1; slow <= 33; slow++) {
    SlowPasses(1);
    if (Has(svcfake::Posted(), 0x200002)) posted_at.push_back(slow);
    svcfake::Take();
  }
  EXPECT_EQ(posted_at, (std::vector<int>{11, 22, 33}));
}

TEST_F(ServiceChecks, NoSignalNoticeWaitsForTheUiAndTheSignalEndsIt) {
  Set().source = 301;
  Set().ui_flags = 8;  // the notice itself does not hold it back
  SlowPasses(11);
  EXPECT_TRUE(Has(svcfake::Posted(), 0x200002));
  svcfake::Take();
  Set().ui_flags = 0x10;  // a menu
  SlowPasses(30);
  EXPECT_FALSE(Has(svcfake::Posted(), 0x200002));
  Set().ui_flags = 0x40000;  // the no-signal screen: the signal's return is told
  Set().signal_good = 1;
  SlowPasses(1);
  EXPECT_EQ(svcfake::Posted(), Codes{0x200003});
  EXPECT_EQ(bg::NoSignalNotice().load(), 10);
  // Nothing on TV sources.
  svcfake::Take();
  Set() = svcfake::State{};
  Set().source = 154;
  SlowPasses(30);
  EXPECT_TRUE(svcfake::Posted().empty());
}

// ---------------------------------------------------------------- headphone

TEST_F(ServiceChecks, HeadphoneUnplugKeepsTheHotelSpeakerLock) {
  struct Case {
    const char* name;
    int32_t hotel, lock;
    const char* unplug_mute;
  };
  const Case cases[] = {
      {"no hotel", 0, 3, "APP_Audio_SetHeadPhoneDetectMute(0)"},
      {"hotel, speaker lock", 1, 3, "APP_Audio_SetHeadPhoneDetectMute(3)"},
      {"hotel, no speaker lock", 1, 0, "APP_Audio_SetHeadPhoneDetectMute(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set().hotel = c.hotel;
    Set().speaker_lock = c.lock;
    svcfake::Take();
    Set().headphone = 1;
    Pass();
    Pass();
    EXPECT_EQ(svcfake::CallsTo("APP_Audio_SetHeadPhoneDetectMute"), Calls{"APP_Audio_SetHeadPhoneDetectMute(1)"});
    EXPECT_EQ(svcfake::Posted(), Codes{0x20000f});
    svcfake::Take();
    Set().headphone = 0;
    Pass();
    Pass();
    EXPECT_EQ(svcfake::CallsTo("APP_Audio_SetHeadPhoneDetectMute"), Calls{c.unplug_mute});
    EXPECT_EQ(svcfake::Posted(), Codes{0x20000f});
  }
}

// ---------------------------------------------------------------- HDMI +5V

TEST_F(ServiceChecks, HdmiPortSelectedAgainOnlyWhenPowerReturnsAfterALoss) {
  Set().source = 501;
  Set().hdmi_5v = true;
  EXPECT_EQ(APP_BG_DetectHDMIPWR5V(), 1);  // present from the start: nothing to do
  Set().hdmi_5v = false;
  APP_BG_DetectHDMIPWR5V();
  APP_BG_DetectHDMIPWR5V();
  EXPECT_TRUE(svcfake::CallsTo("GPIO_SelectInput").empty());
  Set().hdmi_5v = true;
  APP_BG_DetectHDMIPWR5V();
  APP_BG_DetectHDMIPWR5V();
  EXPECT_EQ(svcfake::Take(), Calls{"GPIO_SelectInput(0, 501)"});

  // A source switch while the +5V was lost starts over: the next source's first +5V is no return.
  Set().hdmi_5v = false;
  APP_BG_DetectHDMIPWR5V();
  Set().source = 502;
  Set().hdmi_5v = true;
  APP_BG_DetectHDMIPWR5V();
  EXPECT_TRUE(svcfake::Take().empty());

  // Off HDMI the switch is not asked.
  Set().source = 113;
  Set().hdmi_5v = false;
  APP_BG_DetectHDMIPWR5V();
  Set().hdmi_5v = true;
  APP_BG_DetectHDMIPWR5V();
  EXPECT_TRUE(svcfake::Take().empty());
}

// ---------------------------------------------------------------- captions

TEST_F(ServiceChecks, CaptionsShownOnAGoodSignalAndRemovedWhenAMenuOpens) {
  Set().source = 113;
  Set().cc_setting = 1;
  Set().event_has_cc = 1;
  Set().signal_state = 1;  // weak: not yet
  APP_BG_CheckCCTurnOn();
  EXPECT_TRUE(svcfake::Posted().empty());
  Set().signal_state = 3;
  APP_BG_CheckCCTurnOn();
  EXPECT_EQ(svcfake::Posted(), Codes{0x20001b});
  svcfake::Take();
  Set().cc_shown = 1;
  APP_BG_CheckCCTurnOn();
  EXPECT_TRUE(svcfake::Posted().empty());
  Set().ui_flags = 0x10;  // a menu
  APP_BG_CheckCCTurnOn();
  EXPECT_EQ(svcfake::Posted(), Codes{0x20001c});
  svcfake::Take();

  // Both settings off, or off digital TV: nothing.
  for (const uint32_t source : {113u, 501u}) {
    Set().cc_setting = source == 113 ? 0 : 1;
    Set().source = source;
    APP_BG_CheckCCTurnOn();
    EXPECT_TRUE(svcfake::Posted().empty()) << source;
  }
  // The superimposed-text setting alone is enough.
  Set().source = 154;
  Set().cc_setting = 0;
  Set().sd_setting = 1;
  Set().ui_flags = 0;
  Set().cc_shown = 0;
  APP_BG_CheckCCTurnOn();
  EXPECT_EQ(svcfake::Posted(), Codes{0x20001b});
}

TEST_F(ServiceChecks, CaptionMenuNoticeAfterSixteenChecksUnderFlagWordEight) {
  Set().source = 113;
  Set().cc_setting = 1;
  Set().event_has_cc = 1;
  Set().signal_state = 2;
  Set().ui_flags = 8;
  for (int check = 1; check <= 16; check++) {
    APP_BG_CheckCCTurnOn();
    EXPECT_EQ(Has(svcfake::Posted(), 0x200008), check == 16) << check;
    svcfake::Take();
  }
  // Another UI starts the count again.
  for (int check = 1; check <= 10; check++) APP_BG_CheckCCTurnOn();
  Set().ui_flags = 0x10;
  APP_BG_CheckCCTurnOn();
  Set().ui_flags = 8;
  for (int check = 1; check <= 15; check++) APP_BG_CheckCCTurnOn();
  EXPECT_FALSE(Has(svcfake::Posted(), 0x200008));
  APP_BG_CheckCCTurnOn();
  EXPECT_TRUE(Has(svcfake::Posted(), 0x200008));
}

// ---------------------------------------------------------------- antenna power, aspect, PC mode

TEST_F(ServiceChecks, AntennaPowerFaultSwitchesItOffAndShowsTheMessageOnce) {
  Set().source = 154;
  Set().lnb_status = 0;
  APP_BG_DetectLNBPower();
  APP_BG_DetectLNBPower();
  EXPECT_EQ(svcfake::Take(), (Calls{"APP_SYS_SetBSCSPower(0)", "APP_Msg_PutMsg(0)", "APP_CFG_SetLNBFlag(1)",
                                    "APP_SYS_SetBSCSPower(0)"}));
  Set().lnb_status = 1;  // the fault is gone
  APP_BG_DetectLNBPower();
  EXPECT_EQ(svcfake::Take(), (Calls{"APP_Msg_ClearMsg(0)", "APP_CFG_SetLNBFlag(0)"}));

  // Antenna power off in the settings with the fault flag up: the message again.
  Set().lnb_flag = 1;
  Set().bscs_power = 0;
  APP_BG_DetectLNBPower();
  EXPECT_EQ(svcfake::Take(), Calls{"APP_Msg_PutMsg(0)"});
  // Off BS/CS the message goes and the flag stays; with the flag down a fault is only recorded.
  Set().source = 113;
  APP_BG_DetectLNBPower();
  EXPECT_EQ(svcfake::Take(), Calls{"APP_Msg_ClearMsg(0)"});
  Set().lnb_flag = 0;
  Set().lnb_status = 0;
  APP_BG_DetectLNBPower();
  EXPECT_EQ(svcfake::Take(), (Calls{"APP_SYS_SetBSCSPower(0)", "APP_CFG_SetLNBFlag(1)"}));
}

TEST_F(ServiceChecks, ComponentAspectFollowsTheTerminalUnlessTheUserChangedIt) {
  Set().aspect = 10;
  Set().signal_good = 1;
  for (const uint32_t source : {401u, 402u, 403u}) {
    Set().source = source;
    SlowPasses(1);
  }
  EXPECT_EQ(svcfake::CallsTo("APP_Video_SetDSubAspect"),
            (Calls{"APP_Video_SetDSubAspect(1)", "APP_Video_SetDSubAspect(2)"}));
  svcfake::Take();
  Set().source = 401;
  APP_SetUserChangeD4AspectFlag(1);
  SlowPasses(1);
  APP_SetUserChangeD4AspectFlag(0);
  Set().signal_good = 0;
  SlowPasses(1);
  EXPECT_TRUE(svcfake::CallsTo("APP_Video_SetDSubAspect").empty());
}

TEST_F(ServiceChecks, PcModeChangeLatchPostsOnceOnThePcInput) {
  Set().source = 451;
  Set().signal_good = 1;
  Set().pc_mode_changed = 1;
  SlowPasses(3);
  EXPECT_EQ(svcfake::Posted(), Codes{0x200010});
}

}  // namespace
