// Power-on modes, the jobs the set wakes up for in stand-by, the false power-off and the SDTT
// monitor.
//
// The microcontroller tells at start-up why it powered the set: for viewing (0, 3) or for a job done
// with the screen and sound off (2 the programme guide, 5 receiver software, 6 the frequency lists,
// 7 and 8 the BS and CS logos). A job ends by going back to stand-by, which cuts the power; a power
// event while it runs stops it and resets the set through the microcontroller.
//
// The power key first only darkens the set (the false power-off): a one-shot UI timer on the
// platform's monotonic clock posts the real power-off (0x200027) after 60 s unless the key comes
// again. While the set is on, one download table monitor of the toolkit runs at a time (the SDTT
// monitor), moved on in turn among those the current source can receive.
//
// The power-on mode is read once on the main thread before anything reads it. The false power-off
// runs on the main thread; the background thread asks whether it is in force. The SDTT monitor is
// moved by the main thread and by the download notifications: its own lock.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "APP_audio.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_screen.h"
#include "APP_settings.h"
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

// Power-on modes.
constexpr int32_t kNoAnswer = -1;
constexpr int32_t kEpgDownload = 2;
constexpr int32_t kEsDownload = 5;
constexpr int32_t kFreqListDownload = 6;
constexpr int32_t kBsLogoDownload = 7;
constexpr int32_t kCsLogoDownload = 8;
constexpr int32_t kFirstUnknownMode = 9;

// Events.
constexpr unsigned kPowerKey = 0x100017;
// The microcontroller's power events 0x101200 .. 0x101206: 0x101200 and 0x101206 also end a false
// power-off; 0x101201 .. 0x101205 stop or ask for a stand-by job.
constexpr unsigned kMcuPowerOn = 0x101200;
constexpr unsigned kMcuStopJob = 0x101201;
constexpr unsigned kMcuJobKeysFirst = 0x101202;
constexpr unsigned kMcuJobKeysLast = 0x101204;
constexpr unsigned kMcuJobBusy = 0x101205;
constexpr unsigned kMcuPowerResume = 0x101206;
constexpr unsigned kBrowserPowerKey = 0x100083;

// Notifications.
constexpr uint32_t kResumed = 0x200004;
constexpr uint32_t kFalsePowerOff = 0x20002c;
constexpr uint32_t kPowerOffDue = 0x200027;
constexpr uint32_t kFalsePowerOffMs = 60000;

// Results of the toolkit's frequency-list download.
constexpr uint32_t kFreqDownloadFailed = 1;
constexpr uint32_t kFreqSameVersion = 4521;

constexpr uint32_t kNoHotelSource = 1000;
constexpr uint32_t kBlack = 0xFF000000u;

// SDTT monitor modes.
constexpr int kNoMonitor = 0;
constexpr int kEsMonitor = 1;
constexpr int kFreqMonitor = 2;
constexpr int kBsLogoMonitor = 3;
constexpr int kCsLogoMonitor = 4;

std::atomic<int32_t> g_power_on_mode{0};
std::atomic<uint32_t> g_standby_source{0};  // the source when the guide collection started
std::atomic<int> g_false_power_off_timer{0};

std::mutex g_sdtt_mutex;  // g_sdtt_mode and the toolkit's monitor calls, one move at a time
int g_sdtt_mode = kNoMonitor;

void Tell(unsigned int code, int32_t value) { InOut_Ioctl(code, &value); }

bool IsServiceMode(int32_t mode) {
  return mode == kEpgDownload || mode == kEsDownload || mode == kFreqListDownload || mode == kBsLogoDownload ||
         mode == kCsLogoDownload;
}

bool IsTvSource(uint32_t source) {
  return source == 110 || source == 111 || source == 113 || source == 154 || source == 155;
}

void PowerOff() { APP_Power_SetPowerMode(1); }

void MuteForJob() { APP_Audio_SetUserMute(0, 1); }

void SetMonitor(int mode, uint8_t on) {
  switch (mode) {
    case kEsMonitor: Corv_Ttk_SW_DownloadStart(on); break;
    case kFreqMonitor: Corv_Ttk_Freq_StartDownload(on, 0); break;
    case kBsLogoMonitor: Corv_Ttk_BSCSLogo_StartDownload(on, 1); break;
    case kCsLogoMonitor: Corv_Ttk_BSCSLogo_StartDownload(on, 2); break;
    default: break;
  }
}

// Whether the candidate monitor may run now, after `current` (ES and the two logo monitors share one
// section filter: one of them never follows another).
bool MonitorFits(int candidate, int current, bool auto_download) {
  switch (candidate) {
    case kEsMonitor: return auto_download;
    case kFreqMonitor: return APP_Win_IsISDB(0) != 0;
    case kBsLogoMonitor:
    case kCsLogoMonitor: {
      const int other = candidate == kBsLogoMonitor ? kCsLogoMonitor : kBsLogoMonitor;
      if (current == kEsMonitor || current == other) {
        APP_TRACE(1, "ES/BS logo/CS logo share the same filter.\n");
        return false;
      }
      return APP_Win_IsBSCS(0) != 0;
    }
    default: return false;
  }
}

int StartNextMonitorLocked() {
  int current = g_sdtt_mode;
  if (current > kCsLogoMonitor) current = kNoMonitor;
  APP_TRACE(1, "\033[31;1mCurMode is %d.\n\033[0m\n", current);
  const bool auto_download = APP_CFG_GetAutoDownLoad() != 0;
  int candidate = current + 1;
  int chosen = -1;
  for (int tries = 0; tries < 5 && chosen < 0; tries++) {
    if (candidate > kCsLogoMonitor) candidate = auto_download ? kEsMonitor : kFreqMonitor;
    if (MonitorFits(candidate, current, auto_download)) chosen = candidate;
    candidate++;
  }
  if (chosen < 0 || chosen == current) return 0;
  SetMonitor(current, 0);
  g_sdtt_mode = chosen;
  APP_TRACE(1, "Start SDTT mode:  mode = %d    \n", chosen);
  SetMonitor(chosen, 1);
  return 0;
}

// ---------------------------------------------------------------- the jobs of the service modes

// Mode 6: with a frequency change due (the repack flag) the stored lists are checked; otherwise they
// are downloaded. Powers off unless a download runs on.
void RunFreqListJob() {
  APP_TRACE(1, "Start FL download!\n");
  MuteForJob();
  APP_BG_EnterStandByFunctionMode();
  if (APP_CFG_GetRepackScheduleFlag()) {
    APP_CFG_SetFLDownloadTime(0);
    APP_CFG_SetRepackScheduleFlag(0);
    uint8_t overdue = 0;
    if (Corv_Ttk_Freq_Check(&overdue) != 0) {
      APP_TRACE(1, "Failed to check FL! set next FL time!\n");
      APP_CFG_SetRepackScheduleFlag(1);
      APP_SYS_UpdateCurrentAreaFreqUpInfo();
      APP_SYS_SetEffectiveFreqSchedule();
    } else {
      APP_TRACE(1, "Successful to update FL!!!!\n");
    }
    PowerOff();
    return;
  }
  APP_CFG_SetFLDownloadTime(0);
  const uint32_t result = Corv_Ttk_Freq_Download(1);
  if (result == kFreqDownloadFailed) {
    APP_TRACE(1, "Failed to download FL! Just power off!!!\n");
    // Tried today: the next try is today's date at midnight, which the stand-by moves to an hour on.
    AribDateTime today{};
    Corv_Ttk_Time_GetSystemTime(&today);
    today.hour = 0;
    today.min = 0;
    today.sec = 0;
    APP_Time_SetFreqListTime(today);
    PowerOff();
  } else if (result == kFreqSameVersion) {
    APP_TRACE(1, "Have downloaded FL! Same version!!!\n");
    PowerOff();
  }
}

void RunLogoJob(uint32_t logo_type) {
  const char* name = logo_type == 1 ? "BS" : "CS";
  APP_TRACE(1, "Start %s logo download!\n", name);
  MuteForJob();
  APP_BG_EnterStandByFunctionMode();
  if (Corv_Ttk_BSCSLogo_Download(logo_type, 1) != 0) {
    APP_TRACE(1, "Failed to %s logo download! Just power off!!!\n", name);
    PowerOff();
  }
}

// Stops the job of a service mode (the software download excepted) and resets through the
// microcontroller.
void StopJob(int32_t mode) {
  switch (mode) {
    case kFreqListDownload: Corv_Ttk_Freq_Download(0); break;
    case kBsLogoDownload: Corv_Ttk_BSCSLogo_Download(1, 0); break;
    case kCsLogoDownload: Corv_Ttk_BSCSLogo_Download(2, 0); break;
    case kEpgDownload:
      APP_SYS_CancelEPGUpdate();
      Corv_Util_Delay(200);
      break;
    default: break;
  }
  InOut_Ioctl(IOCTL_MCU_SET_AUTO_RESET, nullptr);
}

// An event in a service mode: -1 when it asks for the job already running (logged with `busy`).
int RefuseBusy(const char* busy) {
  APP_TRACE(1, "%s", busy);
  return -1;
}

int ServiceModeEvent(int32_t mode, unsigned event) {
  APP_TRACE(1, "Under Four stand-by power-on mode!  mode = %d  event = %x  \n", mode, event);
  const bool logo = mode == kBsLogoDownload || mode == kCsLogoDownload;
  if (event == kMcuStopJob) {
    if (mode == kEsDownload) return RefuseBusy("Already under ES download mode. \n");
  } else if (event >= kMcuJobKeysFirst && event <= kMcuJobKeysLast) {
    if (mode == kEsDownload) return RefuseBusy("Already under ES download mode.  \n");
    if (mode == kFreqListDownload) return RefuseBusy("Already under FREQ mode. \n");
    if (logo) return RefuseBusy("Already under BSCS Logo download mode.  \n");
  } else if (event == kMcuJobBusy) {
    if (mode == kEsDownload) return RefuseBusy("Already under ES download mode.  \n");
    if (mode == kFreqListDownload) return RefuseBusy("Already under FREQ  mode.  \n");
    if (logo) return RefuseBusy("Already under BSCS Logo download mode. \n");
    return RefuseBusy("Already under EPG download mode. \n");
  } else if (mode == kEsDownload) {
    if (Corv_Ttk_SW_DownloadStart(0) != 0) Corv_Util_Delay(10000);
    InOut_Ioctl(IOCTL_MCU_SET_AUTO_RESET, nullptr);
    return 0;
  }
  StopJob(mode);
  return 0;
}

// ---------------------------------------------------------------- false power-off

void EnterFalsePowerOff() {
  APP_TRACE(1, "\n\n ----------  false to poweroff ----------\n\n\n");
  APP_Screen_ShowColorCover(0, kBlack);
  APP_Audio_SetUserMute(0, 1);
  APP_Audio_SetSPDIFMute(1);
  APP_Audio_SetHeadPhoneUserMute(1);
  APP_BG_DisableService(0);

  GPIO_SetBacklight_PwOn(0);
  Corv_Util_Delay(200);
  APP_Video_SetLVDS(0);
  Corv_Util_Delay(50);
  GPIO_SetTCONOn(1);
  Tell(IOCTL_MCU_GPIO_LINE41, 1);

  APP_FAC_SetFacMMode(0);
  APP_SYS_SendNotify(kFalsePowerOff);
  if (APP_SYS_IsBMLFullScreen()) APP_SYS_RemoteKeyFlowControl(kBrowserPowerKey);

  Tell(IOCTL_MCU_SET_CUR_SOURCE_ID, APP_Input_GetInputSrcID(0));
  APP_Time_Store();
  APP_Time_SetAutoTurnOn2MCU();
  Tell(IOCTL_MCU_SET_POWER_STATE, 3);

  int handle = 0;
  APP_SYS_AddTimer(&handle, "Power-off for False Mode", kPowerOffDue, kFalsePowerOffMs, 0);
  g_false_power_off_timer.store(handle);
}

void ResumeFromFalsePowerOff() {
  APP_TRACE(1, "\n\n ----------  resume from flase poweroff ----------\n\n\n");
  // The power-off timer goes first: the resume waits two seconds, and a timer still set then could
  // post the power-off after the key that resumed (a key in the last seconds of the minute).
  int handle = g_false_power_off_timer.load();
  APP_SYS_DelTimer(&handle);
  InOut_Ioctl(IOCTL_MCU_DISABLE_WAKEUP, nullptr);
  GPIO_SetTCONOn(0);
  Corv_Util_Delay(50);
  APP_Video_SetLVDS(1);
  Tell(IOCTL_MCU_GPIO_LINE41, 0);
  APP_BG_EnableService(0);

  int32_t source = static_cast<int32_t>(kNoHotelSource);
  TTK_ChanStruct hotel_channel{};
  APP_FAC_Hotel_Init(&source, &hotel_channel);
  if (source == static_cast<int32_t>(kNoHotelSource)) {
    Corv_Util_Delay(1000);
  } else if (APP_Input_SetSource(0, source) == 0) {
    TTK_ChanStruct current{};
    if (IsTvSource(static_cast<uint32_t>(source)) && Corv_Ttk_Chan_GetCurrentChan(0, &current) == 0)
      APP_Chan_TuneChan(0, &current);
  } else {
    Corv_Util_Delay(1000);
  }

  Corv_Util_Delay(1000);
  GPIO_SetBacklight_PwOn(1);
  if (APP_Win_IsATV() || APP_BG_SignalIsGOOD(0)) APP_Screen_ShowColorCover(0, 0);

  APP_Audio_SetUserMute(0, 0);
  APP_Audio_SetSPDIFMute(0);
  APP_Audio_SetHeadPhoneUserMute(0);
  Tell(IOCTL_MCU_SET_POWER_STATE, 2);
  InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
  APP_SYS_SendNotify(kResumed);
  g_false_power_off_timer.store(0);
}

}  // namespace

extern "C" {

void APP_SYS_InitPowerOnMode(void) {
  int32_t mode = 0;
  int result = InOut_Ioctl(IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS, &mode);
  if (result == 0 && (mode >= kFirstUnknownMode || mode < 0)) {
    result = InOut_Ioctl(IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS, &mode);
    APP_TRACE(1, "\n  Get Mode Second Time:System is awakened up by mode: %d \n\n", mode);
  }
  if (result != 0) {
    APP_TRACE(-1, "Comunication error!!\n");
    mode = kNoAnswer;
  } else {
    APP_TRACE(1, "\n  System is awakened up by mode: %d \n\n", mode);
  }
  g_power_on_mode.store(mode);
}

int32_t APP_SYS_GetPowerOnMode(void) { return g_power_on_mode.load(); }

int APP_SYS_IsServiceMode(void) { return IsServiceMode(g_power_on_mode.load()) ? 1 : 0; }

void APP_SYS_CheckPowerOnMode(void) {
  APP_SYS_UpdateCurrentAreaFreqUpInfo();
  APP_SYS_SetEffectiveFreqSchedule();
  const int32_t mode = g_power_on_mode.load();
  switch (mode) {
    case 0:
    case 3:
      GPIO_SetBacklight_PwOn(1);
      APP_SYS_StartNextSDTTModeMonitor();
      return;
    case kEpgDownload:
      MuteForJob();
      Corv_Util_Delay(3000);
      APP_TRACE(1, "Start EPG download!\n");
      APP_SYS_StartEPGUpdate();
      APP_Video_SetSaveEnergy(1);
      return;
    case kEsDownload:
      APP_TRACE(1, "Start ES download!\n");
      MuteForJob();
      APP_BG_EnterStandByFunctionMode();
      Corv_Ttk_SW_DownloadStart(1);
      return;
    case kFreqListDownload:
      RunFreqListJob();
      return;
    case kBsLogoDownload:
      RunLogoJob(1);
      return;
    case kCsLogoDownload:
      RunLogoJob(2);
      return;
    default:
      std::printf("\n  !!!!!!!!!!!!System is awakened up by mode: %d !!!!!!!!!!!!!!!!!\n\n", static_cast<int>(mode));
      PowerOff();
      return;
  }
}

int APP_SYS_CheckPowerOnEvent(unsigned int code) {
  const int32_t mode = g_power_on_mode.load();
  if (IsServiceMode(mode)) return ServiceModeEvent(mode, code);
  if (code != kPowerKey && code != kMcuPowerOn && code != kMcuPowerResume) return 0;
  if (g_false_power_off_timer.load() != 0) {
    ResumeFromFalsePowerOff();
    return 0;
  }
  if (code == kPowerKey) EnterFalsePowerOff();
  return 0;
}

int APP_SYS_IsSystemInFalsePowerOffMode(void) { return g_false_power_off_timer.load() != 0 ? 1 : 0; }

int APP_SYS_StartEPGUpdate(void) {
  g_standby_source.store(Corv_Ttk_Input_GetCurSrcID(0));
  APP_BG_EnterStandByFunctionMode();
  return static_cast<int>(Corv_Ttk_Arib_StartEPGUpdate());
}

int APP_SYS_CancelEPGUpdate(void) {
  Corv_Ttk_Arib_StopEPGUpdate();
  APP_BG_LeaveStandByFunctionMode();
  return APP_SYS_RestoreFromStandByModes();
}

int APP_SYS_RestoreFromStandByModes(void) {
  const uint32_t source = g_standby_source.load();
  APP_TRACE(1, "Current source:%d...\n", static_cast<int>(source));
  const bool tv = IsTvSource(source);
  TTK_ChanStruct channel{};
  if (tv) Corv_Ttk_Chan_GetCurrentChan(0, &channel);
  APP_SYS_SetSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH, 1);
  const TTK_Result switched = Corv_Ttk_Input_SetSrcByID(0, source);
  APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH);
  if (switched != 0) {
    APP_TRACE(1, "Failed to switch source:%d...\n", static_cast<int>(source));
    return -1;
  }
  if (tv && APP_Chan_TTKTuneChan(0, &channel) != 0) {
    APP_TRACE(1, "Failed to tune chan=%d\n", static_cast<int>(channel.ProgIndex));
    return -1;
  }
  return 0;
}

int APP_SYS_StartNextSDTTModeMonitor(void) {
  std::lock_guard<std::mutex> lock(g_sdtt_mutex);
  return StartNextMonitorLocked();
}

int APP_SYS_RestartSDTTModeMonitor(void) {
  std::lock_guard<std::mutex> lock(g_sdtt_mutex);
  if (g_sdtt_mode >= kEsMonitor && g_sdtt_mode <= kCsLogoMonitor) SetMonitor(g_sdtt_mode, 0);
  g_sdtt_mode = kNoMonitor;
  return StartNextMonitorLocked();
}

int APP_SYS_GetAutoDownLoad(void) { return APP_CFG_GetAutoDownLoad(); }

int APP_SYS_SetAutoDownLoad(uint8_t on) { return APP_CFG_SetAutoDownLoad(on); }

int APP_SYS_GetEPGDownloadStatus(void) { return APP_CFG_GetEPGDownloadStatus(); }

int APP_SYS_SetEPGDownloadStatus(uint8_t on) {
  APP_CFG_SetEPGDownloadStatus(on);
  return APP_SYS_RestartSDTTModeMonitor();
}

}  // extern "C"
