// Power modes: the way from operation to stand-by, and the restart through the microcontroller.
//
// Stand-by is one-way: the last step asks the microcontroller to cut the main power (or to reset
// itself when its firmware was updated while the program ran), so nothing here is undone. Every
// step runs whatever an earlier one answered; the microcontroller link serialises the commands, so
// the sequence takes no lock of its own and runs on whichever thread asks for stand-by.
//
// The power-off count-down is a UI timer that ticks every second while the UI counts down before an
// automatic power-off (sleep timer, no signal); its id is kept under a lock.
#include "APP_power.h"

#include <unistd.h>

#include <mutex>

#include "APP_Burner.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_screen.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "InOut.h"
#include "Utility.h"
#include "VDLGpio.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

constexpr uint32_t kNotifyCountDownTick = 0x200022;
constexpr uint32_t kCountDownTickMs = 1000;

std::mutex g_count_down_mutex;
int g_count_down_timer = 0;  // 0 while no count-down runs

void Tell(unsigned int code, int32_t value) { InOut_Ioctl(code, &value); }

void StandBy() {
  APP_TRACE(1, "Power: stand-by\n");
  APP_BG_DisableService(0);
  Corv_Ttk_SYS_Power(1);
  Tell(IOCTL_MCU_SET_POWER_STATE, 0);
  APP_FAC_SetFacMMode(0);
  APP_Screen_ShowColorCover(0, 0xFF000000u);
  APP_Audio_SetUserMute(0, 1);
  GPIO_SetBacklight_PwOn(0);
  Corv_Util_Delay(50);
  GPIO_SetTCONOn(1);
  Corv_Util_Delay(50);
  APP_Video_SetLVDS(0);
  Tell(IOCTL_MCU_GPIO_LINE41, 1);
  Tell(IOCTL_MCU_SET_CUR_SOURCE_ID, APP_Input_GetInputSrcID(0));
  APP_Time_SetAutoTurnOn2MCU();
  APP_Time_SetServiceTime2MCU();
  APP_Time_Store();
  if (!APP_SYS_IsServiceMode()) Corv_Ttk_SaveAllEitData();
  APP_FAC_SetFacMMode(0);
  Tell(IOCTL_MCU_SET_WATCHDOG_ENABLE, 0);
  InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
  sync();
  sync();
  Corv_Util_Delay(200);
  if (APP_Burner_MCUIsUpdated())
    InOut_Ioctl(IOCTL_MCU_SET_MCU_RESET, nullptr);
  else
    InOut_Ioctl(IOCTL_MCU_SET_POWER_OFF, nullptr);
}

}  // namespace

extern "C" {

int APP_Power_SetPowerMode(int mode) {
  if (mode == 1) {
    StandBy();
  } else if (mode == 5) {
    APP_TRACE(1, "Power: restart\n");
    InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
    InOut_Ioctl(IOCTL_MCU_SET_AUTO_RESET, nullptr);
  }
  return 0;
}

int APP_Power_SetPowerOnMode(uint32_t mode) {
  Tell(IOCTL_MCU_SET_POWER_ON_MODE, static_cast<int32_t>(mode));
  return 0;
}

int APP_Power_PowerOffCountDownStart(void) {
  std::lock_guard<std::mutex> lock(g_count_down_mutex);
  if (g_count_down_timer == 0) {
    APP_TRACE(1, "Power: off count-down starts\n");
    APP_SYS_AddTimer(&g_count_down_timer, "Power off count down", kNotifyCountDownTick, kCountDownTickMs, 1);
  }
  return 0;
}

int APP_Power_PowerOffCountDownCancel(void) {
  std::lock_guard<std::mutex> lock(g_count_down_mutex);
  if (g_count_down_timer != 0) {
    APP_TRACE(1, "Power: off count-down cancelled\n");
    APP_SYS_DelTimer(&g_count_down_timer);
  }
  return 0;
}

}  // extern "C"
