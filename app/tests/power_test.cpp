// The power modes over recording fakes of the modules, the toolkit, the display layer's GPIO and the
// microcontroller link: the stand-by sequence in its order, the restart, and the modes that do
// nothing.
#include <gtest/gtest.h>

#include <cstdarg>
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

namespace {

std::vector<std::string> g_calls;
int g_service_mode = 0;
int g_mcu_updated = 0;

int Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Add(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_calls.push_back(line);
  return 0;
}

}  // namespace

extern "C" {
int InOut_Ioctl(unsigned int code, void* argument) {
  if (argument) return Add("ioctl 0x%x %d", code, *static_cast<int32_t*>(argument));
  return Add("ioctl 0x%x", code);
}
int APP_BG_DisableService(int on) { return Add("APP_BG_DisableService(%d)", on); }
TTK_Result Corv_Ttk_SYS_Power(uint32_t mode) { return Add("Corv_Ttk_SYS_Power(%u)", mode); }
int APP_FAC_SetFacMMode(uint8_t on) { return Add("APP_FAC_SetFacMMode(%u)", on); }
int APP_Screen_ShowColorCover(int window, uint32_t argb) {
  return Add("APP_Screen_ShowColorCover(%d, 0x%08x)", window, argb);
}
int APP_Audio_SetUserMute(int window, int32_t on) { return Add("APP_Audio_SetUserMute(%d, %d)", window, on); }
VDL_RESULT GPIO_SetBacklight_PwOn(uint8_t on) {
  Add("GPIO_SetBacklight_PwOn(%u) at %llu ms", on,
      static_cast<unsigned long long>(plat::GetClock().MonotonicNs() / 1000000));
  return VDL_OK;
}
VDL_RESULT GPIO_SetTCONOn(uint8_t on) {
  Add("GPIO_SetTCONOn(%u) at %llu ms", on, static_cast<unsigned long long>(plat::GetClock().MonotonicNs() / 1000000));
  return VDL_OK;
}
int APP_Video_SetLVDS(int32_t on) {
  return Add("APP_Video_SetLVDS(%d) at %llu ms", on,
             static_cast<unsigned long long>(plat::GetClock().MonotonicNs() / 1000000));
}
int APP_Input_GetInputSrcID(int) { return 113; }
int APP_Time_SetAutoTurnOn2MCU(void) { return Add("APP_Time_SetAutoTurnOn2MCU"); }
int APP_Time_SetServiceTime2MCU(void) { return Add("APP_Time_SetServiceTime2MCU"); }
int APP_Time_Store(void) { return Add("APP_Time_Store"); }
int APP_SYS_IsServiceMode(void) { return g_service_mode; }
uint32_t Corv_Ttk_SaveAllEitData(void) { return static_cast<uint32_t>(Add("Corv_Ttk_SaveAllEitData")); }
// The UI timer service: ids from 7 on; a timer already in the handle is kept (as the service does).
int g_next_timer = 7;
int APP_SYS_AddTimer(int* handle, const char* name, uint32_t code, uint32_t period_ms, uint32_t repeat) {
  if (*handle != 0) return 1;
  *handle = g_next_timer++;
  return Add("APP_SYS_AddTimer(%d, %s, 0x%x, %u, %u)", *handle, name, code, period_ms, repeat);
}
int APP_SYS_DelTimer(int* handle) {
  if (*handle == 0) return 1;
  Add("APP_SYS_DelTimer(%d)", *handle);
  *handle = 0;
  return 0;
}
int APP_Burner_MCUIsUpdated(void) {
  Add("power off at %llu ms", static_cast<unsigned long long>(plat::GetClock().MonotonicNs() / 1000000));
  return g_mcu_updated;
}
}  // extern "C"

namespace {

class PowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_service_mode = 0;
    g_mcu_updated = 0;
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
