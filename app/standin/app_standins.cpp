// Stand-ins of the application's own modules that the start-up calls and that have not landed in
// App/ yet: the firmware-update, factory, message, time, power-on mode, user settings, sound,
// picture, input, background, callback, information and system-setting modules, and the TV
// services' channel and caption calls. The calls the UI makes as well answer from
// ui_app_standins.cpp (one table with the UI's fake). Each answers as the module would on a fresh set
// with nothing to do, and logs at the application's level 2 so a boot stays quiet; each goes when
// its module lands (README.md, one row per module).
#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_Burner.h"
#include "APP_Information.h"
#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_callback.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "Utility.h"
#include "VDLGpio.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "tvshell_firststart.h"
#include "neighbours.h"

namespace {

std::mutex g_status_mutex;
uint32_t g_system_status = APP_SYS_STATUS_STARTUP;  // set from program start

void Note(const char* what) { APP_TRACE(2, "Application stand-in: %s\n", what); }

int Done(const char* what) {
  Note(what);
  return 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- system status and key flow
void APP_SYS_ClearSystemStatus(uint32_t bit) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  if (g_system_status & bit) {
    g_system_status &= ~bit;
  } else {
    APP_TRACE(1, "\n ALERT: System status is wrong[%x]! \n", g_system_status);
  }
  APP_TRACE(1, "System status = %x  \n", g_system_status);
}
uint32_t APP_SYS_UI_Flag_Get(void) { return 0; }
void APP_SYS_CheckKeyFlowRoutine(void) {}
int APP_SYS_SetBMLkeyMap(void) { return Done("browser key map"); }
void APP_SYS_CheckDTVSourceInitStatus(void) { Note("digital source check"); }

// ---------------------------------------------------------------- firmware update
int APP_Burner_Init(void) { return Done("firmware-update store"); }
int APP_Burner_CheckMCUImageUpdate(void) { return Done("microcontroller image check"); }
int APP_Burner_CheckKernalImageUpdate(void) { return Done("kernel image check"); }

// ---------------------------------------------------------------- factory settings
int APP_FAC_Init(void) { return Done("factory store"); }
int APP_FAC_RestoreVDLDefault(void) { return Done("display defaults"); }
int APP_FAC_LoadADCCalibValue(void) { return Done("ADC calibration"); }
int APP_FAC_Hotel_Init(int32_t* source_id, TTK_ChanStruct* channel) {
  if (source_id) *source_id = 1000;
  if (channel) std::memset(channel, 0, sizeof *channel);
  return Done("hotel start source");
}
int APP_FAC_Hotel_AdjustVolData(void) { return 0; }

// ---------------------------------------------------------------- messages, mail, time, power
void APP_Msg_Init(void) { Note("message slots"); }
void APP_Msg_InitMail(void) { Note("mailbox"); }
void APP_Time_GetMCUUTCTime(void) { Note("microcontroller clock"); }
void APP_Time_Init(void) { Note("clock"); }
void APP_SYS_InitPowerOnMode(void) { Note("power-on mode"); }
void APP_SYS_CheckPowerOnMode(void) {
  Note("power-on mode action");
  GPIO_SetBacklight_PwOn(1);
}
int APP_Time_SetAutoTurnOn2MCU(void) { return Done("automatic power-on time"); }
int APP_Time_SetServiceTime2MCU(void) { return Done("service time"); }
int APP_Time_Store(void) { return Done("clock store"); }
int APP_Burner_MCUIsUpdated(void) { return 0; }

// ---------------------------------------------------------------- user settings
void APP_CFG_Init(void) { Note("user settings store"); }
void APP_CFG_ResetEth(void) { Note("network interface"); }
int APP_ModemInfoInit(void) { return 0; }
int CSBoard_CFG_Init(void) { return Done("CS bulletin-board store"); }
int APP_CFG_UserMenuRestoreDefaultInfo(void) { return 0; }

// ---------------------------------------------------------------- sound and picture
int APP_Audio_SetNoVideoMute(int, int) { return 0; }
int APP_Audio_AfterTuneChan(int) { return 0; }
int APP_Video_Init(void) { return Done("picture service"); }
int APP_Video_CheckStatus(int) { return 0; }
int APP_Video_AfterTuneChan(int) { return 0; }
int APP_Video_SetMPEGNR(int32_t) { return 0; }
int APP_Video_SetLVDS(int32_t) { return Done("LVDS output"); }
int APP_Screen_ShowColorCover(int, uint32_t) { return Done("colour cover"); }

// ---------------------------------------------------------------- inputs, background, information
void APP_BG_Init(void) { Note("background thread"); }
int APP_BG_DisableService(int) { return Done("background services stopped"); }
void APP_SYS_GetMACInfo(void) { Note("MAC address"); }

// ---------------------------------------------------------------- the toolkit's reports
// The first start's scan end and the tuned-channel line are tvshell's own until the scan service
// and the report dispatcher land.
void APP_SYS_CallbackFunction(uint32_t reason, TTK_UIParam* param) {
  APP_TRACE(2, "Application stand-in: toolkit report %u\n", reason);
  tvshell::OnToolkitReport(reason, param);
}
uint32_t APP_BMLDataReceiveLogoHandler(uint32_t, uint8_t) { return 0; }

// ---------------------------------------------------------------- TV services
void APP_CC_Init(void) { Note("captions"); }
int APP_Chan_GetCurrentChan(int window, TTK_ChanStruct* channel) {
  if (!channel) return -1;
  return Corv_Ttk_Chan_GetCurrentChan(static_cast<uint32_t>(window), channel) == 0 ? 0 : -1;
}

}  // extern "C"
