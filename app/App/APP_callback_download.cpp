// The application's side of the broadcast downloads: the download-trigger table's results (the
// wake-up times of the frequency-list and logo downloads), the receiver software's announcements
// (whether it is wanted and when to fetch it), the download's progress (the image buffer, the burn of
// the received image, the return to stand-by), the frequency-list and logo results, and the notice
// mail that tells the user something changed.
//
// Everything runs on the thread that raised the toolkit's report. Nothing here keeps state or takes
// a lock: the toolkit's download-time and restart calls raise the status report again on the same
// thread before they return, and the services called keep their own locks.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "APP_Burner.h"
#include "APP_callback.h"
#include "APP_config.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "InOut.h"
#include "app_assert.h"
#include "app_trace.h"
#include "callback_internal.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

// The notice mails' texts (EUC-JP), by mail kind.
const char* const DownloadMailStrings[4] = {
    // 本機のソフトウェアがバージョンアップされました。
    "\xcb\xdc\xb5\xa1\xa4\xce\xa5\xbd\xa5\xd5\xa5\xc8\xa5\xa6\xa5\xa7\xa5\xa2\xa4\xac\xa5\xd0\xa1\xbc\xa5\xb8\xa5"
    "\xe7\xa5\xf3\xa5\xa2\xa5\xc3\xa5\xd7\xa4\xb5\xa4\xec\xa4\xde\xa4\xb7\xa4\xbf\xa1\xa3",
    // ご覧になれないチャンネルがある時は、初期設定の地上・BS・110度CSデジタル自動設定の初期スキャンを
    // 行ってください。
    "\xa4\xb4\xcd\xf7\xa4\xcb\xa4\xca\xa4\xec\xa4\xca\xa4\xa4\xa5\xc1\xa5\xe3\xa5\xf3\xa5\xcd\xa5\xeb\xa4\xac\xa4"
    "\xa2\xa4\xeb\xbb\xfe\xa4\xcf\xa1\xa2\xbd\xe9\xb4\xfc\xc0\xdf\xc4\xea\xa4\xce\xc3\xcf\xbe\xe5\xa1\xa6"
    "BS\xa1\xa6"
    "110\xc5\xd9"
    "CS\xa5\xc7\xa5\xb8\xa5\xbf\xa5\xeb\xbc\xab\xc6\xb0\xc0\xdf\xc4\xea\xa4\xce\xbd\xe9\xb4\xfc\xa5\xb9\xa5\xad\xa5"
    "\xe3\xa5\xf3\xa4\xf2\xb9\xd4\xa4\xc3\xa4\xc6\xa4\xaf\xa4\xc0\xa4\xb5\xa4\xa4\xa1\xa3",
    // 放送局のロゴが更新されました。 (BS)
    "\xca\xfc\xc1\xf7\xb6\xc9\xa4\xce\xa5\xed\xa5\xb4\xa4\xac\xb9\xb9\xbf\xb7\xa4\xb5\xa4\xec\xa4\xde\xa4\xb7\xa4"
    "\xbf\xa1\xa3",
    // 放送局のロゴが更新されました。 (CS)
    "\xca\xfc\xc1\xf7\xb6\xc9\xa4\xce\xa5\xed\xa5\xb4\xa4\xac\xb9\xb9\xbf\xb7\xa4\xb5\xa4\xec\xa4\xde\xa4\xb7\xa4"
    "\xbf\xa1\xa3",
};
// %d年%d月%d日 and two blanks
const char kMailDate[] = "%d\xc7\xaf%d\xb7\xee%d\xc6\xfc  ";
// 地上デジタル放送でチャンネル変更が予定されています
const char kMailRepackLine[] =
    "\xc3\xcf\xbe\xe5\xa5\xc7\xa5\xb8\xa5\xbf\xa5\xeb\xca\xfc\xc1\xf7\xa4\xc7\xa5\xc1\xa5\xe3\xa5\xf3\xa5\xcd\xa5"
    "\xeb\xca\xd1\xb9\xb9\xa4\xac\xcd\xbd\xc4\xea\xa4\xb5\xa4\xec\xa4\xc6\xa4\xa4\xa4\xde\xa4\xb9\n";
// 予定期間:%d年%d月%d日-%d年%d月%d日 and an empty line
const char kMailPeriod[] =
    "\xcd\xbd\xc4\xea\xb4\xfc\xb4\xd6:%d\xc7\xaf%d\xb7\xee%d\xc6\xfc-%d\xc7\xaf%d\xb7\xee%d\xc6\xfc\n\n";

constexpr uint32_t kNewMailNotice = 0x200030;
constexpr uint32_t kDownloadScheduledNotice = 0x200012;
constexpr uint32_t kSdttTimeout = 4513;
constexpr int kStandBy = 1;
constexpr int32_t kSoftwareDownloadMode = 5;
constexpr int32_t kFreqListDownloadMode = 6;
constexpr int kMailSoftware = 0;
constexpr int kMailRepack = 1;
constexpr int kMailBSLogo = 2;
constexpr int kMailCSLogo = 3;

const char* const kStatusNames[9] = {
    "_TTK_DOWNLOAD_INIT_",      "_TTK_DOWNLOAD_START_",   "_TTK_DOWNLOAD_SET_TIME_",
    "_TTK_DOWNLOAD_ARRIVE_TIME_", "_TTK_DOWNLOAD_GATHERING_", "_TTK_DOWNLOAD_BURNING_",
    "_TTK_DOWNLOAD_FINISH_",    "_TTK_DOWNLOAD_TIMEOUT_", "_TTK_DOWNLOAD_FAILURE_",
};

// The set woke from stand-by for a download or the guide collection.
bool InStandByJob(int32_t mode) { return mode == 2 || (mode >= 5 && mode <= 8); }

void BackToStandBy() { APP_Power_SetPowerMode(kStandBy); }

void SendUpdateState(int32_t state) { InOut_Ioctl(IOCTL_MCU_SET_SW_UPDATE_STATE, &state); }

// "/dev/mtd" and a device number, nothing else.
bool IsFlashDevice(const char* device) {
  static const char kPrefix[] = "/dev/mtd";
  const size_t prefix = sizeof kPrefix - 1;
  if (std::strncmp(device, kPrefix, prefix) != 0 || device[prefix] == '\0') return false;
  for (const char* c = device + prefix; *c; c++)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The size of the image the toolkit collected into the buffer: its flagged modules, one after the
// other from the buffer's start (0 while it holds none).
uint64_t CollectedImageSize() {
  if (!gDLCompatibility.modules) return 0;
  uint32_t count = gDLCompatibility.module_count;
  if (count > TTK_DL_MAX_MODULES) count = TTK_DL_MAX_MODULES;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; i++)
    if (gDLModule[i].download_flag == 1) total += gDLModule[i].size;
  return total;
}

// Writes the received image to the next image area. The image is burned only when the toolkit
// collected exactly the announced size into the buffer and the flag file named a flash device for
// the area; anything else is a failed burn. 0, or -1.
int BurnReceivedImage() {
  // The chosen device, copied at once (the system module may choose again on another thread).
  char device[APP_SYS_ES_DEVICE_NAME_SIZE] = "";
  if (const char* chosen = APP_SYS_GetESDeviceName())
    std::memcpy(device, chosen, strnlen(chosen, sizeof device - 1));
  uint8_t* buffer = APP_SYS_GetESBuffer();
  const uint32_t announced = APP_SYS_GetESBufferSize();
  const uint64_t collected = CollectedImageSize();
  if (!IsFlashDevice(device)) {
    APP_TRACE(-1, "No flash device for the software image (\"%s\"); not burned\n", device);
    return -1;
  }
  if (!buffer || announced == 0 || collected != announced) {
    APP_TRACE(-1, "Software image of %llu bytes against %u announced (buffer %s); not burned\n",
              static_cast<unsigned long long>(collected), announced, buffer ? "set" : "none");
    return -1;
  }
  return APP_Burner_BurnNand(device, buffer, announced);
}

// A mail's text put together piece by piece with bounded formatting: a piece that does not fit
// marks the text as overflowed and nothing more is added.
struct MailText {
  char bytes[sizeof(APP_MailRecord::text) + 1] = {};  // the text may fill the record's text whole
  size_t length = 0;
  bool overflow = false;

  __attribute__((format(printf, 2, 3))) void Add(const char* format, ...) {
    if (overflow) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(bytes + length, sizeof bytes - length, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof bytes - length)
      overflow = true;
    else
      length += static_cast<size_t>(n);
  }
  bool Fits() const { return !overflow && length <= sizeof(APP_MailRecord::text); }
};

AribDateTime HeldDownloadTime() {
  uint16_t year = 0, month_day = 0, week_hour = 0, min_sec = 0;
  AribDateTime held{};
  if (Corv_Ttk_SW_DownloadGetTime(&year, &month_day, &week_hour, &min_sec) != 0) return held;
  held.year = year;
  held.month = static_cast<uint8_t>(month_day >> 8);
  held.day = static_cast<uint8_t>(month_day);
  held.week = static_cast<uint8_t>(week_hour >> 8);
  held.hour = static_cast<uint8_t>(week_hour);
  held.min = static_cast<uint8_t>(min_sec >> 8);
  held.sec = static_cast<uint8_t>(min_sec);
  return held;
}

// Earliest first; entries that start at the same time keep their order.
void SortSchedule(TTK_SWSchedule* entries, uint32_t count) {
  for (uint32_t i = 1; i < count; i++) {
    const TTK_SWSchedule entry = entries[i];
    uint32_t j = i;
    for (; j > 0 && Corv_Ttk_Time_CompareTime(&entries[j - 1].start, &entry.start) > 0; j--)
      entries[j] = entries[j - 1];
    entries[j] = entry;
  }
}

bool VersionWanted(uint8_t indicator, uint16_t current, uint16_t target) {
  switch (indicator) {
    case 1:
      return current >= target;
    case 2:
      return current <= target;
    case 3:
      return current == target;
    default:
      return true;
  }
}

void RestartDownloadWatch() {
  APP_TRACE(1, "\033[31;1mDownload version isn't match!\033[0m\n");
  if (Corv_Ttk_SW_DownloadReStart() != 0) APP_TRACE(1, "Restart download failure.\n");
}

}  // namespace

extern "C" {

int APP_Arib_DownMailNotify(int kind) {
  APP_MailRecord mail;
  std::memset(&mail, 0, sizeof mail);
  AribDateTime now{};
  Corv_Ttk_Time_GetSystemTime(&now);
  mail.year = now.year;
  mail.month = now.month;
  mail.day = now.day;
  mail.hour = now.hour;
  mail.minute = now.min;
  mail.second = now.sec;

  MailText text;
  if (kind == kMailSoftware || kind == kMailBSLogo || kind == kMailCSLogo) {
    text.Add(kMailDate, now.year, now.month, now.day);
    text.Add("%s", DownloadMailStrings[kind]);
  } else if (kind == kMailRepack) {
    AribDateTime start{}, end{};
    APP_SYS_GetFreqUpStartTime(&start);
    APP_SYS_GetFreqUpEndTime(&end);
    text.Add(kMailDate, now.year, now.month, now.day);
    text.Add("%s", kMailRepackLine);
    text.Add(kMailPeriod, start.year, start.month, start.day, end.year, end.month, end.day);
    text.Add("%s", DownloadMailStrings[kMailRepack]);
  } else {
    APP_TRACE(-1, "Not find down load service!!\n");
    return -1;
  }

  if (text.Fits()) {
    std::memcpy(mail.text, text.bytes, text.length);
    mail.length = static_cast<uint32_t>(text.length);
  } else {
    APP_TRACE(-1, "mail data overflow\n");
  }
  if (Mail_CFG_SaveNewEmail(mail) != 0) return -1;
  APP_SYS_SendNotify(kNewMailNotice);
  return 0;
}

void APP_Arib_NotifySDTTResult(const TTK_SDTTResult* result) {
  if (!result) {
    APP_ASSERT_PRINT("pParam");
    return;
  }
  const int32_t mode = APP_SYS_GetPowerOnMode();
  APP_TRACE(1, "\n\n _SDTT_RESULT_INFO_. pParam->SDTTInfoParam.SDTTInfo->result=%d\n\n", result->result);
  if (result->result == 0) {
    AribDateTime today{};
    if (APP_Time_GetTime(&today) != 0) {
      APP_TRACE(-1, "No time for the download's power-on time\n");
      return;
    }
    today.hour = 0;
    today.min = 0;
    today.sec = 0;
    if (result->maker_id != 0xFF) return;
    switch (result->model_id) {
      case 0xF7:
      case 0xF8:
        APP_CFG_SetRepackScheduleFlag(0);
        APP_Time_SetFreqListTime(today);
        APP_TRACE(1, "\n\n _SDTT_RESULT_INFO_ set FL poweron time!\n\n");
        break;
      case 0xFE:
        APP_Time_SetBSLogoTime(today);
        APP_TRACE(1, "\n\n _SDTT_RESULT_INFO_ set BSLogo poweron time!\n\n");
        break;
      case 0xFC:
        APP_Time_SetCSLogoTime(today);
        APP_TRACE(1, "\n\n _SDTT_RESULT_INFO_ set CSLogo poweron time!\n\n");
        break;
      default:
        break;
    }
  } else if (result->result == kSdttTimeout) {
    if (InStandByJob(mode))
      BackToStandBy();
    else
      APP_SYS_StartNextSDTTModeMonitor();
  }
}

void APP_Arib_NotifyDownloadSchedule(const TTK_SWDownloadInfo* info) {
  if (!info) {
    APP_ASSERT_PRINT("pParam");
    return;
  }
  if (InStandByJob(APP_SYS_GetPowerOnMode())) {
    APP_TRACE(-1, "in other mode\n");
    return;
  }
  if (APP_CFG_GetAutoDownLoad() == 0) {
    APP_TRACE(1, "user set want to skip it\n");
    return;
  }
  TTK_SWDownloadInfo announced;
  std::memcpy(&announced, info, sizeof announced);
  const char* version = APP_SYS_GetESFirmwareVersion();
  const uint16_t current = static_cast<uint16_t>(std::atoi(version ? version : ""));
  APP_TRACE(1, "CurrentFWVersion = %d\n", current);
  if (!VersionWanted(announced.version_indicator, current, announced.target_version)) {
    RestartDownloadWatch();
    return;
  }

  AribDateTime now{};
  Corv_Ttk_Time_GetSystemTime(&now);
  APP_TRACE(1, "\033[31;1mCurrent time:%d-%d-%d[%d:%d:%d].\033[0m\n", now.year, now.month, now.day, now.hour, now.min,
            now.sec);
  // Only the entries the schedule holds take part: those past its count are not the announcement's.
  const uint32_t entries = announced.schedule_num < TTK_SW_SCHEDULES ? announced.schedule_num : TTK_SW_SCHEDULES;
  SortSchedule(announced.schedules, entries);
  APP_TRACE(1, "downloadSchedule.schedule_num = %d\n", announced.schedule_num);
  for (uint32_t i = 0; i < entries; i++) {
    const AribDateTime& t = announced.schedules[i].start;
    APP_TRACE(2, "\033[31;1mSet download time:%d-%d-%d[%d:%d:%d].\033[0m\n", t.year, t.month, t.day, t.hour, t.min, t.sec);
  }

  uint32_t first = 0;
  while (first < entries && Corv_Ttk_Time_CompareTime(&announced.schedules[first].start, &now) <= 0) first++;
  if (first == entries) {
    if (announced.schedule_num <= TTK_SW_SCHEDULES) RestartDownloadWatch();
    return;
  }
  const AribDateTime start = announced.schedules[first].start;
  const AribDateTime held = HeldDownloadTime();
  if (Corv_Ttk_Time_CompareTime(&start, &held) == 0) return;
  const AribDateTime next = first + 1 < entries ? announced.schedules[first + 1].start : start;
  APP_TRACE(2, "\033[31;1mSet download time:%d-%d-%d,%d-%d-%d.\033[0m\n", start.year, start.month, start.day, start.hour,
            start.min, start.sec);
  Corv_Ttk_SW_DownloadSetTime(start);
  APP_Time_SetESDownloadTime(start, next);
  APP_TRACE(1, "software_size=%d\n", announced.total_size);
  APP_Burber_SaveSoftwaresize(announced.total_size);
  APP_SYS_SendNotify(kDownloadScheduledNotice);
}

void APP_Arib_NotifyDownloadStatus(uint32_t status) {
  if (status > _TTK_DOWNLOAD_FAILURE_) return;
  APP_TRACE(1, "\033[31;1m %s.\033[0m\n", kStatusNames[status]);
  switch (status) {
    case _TTK_DOWNLOAD_ARRIVE_TIME_:
      if (APP_SYS_GetPowerOnMode() != kSoftwareDownloadMode) return;
      if (APP_SYS_AllocateMemForES() != 0) {
        BackToStandBy();
        return;
      }
      APP_Select_ESDownload(1);
      return;
    case _TTK_DOWNLOAD_BURNING_:
      SendUpdateState(0);
      if (BurnReceivedImage() == -1) {
        APP_SYS_FreeMemForES();
        APP_TRACE(-1, "\033[31;1mFailed to burn flash!!!!!.\033[0m\n");
        SendUpdateState(1);
        BackToStandBy();
      }
      return;
    case _TTK_DOWNLOAD_FINISH_:
      APP_SYS_FreeMemForES();
      APP_SYS_ChangeWorkdirImageFlag();
      APP_Burber_EnableMCUVersionCheck(1);
      APP_Burber_EnableKernalVersionCheck(1);
      APP_Burber_SetClearEITFlag(1);
      APP_CFG_SetESDownloadTime(0);
      APP_Burber_SaveSoftwaresize(0);
      SendUpdateState(1);
      APP_Arib_DownMailNotify(kMailSoftware);
      BackToStandBy();
      return;
    case _TTK_DOWNLOAD_TIMEOUT_:
    case _TTK_DOWNLOAD_FAILURE_:
      APP_SYS_FreeMemForES();
      APP_TRACE(-1, "\033[31;1mSoftware download failed (%s).\033[0m\n", kStatusNames[status]);
      SendUpdateState(1);
      BackToStandBy();
      return;
    default:
      return;
  }
}

void APP_Arib_NotifyFreqListUpdate(uint8_t* update, uint32_t type) {
  if (!update) {
    APP_ASSERT_PRINT("pParam->freqListUpdateParam.bUpdate");
    return;
  }
  APP_TRACE(1, "\n\n _FREQ_UPDATE. pParam->freqListUpdateParam.updateType=%d\n\n", type);
  int32_t setting = 0;
  APP_SYS_GetRepackChannelStatus(&setting);
  if (APP_SYS_GetPowerOnMode() == kFreqListDownloadMode && setting == 0) {
    *update = 1;
    APP_TRACE(1, "\n\n _FREQ_UPDATE. pParam->freqListUpdateParam.bUpdate=%d User RepackChannelStatus setting= %d \n\n",
              *update, setting);
  } else {
    *update = 0;
    APP_TRACE(1,
              "\n\n _FREQ_UPDATE. pParam->freqListUpdateParam.bUpdate=%d User RepackChannelStatus setting = %d Maybe "
              "Disabled by User !\n\n",
              *update, setting);
  }
}

void APP_Arib_NotifyFreqDownStatus(uint32_t status) {
  APP_TRACE(1, "\n\n _FREQ_DOWN_STATUS. pParam->freqDownStatusParam.freqDownStatus=%d\n\n", status);
  if (status == 0) {
    APP_CFG_SetRepackScheduleFlag(1);
    if (APP_SYS_UpdateCurrentAreaFreqUpInfo() == 0) {
      APP_SYS_SetEffectiveFreqSchedule();
      int32_t setting = 0;
      APP_SYS_GetRepackChannelStatus(&setting);
      APP_TRACE(1, "\n\n Get user repack setting = %d  \n\n", setting);
      if (setting != 2) {
        APP_TRACE(1, "\n\n _SDTT_RESULT_INFO_   Add Mail!\n\n");
        APP_Arib_DownMailNotify(kMailRepack);
      }
    }
  }
  if (APP_SYS_GetPowerOnMode() == kFreqListDownloadMode) {
    APP_SYS_SetEffectiveFreqSchedule();
    BackToStandBy();
  }
}

void APP_Arib_NotifyBSCSLogoStatus(uint32_t ret, uint32_t kind) {
  APP_TRACE(1, "\n\n _BSCSLOGO_UPDATE_STATUS. pParam->bscslogoUpdateStatus.ret=%d\n\n", ret);
  if (ret == 0) {
    if (kind == 1) APP_Arib_DownMailNotify(kMailBSLogo);
    if (kind == 2) APP_Arib_DownMailNotify(kMailCSLogo);
  }
  const int32_t mode = APP_SYS_GetPowerOnMode();
  if (mode == 7 || mode == 8) BackToStandBy();
}

}  // extern "C"
