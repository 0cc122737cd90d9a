// Fakes of the frequency-change schedule's neighbours (freq_schedule_fakes.h).
#include "freq_schedule_fakes.h"

#include <cstring>
#include <ctime>
#include <mutex>

#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"

namespace freqfake {
namespace {

std::mutex g_mutex;
Answers g_answers;
std::vector<AribDateTime> g_times;

// Plain new leaves the record's simple fields indeterminate, hence the memset: counts start at 0
// and no area exists until a test adds one.
std::unique_ptr<TTK_FreqUpInfo> ZeroRecord() {
  std::unique_ptr<TTK_FreqUpInfo> info(new TTK_FreqUpInfo);
  std::memset(info.get(), 0, sizeof *info);
  return info;
}

}  // namespace

// The record pointer inside is null until the first Reset(), so Reset() has to come before a test
// touches info or the schedule is fetched.
Answers& Given() { return g_answers; }

std::vector<AribDateTime> FreqListTimes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_times;
}

// Assigning a fresh Answers frees the old record. A reference into *Given().info taken before this
// call dangles afterwards and must be fetched again.
void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers = Answers();
  g_answers.info = ZeroRecord();
  g_times.clear();
}

AribDateTime Date(int year, int month, int day, int hour, int minute, int second) {
  AribDateTime t{};
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(day);
  t.hour = static_cast<uint8_t>(hour);
  t.min = static_cast<uint8_t>(minute);
  t.sec = static_cast<uint8_t>(second);
  return t;
}

// struct tm counts years from 1900 and months from 0, so December 2026 becomes tm_year 126 and
// tm_mon 11. timegm reads the fields as UTC whatever TZ says.
int64_t Seconds(const AribDateTime& t) {
  struct tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.min;
  tm.tm_sec = t.sec;
  return static_cast<int64_t>(timegm(&tm));
}

}  // namespace freqfake

using freqfake::Given;

extern "C" {

// ---- the toolkit
uint32_t Corv_Ttk_Freq_GetSchedule(TTK_FreqUpInfo* out) {
  // Null is checked first, then the scripted failure; in both cases nothing is written to the
  // output. Only success copies the whole record, including whatever lies behind its counts.
  if (!out) return TTK_ERR_NULL;
  if (Given().schedule_result != 0) return Given().schedule_result;
  std::memcpy(out, Given().info.get(), sizeof *out);
  return 0;
}
// Compares through seconds, giving -1, 0 or 1. Both pointers are dereferenced without a check.
int Corv_Ttk_Time_CompareTime(const AribDateTime* a, const AribDateTime* b) {
  const int64_t sa = freqfake::Seconds(*a), sb = freqfake::Seconds(*b);
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

// ---- application control
int APP_SYS_GetRepackChannelStatus(int32_t* status) {
  if (!status) return -1;
  *status = Given().repack_setting;
  return 0;
}
int APP_SYS_GetRealDigitalArea(int32_t* area) {
  if (!area) return -1;
  *area = Given().real_area;
  return 0;
}

// ---- the time module
int APP_Time_GetTime(AribDateTime* now) {
  if (!now) return -1;
  *now = Given().now;
  return 0;
}
// Null yields 0, the same value as the epoch itself.
int64_t APP_Time_ConvertToSecond(const AribDateTime* time) { return time ? freqfake::Seconds(*time) : 0; }
int APP_Time_ConvertToSysDate(int64_t seconds, AribDateTime* date) {
  if (!date) return -1;
  // Only the six date and time fields are written below; anything else in the caller's record,
  // such as the weekday, keeps its value.
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm{};
  if (!gmtime_r(&t, &tm)) return -1;
  date->year = static_cast<uint16_t>(tm.tm_year + 1900);
  date->month = static_cast<uint8_t>(tm.tm_mon + 1);
  date->day = static_cast<uint8_t>(tm.tm_mday);
  date->hour = static_cast<uint8_t>(tm.tm_hour);
  date->min = static_cast<uint8_t>(tm.tm_min);
  date->sec = static_cast<uint8_t>(tm.tm_sec);
  return 0;
}
// Shares the lock with FreqListTimes(), which hands out a copy, so a test never walks the list
// while it grows.
int APP_Time_SetFreqListTime(AribDateTime time) {
  std::lock_guard<std::mutex> lock(freqfake::g_mutex);
  freqfake::g_times.push_back(time);
  return 0;
}

}  // extern "C"
