// The power-on module over recording fakes of its neighbours (poweron_fakes.h) on a jumping clock:
// what the start-up does in each power-on mode, the power events of the stand-by jobs, the false
// power-off and its resume, the return from a stand-by job and the SDTT monitor's rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "APP_power.h"
#include "APP_system.h"
#include "InOut.h"
#include "platform/clock.h"
#include "poweron_fakes.h"

namespace {

using Calls = std::vector<std::string>;

std::string Io(unsigned code) {
  char text[32];
  std::snprintf(text, sizeof text, "ioctl 0x%x", code);
  return text;
}
std::string Io(unsigned code, int value) { return Io(code) + " " + std::to_string(value); }

Calls Cat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PowerOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    pwrfake::Reset();
    NoMonitor();
  }
  void TearDown() override {
    // A test that left the set in false power-off resumes it, so the next starts switched on.
    if (APP_SYS_IsSystemInFalsePowerOffMode()) {
      pwrfake::S().mode_answers = {0};
      APP_SYS_InitPowerOnMode();
      APP_SYS_CheckPowerOnEvent(0x101200);
    }
    NoMonitor();
    plat::SetClock(nullptr);
  }

  // The SDTT monitor stopped (mode 0): on an HDMI source without automatic download nothing fits.
  void NoMonitor() {
    const pwrfake::State kept = pwrfake::S();
    pwrfake::S().source = 501;
    pwrfake::S().auto_download = 0;
    APP_SYS_RestartSDTTModeMonitor();
    pwrfake::S() = kept;
    pwrfake::Take();
  }

  // Powers on in `mode` (the microcontroller's answer) and returns the start-up's calls.
  Calls PowerOnIn(int32_t mode) {
    pwrfake::S().mode_answers = {mode};
    APP_SYS_InitPowerOnMode();
    APP_SYS_CheckPowerOnMode();
    return pwrfake::Take();
  }

  plat::JumpingClock clock_;
};

const Calls kScheduleUpdate = {"APP_SYS_UpdateCurrentAreaFreqUpInfo", "APP_SYS_SetEffectiveFreqSchedule"};
const std::string kModeRequest = Io(IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS);
const std::string kPowerOff = "APP_Power_SetPowerMode(1)";
const std::string kJobMute = "APP_Audio_SetUserMute(0, 1)";
const std::string kStandByJob = "APP_BG_EnterStandByFunctionMode";

// Every power-on mode the microcontroller can answer, and no answer at all: what the start-up's last
// step does, and whether the set counts as woken for a service job.
TEST_F(PowerOnTest, EachPowerOnModeRunsItsJobOrPowersOff) {
  struct Case {
    const char* what;
    std::vector<std::optional<int32_t>> answers;
    void (*given)(pwrfake::State&);
    int32_t mode;
    bool service;
    Calls calls;  // after the mode requests and the schedule update
  };
  auto none = [](pwrfake::State&) {};
  const Case cases[] = {
      {"0: normal, backlight on, first monitor", {0}, none, 0, false,
       {"GPIO_SetBacklight_PwOn(1) @0", "Corv_Ttk_SW_DownloadStart(1)"}},
      {"3: the same", {3}, none, 3, false, {"GPIO_SetBacklight_PwOn(1) @0", "Corv_Ttk_SW_DownloadStart(1)"}},
      {"2: the guide after 3 s, energy saving", {2}, none, 2, true,
       {kJobMute, kStandByJob, "Corv_Ttk_Arib_StartEPGUpdate @3000", "APP_Video_SetSaveEnergy(1)"}},
      {"5: receiver software", {5}, none, 5, true, {kJobMute, kStandByJob, "Corv_Ttk_SW_DownloadStart(1)"}},
      {"6: lists download running", {6}, none, 6, true,
       {kJobMute, kStandByJob, "APP_CFG_SetFLDownloadTime(0)", "Corv_Ttk_Freq_Download(1)"}},
      {"6: download failed, retried from today's midnight", {6},
       [](pwrfake::State& s) { s.freq_download_result = 1; }, 6, true,
       {kJobMute, kStandByJob, "APP_CFG_SetFLDownloadTime(0)", "Corv_Ttk_Freq_Download(1)",
        "APP_Time_SetFreqListTime(2011-03-14 00:00:00)", kPowerOff}},
      {"6: same version", {6}, [](pwrfake::State& s) { s.freq_download_result = 4521; }, 6, true,
       {kJobMute, kStandByJob, "APP_CFG_SetFLDownloadTime(0)", "Corv_Ttk_Freq_Download(1)", kPowerOff}},
      {"6: change due, lists checked", {6}, [](pwrfake::State& s) { s.repack_flag = 1; }, 6, true,
       {kJobMute, kStandByJob, "APP_CFG_SetFLDownloadTime(0)", "APP_CFG_SetRepackScheduleFlag(0)",
        "Corv_Ttk_Freq_Check", kPowerOff}},
      {"6: change due, check failed, schedule again", {6},
       [](pwrfake::State& s) {
         s.repack_flag = 1;
         s.freq_check_result = 1;
       },
       6, true,
       Cat({kJobMute, kStandByJob, "APP_CFG_SetFLDownloadTime(0)", "APP_CFG_SetRepackScheduleFlag(0)",
            "Corv_Ttk_Freq_Check", "APP_CFG_SetRepackScheduleFlag(1)"},
           Cat(kScheduleUpdate, {kPowerOff}))},
      {"7: BS logos", {7}, none, 7, true, {kJobMute, kStandByJob, "Corv_Ttk_BSCSLogo_Download(1, 1)"}},
      {"7: BS logos fail", {7}, [](pwrfake::State& s) { s.logo_download_result = 3; }, 7, true,
       {kJobMute, kStandByJob, "Corv_Ttk_BSCSLogo_Download(1, 1)", kPowerOff}},
      {"8: CS logos", {8}, none, 8, true, {kJobMute, kStandByJob, "Corv_Ttk_BSCSLogo_Download(2, 1)"}},
      {"8: CS logos fail", {8}, [](pwrfake::State& s) { s.logo_download_result = 1; }, 8, true,
       {kJobMute, kStandByJob, "Corv_Ttk_BSCSLogo_Download(2, 1)", kPowerOff}},
      {"1: no job", {1}, none, 1, false, {kPowerOff}},
      {"4: no job", {4}, none, 4, false, {kPowerOff}},
      {"no reply", {}, none, -1, false, {kPowerOff}},
      {"12 asked again: 2", {12, 2}, none, 2, true,
       {kJobMute, kStandByJob, "Corv_Ttk_Arib_StartEPGUpdate @3000", "APP_Video_SetSaveEnergy(1)"}},
      {"12 asked again: no reply", {12}, none, -1, false, {kPowerOff}},
      {"12 twice", {12, 12}, none, 12, false, {kPowerOff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pwrfake::Reset();
    NoMonitor();
    clock_.SetMonotonicNs(0);
    c.given(pwrfake::S());
    pwrfake::S().mode_answers = c.answers;
    APP_SYS_InitPowerOnMode();
    EXPECT_EQ(APP_SYS_GetPowerOnMode(), c.mode);
    EXPECT_EQ(APP_SYS_IsServiceMode(), c.service ? 1 : 0);
    APP_SYS_CheckPowerOnMode();
    const bool asked_again = !c.answers.empty() && (*c.answers[0] >= 9 || *c.answers[0] < 0);
    Calls expected(asked_again ? 2 : 1, kModeRequest);
    expected = Cat(Cat(expected, kScheduleUpdate), c.calls);
    EXPECT_EQ(pwrfake::Take(), expected);
  }
}

// The microcontroller's power events while a stand-by job runs: a second request for the running job
// is refused; anything else stops the job and resets the set through the microcontroller.
TEST_F(PowerOnTest, PowerEventsInTheServiceModesStopTheJobOrRefuse) {
  const std::string reset = Io(IOCTL_MCU_SET_AUTO_RESET);
  const Calls cancel_guide = {"Corv_Ttk_Arib_StopEPGUpdate",   "APP_BG_LeaveStandByFunctionMode",
                              "Corv_Ttk_Chan_GetCurrentChan(0)", "APP_SYS_SetSystemStatus(2, 1)",
                              "Corv_Ttk_Input_SetSrcByID(0, 113)", "APP_SYS_ClearSystemStatus(2)",
                              "APP_Chan_TTKTuneChan(0, 21)"};
  struct Case {
    unsigned event;
    int32_t mode;
    int result;
    Calls calls;
    uint64_t waited_ms;
  };
  const Case cases[] = {
      {0x101201, 5, -1, {}, 0},
      {0x101201, 2, 0, Cat(cancel_guide, {reset}), 200},
      {0x101201, 6, 0, {"Corv_Ttk_Freq_Download(0)", reset}, 0},
      {0x101201, 7, 0, {"Corv_Ttk_BSCSLogo_Download(1, 0)", reset}, 0},
      {0x101201, 8, 0, {"Corv_Ttk_BSCSLogo_Download(2, 0)", reset}, 0},
      {0x101202, 5, -1, {}, 0},
      {0x101203, 6, -1, {}, 0},
      {0x101204, 7, -1, {}, 0},
      {0x101202, 8, -1, {}, 0},
      {0x101203, 2, 0, Cat(cancel_guide, {reset}), 200},
      {0x101205, 5, -1, {}, 0},
      {0x101205, 6, -1, {}, 0},
      {0x101205, 7, -1, {}, 0},
      {0x101205, 8, -1, {}, 0},
      {0x101205, 2, -1, {}, 0},
      {0x100017, 5, 0, {"Corv_Ttk_SW_DownloadStart(0)", reset}, 0},
      {0x101206, 2, 0, Cat(cancel_guide, {reset}), 200},
      {0x100017, 6, 0, {"Corv_Ttk_Freq_Download(0)", reset}, 0},
      {0x101200, 7, 0, {"Corv_Ttk_BSCSLogo_Download(1, 0)", reset}, 0},
      {0x100017, 8, 0, {"Corv_Ttk_BSCSLogo_Download(2, 0)", reset}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "event 0x" << std::hex << c.event << std::dec << " mode " << c.mode);
    pwrfake::Reset();
    PowerOnIn(c.mode);
    const uint64_t before = clock_.MonotonicMs();
    EXPECT_EQ(APP_SYS_CheckPowerOnEvent(c.event), c.result);
    EXPECT_EQ(clock_.MonotonicMs() - before, c.waited_ms);
    EXPECT_EQ(pwrfake::Take(), c.calls);
  }
}

// A software download that cannot be stopped gets ten seconds before the reset.
TEST_F(PowerOnTest, AnUnstoppableSoftwareDownloadGetsTenSecondsBeforeTheReset) {
  PowerOnIn(5);
  pwrfake::S().sw_download_result = 1;
  const uint64_t before = clock_.MonotonicMs();
  EXPECT_EQ(APP_SYS_CheckPowerOnEvent(0x100017), 0);
  EXPECT_EQ(clock_.MonotonicMs() - before, 10000u);
  EXPECT_EQ(pwrfake::Take(), (Calls{"Corv_Ttk_SW_DownloadStart(0)", Io(IOCTL_MCU_SET_AUTO_RESET)}));
}

const Calls kEnterFalsePowerOff = {
    "APP_Screen_ShowColorCover(0, 0xff000000)",
    "APP_Audio_SetUserMute(0, 1)",
    "APP_Audio_SetSPDIFMute(1)",
    "APP_Audio_SetHeadPhoneUserMute(1)",
    "APP_BG_DisableService(0)",
    "GPIO_SetBacklight_PwOn(0) @0",
    "APP_Video_SetLVDS(0) @200",
    "GPIO_SetTCONOn(1) @250",
    Io(IOCTL_MCU_GPIO_LINE41, 1),
    "APP_FAC_SetFacMMode(0)",
    "APP_SYS_SendNotify(0x20002c)",
    Io(IOCTL_MCU_SET_CUR_SOURCE_ID, 113),
    "APP_Time_Store",
    "APP_Time_SetAutoTurnOn2MCU",
    Io(IOCTL_MCU_SET_POWER_STATE, 3),
    "APP_SYS_AddTimer(Power-off for False Mode, 0x200027, 60000, 0)",
};

// The resume with no hotel start source, `at` ms after the set went dark (the resume's waits then
// take 2050 ms) on a source whose signal is good.
Calls Resume(uint64_t at) {
  return {"APP_SYS_DelTimer",
          Io(IOCTL_MCU_DISABLE_WAKEUP),
          "GPIO_SetTCONOn(0) @" + std::to_string(at),
          "APP_Video_SetLVDS(1) @" + std::to_string(at + 50),
          Io(IOCTL_MCU_GPIO_LINE41, 0),
          "APP_BG_EnableService(0)",
          "APP_FAC_Hotel_Init",
          "GPIO_SetBacklight_PwOn(1) @" + std::to_string(at + 2050),
          "APP_Screen_ShowColorCover(0, 0x0)",
          "APP_Audio_SetUserMute(0, 0)",
          "APP_Audio_SetSPDIFMute(0)",
          "APP_Audio_SetHeadPhoneUserMute(0)",
          Io(IOCTL_MCU_SET_POWER_STATE, 2),
          Io(IOCTL_MCU_DISCARD_INPUT),
          "APP_SYS_SendNotify(0x200004)"};
}

// The power key darkens the set; a second one 59.5 s later resumes it, and the power-off timer,
// due while the resume still waits, never posts 0x200027.
TEST_F(PowerOnTest, ASecondPowerKeyWithinTheMinuteResumesAndThePowerOffNeverComes) {
  PowerOnIn(0);
  clock_.SetMonotonicNs(0);
  pwrfake::S().signal_good = 1;
  EXPECT_EQ(APP_SYS_CheckPowerOnEvent(0x100017), 0);
  EXPECT_EQ(pwrfake::Take(), kEnterFalsePowerOff);
  EXPECT_EQ(APP_SYS_IsSystemInFalsePowerOffMode(), 1);
  EXPECT_EQ(pwrfake::LiveTimers(), 1u);

  clock_.AdvanceMs(59500 - 250);
  pwrfake::FireDueTimers();
  EXPECT_EQ(APP_SYS_CheckPowerOnEvent(0x100017), 0);
  EXPECT_EQ(pwrfake::Take(), Resume(59500));
  EXPECT_EQ(APP_SYS_IsSystemInFalsePowerOffMode(), 0);

  clock_.AdvanceMs(120000);
  pwrfake::FireDueTimers();
  EXPECT_EQ(pwrfake::Notified(), (std::vector<uint32_t>{0x20002c, 0x200004}));
}

// Without a second key the timer posts the power-off a minute after the key, and not before.
TEST_F(PowerOnTest, WithoutASecondKeyThePowerOffComesAfterAMinute) {
  PowerOnIn(0);
  clock_.SetMonotonicNs(0);
  APP_SYS_CheckPowerOnEvent(0x100017);
  clock_.AdvanceMs(59999);
  pwrfake::FireDueTimers();
  EXPECT_EQ(pwrfake::Notified(), (std::vector<uint32_t>{0x20002c}));
  clock_.AdvanceMs(1000);
  pwrfake::FireDueTimers();
  EXPECT_EQ(pwrfake::Notified(), (std::vector<uint32_t>{0x20002c, 0x200027}));
}

// Outside false power-off only the power key acts; inside it the microcontroller's power events
// resume as the key does, and other events change nothing.
TEST_F(PowerOnTest, WhichEventsEnterAndWhichResume) {
  PowerOnIn(0);
  for (unsigned event : {0x101200u, 0x101206u, 0x101201u, 0x100005u}) {
    EXPECT_EQ(APP_SYS_CheckPowerOnEvent(event), 0);
    EXPECT_EQ(APP_SYS_IsSystemInFalsePowerOffMode(), 0);
  }
  EXPECT_EQ(pwrfake::Take(), Calls{});
  for (unsigned resume : {0x101200u, 0x101206u}) {
    APP_SYS_CheckPowerOnEvent(0x100017);
    pwrfake::Take();
    EXPECT_EQ(APP_SYS_CheckPowerOnEvent(0x100005), 0);
    EXPECT_EQ(pwrfake::Take(), Calls{});
    EXPECT_EQ(APP_SYS_CheckPowerOnEvent(resume), 0);
    EXPECT_EQ(APP_SYS_IsSystemInFalsePowerOffMode(), 0);
    EXPECT_EQ(pwrfake::Take().back(), "APP_SYS_SendNotify(0x200004)");
  }
}

// Data broadcasting on the whole screen hears the power key too.
TEST_F(PowerOnTest, AFullScreenBrowserGetsThePowerKey) {
  PowerOnIn(0);
  pwrfake::S().bml_full_screen = 1;
  APP_SYS_CheckPowerOnEvent(0x100017);
  const Calls calls = pwrfake::Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "APP_SYS_RemoteKeyFlowControl(0x100083)"), calls.end());
}

// The resume goes to the hotel's start source and tunes a TV source's channel again; a failed
// switch waits a second more; the cover stays while the signal is not good.
TEST_F(PowerOnTest, TheResumeGoesToTheHotelStartSource) {
  struct Case {
    int32_t hotel_source;
    int switch_result;
    int signal_good;
    Calls middle;  // between the hotel question and the backlight
    uint64_t backlight_after;
    bool uncovers;
  };
  const Case cases[] = {
      {113, 0, 1, {"APP_Input_SetSource(0, 113)", "Corv_Ttk_Chan_GetCurrentChan(0)", "APP_Chan_TuneChan(0, 21)"},
       1050, true},
      {501, 0, 1, {"APP_Input_SetSource(0, 501)"}, 1050, true},
      {154, -1, 0, {"APP_Input_SetSource(0, 154)"}, 2050, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hotel_source);
    PowerOnIn(0);
    APP_SYS_CheckPowerOnEvent(0x100017);
    pwrfake::S().hotel_source = c.hotel_source;
    pwrfake::S().set_source_result = c.switch_result;
    pwrfake::S().signal_good = c.signal_good;
    pwrfake::S().source = 501;
    pwrfake::Take();
    clock_.SetMonotonicNs(0);
    APP_SYS_CheckPowerOnEvent(0x100017);
    Calls calls = pwrfake::Take();
    auto hotel = std::find(calls.begin(), calls.end(), "APP_FAC_Hotel_Init");
    ASSERT_NE(hotel, calls.end());
    auto backlight = std::find(calls.begin(), calls.end(), "GPIO_SetBacklight_PwOn(1) @" + std::to_string(c.backlight_after));
    ASSERT_NE(backlight, calls.end());
    EXPECT_EQ(Calls(hotel + 1, backlight), c.middle);
    EXPECT_EQ(*(backlight + 1) == "APP_Screen_ShowColorCover(0, 0x0)", c.uncovers);
  }
}

// The guide collection remembers the source; its cancel returns there and tunes the channel again.
TEST_F(PowerOnTest, CancellingTheGuideCollectionReturnsToTheRememberedSource) {
  struct Case {
    TVInputSrcID source;
    TTK_Result switch_result;
    int tune_result;
    int result;
    Calls restore;
  };
  const Case cases[] = {
      {154, 0, 0, 0,
       {"Corv_Ttk_Chan_GetCurrentChan(0)", "APP_SYS_SetSystemStatus(2, 1)", "Corv_Ttk_Input_SetSrcByID(0, 154)",
        "APP_SYS_ClearSystemStatus(2)", "APP_Chan_TTKTuneChan(0, 21)"}},
      {501, 0, 0, 0,
       {"APP_SYS_SetSystemStatus(2, 1)", "Corv_Ttk_Input_SetSrcByID(0, 501)", "APP_SYS_ClearSystemStatus(2)"}},
      {113, 1501, 0, -1,
       {"Corv_Ttk_Chan_GetCurrentChan(0)", "APP_SYS_SetSystemStatus(2, 1)", "Corv_Ttk_Input_SetSrcByID(0, 113)",
        "APP_SYS_ClearSystemStatus(2)"}},
      {111, 0, -1, -1,
       {"Corv_Ttk_Chan_GetCurrentChan(0)", "APP_SYS_SetSystemStatus(2, 1)", "Corv_Ttk_Input_SetSrcByID(0, 111)",
        "APP_SYS_ClearSystemStatus(2)", "APP_Chan_TTKTuneChan(0, 21)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    pwrfake::Reset();
    pwrfake::S().source = c.source;
    pwrfake::S().epg_update_result = 7;
    EXPECT_EQ(APP_SYS_StartEPGUpdate(), 7);
    EXPECT_EQ(pwrfake::Take(), (Calls{kStandByJob, "Corv_Ttk_Arib_StartEPGUpdate @" + std::to_string(clock_.MonotonicMs())}));
    pwrfake::S().source = 113;  // the collection tuned elsewhere
    pwrfake::S().switch_result = c.switch_result;
    pwrfake::S().tune_result = c.tune_result;
    EXPECT_EQ(APP_SYS_CancelEPGUpdate(), c.result);
    EXPECT_EQ(pwrfake::Take(), Cat({"Corv_Ttk_Arib_StopEPGUpdate", "APP_BG_LeaveStandByFunctionMode"}, c.restore));
  }
}

// The SDTT monitor moves on to the next monitor the source can receive. From the BS logo monitor
// with the automatic download off it passes over the CS logos (one filter with the BS logos) and
// the software: on terrestrial it takes the frequency lists, on BS it comes back to the BS logos.
TEST_F(PowerOnTest, TheSdttMonitorRotatesOverWhatTheSourceReceives) {
  struct Step {
    TVInputSrcID source;
    uint8_t auto_download;
    bool restart;
    Calls calls;
  };
  const Step steps[] = {
      {154, 0, true, {"Corv_Ttk_BSCSLogo_StartDownload(1, 1)"}},  // 0 -> 1 no, 2 no, 3 BS logos
      {154, 0, false, {}},                                      // 3 -> 4 shares, 2 no, 3 the same
      {113, 0, false, {"Corv_Ttk_BSCSLogo_StartDownload(0, 1)", "Corv_Ttk_Freq_StartDownload(1, 0)"}},
      {154, 0, false, {"Corv_Ttk_Freq_StartDownload(0, 0)", "Corv_Ttk_BSCSLogo_StartDownload(1, 1)"}},  // 2 -> 3
      {154, 1, false, {"Corv_Ttk_BSCSLogo_StartDownload(0, 1)", "Corv_Ttk_SW_DownloadStart(1)"}},  // 3 -> 4 shares, 1
      {154, 1, false, {}},  // 1 -> 2 no, 3 and 4 share with 1, 1 the same
      {113, 1, false, {"Corv_Ttk_SW_DownloadStart(0)", "Corv_Ttk_Freq_StartDownload(1, 0)"}},  // 1 -> 2
      {155, 1, false, {"Corv_Ttk_Freq_StartDownload(0, 0)", "Corv_Ttk_BSCSLogo_StartDownload(1, 1)"}},  // 2 -> 3
      {501, 1, true, {"Corv_Ttk_BSCSLogo_StartDownload(0, 1)", "Corv_Ttk_SW_DownloadStart(1)"}},
      {501, 0, true, {"Corv_Ttk_SW_DownloadStart(0)"}},  // nothing fits: stopped
      {501, 0, false, {}},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    pwrfake::S().source = s.source;
    pwrfake::S().auto_download = s.auto_download;
    EXPECT_EQ(s.restart ? APP_SYS_RestartSDTTModeMonitor() : APP_SYS_StartNextSDTTModeMonitor(), 0);
    EXPECT_EQ(pwrfake::Take(), s.calls);
  }
}

// The two user settings: the guide collection's restarts the monitor.
TEST_F(PowerOnTest, TheSettingsGoToTheStoreAndTheGuideSettingRestartsTheMonitor) {
  pwrfake::S().source = 113;
  EXPECT_EQ(APP_SYS_SetAutoDownLoad(0), 0);
  EXPECT_EQ(APP_SYS_GetAutoDownLoad(), 0);
  EXPECT_EQ(APP_SYS_SetEPGDownloadStatus(0), 0);
  EXPECT_EQ(APP_SYS_GetEPGDownloadStatus(), 0);
  EXPECT_EQ(pwrfake::Take(), (Calls{"APP_CFG_SetAutoDownLoad(0)", "APP_CFG_SetEPGDownloadStatus(0)",
                                    "Corv_Ttk_Freq_StartDownload(1, 0)"}));
}

}  // namespace
