// Time keeping and wake-up schedules. The toolkit keeps the running clock; this module records where
// the clock came from (a broadcast TOT or the microcontroller's clock), restores it from the
// microcontroller at start-up, writes it back and programs the microcontroller's wake-ups before
// stand-by (automatic power-on, the daily programme-guide download, the receiver software, the
// frequency lists and the BS and CS broadcaster logos), keeps the download times the broadcast
// announced and works out the next guide download from the factory's three daily slots.
//
// Seconds are those of the toolkit's local date-time taken as UTC: timegm and gmtime_r on 64-bit
// values, never the host's zone, so a set whose host runs under summer time or any zone other than
// UTC programs the same wake-ups (the microcontroller link converts them back with gmtime_r).
//
// Threads: the announced-time setters and the TOT notification run on the toolkit's callback threads,
// the UI's calls on the main thread, the background thread reads the sleep timer and the power-off
// mode. The module's state is under one mutex (the sleep timer is an atomic); it is never held across
// a call out of this file: the toolkit, the settings stores and the microcontroller link may take
// locks of their own and call back.
#include "APP_time.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_scan.h"
#include "APP_settings.h"
#include "InOut.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "time_internal.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr uint32_t kNotifySoftwareDownload = 0x200012;  // a software download is scheduled
constexpr int64_t kPowerOnMargin = 5;                   // a power-on closer than this moves a day on
constexpr int64_t kEsLead = 120;                        // the software download wakes 2 minutes early
constexpr int64_t kEsMessageLead = 180;                 // the UI's message names a time 3 minutes early
constexpr int64_t kEpgLate = 3600;                      // a guide slot passed by up to an hour runs soon
constexpr int64_t kEpgSoon = 3000;                      // ... this long from now
constexpr int64_t kEpgDelay = 300;                      // a guide slot due within 5 minutes waits 5
constexpr int64_t kFreqListRetry = 3600;                // a passed frequency-list time: one hour from now
constexpr int64_t kBsLogoLead = 1800;                   // the logo downloads wake before a guide download
constexpr int64_t kCsLogoLead = 900;

struct Announced {
  bool valid = false;
  AribDateTime time{};
};

struct TimeState {
  int32_t mcu_seconds = 0;
  bool mcu_read = false;      // the microcontroller's clock was read (a failed read leaves it unset)
  bool tot_time = false;      // a TOT was converted
  bool mcu_time = false;      // the clock was taken from the microcontroller
  bool download_checked = false;
  bool es_valid = false;
  AribDateTime es[2]{};       // first and second announced software download start
  AribDateTime es_message{};  // result record of APP_Time_GetESDownloadTimeForESMessage
  AribDateTime epg{};         // the guide download time last worked out
  Announced freq_list, bs_logo, cs_logo;
};

std::mutex g_mutex;
TimeState g_state;
std::atomic<int32_t> g_sleep_minutes{0};

// ---------------------------------------------------------------- conversions

int64_t Seconds(const AribDateTime& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.min;
  tm.tm_sec = t.sec;
  return static_cast<int64_t>(timegm(&tm));
}

// The date and time of seconds; the weekday (1 Monday ... 7 Sunday) too when asked.
bool ToRecord(int64_t seconds, AribDateTime* out, bool weekday) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (!gmtime_r(&t, &tm)) return false;
  out->year = static_cast<uint16_t>(tm.tm_year + 1900);
  out->month = static_cast<uint8_t>(tm.tm_mon + 1);
  out->day = static_cast<uint8_t>(tm.tm_mday);
  if (weekday) out->week = static_cast<uint8_t>(tm.tm_wday == 0 ? 7 : tm.tm_wday);
  out->hour = static_cast<uint8_t>(tm.tm_hour);
  out->min = static_cast<uint8_t>(tm.tm_min);
  out->sec = static_cast<uint8_t>(tm.tm_sec);
  return true;
}

// Seconds as "YYYY-MM-DD hh:mm:ss" for the log.
struct TimeText {
  explicit TimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!gmtime_r(&t, &tm) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0)
      std::strcpy(text, "?");
  }
  char text[40];
};

bool SameDay(const AribDateTime& a, const AribDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Now on the toolkit's local clock: the record and its seconds. False when the toolkit has no time.
bool Now(AribDateTime* record, int64_t* seconds) {
  if (Corv_Ttk_Time_GetSystemTime(record) != 0) {
    APP_TRACE(-1, "Failed to get the system time\n");
    return false;
  }
  *seconds = Seconds(*record);
  return true;
}

bool ClockSet() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.tot_time || g_state.mcu_time;
}

// The next guide download from the factory's three daily slots (today's date), stored as the
// module's guide download time: its seconds, and the record in *out.
int64_t EpgDownloadTime(const AribDateTime& now_record, int64_t now, AribDateTime* out) {
  AribDateTime last{};
  APP_FAC_GetEPGDownloadLastTime(&last);
  int64_t slots[3];
  for (int32_t i = 0; i < 3; ++i) {
    int32_t hour_minute[2] = {0, 0};
    APP_FAC_GetEPGDownloadTime(hour_minute, i);
    AribDateTime slot = now_record;
    slot.hour = static_cast<uint8_t>(hour_minute[0]);
    slot.min = static_cast<uint8_t>(hour_minute[1]);
    slot.sec = 0;
    slots[i] = Seconds(slot);
  }
  std::sort(slots, slots + 3);
  int64_t t = 0;
  if (APP_CFG_GetEPGDownloadFinished() && SameDay(last, now_record)) {
    t = slots[0] + kDay;
    APP_TRACE(1, "EPG dowload succeed, set the EPG download time to next day!!! \n");
  } else {
    APP_CFG_SetEPGDownloadFinished(0);
    t = now < slots[0] ? slots[0] : now < slots[1] ? slots[1] : slots[2];
  }
  if (t < now && now - t <= kEpgLate) {
    APP_TRACE(1, "EPG dowload time is passed less than one hour. start it . \n");
    t = now + kEpgSoon;
  } else if (now - t > kEpgLate) {
    APP_TRACE(1, "EPG dowload time is passed more than one hour. change the time to next day. \n");
    t += kDay;
  } else if (t >= now && t - now < kEpgDelay) {
    APP_TRACE(1, "EPG dowload time is soon and less than 5 mins. delay 5 mins. \n");
    t += kEpgDelay;
  }
  APP_TRACE(1, "Get EPG time :%s, UTC:%lld\n", TimeText(t).text, static_cast<long long>(t));
  AribDateTime epg{};
  ToRecord(t, &epg, true);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.epg = epg;
  }
  *out = epg;
  return t;
}

// ---------------------------------------------------------------- the microcontroller's wake-ups

// A set command (a wake-up or the clock) takes the seconds as a 32-bit value, a clear command nothing.
int SendSeconds(unsigned int code, int64_t seconds) {
  int32_t value = static_cast<int32_t>(seconds);
  return InOut_Ioctl(code, &value);
}
int SendClear(unsigned int code) { return InOut_Ioctl(code, nullptr); }

// The logo wake-up: before the first guide download (E plus whole days) later than the announced
// time B; without an announcement the stored time, again while it lies ahead.
void ProgramLogo(const Announced& announced, int64_t epg, int64_t now, int64_t lead, unsigned int set_code,
                 unsigned int clear_code, uint32_t (*stored)(void), int (*store)(uint32_t), const char* what) {
  int64_t wake = 0;
  if (announced.valid) {
    const int64_t b = Seconds(announced.time);
    wake = b < epg ? epg - lead : epg - lead + ((b - epg) / kDay + 1) * kDay;
  } else {
    wake = static_cast<int64_t>(stored());
    if (wake == 0 || wake <= now) {
      SendClear(clear_code);
      return;
    }
  }
  APP_TRACE(1, "%s wake-up: %s\n", what, TimeText(wake).text);
  SendSeconds(set_code, wake);
  store(static_cast<uint32_t>(wake));
}

// Stores an announced time unless it equals the one held (to the minute). True when it changed.
bool Announce(Announced* held, const AribDateTime& time) {
  if (APP_Time_SDTTCompareTime(&time, &held->time) == 0) return false;
  held->time = time;
  held->valid = true;
  return true;
}

int GetAnnounced(const Announced TimeState::*which, AribDateTime* out) {
  if (!out) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  const Announced& a = g_state.*which;
  if (!a.valid) return -1;
  *out = a.time;
  return 0;
}

}  // namespace

namespace apptime {

void ResetForTest() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = TimeState();
  g_sleep_minutes.store(0);
}

}  // namespace apptime

extern "C" {

// ---------------------------------------------------------------- the clock's source

void APP_Time_GetMCUUTCTime(void) {
  int32_t seconds = 0;
  const int result = InOut_Ioctl(IOCTL_MCU_GET_CLOCK_TIME, &seconds);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (result == -1) {
    APP_TRACE(-1, "Failed to get MCU UTC Time!!\n");
    g_state.mcu_read = false;
    return;
  }
  g_state.mcu_seconds = seconds;
  g_state.mcu_read = true;
}

// A clock that could not be read is not a time: the clock is left alone as after a reset one.
void APP_Time_Init(void) {
  APP_TRACE(1, "Start Time Init\n");
  int32_t seconds = 0;
  bool read = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    seconds = g_state.mcu_seconds;
    read = g_state.mcu_read;
  }
  AribDateTime date{};
  if (!read || !ToRecord(seconds, &date, true)) {
    APP_TRACE(-1, "No MCU time to restore the clock from\n");
    return;
  }
  if (date.year == 2009 && date.month == 1) {
    APP_TRACE(1, "MCU time re-setted!!\n");
    return;
  }
  if (Corv_Ttk_Time_SetSystemTime(&date) != 0) {
    APP_TRACE(-1, "Failed to set the system time from the MCU\n");
    return;
  }
  APP_Time_UpdateSystemTime(0, 1);
  APP_TRACE(1, "current time is %s %d\n", TimeText(seconds).text, seconds);
}

int APP_Time_UpdateSystemTime(uint8_t bTot, uint8_t bMCU) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (bTot && !g_state.tot_time)
      g_state.tot_time = true;
    else if (bMCU)
      g_state.mcu_time = true;
    if (g_state.download_checked) return 1;
    if (!bTot) return 0;
    g_state.download_checked = true;  // the first TOT runs the check, once
  }
  if (APP_CFG_GetAutoDownLoad() == 1) {
    AribDateTime now_record{};
    int64_t now = 0;
    const uint32_t download = APP_CFG_GetESDownloadTime();
    APP_TRACE(1, "ESDownloadUTCTime = %u \n", download);
    if (download != 0 && Now(&now_record, &now) && static_cast<int64_t>(download) > now)
      APP_SYS_SendNotify(kNotifySoftwareDownload);
  }
  return 1;
}

int APP_Time_IsSystemTimeUpdated(void) { return ClockSet() ? 1 : 0; }

void APP_Arib_TimeInfoNotify_Arib(const uint8_t* pTimeOffset) {
  if (!pTimeOffset) {
    APP_ASSERT_PRINT("pTimeOffset");
    return;
  }
  AribDateTime time{};
  if (Corv_Ttk_Time_MJD_JTCtoDateTime(pTimeOffset, &time) != 0) {
    APP_TRACE(-1, "JTCtoDateTime fail\n");
    return;
  }
  APP_TRACE(2, "TOT is updated!\n");
  APP_Time_UpdateSystemTime(1, 0);
}

// ---------------------------------------------------------------- the time and its conversions

int APP_Time_GetTime(AribDateTime* now) {
  if (!now) return -1;
  return Corv_Ttk_Time_GetSystemTime(now) == 0 ? 0 : -1;
}

int APP_Time_SetTime(const AribDateTime* time) {
  if (!time) return -1;
  return Corv_Ttk_Time_SetSystemTime(time) == 0 ? 0 : -1;
}

int APP_Arib_GetTime(unsigned char* time) {
  if (!time) {
    APP_ASSERT_PRINT("pDate");
    return -1;
  }
  AribDateTime now{};
  const int result = APP_Time_GetTime(&now);
  time[0] = static_cast<unsigned char>(now.year >> 8);
  time[1] = static_cast<unsigned char>(now.year);
  time[2] = now.month;
  time[3] = now.day;
  time[4] = now.week;
  time[5] = now.hour;
  time[6] = now.min;
  time[7] = now.sec;
  return result;
}

int64_t APP_Time_ConvertToSecond(const AribDateTime* time) { return time ? Seconds(*time) : 0; }

int APP_Time_ConvertToSysDate(int64_t seconds, AribDateTime* date) {
  if (!date) return -1;
  return ToRecord(seconds, date, false) ? 0 : -1;
}

int APP_Time_SDTTCompareTime(const AribDateTime* a, const AribDateTime* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  if (a->year != b->year) return a->year - b->year;
  if (a->month != b->month) return a->month - b->month;
  if (a->day != b->day) return a->day - b->day;
  if (a->hour != b->hour) return a->hour - b->hour;
  return a->min - b->min;
}

// ---------------------------------------------------------------- stand-by: clock and wake-ups

int APP_Time_Store(void) {
  if (!ClockSet()) return 1;
  AribDateTime now_record{};
  int64_t now = 0;
  if (!Now(&now_record, &now)) return -1;
  SendSeconds(IOCTL_MCU_SET_CLOCK_TIME_2, now);
  return 0;
}

int APP_Time_SetAutoTurnOn2MCU(void) {
  if (!ClockSet()) return -1;
  AribDateTime now_record{};
  int64_t now = 0;
  if (!Now(&now_record, &now)) return -1;
  int32_t mode = 0;
  APP_CFG_GetAutoTurnOnMode(&mode);
  if (mode == 0) {
    SendClear(IOCTL_MCU_DISABLE_WAKEUP);
    return 0;
  }
  AribDateTime on{};
  APP_CFG_GetAutoTurnOnTime(&on);
  on.year = now_record.year;
  on.month = now_record.month;
  on.day = now_record.day;
  on.week = now_record.week;
  int64_t wake = Seconds(on);
  if (wake - now < kPowerOnMargin) {
    APP_TRACE(1, "auto power-on time is passed. adjust it. \n");
    wake += kDay;
  }
  SendSeconds(IOCTL_MCU_SET_WAKEUP_ON_TIME, wake);
  return 0;
}

int APP_Time_GetEPGDownloadTime(AribDateTime* out) {
  if (!out) return -1;
  AribDateTime now_record{};
  int64_t now = 0;
  if (!Now(&now_record, &now)) return -1;
  EpgDownloadTime(now_record, now, out);
  return 0;
}

int APP_Time_SetServiceTime2MCU(void) {
  if (!ClockSet()) return -1;
  AribDateTime now_record{};
  int64_t now = 0;
  if (!Now(&now_record, &now)) return -1;
  AribDateTime epg_record{};
  const int64_t epg = EpgDownloadTime(now_record, now, &epg_record);
  TimeState held;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    held = g_state;
  }

  // The programme guide.
  if (APP_CFG_GetEPGDownloadStatus() == 1)
    SendSeconds(IOCTL_MCU_SET_EPG_UPDATE_TIME, epg);
  else
    SendClear(IOCTL_MCU_DISABLE_EPG_UPDATE);

  // The receiver software: the announced schedule, else the stored time.
  if (APP_CFG_GetAutoDownLoad() != 1) {
    SendClear(IOCTL_MCU_DISABLE_ES_DOWNLOAD);
  } else if (held.es_valid) {
    const int64_t first = Seconds(held.es[0]) - kEsLead;
    if (now < first) {
      SendSeconds(IOCTL_MCU_SET_ES_DOWNLOAD_TIME, first);
    } else {
      APP_TRACE(1, "ES download time is passed or will start less than 2 mins. system don't have enought time, so "
                   "set next schedule. \n");
      const int64_t second = Seconds(held.es[1]) - kEsLead;
      if (second == first) {
        SendClear(IOCTL_MCU_DISABLE_ES_DOWNLOAD);
      } else {
        Corv_Ttk_SW_DownloadSetTime(held.es[1]);
        SendSeconds(IOCTL_MCU_SET_ES_DOWNLOAD_TIME, second);
      }
    }
  } else {
    const uint32_t stored = APP_CFG_GetESDownloadTime();
    const int64_t wake = static_cast<int64_t>(stored) - kEsLead;
    if (stored == 0 || wake <= now)
      SendClear(IOCTL_MCU_DISABLE_ES_DOWNLOAD);
    else
      SendSeconds(IOCTL_MCU_SET_ES_DOWNLOAD_TIME, wake);
  }

  // The frequency lists: a passed time is tried again an hour from now.
  int64_t lists =
      held.freq_list.valid ? Seconds(held.freq_list.time) : static_cast<int64_t>(APP_CFG_GetFLDownloadTime());
  if (lists == 0) {
    SendClear(IOCTL_MCU_DISABLE_FREQ_LISTS_UPDATE);
  } else {
    if (lists < now) lists = now + kFreqListRetry;
    SendSeconds(IOCTL_MCU_SET_FREQ_LISTS_UPDATE_TIME, lists);
    APP_CFG_SetFLDownloadTime(static_cast<uint32_t>(lists));
  }

  // The broadcaster logos.
  ProgramLogo(held.bs_logo, epg, now, kBsLogoLead, IOCTL_MCU_SET_BS_LOGO_UPDATE_TIME, IOCTL_MCU_DISABLE_BS_LOGO_UPDATE,
              APP_CFG_GetBSLogoDownloadTime, APP_CFG_SetBSLogoDownloadTime, "BS logo");
  ProgramLogo(held.cs_logo, epg, now, kCsLogoLead, IOCTL_MCU_SET_CS_LOGO_UPDATE_TIME, IOCTL_MCU_DISABLE_CS_LOGO_UPDATE,
              APP_CFG_GetCSLogoDownloadTime, APP_CFG_SetCSLogoDownloadTime, "CS logo");
  return 0;
}

// ---------------------------------------------------------------- announced download times

int APP_Time_SetESDownloadTime(AribDateTime first, AribDateTime second) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (APP_Time_SDTTCompareTime(&first, &g_state.es[0]) == 0 && APP_Time_SDTTCompareTime(&second, &g_state.es[1]) == 0)
      return 0;
    g_state.es[0] = first;
    g_state.es[1] = second;
    g_state.es_valid = true;
  }
  APP_CFG_SetESDownloadTime(static_cast<uint32_t>(Seconds(first)));
  return 0;
}

int APP_Time_SetFreqListTime(AribDateTime time) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Announce(&g_state.freq_list, time)) return 0;
  }
  APP_CFG_SetFLDownloadTime(static_cast<uint32_t>(Seconds(time)));
  return 0;
}

int APP_Time_SetBSLogoTime(AribDateTime time) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Announce(&g_state.bs_logo, time);
  return 0;
}

int APP_Time_SetCSLogoTime(AribDateTime time) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Announce(&g_state.cs_logo, time);
  return 0;
}

const AribDateTime* APP_Time_GetESDownloadTime(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.es_valid ? g_state.es : nullptr;
}

const AribDateTime* APP_Time_GetESDownloadTimeForESMessage(void) {
  const uint32_t stored = APP_CFG_GetESDownloadTime();
  if (stored == 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  ToRecord(static_cast<int64_t>(stored) - kEsMessageLead, &g_state.es_message, true);
  return &g_state.es_message;
}

int APP_Time_GetFreqListTime(AribDateTime* out) { return GetAnnounced(&TimeState::freq_list, out); }
int APP_Time_GetBSLogoTime(AribDateTime* out) { return GetAnnounced(&TimeState::bs_logo, out); }
int APP_Time_GetCSLogoTime(AribDateTime* out) { return GetAnnounced(&TimeState::cs_logo, out); }

// ---------------------------------------------------------------- sleep timer, power-on and power-off

int APP_Time_SetSleepTime(int32_t minutes) {
  g_sleep_minutes.store(minutes);
  return 0;
}

int APP_Time_GetSleepTime(void) { return g_sleep_minutes.load(); }

int APP_Time_SetAutoTurnOnTime(const AribDateTime* time) { return APP_CFG_SetAutoTurnOnTime(time); }
int APP_Time_GetAutoTurnOnTime(AribDateTime* time) { return APP_CFG_GetAutoTurnOnTime(time); }

// Mode 0 clears the power-on wake-up as well. The link answers -1 for every clear command (it sends
// the all-zero time it has no date for); the clear was sent all the same, so the store's result is
// the answer.
int APP_Time_SetAutoTurnOnMode(int32_t mode) {
  const int result = APP_CFG_SetAutoTurnOnMode(static_cast<uint32_t>(mode));
  if (mode == 0) SendClear(IOCTL_MCU_DISABLE_WAKEUP);
  return result;
}

int APP_Time_GetAutoTurnOnMode(int32_t* mode) { return APP_CFG_GetAutoTurnOnMode(mode); }
int APP_Time_SetAutoTurnOffMode(int mode) { return APP_CFG_SetAutoTurnOffMode(static_cast<uint32_t>(mode)); }
int APP_Time_GetAutoTurnOffMode(int32_t* mode) { return APP_CFG_GetAutoTurnOffMode(mode); }

// ---------------------------------------------------------------- entry points of the UI's data

int Pelo_SourceItem(int window) { return APP_Input_GetInputSrcID(window); }
int Pelo_TunePreChan(void) { return APP_Chan_TunePreChan(); }
int Pelo_TuneNextChan(void) { return APP_Chan_TuneNextChan(); }
int Pelo_CancelAutoScan(void) { return APP_Scan_CancelAutoScan(); }
int Pelo_StartAutoScan(int notInitial) { return APP_Scan_StartAutoScan(static_cast<uint8_t>(notInitial)); }

}  // extern "C"
