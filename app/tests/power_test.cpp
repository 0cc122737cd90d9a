// The power modes over recording fakes of the modules, the toolkit, the display layer's GPIO
// (power_fakes.h) and of the microcontroller link: the stand-by sequence in its order, the restart,
// the modes that do nothing and the power-off count-down.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "APP_Burner.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_screen.h"
#include "APP_power.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "InOut.h"
#include "VDLGpio.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "platform/clock.h"
#include "power_fakes.h"

using powerfake::Add;
using powerfake::g_calls;
using powerfake::g_mcu_updated;
using powerfake::g_service_mode;

extern "C" int InOut_Ioctl(unsigned int code, void* argument) {
  if (argument) return Add("ioctl 0x%x %d", code, *static_cast<int32_t*>(argument));
  return Add("ioctl 0x%x", code);
}

namespace {

class PowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powerfake::Reset();
    plat::SetClock(&clock_);
  }
  void TearDown() override { plat::SetClock(nullptr); }
  plat::JumpingClock clock_;
};

std::string Hex(unsigned code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", code);
  return text;
}

TEST_F(PowerTest, StandByRunsEveryStepInOrderAndEndsWithThePowerOff) {
  EXPECT_EQ(APP_Power_SetPowerMode(1), 0);
  const std::vector<std::string> expected = {
      "APP_BG_DisableService(0)",
      "Corv_Ttk_SYS_Power(1)",
      "ioctl " + Hex(IOCTL_MCU_SET_POWER_STATE) + " 0",
      "APP_FAC_SetFacMMode(0)",
      "APP_Screen_ShowColorCover(0, 0xff000000)",
      "APP_Audio_SetUserMute(0, 1)",
      "GPIO_SetBacklight_PwOn(0) at 0 ms",
      "GPIO_SetTCONOn(1) at 50 ms",
      "APP_Video_SetLVDS(0) at 100 ms",
      "ioctl " + Hex(IOCTL_MCU_GPIO_LINE41) + " 1",
      "ioctl 0x14 113",
      "APP_Time_SetAutoTurnOn2MCU",
      "APP_Time_SetServiceTime2MCU",
      "APP_Time_Store",
      "Corv_Ttk_SaveAllEitData",
      "APP_FAC_SetFacMMode(0)",
      "ioctl " + Hex(IOCTL_MCU_SET_WATCHDOG_ENABLE) + " 0",
      "ioctl " + Hex(IOCTL_MCU_DISCARD_INPUT),
      "power off at 300 ms",
      "ioctl " + Hex(IOCTL_MCU_SET_POWER_OFF),
  };
  EXPECT_EQ(g_calls, expected);
}

// In service mode the guide data is not saved; after a microcontroller update the last command is
// the microcontroller's reset in place of the power-off. Everything else runs as always.
TEST_F(PowerTest, ServiceModeAndUpdatedMicrocontrollerChangeOnlyTheirSteps) {
  struct Case {
    int service_mode;
    int mcu_updated;
    bool saves_guide;
    unsigned last;
  };
  for (const Case& c : {Case{1, 0, false, IOCTL_MCU_SET_POWER_OFF}, Case{0, 1, true, IOCTL_MCU_SET_MCU_RESET},
                        Case{1, 1, false, IOCTL_MCU_SET_MCU_RESET}}) {
    SCOPED_TRACE(c.service_mode * 10 + c.mcu_updated);
    g_calls.clear();
    g_service_mode = c.service_mode;
    g_mcu_updated = c.mcu_updated;
    APP_Power_SetPowerMode(1);
    int saves = 0;
    for (const std::string& call : g_calls) saves += call == "Corv_Ttk_SaveAllEitData";
    EXPECT_EQ(saves, c.saves_guide ? 1 : 0);
    EXPECT_EQ(g_calls.size(), c.saves_guide ? 20u : 19u);
    EXPECT_EQ(g_calls.back(), "ioctl " + Hex(c.last));
  }
}

TEST_F(PowerTest, RestartAsksForTheAutomaticResetAndOtherModesDoNothing) {
  EXPECT_EQ(APP_Power_SetPowerMode(5), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ioctl " + Hex(IOCTL_MCU_DISCARD_INPUT),
                                              "ioctl " + Hex(IOCTL_MCU_SET_AUTO_RESET)}));
  for (int mode : {0, 2, 3, 4, 6, 7, -1}) {
    g_calls.clear();
    EXPECT_EQ(APP_Power_SetPowerMode(mode), 0);
    EXPECT_TRUE(g_calls.empty()) << mode;
  }
  EXPECT_EQ(APP_Power_SetPowerOnMode(7), 0);
  EXPECT_EQ(g_calls, std::vector<std::string>{"ioctl " + Hex(IOCTL_MCU_SET_POWER_ON_MODE) + " 7"});
}

// One timer however often the count-down is started; a cancel ends it and a new start makes a new
// one; a cancel without a count-down does nothing.
TEST_F(PowerTest, PowerOffCountDownKeepsOneTimerTickingEverySecond) {
  EXPECT_EQ(APP_Power_PowerOffCountDownCancel(), 0);
  EXPECT_EQ(APP_Power_PowerOffCountDownStart(), 0);
  EXPECT_EQ(APP_Power_PowerOffCountDownStart(), 0);
  EXPECT_EQ(APP_Power_PowerOffCountDownCancel(), 0);
  EXPECT_EQ(APP_Power_PowerOffCountDownCancel(), 0);
  EXPECT_EQ(APP_Power_PowerOffCountDownStart(), 0);
  EXPECT_EQ(APP_Power_PowerOffCountDownCancel(), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"APP_SYS_AddTimer(7, Power off count down, 0x200022, 1000, 1)",
                                              "APP_SYS_DelTimer(7)",
                                              "APP_SYS_AddTimer(8, Power off count down, 0x200022, 1000, 1)",
                                              "APP_SYS_DelTimer(8)"}));
}

}  // namespace
