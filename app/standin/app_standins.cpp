// Stand-ins of the application's own modules that the start-up calls and that have not landed in
// App/ yet: the firmware-update, factory, message, time, power-on mode, user settings, sound,
// picture, input, background, callback, information and system-setting modules, and the TV
// services' channel, banner and caption calls. Each answers as the module would on a fresh set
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

// A getter of a module not built yet: the field's value on a fresh set.
int Zero(int32_t* out, const char* what) {
  Note(what);
  if (!out) return -1;
  *out = 0;
  return 0;
}

int Done(const char* what) {
  Note(what);
  return 0;
}

char g_zip_code[8] = "";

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
int APP_SYS_IsServiceMode(void) { return 0; }
uint32_t APP_SYS_UI_Flag_Get(void) { return 0; }
void APP_SYS_CheckKeyFlowRoutine(void) {}
int APP_SYS_SendNotify(uint32_t code) {
  APP_TRACE(1, "Event = %x \n", code);
  return Corv_Util_EventQueue_PushTail(code);
}
int APP_SYS_SetBMLkeyMap(void) { return Done("browser key map"); }
int APP_SYS_SetKeyToBML(void) { return Done("keys to the browser"); }
void APP_SYS_CheckDTVSourceInitStatus(void) { Note("digital source check"); }
int APP_SYS_SetZipCode(const char*) { return Done("postal code"); }
int APP_SYS_SetBSCSPower(int32_t) { return Done("antenna power"); }

// ---------------------------------------------------------------- firmware update
int APP_Burner_Init(void) { return Done("firmware-update store"); }
int APP_Burner_CheckMCUImageUpdate(void) { return Done("microcontroller image check"); }
int APP_Burner_CheckKernalImageUpdate(void) { return Done("kernel image check"); }

// ---------------------------------------------------------------- factory settings
int APP_FAC_Init(void) { return Done("factory store"); }
int APP_FAC_RestoreVDLDefault(void) { return Done("display defaults"); }
// The factory store starts from the panel type of the board description.
int APP_FAC_GetPanelTypeIndex(int32_t* out) {
  if (!out) return -1;
  int value = 0;
  *out = 0;
  if (Corv_Util_ParamParser_Init("./Misc/system.cfg") == 0) {
    if (Corv_Util_ParamParser_GetInt("Display", "PanelType", &value)) *out = value;
    Corv_Util_ParamParser_Free();
  }
  return 0;
}
int APP_FAC_GetWatchdogFlag(int32_t* out) { return Zero(out, "watchdog flag"); }
int APP_FAC_GetAudio_Prescale_I2SA_DIN(int32_t* out) { return Zero(out, "I2S prescale"); }
int APP_FAC_GetAudio_Prescale_ADC(int32_t* out) { return Zero(out, "ADC prescale"); }
int APP_FAC_GetAudio_Prescale_DEMOD(int32_t* out) { return Zero(out, "demodulator prescale"); }
int APP_FAC_GetAudio_Prescale_HeadPhone(int32_t* out) { return Zero(out, "headphone prescale"); }
int APP_FAC_GetAudio_OverModulation(uint8_t* out) {
  if (!out) return -1;
  *out = 0;
  return 0;
}
int APP_FAC_GetSpread(int32_t* out) { return Zero(out, "spread spectrum"); }
int APP_FAC_GetSpreadValue(int32_t* out) { return Zero(out, "spread value"); }
int APP_FAC_GetBacklightData(int32_t* values) {
  if (!values) return -1;
  std::memset(values, 0, 5 * sizeof *values);
  return 0;
}
int APP_FAC_SetAudio_Prescale_I2SA_DIN(int32_t) { return 0; }
int APP_FAC_SetAudio_Prescale_ADC(int32_t) { return 0; }
int APP_FAC_SetAudio_Prescale_DEMOD(int32_t) { return 0; }
int APP_FAC_SetAudio_Prescale_HeadPhone(int32_t) { return 0; }
int APP_FAC_SetAudio_OverModulation(int32_t) { return 0; }
int APP_FAC_SetSpread(int32_t) { return 0; }
int APP_FAC_SetSpreadValue(int32_t) { return 0; }
int APP_FAC_SetPWMLowerLimit(int32_t) { return 0; }
int APP_FAC_LoadADCCalibValue(void) { return Done("ADC calibration"); }
int APP_FAC_GetAgingMode(uint8_t* out) {
  if (!out) return -1;
  *out = 0;
  return 0;
}
int APP_FAC_SetAgingMode(uint8_t) { return 0; }
int APP_FAC_Hotel_Init(int32_t* source_id, TTK_ChanStruct* channel) {
  if (source_id) *source_id = 1000;
  if (channel) std::memset(channel, 0, sizeof *channel);
  return Done("hotel start source");
}
int APP_FAC_Hotel_GetHotelMode(int32_t* out) { return Zero(out, "hotel mode"); }
int APP_FAC_Hotel_AdjustVolData(void) { return 0; }

// ---------------------------------------------------------------- messages, mail, time, power
void APP_Msg_Init(void) { Note("message slots"); }
void APP_Msg_InitMail(void) { Note("mailbox"); }
void APP_Time_GetMCUUTCTime(void) { Note("microcontroller clock"); }
void APP_Time_Init(void) { Note("clock"); }
int APP_Time_SetSleepTime(int32_t) { return 0; }
void APP_SYS_InitPowerOnMode(void) { Note("power-on mode"); }
void APP_SYS_CheckPowerOnMode(void) {
  Note("power-on mode action");
  GPIO_SetBacklight_PwOn(1);
}

// ---------------------------------------------------------------- user settings
void APP_CFG_Init(void) { Note("user settings store"); }
char* APP_CFG_GetZipCode(void) { return g_zip_code; }
int APP_CFG_GetNoiseReduction(int32_t* out) { return Zero(out, "noise reduction"); }
int APP_CFG_GetDCI(int32_t* out) { return Zero(out, "DCI"); }
int APP_CFG_GetCinemaMode(int32_t* out) { return Zero(out, "cinema mode"); }
int APP_CFG_GetDynamicBacklight(int32_t* out) { return Zero(out, "dynamic backlight"); }
int APP_CFG_GetBSCSPower(int32_t* out) { return Zero(out, "antenna power"); }
int APP_CFG_GetDTVSPDIFOutMode(int32_t* out) { return Zero(out, "S/PDIF mode"); }
void APP_CFG_ResetEth(void) { Note("network interface"); }
int APP_ModemInfoInit(void) { return 0; }
int CSBoard_CFG_Init(void) { return Done("CS bulletin-board store"); }
int APP_CFG_UserMenuRestoreDefaultInfo(void) { return 0; }

// ---------------------------------------------------------------- sound and picture
int APP_Audio_SetNoVideoMute(int, int) { return 0; }
int APP_Audio_GetAVC(int, int32_t* out) { return Zero(out, "automatic volume"); }
int APP_Audio_SetAVC(int, int32_t) { return 0; }
int APP_Audio_GetSurround(int, int32_t* out) { return Zero(out, "surround"); }
int APP_Audio_SetSurround(int, int32_t) { return 0; }
int APP_Audio_GetDTVSPDIFMode(int32_t* out) { return Zero(out, "S/PDIF mode"); }
int APP_Audio_SetDTVSPDIFMode(int32_t) { return 0; }
int APP_Audio_AfterTuneChan(int) { return 0; }
int APP_Audio_GetUserMute(int, int32_t* out) { return Zero(out, "user mute"); }
int APP_Audio_SetUserMute(int, int32_t) { return 0; }
int APP_Video_Init(void) { return Done("picture service"); }
int APP_Video_CheckStatus(int) { return 0; }
int APP_Video_AfterTuneChan(int) { return 0; }
int APP_Video_SetMPEGNR(int32_t) { return 0; }
int APP_Video_SetNoiseReduction(int32_t) { return 0; }
int APP_Video_SetDCI(int32_t) { return 0; }
int APP_Video_SetMovieMode(int32_t) { return 0; }
int APP_Video_SetDynamicBacklight(int32_t) { return 0; }
int APP_Video_GetBacklight(int32_t* out) { return Zero(out, "backlight"); }
int APP_Video_SetBacklight(int, int32_t) { return 0; }
int APP_Video_GetAspectRatio(int32_t* out) { return Zero(out, "aspect ratio"); }
int APP_Video_SetAspectRatio(int32_t) { return 0; }

// ---------------------------------------------------------------- inputs, background, information
int APP_Win_IsDTV(int) { return Corv_Ttk_Input_IsDTVID(Corv_Ttk_Input_GetCurSrcID(0)) ? 1 : 0; }
int APP_Win_IsTV(int) { return Corv_Ttk_Input_IsTVID(Corv_Ttk_Input_GetCurSrcID(0)) ? 1 : 0; }
void APP_BG_Init(void) { Note("background thread"); }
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
int APP_Banner_ShowCurEventInfo(const TTK_ChanStruct*, uint8_t) {
  Note("banner");
  return 0;
}

}  // extern "C"
