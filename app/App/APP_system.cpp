// The application's start-up and restore: brings the stores, the microcontroller, the broadcast
// stack (the TV toolkit's two phases) and the application's own services up in their order, then
// restores the last source and channel. Runs once on the main thread, before the UI exists.
//
// Only a null record stops the start-up: each step logs its own failure and the start-up goes on.
//
// Also here: the receiver-software download's buffer and the choice of the image area it is written
// to (the end of the file).
#include "APP_system.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "APP_Burner.h"
#include "APP_Information.h"
#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_cc.h"
#include "APP_callback.h"
#include "APP_channel.h"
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
#include "platform/files.h"
#include "platform/netctl.h"
#include "platform/paths.h"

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

// ---------------------------------------------------------------- receiver-software buffer and
// image areas: the download's buffer, the flag file of the image area in use, the device chosen.
namespace {

constexpr int32_t kESDownloadPowerOnMode = 5;
constexpr size_t kFlagFileLimit = 4096;  // three short lines; anything longer is not a flag file
const char* const kAreaInUse[2] = {"WORKDIRBUFFER=0", "WORKDIRBUFFER=1"};

std::mutex g_es_mutex;  // everything below
uint8_t* g_es_buffer = nullptr;
char g_es_device[APP_SYS_ES_DEVICE_NAME_SIZE];
// The flag file as last read whole: the line 1 that makes the other area the one in use, and the
// two device lines as they were read (line ends included).
bool g_flag_read = false;
std::string g_next_area;
std::string g_device_lines[2];

// A line without its line end ("\n", or "\r\n").
std::string WithoutLineEnd(const std::string& line) {
  size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') end--;
  if (end > 0 && line[end - 1] == '\r') end--;
  return line.substr(0, end);
}

// The device after the first "=" of a device line: "/dev/mtd" and a number, else "".
std::string DeviceOf(const std::string& line) {
  const std::string text = WithoutLineEnd(line);
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return "";
  const std::string device = text.substr(eq + 1);
  static const std::string kPrefix = "/dev/mtd";
  if (device.size() <= kPrefix.size() || device.size() >= APP_SYS_ES_DEVICE_NAME_SIZE ||
      device.compare(0, kPrefix.size(), kPrefix) != 0)
    return "";
  for (size_t i = kPrefix.size(); i < device.size(); i++)
    if (device[i] < '0' || device[i] > '9') return "";
  return device;
}

}  // namespace

extern "C" {

int APP_SYS_AllocateMemForES(void) {
  const uint32_t size = APP_Burner_GetSoftwaresize();
  std::lock_guard<std::mutex> lock(g_es_mutex);
  if (g_es_buffer) {
    APP_TRACE(-1, "Already allocated memory for ES!!!\n");
    return 0;
  }
  if (size > APP_SYS_ES_BUFFER_LIMIT) {
    APP_TRACE(-1, "Software size is more than partition size!!!\n");
    return -1;
  }
  g_es_buffer = static_cast<uint8_t*>(Corv_Util_Malloc("ES", size, __FILE__, __LINE__));
  if (!g_es_buffer) {
    APP_TRACE(-1, "Failed to allocate memory for ES!!!\n");
    return -1;
  }
  APP_TRACE(1, "Success to allocate memory(%u)\n", size);
  return 0;
}

int APP_SYS_FreeMemForES(void) {
  std::lock_guard<std::mutex> lock(g_es_mutex);
  if (!g_es_buffer) {
    APP_TRACE(1, "Already released memory for ES!!!\n");
    return 0;
  }
  Corv_Util_Free(g_es_buffer);
  g_es_buffer = nullptr;
  return 0;
}

uint8_t* APP_SYS_GetESBuffer(void) {
  std::lock_guard<std::mutex> lock(g_es_mutex);
  return g_es_buffer;
}

uint32_t APP_SYS_GetESBufferSize(void) { return APP_Burner_GetSoftwaresize(); }

const char* APP_SYS_GetESDeviceName(void) {
  std::lock_guard<std::mutex> lock(g_es_mutex);
  return g_es_device;
}

// The flag file is read whole (bounded) and taken by whole lines: only a line end is stripped, line
// 1 must be one of the two area strings exactly, and the device must be a flash device path.
int APP_SYS_GetNextImageBufferDevice(char out[APP_SYS_ES_DEVICE_NAME_SIZE]) {
  if (!out) return 0;
  out[0] = '\0';
  {
    std::lock_guard<std::mutex> lock(g_es_mutex);
    g_flag_read = false;  // the flag file is rewritten only from a read that succeeded
  }
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(plat::Path(APP_SYS_WORKDIR_FLAG_FILE), bytes, kFlagFileLimit)) {
    APP_TRACE(1, "\n\n---  Open  File  failed ----\n\n");
    return 0;
  }
  std::string lines[3];
  size_t at = 0;
  int count = 0;
  const std::string text(bytes.begin(), bytes.end());
  while (count < 3 && at < text.size()) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines[count++] = text.substr(at, next - at);
    at = next;
  }
  if (count < 3) {
    APP_TRACE(1, "\n\n---  Open  File  failed ----\n\n");
    return 0;
  }
  const std::string in_use = WithoutLineEnd(lines[0]);
  int area = -1;
  if (in_use == kAreaInUse[0]) area = 0;
  if (in_use == kAreaInUse[1]) area = 1;
  if (area < 0) return 0;
  // Area 0 in use: the next one is area 1 (line 3); area 1 in use: area 0 (line 2).
  const std::string device = DeviceOf(lines[area == 0 ? 2 : 1]);
  if (device.empty()) return 0;
  std::memcpy(out, device.c_str(), device.size() + 1);
  {
    std::lock_guard<std::mutex> lock(g_es_mutex);
    g_flag_read = true;
    g_next_area = kAreaInUse[1 - area];
    g_device_lines[0] = lines[1];
    g_device_lines[1] = lines[2];
  }
  APP_TRACE(1, "-----s_NextBufferString = %s  next_device = %s   --------\n", kAreaInUse[1 - area], out);
  return 1;
}

int APP_SYS_ChangeWorkdirImageFlag(void) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(g_es_mutex);
    if (!g_flag_read) {
      APP_TRACE(-1, "No image area was read from %s\n", APP_SYS_WORKDIR_FLAG_FILE);
      return 0;
    }
    text = g_next_area + "\n" + g_device_lines[0] + g_device_lines[1];
  }
  if (!plat::WriteFileAtomic(plat::Path(APP_SYS_WORKDIR_FLAG_FILE), text.data(), text.size(), 0644)) {
    APP_TRACE(1, "\n\n---  Open  File  failed ----\n\n");
    return 0;
  }
  return 1;
}

int APP_Select_ESDownload(int use_next) {
  uint8_t* buffer = APP_SYS_GetESBuffer();
  if (!buffer) {
    APP_TRACE(-1, "No memory for ES\n");
    return -1;
  }
  if (APP_SYS_GetPowerOnMode() != kESDownloadPowerOnMode || !APP_CFG_GetAutoDownLoad()) return -1;
  char device[APP_SYS_ES_DEVICE_NAME_SIZE] = "";
  if (use_next) {
    APP_SYS_GetNextImageBufferDevice(device);
    {
      std::lock_guard<std::mutex> lock(g_es_mutex);
      std::memcpy(g_es_device, device, sizeof g_es_device);
    }
    APP_TRACE(1, "nextDevice = %s   \n", device);
  }
  return static_cast<int>(
      Corv_Ttk_SW_SelectDownload(use_next ? 1 : 0, buffer, APP_SYS_GetESBufferSize()));
}

}  // extern "C"

// ---------------------------------------------------------------- the MAC address kept for the UI
namespace {
std::mutex g_mac_mutex;
uint8_t g_mac[6];  // eth0's address as last read (all zero until then)
}  // namespace

extern "C" {

void APP_SYS_GetMACInfo(void) {
  uint8_t mac[6];
  const int error = plat::GetNetCtl().GetHwAddress("eth0", mac);
  if (error != 0) {
    APP_TRACE(-1, "eth0 hardware address not read: %s\n", std::strerror(error));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mac_mutex);
    std::memcpy(g_mac, mac, sizeof g_mac);
  }
  APP_TRACE(1, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

int APP_SYS_GetMACAddress(int n) {
  if (n < 0 || n > 5) return 0;
  std::lock_guard<std::mutex> lock(g_mac_mutex);
  return g_mac[n];
}

}  // extern "C"
