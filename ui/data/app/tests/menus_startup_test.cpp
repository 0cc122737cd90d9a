// The time, scan, message-box, media, sound, picture and screen data sets as the start-up attaches
// them: reached by the root object's events, the key handler's notifications and keys.
#include <algorithm>

#include "DAppMail.h"
#include "DAppMediaOption.h"
#include "DAppMessageBox.h"
#include "DAppScan.h"
#include "DAppSettings.h"
#include "DAppTime.h"
#include "pelo_app.h"
#include "ui_bench.h"

namespace {

class MenusAtStartup : public apptest::UiBench {};

template <class T>
T* SetOn(const char* slot) {
  return dynamic_cast<T*>(_OSD->GetDataSlot(slot)->GetDataSet());
}

TEST_F(MenusAtStartup, EachSlotHoldsItsApplicationClass) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  EXPECT_EQ(SetOn<DAppTime>("DataTime"), pTime);
  EXPECT_EQ(SetOn<DAppScan>("DataScan"), pScan);
  EXPECT_EQ(SetOn<DAppAudio>("DataAudio"), pMPAudio);
  EXPECT_EQ(SetOn<DAppVideo>("DataVideo"), pDataVideo);
  EXPECT_EQ(SetOn<DAppMediaOption>("DataMediaOption"), pMediaOption);
  EXPECT_EQ(SetOn<DAppMessageBox>("DataMessageBox"), pMessageBox);
  EXPECT_NE(SetOn<DAppMail>("DataMail"), nullptr);
  EXPECT_NE(SetOn<DAppScreen>("DataScreen"), nullptr);
  EXPECT_EQ(peloapp::g_sleepCountDown, static_cast<peloapp::SleepCountDown*>(pTime));
  EXPECT_EQ(peloapp::g_scanChannels, static_cast<peloapp::ScanChannels*>(pScan));
  EXPECT_EQ(peloapp::g_specialService, static_cast<peloapp::SpecialService*>(pMessageBox));
  // The area choice keeps what the scripts write (no application class serves it).
  _OSD->GetDataSlot("DataArea")->SetInteger(0, 2, 3);
  EXPECT_EQ(_OSD->GetDataSlot("DataArea")->GetInteger(0, 2), 3);
}

// The scripts' questions reach the listening sets through the root object's event call.
TEST_F(MenusAtStartup, ScriptQuestionsReachTheListeners) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  struct Case {
    unsigned int event;
    int answer;  // what the application answers
    int result;  // what the event call returns
  };
  const Case cases[] = {
      {0xf000003e, 0, 1}, {0xf000003e, 1, 0},  // screen: is the signal good?
      {0xf000000e, 1, 1}, {0xf000000e, 0, 0},  // time: is the clock set?
      {0xf0000050, 1, 1}, {0xf0000050, 0, 0},  // picture: data broadcast full screen?
      {0xf0000037, 1, 1}, {0xf0000037, 0, 0},  // scan: digital source ready?
      {0xf000003b, 0, 1},                      // media: DNS type applied
  };
  for (const Case& c : cases) {
    appfake::on::APP_BG_SignalIsGOOD = [&](int) { return c.answer; };
    appfake::on::APP_Time_IsSystemTimeUpdated = [&] { return c.answer; };
    appfake::on::APP_SYS_IsBMLFullScreen = [&] { return c.answer; };
    appfake::on::APP_SYS_GetDTVSourceInitStatus = [&] { return c.answer; };
    EXPECT_EQ(_OSD->Event(c.event), c.result) << std::hex << c.event << " " << c.answer;
  }
}

// The application's power-off timer posts 0x200022 each second: from 60, the 61st goes to stand-by.
TEST_F(MenusAtStartup, CountDownNotificationsGoToStandBy) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  appfake::Reset();
  for (int second = 1; second <= 60; ++second) Pelo_HandleEvent(0x200022);
  EXPECT_TRUE(appfake::CallsTo("APP_Power_SetPowerMode").empty());
  EXPECT_EQ(_OSD->GetDataSlot("DataTime")->GetInteger(0, 12), 0);
  Pelo_HandleEvent(0x200022);
  EXPECT_EQ(appfake::CallsTo("APP_Power_SetPowerMode"), std::vector<std::string>{"APP_Power_SetPowerMode(1)"});
}

// The volume key steps the speaker volume of the sound data set: 70, 100, 30, 70.
TEST_F(MenusAtStartup, VolumeKeyStepsTheSpeakerVolume) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  int32_t speaker = 70;
  appfake::on::APP_Audio_AdjustVolume = [&](int, int32_t step, int32_t* out) {
    speaker = std::clamp(speaker + step, 0, 100);
    *out = speaker;
    return 0;
  };
  appfake::on::VDL_Ext_Audio_GetVolume = [&](uint32_t output, int32_t* value) {
    *value = output == 0 ? speaker : 0;
    return VDL_RESULT{VDL_OK};
  };
  std::vector<int> volumes;
  for (int press = 0; press < 3; ++press) {
    Pelo_HandleEvent(0x100240);
    volumes.push_back(speaker);
  }
  EXPECT_EQ(volumes, (std::vector<int>{100, 30, 70}));
}

}  // namespace
