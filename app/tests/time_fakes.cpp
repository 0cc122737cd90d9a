// The time module's neighbours for its tests (time_fakes.h).
#include "time_fakes.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_scan.h"
#include "APP_settings.h"

namespace timefake {
namespace {

// Answers calls to the toolkit's clock, the settings stores and the UI services out of one
// in-memory State. A test fills that State, runs the module, then reads back what the setters
// changed and the call lines they logged. Getters copy fields out and, apart from the input source
// query, leave no line. The functions that touch the State hold g_mutex for their whole body,
// except S(), which hands out the bare reference.
std::mutex g_mutex;
State g_state;

using Lock = std::lock_guard<std::mutex>;

// The caller must already hold g_mutex: it is not recursive, so locking here again would deadlock.
// The constant 0 lets a setter log its call and return success in one statement.
int Record(const std::string& call) {
  g_state.calls.push_back(call);
  return 0;
}

}  // namespace

State& S() { return g_state; }

// Assigning a fresh State restores the defaults in place, so a reference from S() stays valid, but
// references to elements of its vectors do not.
void Reset() {
  Lock lock(g_mutex);
  g_state = State();
}

// The weekday is worked out from the date alone. timegm reads the fields as UTC, so the host's
// zone cannot shift the day. tm_wday counts Sunday as 0, which becomes 7 here: 2024-03-10, a
// Sunday, gives 7, and the Monday after it gives 1.
void SetNow(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  const time_t t = timegm(&tm);
  struct tm back {};
  gmtime_r(&t, &back);
  Lock lock(g_mutex);
  g_state.now = {static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                 static_cast<uint8_t>(back.tm_wday == 0 ? 7 : back.tm_wday), static_cast<uint8_t>(hour),
                 static_cast<uint8_t>(minute), static_cast<uint8_t>(second)};
}

// Returns copies, in call order. The match is on the prefix only, so "APP_CFG_SetAutoTurnOn" finds
// both the Mode and the Time lines, and an empty prefix returns the whole log.
std::vector<std::string> CallsTo(const std::string& prefix) {
  Lock lock(g_mutex);
  std::vector<std::string> out;
  for (const std::string& c : g_state.calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

}  // namespace timefake

using timefake::g_mutex;
using timefake::g_state;
using timefake::Lock;
using timefake::Record;

extern "C" {

// ---------------------------------------------------------------- the toolkit
TTK_Result Corv_Ttk_Time_GetSystemTime(AribDateTime* t) {
  Lock lock(g_mutex);
  // On failure the caller's record is left untouched.
  if (!t || g_state.now_fails) return TTK_FAIL;
  *t = g_state.now;
  return TTK_OK;
}
TTK_Result Corv_Ttk_Time_SetSystemTime(const AribDateTime* local) {
  Lock lock(g_mutex);
  if (!local) return TTK_FAIL;
  g_state.clock_sets.push_back(*local);
  // The new time also becomes now, so a later Corv_Ttk_Time_GetSystemTime returns it.
  g_state.now = *local;
  return TTK_OK;
}
TTK_Result Corv_Ttk_Time_MJD_JTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t) {
  Lock lock(g_mutex);
  if (!mjd_time || !t) return TTK_ERR_NULL;
  // The bytes are not decoded: five 0xFF fail, and other input yields the tot field the test has
  // set.
  static const uint8_t kDamaged[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (std::memcmp(mjd_time, kDamaged, 5) == 0) return TTK_FAIL;
  *t = g_state.tot;
  return TTK_OK;
}
TTK_Result Corv_Ttk_SW_DownloadSetTime(AribDateTime time) {
  Lock lock(g_mutex);
  g_state.download_times.push_back(time);
  return TTK_OK;
}

// ---------------------------------------------------------------- the user settings store
int APP_CFG_GetAutoTurnOnTime(AribDateTime* out) {
  Lock lock(g_mutex);
  if (!out) return -1;
  *out = g_state.auto_on_time;
  return 0;
}
int APP_CFG_SetAutoTurnOnTime(const AribDateTime* t) {
  Lock lock(g_mutex);
  if (!t) return -1;
  g_state.auto_on_time = *t;
  // The line carries hour and minute without padding, so 07:00 is logged as "7:0"; the stored
  // record keeps all fields.
  return Record("APP_CFG_SetAutoTurnOnTime " + std::to_string(t->hour) + ":" + std::to_string(t->min));
}
int APP_CFG_GetAutoTurnOnMode(int32_t* out) {
  Lock lock(g_mutex);
  if (!out) return -1;
  *out = g_state.auto_on_mode;
  return 0;
}
int APP_CFG_SetAutoTurnOnMode(uint32_t mode) {
  Lock lock(g_mutex);
  g_state.auto_on_mode = static_cast<int32_t>(mode);
  return Record("APP_CFG_SetAutoTurnOnMode " + std::to_string(mode));
}
int APP_CFG_GetAutoTurnOffMode(int32_t* out) {
  Lock lock(g_mutex);
  if (!out) return -1;
  *out = g_state.auto_off_mode;
  return 0;
}
int APP_CFG_SetAutoTurnOffMode(uint32_t mode) {
  Lock lock(g_mutex);
  g_state.auto_off_mode = static_cast<int32_t>(mode);
  return Record("APP_CFG_SetAutoTurnOffMode " + std::to_string(mode));
}
uint8_t APP_CFG_GetAutoDownLoad(void) {
  Lock lock(g_mutex);
  return g_state.auto_download;
}
uint8_t APP_CFG_GetEPGDownloadStatus(void) {
  Lock lock(g_mutex);
  return g_state.epg_status;
}
uint8_t APP_CFG_GetEPGDownloadFinished(void) {
  Lock lock(g_mutex);
  return g_state.epg_finished;
}
int APP_CFG_SetEPGDownloadFinished(uint32_t on) {
  Lock lock(g_mutex);
  // The store keeps the low 8 bits while the log line shows the full argument: 256 is stored as 0
  // and logged as 256.
  g_state.epg_finished = static_cast<uint8_t>(on);
  return Record("APP_CFG_SetEPGDownloadFinished " + std::to_string(on));
}
uint32_t APP_CFG_GetESDownloadTime(void) {
  Lock lock(g_mutex);
  return g_state.es_time;
}
int APP_CFG_SetESDownloadTime(uint32_t t) {
  Lock lock(g_mutex);
  g_state.es_time = t;
  return Record("APP_CFG_SetESDownloadTime " + std::to_string(t));
}
uint32_t APP_CFG_GetFLDownloadTime(void) {
  Lock lock(g_mutex);
  return g_state.fl_time;
}
int APP_CFG_SetFLDownloadTime(uint32_t t) {
  Lock lock(g_mutex);
  g_state.fl_time = t;
  return Record("APP_CFG_SetFLDownloadTime " + std::to_string(t));
}
uint32_t APP_CFG_GetBSLogoDownloadTime(void) {
  Lock lock(g_mutex);
  return g_state.bs_time;
}
int APP_CFG_SetBSLogoDownloadTime(uint32_t t) {
  Lock lock(g_mutex);
  g_state.bs_time = t;
  return Record("APP_CFG_SetBSLogoDownloadTime " + std::to_string(t));
}
uint32_t APP_CFG_GetCSLogoDownloadTime(void) {
  Lock lock(g_mutex);
  return g_state.cs_time;
}
int APP_CFG_SetCSLogoDownloadTime(uint32_t t) {
  Lock lock(g_mutex);
  g_state.cs_time = t;
  return Record("APP_CFG_SetCSLogoDownloadTime " + std::to_string(t));
}

// ---------------------------------------------------------------- the factory settings
int APP_FAC_GetEPGDownloadTime(int32_t* time, int32_t slot) {
  Lock lock(g_mutex);
  // Slots run from 0 to 2. The caller's array needs room for two values, hour then minute; by
  // default slot 1 gives 3 and 0.
  if (!time || slot < 0 || slot > 2) return -1;
  time[0] = g_state.slots[slot][0];
  time[1] = g_state.slots[slot][1];
  return 0;
}
int APP_FAC_GetEPGDownloadLastTime(AribDateTime* out) {
  Lock lock(g_mutex);
  if (!out) return -1;
  *out = g_state.epg_last;
  return 0;
}
// The microcontroller link asks it for the aging mode.
int APP_FAC_GetAgingMode(uint8_t* out) {
  // Touches no shared state, so it needs no lock.
  if (out) *out = 0;
  return 0;
}

// ---------------------------------------------------------------- notifications and services
int APP_SYS_SendNotify(uint32_t code) {
  Lock lock(g_mutex);
  char hex[16];
  // The # flag adds the 0x prefix, as in "0x200012", but a code of 0 prints as plain "0".
  std::snprintf(hex, sizeof hex, "%#x", code);
  return Record(std::string("APP_SYS_SendNotify ") + hex);
}
int APP_Input_GetInputSrcID(int window) {
  Lock lock(g_mutex);
  Record("APP_Input_GetInputSrcID " + std::to_string(window));
  // Window 0 answers 113 and other windows 451, so a caller that passes on the wrong window shows
  // up in the result.
  return window == 0 ? 113 : 451;
}
int APP_Chan_TunePreChan(void) {
  Lock lock(g_mutex);
  Record("APP_Chan_TunePreChan");
  // The channel and scan calls answer 7, 8, 9 and 10, so a test can tell which one's result came
  // back.
  return 7;
}
int APP_Chan_TuneNextChan(void) {
  Lock lock(g_mutex);
  Record("APP_Chan_TuneNextChan");
  return 8;
}
int APP_Scan_CancelAutoScan(void) {
  Lock lock(g_mutex);
  Record("APP_Scan_CancelAutoScan");
  return 9;
}
int APP_Scan_StartAutoScan(uint8_t keep_key_map) {
  Lock lock(g_mutex);
  // to_string promotes the byte to int, so it is logged as a number: 1 gives "1", not a character.
  Record("APP_Scan_StartAutoScan " + std::to_string(keep_key_map));
  return 10;
}

}  // extern "C"
