// The application's start-up over recording fakes: the order of its steps, the words it hands
// the toolkit, the restore record, the choices by source and power state, and that only a null
// record stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "APP_system.h"
#include "startup_fakes.h"
#include "MessageCapture.h"

namespace {

using Calls = std::vector<std::string>;

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override { startup::Reset(); }
  void TearDown() override { startup::Reset(); }

  static AppInitParam Record() {
    AppInitParam p = {};
    p.Width = 1366;
    p.Height = 770;
    p.BitPerPixel = 32;
    p.OSDPlane = 2;
    p.StartX = 152;
    p.StartY = 24;
    p.ZoomX = 256;
    p.ZoomY = 256;
    p.Flags = 0;
    p.ISDBTTSSource = 1;
    p.ISDBTTSFormat = 5;
    p.BSTSSource = 2;
    p.BSTSFormat = 6;
    return p;
  }
};

// The whole start-up on a digital source outside hotel mode, step by step.
TEST_F(StartUp, RunsItsStepsInOrder) {
  AppInitParam param = Record();
  ASSERT_EQ(APP_SYS_Init(&param), 0);
  EXPECT_EQ(param.PanelTypeIndex, 4);
  const Calls expected = {
      // stores, panel type, OSD geometry
      "APP_Burner_Init", "APP_FAC_Init", "APP_Msg_Init", "APP_FAC_GetPanelTypeIndex",
      "APP_SYS_InitGraphicByPanelID 4",
      // the microcontroller phase: watchdog (flag 1 * 256 + 20), power-on mode, clock, its image
      "APP_FAC_GetWatchdogFlag", "InOut_Ioctl 0x25f34004 276", "APP_SYS_InitPowerOnMode", "APP_Time_GetMCUUTCTime",
      "APP_Burner_CheckMCUImageUpdate", "APP_Burner_CheckKernalImageUpdate",
      // the toolkit's first phase: record words 9-13, the panel type, then words 0-8
      "Corv_Ttk_SYS_Init_phase_1 0 0 0 0 0 4 1366 770 32 2 152 24 256 256 0", "GPIO_SetBacklight_PwOn 0",
      "Corv_Ttk_SYS_Init 1 5 2 6 16 48 2 152 24 1366 770", "APP_FAC_RestoreVDLDefault", "APP_CFG_Init",
      "Corv_Ttk_SYS_InstallUICallback APP_SYS_CallbackFunction", "APP_Audio_SetNoVideoMute 0 1",
      // the restore: no hotel source, the last source and channel
      "APP_FAC_Hotel_Init", "Corv_Ttk_SYS_GetCurrentCSPath", "Corv_Ttk_CFG_RestoreSystem 0 1000 1000 none 0",
      "APP_Win_IsTV 0", "APP_Chan_GetCurrentChan 0", "APP_Video_AfterTuneChan 0", "APP_Audio_AfterTuneChan 0",
      "Corv_Ttk_Data_InsallBMLDataReceveLogoHandler APP_BMLDataReceiveLogoHandler",
      // the background services paused, their intervals in order
      "Corv_Ttk_BG_PauseAllService", "Corv_Ttk_BG_SetServiceInterval 3 10000", "Corv_Ttk_BG_SetServiceInterval 1 250",
      "Corv_Ttk_BG_SetServiceInterval 2 1000", "Corv_Ttk_BG_SetServiceInterval 6 1500",
      "Corv_Ttk_BG_SetServiceInterval 0 600000",
      // digital-TV stores
      "CSBoard_CFG_Init", "APP_ModemInfoInit",
      // user settings
      "APP_Audio_GetAVC", "APP_Audio_SetAVC 0 1", "APP_Audio_GetSurround", "APP_Audio_SetSurround 0 2",
      "APP_CFG_GetZipCode", "APP_SYS_SetZipCode 1234567", "APP_Video_SetMPEGNR 1", "APP_CFG_GetNoiseReduction",
      "APP_Video_SetNoiseReduction 2", "APP_CFG_GetDCI", "APP_Video_SetDCI 3", "APP_CFG_GetCinemaMode",
      "APP_Video_SetMovieMode 1", "APP_CFG_GetDynamicBacklight", "APP_Video_SetDynamicBacklight 1",
      "APP_FAC_GetBacklightData", "APP_FAC_SetPWMLowerLimit 40", "APP_Video_GetAspectRatio",
      "APP_Video_SetAspectRatio 10", "APP_Video_GetBacklight", "APP_Video_SetBacklight 0 80", "APP_CFG_GetBSCSPower",
      "APP_SYS_SetBSCSPower 2", "APP_CFG_ResetEth", "APP_CFG_GetDTVSPDIFOutMode", "Corv_Ttk_Audio_SetAudioOutMode 3",
      // factory settings: prescales, over-modulation, spread spectrum, ADC calibration, aging
      "APP_FAC_GetAudio_Prescale_I2SA_DIN", "APP_FAC_SetAudio_Prescale_I2SA_DIN 15", "APP_FAC_GetAudio_Prescale_ADC",
      "APP_FAC_SetAudio_Prescale_ADC 18", "APP_FAC_GetAudio_Prescale_DEMOD", "APP_FAC_SetAudio_Prescale_DEMOD 17",
      "APP_FAC_GetAudio_Prescale_HeadPhone", "APP_FAC_SetAudio_Prescale_HeadPhone 60",
      "APP_FAC_GetAudio_OverModulation", "APP_FAC_SetAudio_OverModulation 2", "APP_FAC_GetSpread",
      "APP_FAC_SetSpread 1", "APP_FAC_GetSpreadValue", "APP_FAC_SetSpreadValue 3", "APP_FAC_LoadADCCalibValue",
      "APP_FAC_GetAgingMode",
      // the application's services, then the background services resumed
      "APP_Video_Init", "APP_CC_Init", "APP_Msg_InitMail", "APP_Time_Init", "APP_BG_Init",
      "Corv_Ttk_BG_ResumeAllService", "APP_Video_CheckStatus 0",
      // keys to the browser on a digital source, the MAC address, the banner
      "APP_SYS_SetBMLkeyMap", "APP_Win_IsDTV 0", "APP_SYS_SetKeyToBML", "GetHwAddress eth0", "APP_Win_IsDTV 0",
      "APP_Banner_ShowCurEventInfo none 0",
      // power-on mode, digital source check, S/PDIF mode
      "APP_SYS_CheckPowerOnMode", "APP_SYS_CheckDTVSourceInitStatus", "APP_Audio_GetDTVSPDIFMode",
      "APP_Audio_SetDTVSPDIFMode 3"};
  EXPECT_EQ(startup::Calls(), expected);
}

// What changes with the source, the hotel block and the aging mode.
TEST_F(StartUp, FollowsTheSourceTheHotelBlockAndTheAgingMode) {
  struct Case {
    const char* name;
    void (*given)(startup::Settings&);
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"analog source: notification instead of banner, keys stay",
       [](startup::Settings& s) { s.digital_source = false; },
       {"APP_SYS_SendNotify 0x200004"},
       {"APP_SYS_SetKeyToBML", "APP_Banner_ShowCurEventInfo none 0"}},
      {"external input: no after-tune settings",
       [](startup::Settings& s) {
         s.digital_source = false;
         s.tv_source = false;
       },
       {"APP_SYS_SendNotify 0x200004"},
       {"APP_Chan_GetCurrentChan 0", "APP_Video_AfterTuneChan 0"}},
      {"no current channel: no after-tune settings",
       [](startup::Settings& s) { s.current_channel = false; },
       {"APP_Chan_GetCurrentChan 0"},
       {"APP_Video_AfterTuneChan 0", "APP_Audio_AfterTuneChan 0"}},
      {"hotel source and channel",
       [](startup::Settings& s) {
         s.hotel_source = 113;
         s.hotel_prog_index = 5;
       },
       {"Corv_Ttk_CFG_RestoreSystem 0 113 1000 channel 0"},
       {}},
      {"hotel source, channel record without index: none",
       [](startup::Settings& s) { s.hotel_source = 154; },
       {"Corv_Ttk_CFG_RestoreSystem 0 154 1000 none 0"},
       {}},
      {"aging mode on: set again", [](startup::Settings& s) { s.aging = 1; }, {"APP_FAC_SetAgingMode 1"}, {}},
      {"watchdog flag off", [](startup::Settings& s) { s.watchdog_flag = 0; }, {"InOut_Ioctl 0x25f34004 20"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startup::Reset();
    c.given(startup::Given());
    AppInitParam param = Record();
    ASSERT_EQ(APP_SYS_Init(&param), 0);
    const Calls& calls = startup::Calls();
    for (const std::string& line : c.present)
      EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
    for (const std::string& line : c.absent)
      EXPECT_EQ(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
  }
}

// A failing toolkit phase is logged by the toolkit; the start-up goes on to its end.
TEST_F(StartUp, GoesOnAfterAFailingToolkitPhase) {
  startup::Given().phase1_result = 1;
  startup::Given().init_result = 1;
  AppInitParam param = Record();
  EXPECT_EQ(APP_SYS_Init(&param), 0);
  ASSERT_FALSE(startup::Calls().empty());
  EXPECT_EQ(startup::Calls().back(), "APP_Audio_SetDTVSPDIFMode 3");
}

TEST_F(StartUp, ANullRecordStopsItBeforeAnyStep) {
  utiltest::MessageCapture log;
  EXPECT_EQ(APP_SYS_Init(nullptr), -1);
  EXPECT_TRUE(startup::Calls().empty());
  EXPECT_TRUE(log.Contains("NULL pointer!!!"));
}

// The settings restore of the factory and setup screens.
TEST_F(StartUp, RestoresTheUserSettings) {
  struct Case {
    const char* name;
    int32_t user_mute;
    int32_t hotel_mode;
    Calls expected;
  };
  const Case cases[] = {
      {"outside hotel mode, mute on",
       1,
       0,
       {"APP_Audio_GetUserMute", "APP_Audio_SetUserMute 0 0", "APP_Time_SetSleepTime 0", "AudioVolume_Init",
        "APP_FAC_Hotel_GetHotelMode", "VDL_Ext_Audio_GetVolume 0", "VDL_Ext_Audio_SetVolume 0 20",
        "VDL_Ext_Audio_GetVolume 1", "VDL_Ext_Audio_SetVolume 1 21", "VDL_CFG_RestoreUserInfoDefault",
        "APP_CFG_UserMenuRestoreDefaultInfo"}},
      {"hotel mode, mute off",
       0,
       1,
       {"APP_Audio_GetUserMute", "APP_Time_SetSleepTime 0", "AudioVolume_Init", "APP_FAC_Hotel_GetHotelMode",
        "APP_FAC_Hotel_AdjustVolData", "VDL_CFG_RestoreUserInfoDefault", "APP_CFG_UserMenuRestoreDefaultInfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startup::Reset();
    startup::Given().user_mute = c.user_mute;
    startup::Given().hotel_mode = c.hotel_mode;
    EXPECT_EQ(APP_SYS_RestoreUserSetting(), 7);  // the menu defaults' result
    EXPECT_EQ(startup::Calls(), c.expected);
  }
}

}  // namespace
