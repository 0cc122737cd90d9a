/*
 * Answers the calls of the report callback from one shared state. A test resets that state, fills
 * in the answers through Given() and runs the callback, then reads back the recorded calls and
 * stored values. Fakes that stand for an action append a line of text through Record, while most
 * plain getters only return their answer, so reading a value does not disturb the expected list. A
 * mutex covers the lists and the relay count, because the relay check runs on the timer service's
 * thread and wakes a waiting test.
 */
#include "callback_fakes.h"

#include <cstdarg>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "APP_Message.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_channel_banner.h"
#include "APP_channel_directed.h"
#include "APP_config.h"
#include "APP_epg.h"
#include "APP_factory.h"
#include "APP_logo.h"
#include "APP_power.h"
#include "APP_scan.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"

namespace cbfake {
namespace {

// Guards the call list, the notifications and the relay count. The other fields are reached
// through Given() without it, so they belong to the test's thread.
std::mutex g_mutex;
std::condition_variable g_relay_changed;
State g_state;

}  // namespace

// Assigns a fresh State in place, which brings back the defaults of its members, such as status 4
// and service 0x400. A reference obtained earlier from Given() stays valid and sees the new
// values.
void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = State();
}
State& Given() { return g_state; }
// Returns a copy made under the lock, so a later call from the timer thread cannot change a list
// that is being compared.
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.calls;
}
std::vector<uint32_t> Notifications() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.notifications;
}
int RelayChecks() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.relay_checks;
}
// The count is a total since Reset, not since this call: after two checks, waiting for one more
// means passing 3. Checks that already ran count too, so a wake-up before the wait is not lost.
// There is no time limit.
void WaitRelayChecks(int count) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_relay_changed.wait(lock, [count] { return g_state.relay_checks >= count; });
}

// Takes the lock itself, and std::mutex is not recursive, so a caller must not already hold it.
void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.calls.push_back(call);
}

void PostNotification(uint32_t code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.notifications.push_back(code);
}

// Text longer than 255 characters is cut, because vsnprintf keeps the last byte for the
// terminator. The local buffer is copied into the returned string.
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace cbfake

using cbfake::Format;
using cbfake::Record;

int g_timer_event = 0;

extern "C" {

// ---------------------------------------------------------------- video status
int APP_Video_HandleVChipBlockChange(int window, int blocked) {
  Record(Format("APP_Video_HandleVChipBlockChange %d %d", window, blocked));
  return 0;
}
int APP_Video_HandleSignalFormatChange(APP_SignalRecord s) {
  Record(Format("APP_Video_HandleSignalFormatChange %u %u %u %u", s.Window, s.Format, s.RefreshRate, s.Extra));
  return 0;
}
int APP_Video_HandleSignalStrengthChange(int window, int32_t strength) {
  Record(Format("APP_Video_HandleSignalStrengthChange %d %d", window, strength));
  return 0;
}
int APP_Video_HandleAVDataChange(int window, int video, int audio) {
  Record(Format("APP_Video_HandleAVDataChange %d %d %d", window, video, audio));
  return 0;
}

// ---------------------------------------------------------------- channel, scan, logo, guide, time
void APP_Chan_SetBookChan(TTK_ChanStruct chan) {
  // The text holds only the name. The channel record is kept in the state, where a test can look
  // at its members, and a second call replaces it.
  Record("APP_Chan_SetBookChan");
  cbfake::Given().book_chan = chan;
}
void APP_Chan_SetBMLChan(TTK_ChanStruct chan) {
  Record("APP_Chan_SetBMLChan");
  cbfake::Given().bml_chan = chan;
}
void APP_Chan_SetChanSwitchDelay(int32_t seconds) { Record(Format("APP_Chan_SetChanSwitchDelay %d", seconds)); }
int APP_Chan_GetServiceId(void) { return cbfake::Given().service_id; }
void APP_Chan_SetEWSChanServiceID(uint16_t id) { Record(Format("APP_Chan_SetEWSChanServiceID 0x%x", id)); }
void APP_Chan_SetEventDelayChan(uint32_t number) { Record(Format("APP_Chan_SetEventDelayChan %u", number)); }
int APP_Chan_GetCurEventRemainSec(void) { return cbfake::Given().remain_sec; }
int APP_Scan_CheckAirDTVSerivce(ServiceListInfo* service, uint32_t* skip) {
  // Pointers are printed with %p, whose form depends on the C library. An expected text has to be
  // built with Format as well, not typed by hand.
  Record(Format("APP_Scan_CheckAirDTVSerivce %p %p", static_cast<void*>(service), static_cast<void*>(skip)));
  return 0;
}
void APP_Scan_TTKNotifyAutoScanEnd(uint32_t status, uint32_t result) {
  Record(Format("APP_Scan_TTKNotifyAutoScanEnd %u %u", status, result));
}
int APP_Scan_ISDBTManualScanEnd(void) {
  Record("APP_Scan_ISDBTManualScanEnd");
  return 0;
}
void APP_Logo_NotifyLogo(uint8_t mask) { Record(Format("APP_Logo_NotifyLogo 0x%x", mask)); }
int APP_EPG_pfUpdate_Notify(int network_type, int service_id) {
  Record(Format("APP_EPG_pfUpdate_Notify %d 0x%x", network_type, service_id));
  // Unlike the 0 of most fakes here, 7 lets a test see whether a caller passes this result on.
  return 7;
}
void _si_Arib_TotGetInfo(AribTotInfo* info) {
  Record("_si_Arib_TotGetInfo");
  const uint8_t jst[5] = {0xE3, 0x17, 0x14, 0x37, 0x00};
  for (int i = 0; i < 5; ++i) info->JST_time[i] = jst[i];
}
void APP_Arib_TimeInfoNotify_Arib(const uint8_t* t) {
  // Prints the five bytes as hex digits with a space after the second, so the bytes supplied by
  // _si_Arib_TotGetInfo appear as "e317 143700".
  Record(Format("APP_Arib_TimeInfoNotify_Arib %02x%02x %02x%02x%02x", t[0], t[1], t[2], t[3], t[4]));
}
int APP_Time_GetTime(AribDateTime* now) {
  Record("APP_Time_GetTime");
  *now = cbfake::Given().now;
  // The time is filled in even when the result reports a failure, so a test can set both
  // independently.
  return cbfake::Given().time_result;
}
// struct tm counts years from 1900 and months from 0, hence the two subtractions. timegm reads the
// fields as UTC, so the host's time zone has no influence: 1970-01-01 00:01:00 gives 60.
int64_t APP_Time_ConvertToSecond(const AribDateTime* t) {
  struct tm tm = {};
  tm.tm_year = t->year - 1900;
  tm.tm_mon = t->month - 1;
  tm.tm_mday = t->day;
  tm.tm_hour = t->hour;
  tm.tm_min = t->min;
  tm.tm_sec = t->sec;
  return static_cast<int64_t>(timegm(&tm));
}

// ---------------------------------------------------------------- messages
int APP_Msg_ClearALLMsg(void) {
  Record("APP_Msg_ClearALLMsg");
  return 0;
}
int APP_Msg_PutMsg(uint32_t slot) {
  Record(Format("APP_Msg_PutMsg %u", slot));
  // The counters cover slots 0 to 8. A higher number is still recorded as a call but must not
  // index the array.
  if (slot < 9) cbfake::Given().raised[slot]++;
  return 0;
}
int APP_Msg_ClearMsg(uint32_t slot) {
  Record(Format("APP_Msg_ClearMsg %u", slot));
  if (slot < 9) cbfake::Given().lowered[slot]++;
  return 0;
}
int APP_Msg_SetSigErrorCode(int code) {
  Record(Format("APP_Msg_SetSigErrorCode %d", code));
  // Kept so that APP_Msg_GetSigErrorCode returns the code set last, as the callback may read it
  // back.
  cbfake::Given().error_code = code;
  return 0;
}
int APP_Msg_GetSigErrorCode(void) { return cbfake::Given().error_code; }
int APP_Msg_SetTempServiceInfo(const AribPatSpecial* info) {
  Record(Format("APP_Msg_SetTempServiceInfo %u", info->fnum));
  return 0;
}

// ---------------------------------------------------------------- system, settings, power
void APP_SYS_ClearSystemStatus(uint32_t bit) {
  Record(Format("APP_SYS_ClearSystemStatus %u", bit));
  // The argument is a mask and not a bit number: clearing 4 turns the default status 4 into 0.
  cbfake::Given().status &= ~bit;
}
uint32_t APP_SYS_GetSystemStatus(void) { return cbfake::Given().status; }
int APP_SYS_IsServiceMode(void) { return cbfake::Given().service_mode; }
int APP_SYS_GetBMLExitFlag(void) { return cbfake::Given().bml_exit_flag; }
int APP_Get_DigitalAreaInfoMapping(uint16_t* region, uint8_t* prefecture, uint16_t* area) {
  *region = 1;
  *prefecture = 13;
  *area = cbfake::Given().area_code;
  return 0;
}
int APP_SYS_CheckDigitalWideAreaCode(uint16_t* code) {
  *code = cbfake::Given().wide_area_code;
  // The default result is -1, and the code is written in that case too, so a caller has to check
  // the result before using it.
  return cbfake::Given().wide_area_result;
}
int APP_SYS_SaveCurEventParentCtl(int rating) {
  Record(Format("APP_SYS_SaveCurEventParentCtl %d", rating));
  return 0;
}
int APP_FAC_GetAgeLimit(int32_t* out) {
  *out = cbfake::Given().age_limit;
  return 0;
}
int APP_FAC_SetEPGDownloadLastTime(const AribDateTime* t) {
  // Seconds are left out of the text, so two times within the same minute look alike in the list.
  Record(Format("APP_FAC_SetEPGDownloadLastTime %04u-%02u-%02u %02u:%02u", t->year, t->month, t->day, t->hour, t->min));
  return 0;
}
int APP_CFG_SetEPGDownloadFinished(uint32_t on) {
  Record(Format("APP_CFG_SetEPGDownloadFinished %u", on));
  return 0;
}
int APP_BG_LeaveStandByFunctionMode(void) {
  Record("APP_BG_LeaveStandByFunctionMode");
  return 0;
}
int APP_Power_SetPowerMode(int mode) {
  Record(Format("APP_Power_SetPowerMode %d", mode));
  return 0;
}
int APP_SYS_RestoreFromStandByModes(void) {
  Record("APP_SYS_RestoreFromStandByModes");
  return 0;
}

// ---------------------------------------------------------------- the toolkit
uint32_t Corv_Ttk_Arib_GetNewProgram(AribPatNewProgram* programs) {
  Record("Corv_Ttk_Arib_GetNewProgram");
  *programs = cbfake::Given().new_programs;
  return cbfake::Given().new_program_result;
}
uint32_t Corv_Ttk_Arib_GetTemporaryServiceInfo(AribPatSpecial* info) {
  Record("Corv_Ttk_Arib_GetTemporaryServiceInfo");
  *info = cbfake::Given().temp_services;
  return cbfake::Given().temp_service_result;
}
uint32_t Corv_Ttk_EitCheckCurEventRelay(void) {
  {
    // The list entry and the count change under one lock, so a waiting test that sees the count
    // also finds the call. Calling Record here would lock the mutex twice.
    std::lock_guard<std::mutex> lock(cbfake::g_mutex);
    cbfake::g_state.calls.push_back("Corv_Ttk_EitCheckCurEventRelay");
    cbfake::g_state.relay_checks++;
  }
  // Notifies after the lock is released, so the woken test can take the mutex at once.
  cbfake::g_relay_changed.notify_all();
  return 0;
}

}  // extern "C"
