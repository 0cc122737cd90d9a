// The application's start-up and restore: brings the stores, the microcontroller, the broadcast
// stack (the TV toolkit's two phases) and the application's own services up in their order, then
// restores the last source and channel. Runs once on the main thread, before the UI exists.
//
// Only a null record stops the start-up: each step logs its own failure and the start-up goes on.
#include "APP_system.h"

#include <cstdio>
#include <cstring>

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
#include "APP_time.h"
#include "APP_video.h"
#include "InOut.h"
#include "Utility.h"
#include "VDL.h"
#include "VDLGpio.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "neighbours.h"

namespace {

// The toolkit's first phase takes 15 words: the record's reserved words 9 to 13, the panel type
// index, then the OSD geometry (record words 0 to 8). Its first six words are the display layer's
// start-up record, which the toolkit hands on as it is.
struct StartBlock {
  VDLStartParam display;  // words 0-5
  uint32_t geometry[9];   // words 6-14: Width, Height, BitPerPixel, OSDPlane, StartX, StartY, ZoomX, ZoomY, Flags
};
static_assert(sizeof(StartBlock) == 15 * 4, "the first-phase block is 15 words");

StartBlock BuildStartBlock(const AppInitParam& param) {
  StartBlock block;
  std::memset(&block, 0, sizeof block);
  uint32_t* words = reinterpret_cast<uint32_t*>(&block.display);
  static_assert(sizeof(VDLStartParam) == 6 * 4, "the display layer's start-up record is 6 words");
  for (int i = 0; i < 5; i++) words[i] = static_cast<uint32_t>(param.Reserved[i]);
  words[5] = static_cast<uint32_t>(param.PanelTypeIndex);
  const int32_t geometry[9] = {param.Width,  param.Height, param.BitPerPixel, param.OSDPlane, param.StartX,
                               param.StartY, param.ZoomX,  param.ZoomY,       param.Flags};
  for (int i = 0; i < 9; i++) block.geometry[i] = static_cast<uint32_t>(geometry[i]);
  return block;
}

// The restore record: 0, the start source (1000: the last one), 1000, the start channel (none:
// the last one), 0. The toolkit reads its first four words.
struct RestoreRecord {
  TTK_StartMode mode;
  uint32_t word4;
};

constexpr uint32_t kLastSource = 1000;
constexpr uint32_t kNotifyNoBanner = 0x200004;
constexpr uint32_t kWatchdogTimeout = 20;

// The toolkit's background services and the intervals the application gives them, in this order.
struct ServiceInterval {
  TTK_BGServiceId id;
  uint32_t msec;
};
constexpr ServiceInterval kServiceIntervals[] = {{3, 10000}, {1, 250}, {2, 1000}, {6, 1500}, {0, 600000}};

// Reads a stored value (0 when the read gives nothing) and hands it to the layer that applies it.
template <typename T = int32_t, typename Get, typename Set>
void Reapply(Get get, Set set) {
  T value = 0;
  get(&value);
  set(value);
}

}  // namespace

extern "C" {

int APP_SYS_InitMCUPhase(void) {
  int32_t watchdog_flag = 0;
  APP_FAC_GetWatchdogFlag(&watchdog_flag);
  int32_t watchdog = watchdog_flag * 256 + static_cast<int32_t>(kWatchdogTimeout);
  InOut_Ioctl(IOCTL_MCU_SET_WATCHDOG_ENABLE, &watchdog);
  APP_SYS_InitPowerOnMode();
  APP_Time_GetMCUUTCTime();
  APP_Burner_CheckMCUImageUpdate();
  return 0;
}

int APP_SYS_InitPhase1(void* block) {
  Corv_Ttk_SYS_Init_phase_1(static_cast<VDLStartParam*>(block));
  return 0;
}

void APP_SYS_FACSettingInit(void) {
  Reapply(APP_FAC_GetAudio_Prescale_I2SA_DIN, APP_FAC_SetAudio_Prescale_I2SA_DIN);
  Reapply(APP_FAC_GetAudio_Prescale_ADC, APP_FAC_SetAudio_Prescale_ADC);
  Reapply(APP_FAC_GetAudio_Prescale_DEMOD, APP_FAC_SetAudio_Prescale_DEMOD);
  Reapply(APP_FAC_GetAudio_Prescale_HeadPhone, APP_FAC_SetAudio_Prescale_HeadPhone);
  Reapply<uint8_t>(APP_FAC_GetAudio_OverModulation, [](uint8_t v) { return APP_FAC_SetAudio_OverModulation(v); });
  Reapply(APP_FAC_GetSpread, APP_FAC_SetSpread);
  Reapply(APP_FAC_GetSpreadValue, APP_FAC_SetSpreadValue);
  APP_FAC_LoadADCCalibValue();
  uint8_t aging = 0;
  APP_FAC_GetAgingMode(&aging);
  if (aging) APP_FAC_SetAgingMode(aging);
}

void APP_SYS_UserSettingInit(void) {
  Reapply([](int32_t* v) { return APP_Audio_GetAVC(0, v); }, [](int32_t v) { return APP_Audio_SetAVC(0, v); });
  Reapply([](int32_t* v) { return APP_Audio_GetSurround(0, v); }, [](int32_t v) { return APP_Audio_SetSurround(0, v); });
  APP_SYS_SetZipCode(APP_CFG_GetZipCode());
  APP_Video_SetMPEGNR(1);
  Reapply(APP_CFG_GetNoiseReduction, APP_Video_SetNoiseReduction);
  Reapply(APP_CFG_GetDCI, APP_Video_SetDCI);
  Reapply(APP_CFG_GetCinemaMode, APP_Video_SetMovieMode);
  Reapply(APP_CFG_GetDynamicBacklight, APP_Video_SetDynamicBacklight);
  int32_t backlight_curve[5] = {0, 0, 0, 0, 0};
  APP_FAC_GetBacklightData(backlight_curve);
  APP_FAC_SetPWMLowerLimit(backlight_curve[0]);
  Reapply(APP_Video_GetAspectRatio, APP_Video_SetAspectRatio);
  Reapply(APP_Video_GetBacklight, [](int32_t v) { return APP_Video_SetBacklight(0, v); });
  Reapply(APP_CFG_GetBSCSPower, APP_SYS_SetBSCSPower);
  APP_CFG_ResetEth();
  Reapply(APP_CFG_GetDTVSPDIFOutMode, [](int32_t v) { return Corv_Ttk_Audio_SetAudioOutMode(static_cast<uint32_t>(v)); });
}

void APP_SYS_DTVInfoInit(void) {
  CSBoard_CFG_Init();
  APP_ModemInfoInit();
}

int APP_SYS_Restore(void) {
  int32_t hotel_source = static_cast<int32_t>(kLastSource);
  TTK_ChanStruct hotel_channel;
  std::memset(&hotel_channel, 0, sizeof hotel_channel);
  APP_FAC_Hotel_Init(&hotel_source, &hotel_channel);

  RestoreRecord record;
  std::memset(&record, 0, sizeof record);
  record.mode.start_source = static_cast<uint32_t>(hotel_source);
  record.mode.unused2 = kLastSource;
  record.mode.start_chan = hotel_channel.ProgIndex != 0 ? &hotel_channel : nullptr;

  uint32_t cs_path = 0;
  Corv_Ttk_SYS_GetCurrentCSPath(&cs_path);
  APP_TRACE(1, "Current CS path = %u\n", cs_path);
  Corv_Ttk_CFG_RestoreSystem(&record.mode);

  TTK_ChanStruct current;
  if (APP_Win_IsTV(0) && APP_Chan_GetCurrentChan(0, &current) == 0) {
    APP_Video_AfterTuneChan(0);
    APP_Audio_AfterTuneChan(0);
  }
  return 0;
}

int APP_SYS_RestoreUserSetting(void) {
  int32_t mute = 0;
  APP_Audio_GetUserMute(0, &mute);
  if (mute) APP_Audio_SetUserMute(0, 0);
  APP_Time_SetSleepTime(0);
  if (VDLAudioMode.VolumeInit) VDLAudioMode.VolumeInit();
  int32_t hotel = 0;
  APP_FAC_Hotel_GetHotelMode(&hotel);
  if (!hotel) {
    for (uint32_t output = 0; output < 2; output++) {
      int32_t volume = 0;
      VDL_Ext_Audio_GetVolume(output, &volume);
      VDL_Ext_Audio_SetVolume(output, volume);
    }
  } else {
    APP_FAC_Hotel_AdjustVolData();
  }
  VDL_CFG_RestoreUserInfoDefault();
  return APP_CFG_UserMenuRestoreDefaultInfo();
}

int APP_SYS_Init(AppInitParam* param) {
  if (!param) {
    APP_TRACE(-1, "NULL pointer!!!\n");
    return -1;
  }
  std::printf("\nARIB APP version=1.0.0\n");
  debug_init(1);

  APP_Burner_Init();
  APP_FAC_Init();
  APP_Msg_Init();

  int32_t panel = 0;
  APP_FAC_GetPanelTypeIndex(&panel);
  APP_TRACE(1, "PanelTypeIndex = [%d]\n", panel);
  param->PanelTypeIndex = panel;
  APP_SYS_InitGraphicByPanelID(param);

  StartBlock block = BuildStartBlock(*param);
  APP_SYS_InitMCUPhase();
  APP_Burner_CheckKernalImageUpdate();
  APP_SYS_InitPhase1(&block);
  GPIO_SetBacklight_PwOn(0);
  Corv_Ttk_SYS_Init(static_cast<uint32_t>(param->ISDBTTSSource), static_cast<uint32_t>(param->ISDBTTSFormat),
                    static_cast<uint32_t>(param->BSTSSource), static_cast<uint32_t>(param->BSTSFormat), 16, 48,
                    static_cast<uint32_t>(param->OSDPlane), static_cast<uint32_t>(param->StartX),
                    static_cast<uint32_t>(param->StartY), static_cast<uint32_t>(param->Width),
                    static_cast<uint32_t>(param->Height));
  APP_FAC_RestoreVDLDefault();
  APP_CFG_Init();
  Corv_Ttk_SYS_InstallUICallback(APP_SYS_CallbackFunction);
  APP_Audio_SetNoVideoMute(0, 1);
  APP_SYS_Restore();
  Corv_Ttk_Data_InsallBMLDataReceveLogoHandler(APP_BMLDataReceiveLogoHandler);

  Corv_Ttk_BG_PauseAllService();
  for (const ServiceInterval& s : kServiceIntervals) Corv_Ttk_BG_SetServiceInterval(s.id, s.msec);
  APP_SYS_DTVInfoInit();
  APP_SYS_UserSettingInit();
  APP_SYS_FACSettingInit();
  APP_Video_Init();
  APP_CC_Init();
  APP_Msg_InitMail();
  APP_Time_Init();
  APP_BG_Init();
  Corv_Ttk_BG_ResumeAllService();

  APP_Video_CheckStatus(0);
  APP_SYS_SetBMLkeyMap();
  if (APP_Win_IsDTV(0)) APP_SYS_SetKeyToBML();
  APP_SYS_GetMACInfo();
  if (APP_Win_IsDTV(0)) {
    APP_Banner_ShowCurEventInfo(nullptr, 0);
  } else {
    APP_SYS_SendNotify(kNotifyNoBanner);
  }
  APP_SYS_CheckPowerOnMode();
  APP_SYS_CheckDTVSourceInitStatus();
  int32_t spdif = 0;
  APP_Audio_GetDTVSPDIFMode(&spdif);
  APP_Audio_SetDTVSPDIFMode(spdif);
  return 0;
}

}  // extern "C"
