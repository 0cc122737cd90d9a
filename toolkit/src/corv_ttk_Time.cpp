// The toolkit clock.
//
// The platform wall clock is never set here; the module keeps the offset between it and broadcast
// time and applies it on every read. Date-times convert with timegm and gmtime_r on 64-bit seconds,
// so the host's time zone and summer time play no part and dates past 2038 keep their order.
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <ctime>

#include "platform/clock.h"
#include "ttk_internal.h"

namespace {

constexpr int64_t kNoAppliedOffset = INT64_MIN;  // after a manual set: the next TOT writes the chip

std::atomic<int64_t> gUTC_Offset{0};           // wall clock minus toolkit UTC
std::atomic<int64_t> gAppliedOffset{0};        // offset at the last clock-chip write
std::atomic<int64_t> gLastTotDifference{0};    // TOT minus wall clock at the last TOT that changed it
std::atomic<int64_t> gZoneOffset{0};           // of the zone at the last SetTimeZone
std::atomic<const ttk::ClockChip*> gChip{nullptr};

int64_t WallSeconds() { return plat::GetClock().WallSeconds(); }

bool ToTm(int64_t seconds, struct tm* tm) {
  time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, tm) != nullptr;
}

struct tm FromRecord(const AribDateTime& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.min;
  tm.tm_sec = t.sec;
  return tm;
}

// Record from broken-down time, the weekday 1 Monday ... 7 Sunday or 1 Sunday ... 7 Saturday.
void ToRecord(const struct tm& tm, AribDateTime* t, bool monday_first) {
  t->year = static_cast<uint16_t>(tm.tm_year + 1900);
  t->month = static_cast<uint8_t>(tm.tm_mon + 1);
  t->day = static_cast<uint8_t>(tm.tm_mday);
  t->week = static_cast<uint8_t>(monday_first ? (tm.tm_wday == 0 ? 7 : tm.tm_wday) : tm.tm_wday + 1);
  t->hour = static_cast<uint8_t>(tm.tm_hour);
  t->min = static_cast<uint8_t>(tm.tm_min);
  t->sec = static_cast<uint8_t>(tm.tm_sec);
}

// Seconds of a record read as UTC; false when it cannot be converted.
bool Seconds(const AribDateTime& t, int64_t* out) {
  struct tm tm = FromRecord(t);
  errno = 0;
  time_t s = timegm(&tm);
  if (s == static_cast<time_t>(-1) && errno == EOVERFLOW) return false;
  *out = static_cast<int64_t>(s);
  return true;
}

bool OutsideApplied(int64_t offset) {
  int64_t applied = gAppliedOffset.load();
  return applied == kNoAppliedOffset || offset > applied + 1 || offset < applied - 1;
}

void WriteChip(const struct tm& tm) {
  const ttk::ClockChip* chip = gChip.load();
  if (!chip || !chip->SetTime) return;
  TTK_ClockChipRecord r{static_cast<uint16_t>(tm.tm_year), static_cast<uint8_t>(tm.tm_mon + 1),
                        static_cast<uint8_t>(tm.tm_mday),  static_cast<uint8_t>(tm.tm_wday + 1),
                        static_cast<uint8_t>(tm.tm_hour),  static_cast<uint8_t>(tm.tm_min),
                        static_cast<uint8_t>(tm.tm_sec)};
  chip->SetTime(&r);
}

}  // namespace

namespace ttk {

void SetClockChip(const ClockChip* chip) { gChip.store(chip); }

void SetSystemTime(int64_t seconds) {
  struct tm tm {};
  if (!ToTm(seconds, &tm)) return;
  TTK_LOG(5, "+++++++++Set System_time/RTC:%04d-%02d-%02d %02d:%02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1,
          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  WriteChip(tm);
}

void ResetClock() {
  gUTC_Offset.store(0);
  gAppliedOffset.store(0);
  gLastTotDifference.store(0);
  gZoneOffset.store(0);
}

}  // namespace ttk

extern "C" {

int64_t TTK_Time_GetCurUTCSecond(void) {
  int64_t s = WallSeconds() - gUTC_Offset.load();
  TTK_LOG(5, "current_utc_second = %" PRId64 "\n", s);
  return s;
}

TTK_Result Corv_Ttk_Time_GetCurUTCTime(AribDateTime* t) {
  if (!t) {
    TTK_ASSERT_REPORT(t != NULL);
    return TTK_ERR_NULL;
  }
  struct tm tm {};
  if (!ToTm(TTK_Time_GetCurUTCSecond(), &tm)) {
    TTK_LOG(3, "gmtime_r is NULL!\n");
    return TTK_ERR_NULL;
  }
  ToRecord(tm, t, true);
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_GetSystemTime(AribDateTime* t) {
  if (!t) {
    TTK_ASSERT_REPORT(t != NULL);
    return TTK_ERR_NULL;
  }
  struct tm tm {};
  if (!ToTm(TTK_Time_GetCurUTCSecond() + gZoneOffset.load(), &tm)) return TTK_ERR_NULL;
  ToRecord(tm, t, true);
  return TTK_OK;
}

int64_t TTK_Time_ConvertTimeToSeconds(const AribDateTime* t) {
  int64_t s = 0;
  if (!t || t->year < 1900 || !Seconds(*t, &s)) return 0;
  return s;
}

TTK_Result TTK_Time_ConvertSecondsToTime(int64_t seconds, AribDateTime* t) {
  if (!t) {
    TTK_ASSERT_REPORT(t != NULL);
    return TTK_ERR_NULL;
  }
  struct tm tm {};
  if (!ToTm(seconds, &tm)) return TTK_FAIL;
  ToRecord(tm, t, false);
  return TTK_OK;
}

TTK_Result TTK_Time_ConvertSecondsToLocalTime(int64_t utc_seconds, AribDateTime* t) {
  return TTK_Time_ConvertSecondsToTime(utc_seconds + gZoneOffset.load(), t);
}

int Corv_Ttk_Time_CompareTime(const AribDateTime* a, const AribDateTime* b) {
  int64_t sa = TTK_Time_ConvertTimeToSeconds(a);
  int64_t sb = TTK_Time_ConvertTimeToSeconds(b);
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

TTK_Result Corv_Ttk_Time_SetSystemTime(const AribDateTime* local) {
  if (!local) {
    TTK_LOG(0, "NULL paramter!!!.\n");
    return TTK_FAIL;
  }
  Corv_Si_Arib_SetCurrentDate(0, local->year, local->month, local->day, local->hour, local->min);
  Corv_Base_SetSystemTime(local);
  int64_t local_seconds = 0;
  if (!Seconds(*local, &local_seconds)) {
    TTK_LOG(3, "Input System Time is not valid.\n");
    return TTK_FAIL;
  }
  int64_t utc = local_seconds - gZoneOffset.load();
  gUTC_Offset.store(WallSeconds() - utc);
  gAppliedOffset.store(kNoAppliedOffset);
  TTK_LOG(1, "current time is %" PRId64 "\n", utc);
  ttk::SetSystemTime(utc);
  return TTK_OK;
}

void Corv_Ttk_Time_AdjustSystemTime(int64_t tot_seconds) {
  uint32_t mode = 0;
  Corv_Ttk_Time_GetMode(&mode);
  if (mode == TTK_TIME_MANUAL) {
    TTK_LOG(4, "Time In Manual Mode, Update time offset!\n");
    return;
  }
  int64_t offset = WallSeconds() - tot_seconds;
  gUTC_Offset.store(offset);
  if (OutsideApplied(offset)) {
    gAppliedOffset.store(offset);
    ttk::SetSystemTime(tot_seconds);
    TTK_LOG(4, "Time In Auto Mode, Update system time!\n");
  } else {
    TTK_LOG(4, "Time no change\n");
  }
}

// The TOT is applied whatever the time mode. A second's drift only moves the offset; the chip is
// written again when the offset moves further.
void TTK_Time_TOTNotify_Arib(const uint8_t* tot) {
  AribDateTime t{};
  if (Corv_Ttk_Time_MJD_JTCtoDateTime(tot, &t) != TTK_OK) {
    TTK_LOG(3, "TV_Arib_MJD_JTCtoDateTime fail\n");
    return;
  }
  TTK_LOG(5, "Tot Info, year:%d month:%d day:%d week:%d hour:%d minute:%d second:%d \n", t.year, t.month, t.day,
          t.week, t.hour, t.min, t.sec);
  int64_t tot_seconds = 0;
  if (!Seconds(t, &tot_seconds)) return;
  int64_t now = WallSeconds();
  int64_t difference = tot_seconds - now;
  TTK_LOG(5, "tot_UTCsecond=%" PRId64 ",curr_second=%" PRId64 "\n", tot_seconds, now);
  TTK_LOG(5, "diff_second=%" PRId64 "\n", difference);
  if (difference != gLastTotDifference.load()) {
    struct tm tm = FromRecord(t);
    tm.tm_wday = t.week - 1;
    WriteChip(tm);
    gLastTotDifference.store(difference);
    TTK_LOG(5, "tot_to_current_second=%" PRId64 "\n", difference);
  }
  int64_t offset = now - tot_seconds;
  gUTC_Offset.store(offset);
  if (OutsideApplied(offset)) {
    gAppliedOffset.store(offset);
    ttk::SetSystemTime(tot_seconds);
    TTK_LOG(4, "Update system time!\n");
  }
}

// A chip that could not be read, or left its record unfilled (the display layer of a board without
// a chip answers success and writes nothing), leaves the offset as it was.
TTK_Result TTK_Time_AdjustOffsetAfterSleep(void) {
  const ttk::ClockChip* chip = gChip.load();
  TTK_ClockChipRecord r{};
  if (!chip || !chip->GetTime || chip->GetTime(&r) != 0) return TTK_OK;
  if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31 || r.hour > 23 || r.minute > 59 || r.second > 60) {
    TTK_LOG(3, "Clock chip time not filled, offset kept\n");
    return TTK_OK;
  }
  struct tm tm {};
  tm.tm_year = r.year;
  tm.tm_mon = r.month - 1;
  tm.tm_mday = r.day;
  tm.tm_hour = r.hour;
  tm.tm_min = r.minute;
  tm.tm_sec = r.second;
  time_t s = timegm(&tm);
  gUTC_Offset.store(WallSeconds() - static_cast<int64_t>(s));
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_SetAlarmTime(uint8_t enable, AribDateTime* t) {
  if (!t) {
    TTK_ASSERT_REPORT(t != NULL);
    return TTK_ERR_NULL;
  }
  if (enable) {
    int64_t local = 0;
    struct tm tm {};
    if (!Seconds(*t, &local) || !ToTm(local - gZoneOffset.load(), &tm)) {
      TTK_LOG(3, "Input System Time is not valid.\n");
      return TTK_FAIL;
    }
    ToRecord(tm, t, false);
  }
  TTK_ClockChipRecord alarm{static_cast<uint16_t>(t->year % 100), t->month, t->day, 0, t->hour, t->min, t->sec};
  const ttk::ClockChip* chip = gChip.load();
  if (chip && chip->SetAlarmTime) chip->SetAlarmTime(enable, &alarm);
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_GetMode(uint32_t* mode) {
  if (!mode) {
    TTK_ASSERT_REPORT(mode != NULL);
    return TTK_ERR_NULL;
  }
  TTK_SYS_Lock();
  *mode = sysInfo.UserPref.time_mode;
  TTK_SYS_Unlock();
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_SetMode(uint32_t mode) {
  TTK_LOG(3, "Want Time Mode:%u\n", mode);
  if (mode > TTK_TIME_MANUAL) {
    TTK_ASSERT_REPORT(mode <= TTK_TIME_MANUAL);
    return TTK_FAIL;
  }
  TTK_SYS_Lock();
  bool changed = sysInfo.UserPref.time_mode != mode;
  sysInfo.UserPref.time_mode = mode;
  TTK_SYS_Unlock();
  if (changed) Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_GetTimeZone(uint32_t* zone) {
  if (!zone) {
    TTK_ASSERT_REPORT(zone != NULL);
    return TTK_ERR_NULL;
  }
  TTK_SYS_Lock();
  *zone = sysInfo.UserPref.time_zone;
  TTK_SYS_Unlock();
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_SetTimeZone(uint32_t zone) {
  TTK_SYS_Lock();
  bool changed = sysInfo.UserPref.time_zone != zone;
  sysInfo.UserPref.time_zone = zone;
  TTK_SYS_Unlock();
  if (changed) Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  gZoneOffset.store(Corv_Util_GetTimeZoneOffset(static_cast<int>(zone)));
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_MJD_JTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t) {
  if (!mjd_time || !t) {
    TTK_ASSERT_REPORT(mjd_time != NULL && t != NULL);
    return TTK_ERR_NULL;
  }
  return Corv_Base_TotMJDJTCtoDateTime(mjd_time, t) == 0 ? TTK_OK : TTK_FAIL;
}

// The clock follows the TOT as it arrives (TTK_Time_TOTNotify_Arib); there is nothing to calibrate.
TTK_Result TTK_Time_CalibrateSystemTime(void) {
  TTK_LOG(6, "The clock follows the TOT, nothing to calibrate.\n");
  return TTK_OK;
}

TTK_Result TTK_Time_GetBaseSystemSeconds(uint32_t* seconds) {
  if (!seconds) {
    TTK_ASSERT_REPORT(seconds);
    return TTK_ERR_NULL;
  }
  *seconds = 0;
  Corv_Base_GetSystemSeconds(seconds);
  return TTK_OK;
}

// The offset of the selected zone as the last SetTimeZone cached it.
int64_t TTK_Time_GetZoneOffset(void) { return gZoneOffset.load(); }

}  // extern "C"

namespace ttk {
bool ReadClockChip(TTK_ClockChipRecord* t) {
  const ClockChip* chip = gChip.load();
  return chip && chip->GetTime && chip->GetTime(t) == 0;
}
}  // namespace ttk
