/*
 * Answers the application-control calls of the code under test from one global state, and writes
 * the calls it records into that state as text. A recorded call takes the mutex, appends its line
 * and then reads or changes the state under the same lock. Timers run only when a test calls
 * FireDueTimers, which compares them with the platform clock and posts their codes through
 * APP_SYS_SendNotify. Questions about the current source go to the toolkit and leave no record.
 * The mutex is not recursive, so a function has to let go of its lock before it calls another one
 * here.
 */
#include "app_services_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "platform/calendar.h"
#include "platform/clock.h"

namespace appsvc {
namespace {

std::mutex g_mutex;
State g_state;

std::string Args() { return ""; }
template <typename T>
std::string Arg(T v) {
  return std::to_string(v);
}
// Preferred over the pointer template below for a const char*, so text is recorded in quotes and a
// null as null.
inline std::string Arg(const char* s) { return s ? std::string("\"") + s + "\"" : "null"; }
// An address differs from run to run, so a pointer is recorded only as & or null and the expected
// lines stay stable.
template <typename T>
std::string Arg(T* p) {
  return p ? "&" : "null";
}
// Joins the arguments with a comma and a space: (0, 900) gives "0, 900". The overload without
// arguments above serves calls recorded as "name()".
template <typename T, typename... R>
std::string Args(T first, R... rest) {
  std::string out = Arg(first);
  ((out += ", " + Arg(rest)), ...);
  return out;
}

// Records the call under the lock the caller holds.
void RecordLocked(const char* name, const std::string& arguments) {
  g_state.calls.push_back(std::string(name) + "(" + arguments + ")");
}

// The lock travels with the result. Used as a statement of its own, Record releases it at the
// semicolon; in Record(...).state.x = v it is held until the assignment is done; kept in a
// variable, it lasts to the end of the scope.
template <typename... A>
Locked Record(const char* name, A... arguments) {
  Locked l{std::unique_lock<std::mutex>(g_mutex), g_state};
  RecordLocked(name, Args(arguments...));
  return l;
}

// The lock covers only the lookup, not what the caller does through the pointer. The pointer stays
// valid across Reset, which assigns into the same global object and so zeroes the table in place.
uint32_t* Table(KeyTable t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.key_tables[t];
}

}  // namespace

Locked Lock() { return Locked{std::unique_lock<std::mutex>(g_mutex), g_state}; }

// Puts back the defaults of State, so handles start at 1 again and running timers vanish without
// posting their codes.
void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = State();
}

// Empties only the call list; notifications, timers and settings stay as they are.
std::vector<std::string> Take() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  out.swap(g_state.calls);
  return out;
}

// The opening bracket is part of the comparison, so asking for APP_CFG_SetCC does not match
// APP_CFG_SetCCSetting(1).
std::vector<std::string> CallsTo(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  for (const std::string& c : g_state.calls)
    if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  return out;
}

std::vector<uint32_t> Notifications() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.notifications;
}

size_t CountNotify(uint32_t code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<size_t>(std::count(g_state.notifications.begin(), g_state.notifications.end(), code));
}

uint32_t Status() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.status;
}

bool FindTimer(const std::string& name, Timer* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const Timer& t : g_state.timers)
    if (t.name == name) {
      if (out) *out = t;
      return true;
    }
  return false;
}

// Works in two steps: the due codes are collected under the lock and posted after it is released,
// because APP_SYS_SendNotify takes the same mutex.
int FireDueTimers() {
  const uint64_t now = plat::GetClock().MonotonicMs();
  std::vector<uint32_t> codes;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_state.timers.begin(); it != g_state.timers.end();) {
      if (it->due_ms > now) {
        ++it;
        continue;
      }
      codes.push_back(it->code);
      if (it->repeat) {
        // The next period counts from now, not from the missed due time. A 1000 ms timer due at
        // 1000 and fired at 3500 posts once and is next due at 4500.
        it->due_ms = now + it->period_ms;
        ++it;
      } else {
        it = g_state.timers.erase(it);
      }
    }
  }
  for (uint32_t code : codes) APP_SYS_SendNotify(code);
  return static_cast<int>(codes.size());
}

}  // namespace appsvc

using appsvc::Record;

extern "C" {

// ---- status, notifications, timers, settings words
int APP_SYS_SendNotify(uint32_t code) {
  // Codes are recorded in hexadecimal without padding, as in APP_SYS_SendNotify(0x20000c), while
  // integers passed to Record appear in decimal.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", code);
  auto l = appsvc::Lock();
  appsvc::RecordLocked("APP_SYS_SendNotify", hex);
  l.state.notifications.push_back(code);
  return 0;
}
void APP_SYS_SetSystemStatus(uint32_t value, uint32_t wait) {
  // The bits are added to those already set; wait is recorded and has no other effect.
  auto l = Record("APP_SYS_SetSystemStatus", value, wait);
  l.state.status |= value;
}
void APP_SYS_ClearSystemStatus(uint32_t bit) {
  auto l = Record("APP_SYS_ClearSystemStatus", bit);
  l.state.status &= ~bit;
}
int APP_SYS_IsSystemStatusOnIdle(void) {
  auto l = Record("APP_SYS_IsSystemStatusOnIdle");
  return l.state.status == 0 ? 1 : 0;
}
int APP_SYS_IsServiceMode(void) { return Record("APP_SYS_IsServiceMode").state.service_mode; }
int APP_SYS_GetRainBroadcast(void) { return Record("APP_SYS_GetRainBroadcast").state.rain; }
int APP_SYS_GetDigitalArea(int32_t* area) {
  auto l = Record("APP_SYS_GetDigitalArea", area);
  if (!area) return -1;
  *area = l.state.area;
  return 0;
}
void APP_SYS_CheckDTVSourceInitStatus(void) { Record("APP_SYS_CheckDTVSourceInitStatus"); }
// A handle of 0 means no timer, which is why numbering starts at 1. A handle that is not 0 is left
// alone with result 1, and no second timer is added.
int APP_SYS_AddTimer(int* handle, const char* name, uint32_t code, uint32_t period_ms, uint32_t repeat) {
  auto l = Record("APP_SYS_AddTimer", name, code, period_ms, repeat);
  if (!handle || !name) return -1;
  if (*handle != 0) return 1;
  const int h = l.state.next_handle++;
  l.state.timers.push_back(
      appsvc::Timer{h, name, code, period_ms, repeat != 0, plat::GetClock().MonotonicMs() + period_ms});
  *handle = h;
  return 0;
}
// Moves the due time to a full period from now. A handle with no running timer, such as that of a
// one-shot that has fired, still gives 0 and starts nothing.
int APP_SYS_ResetTimer(int handle) {
  auto l = Record("APP_SYS_ResetTimer", handle);
  if (handle == 0) return 1;
  for (appsvc::Timer& t : l.state.timers)
    if (t.handle == handle) t.due_ms = plat::GetClock().MonotonicMs() + t.period_ms;
  return 0;
}
// Records the handle's value instead of its address. Firing a one-shot leaves the caller's handle
// set, so this call is what brings it back to 0 and lets APP_SYS_AddTimer accept it again.
int APP_SYS_DelTimer(int* handle) {
  auto l = Record("APP_SYS_DelTimer", handle ? *handle : -1);
  if (!handle) return -1;
  if (*handle == 0) return 1;
  const int h = *handle;
  l.state.timers.erase(std::remove_if(l.state.timers.begin(), l.state.timers.end(),
                                      [h](const appsvc::Timer& t) { return t.handle == h; }),
                       l.state.timers.end());
  *handle = 0;
  return 0;
}
int InOut_Ioctl(unsigned int code, void* argument) {
  Record("InOut_Ioctl", code, argument);
  return 0;
}

// ---- messages
int APP_Msg_ClearALLMsg(void) {
  // The result is not kept in a variable, so the lock is free again before APP_SYS_SendNotify
  // takes it; holding it here would deadlock.
  Record("APP_Msg_ClearALLMsg");
  APP_SYS_SendNotify(0x20000c);
  return 0;
}
int APP_Msg_SetSigErrorCode(int code) {
  Record("APP_Msg_SetSigErrorCode", code);
  return 0;
}
int APP_Msg_PutMsg(uint32_t slot) { return Record("APP_Msg_PutMsg", slot).state.put_msg_result; }
// The channel is never filled in: a pointer gives 1 and leaves its contents untouched, a null
// gives -1.
int APP_Msg_GetTempServiceSelectedChInfo(TTK_ChanStruct* channel) {
  Record("APP_Msg_GetTempServiceSelectedChInfo", channel);
  return channel ? 1 : -1;
}

// ---- switch modes, picture, sound, cover
int APP_BG_EnterChannelSwitchMode(int window) {
  Record("APP_BG_EnterChannelSwitchMode", window);
  return 0;
}
int APP_BG_LeaveChannelSwitchMode(int window, uint32_t delay_ms) {
  Record("APP_BG_LeaveChannelSwitchMode", window, delay_ms);
  return 0;
}
uint32_t APP_BG_GetSourceDelayTime(int window) {
  return Record("APP_BG_GetSourceDelayTime", window).state.source_delay_ms;
}
int APP_BG_EnterScanSwitchMode(void) {
  Record("APP_BG_EnterScanSwitchMode");
  return 0;
}
int APP_BG_LeaveScanSwitchMode(uint32_t delay_ms) {
  Record("APP_BG_LeaveScanSwitchMode", delay_ms);
  return 0;
}
int APP_Video_BeforeTuneChan(int window) {
  Record("APP_Video_BeforeTuneChan", window);
  return 0;
}
int APP_Video_AfterTuneChan(int window) {
  Record("APP_Video_AfterTuneChan", window);
  return 0;
}
int APP_Video_SetAudioChanFlag(int window, int audio_only) {
  Record("APP_Video_SetAudioChanFlag", window, audio_only);
  return 0;
}
int APP_Audio_AfterTuneChan(int window) {
  Record("APP_Audio_AfterTuneChan", window);
  return 0;
}
int APP_Audio_SetNoVideoMute(int window, int on) {
  Record("APP_Audio_SetNoVideoMute", window, on);
  return 0;
}
int APP_Screen_ShowColorCover(int window, uint32_t colour) {
  Record("APP_Screen_ShowColorCover", window, colour);
  return 0;
}

// ---- sources: the toolkit's
int APP_Input_GetInputSrcID(int) { return static_cast<int>(Corv_Ttk_Input_GetCurSrcID(0)); }
// Refuses 900 and the source already current, except 155, which may be selected again. With 113
// current, 113 gives -1 without reaching the toolkit. Otherwise the toolkit switches, and any
// failure of it becomes -1.
int APP_Input_SetSource(int window, int source_id) {
  Record("APP_Input_SetSource", window, source_id);
  if (source_id == 900 || (source_id == APP_Input_GetInputSrcID(0) && source_id != 155)) return -1;
  return Corv_Ttk_Input_SetSrcByID(static_cast<uint32_t>(window), static_cast<TVInputSrcID>(source_id)) == 0 ? 0 : -1;
}
int APP_Win_IsTV(int) { return Corv_Ttk_Input_IsTVID(Corv_Ttk_Input_GetCurSrcID(0)) ? 1 : 0; }
int APP_Win_IsDTV(int) { return Corv_Ttk_Input_IsDTVID(Corv_Ttk_Input_GetCurSrcID(0)) ? 1 : 0; }
int APP_Win_IsATV(void) { return Corv_Ttk_Input_IsATVID(Corv_Ttk_Input_GetCurSrcID(0)) ? 1 : 0; }
int APP_Win_IsISDB(int) { return Corv_Ttk_Input_IsAirDigitalTVID(Corv_Ttk_Input_GetCurSrcID(0)) ? 1 : 0; }
int APP_Win_IsCS1TV(void) {
  uint32_t path = 0;
  // The result is tested first because path starts at 0, so a failed query would otherwise count
  // as CS1.
  return Corv_Ttk_SYS_GetCurrentCSPath(&path) == 0 && path == 0 ? 1 : 0;
}

// ---- the settings record
int APP_CFG_SaveInfo(void) {
  ++Record("APP_CFG_SaveInfo").state.saves;
  return 0;
}
uint32_t* APP_CFG_GetISDBTDirectKeyMapPointer(void) { return appsvc::Table(appsvc::kIsdbtKeyMap); }
uint32_t* APP_CFG_GetBSDirectKeyMapPointer(void) { return appsvc::Table(appsvc::kBsKeyMap); }
uint32_t* APP_CFG_GetValidISDBTDirectKeyMapPointer(void) { return appsvc::Table(appsvc::kIsdbtValid); }
uint32_t* APP_CFG_GetValidBSDirectKeyMapPointer(void) { return appsvc::Table(appsvc::kBsValid); }
uint32_t* APP_CFG_GetCS1DirectKeyMapPointer(void) { return appsvc::Table(appsvc::kCs1KeyMap); }
uint32_t* APP_CFG_GetValidCS1DirectKeyMapPointer(void) { return appsvc::Table(appsvc::kCs1Valid); }
uint32_t* APP_CFG_GetCS2DirectKeyMapPointer(void) { return appsvc::Table(appsvc::kCs2KeyMap); }
uint32_t* APP_CFG_GetValidCS2DirectKeyMapPointer(void) { return appsvc::Table(appsvc::kCs2Valid); }
uint32_t* APP_CFG_GetATVDirectKeyMapPointer(void) { return appsvc::Table(appsvc::kAtvKeyMap); }
uint32_t* APP_CFG_GetValidATVDirectKeyMapPointer(void) { return appsvc::Table(appsvc::kAtvValid); }
// As the settings module does it: key id and service id of the channel of each key.
int APP_CFG_ResetISDBTDirectKeyMap(void) {
  Record("APP_CFG_ResetISDBTDirectKeyMap");
  uint32_t keys[APP_CFG_KEYMAP_ENTRIES] = {};
  uint32_t ids[APP_CFG_KEYMAP_ENTRIES] = {};
  // Entry 0 stays zero, since keys count from 1. If key 3 has a channel with service id 1024,
  // keys[3] becomes 3 and ids[3] 1024; a key without a channel or service id keeps 0 in both.
  for (uint32_t key = 1; key <= 12; ++key) {
    TTK_ChanStruct channel{};
    uint16_t service_id = 0;
    if (Corv_Ttk_Chan_Get_ChanByRctlID(0, key, &channel) == 0 && Corv_Ttk_Get_ServiceID(&channel, &service_id) == 0) {
      keys[key] = key;
      ids[key] = service_id;
    }
  }
  // Locked only now, so the toolkit calls above run without the mutex. Both tables are overwritten
  // whole, which clears entries left from before.
  auto l = appsvc::Lock();
  std::memcpy(l.state.key_tables[appsvc::kIsdbtKeyMap], keys, sizeof keys);
  std::memcpy(l.state.key_tables[appsvc::kIsdbtValid], ids, sizeof ids);
  return 0;
}
// Unlike the ISDB-T reset, this one and the two CS resets are only recorded; their tables keep
// what they held.
int APP_CFG_ResetBSDirectKeyMap(void) {
  Record("APP_CFG_ResetBSDirectKeyMap");
  return 0;
}
int APP_CFG_ResetCS1DirectKeyMap(void) {
  Record("APP_CFG_ResetCS1DirectKeyMap");
  return 0;
}
int APP_CFG_ResetCS2DirectKeyMap(void) {
  Record("APP_CFG_ResetCS2DirectKeyMap");
  return 0;
}
int APP_CFG_GetLastTVSource(int32_t* out) {
  auto l = Record("APP_CFG_GetLastTVSource", out);
  if (!out) return -1;
  *out = l.state.last_tv_source;
  return 0;
}
int APP_CFG_SetDigitalServiceType(uint32_t type) {
  Record("APP_CFG_SetDigitalServiceType", type).state.digital_service_type = type;
  return 0;
}

// ---- caption settings, UI flags, user mute
uint8_t APP_CFG_GetCCSetting(void) { return appsvc::Lock().state.cc_setting; }
// The four caption getters leave no record, while the setters below do.
uint8_t APP_CFG_GetSDSetting(void) { return appsvc::Lock().state.sd_setting; }
uint32_t APP_CFG_GetCCLanguage(void) { return appsvc::Lock().state.cc_language; }
uint32_t APP_CFG_GetSDLanguage(void) { return appsvc::Lock().state.sd_language; }
int APP_CFG_SetCCSetting(uint8_t on) {
  Record("APP_CFG_SetCCSetting", on).state.cc_setting = on;
  return 0;
}
int APP_CFG_SetSDSetting(uint8_t on) {
  Record("APP_CFG_SetSDSetting", on).state.sd_setting = on;
  return 0;
}
int APP_CFG_SetCCLanguage(uint32_t language) {
  Record("APP_CFG_SetCCLanguage", language).state.cc_language = language;
  return 0;
}
int APP_CFG_SetSDLanguage(uint32_t language) {
  Record("APP_CFG_SetSDLanguage", language).state.sd_language = language;
  return 0;
}
// One shared bit is enough: flags 0x6 with mask 0x4 give 1, and a mask of 0 gives 0.
int APP_SYS_UI_Flag_Exist(unsigned int mask) { return (Record("APP_SYS_UI_Flag_Exist", mask).state.ui_flags & mask) ? 1 : 0; }
int APP_Audio_GetUserMute(int window, int32_t* out) {
  auto l = Record("APP_Audio_GetUserMute", window, out);
  if (!out) return -1;
  *out = l.state.user_mute;
  return 0;
}

// ---- time
int APP_Time_IsSystemTimeUpdated(void) { return appsvc::Lock().state.time_updated; }
int APP_Time_GetTime(AribDateTime* now) {
  auto l = appsvc::Lock();
  if (!now) return -1;
  *now = l.state.now;
  return 0;
}
// Whole days times 86400 plus the time of day, with no time-zone shift: 10:00:30 adds 36030. A
// null gives 0.
int64_t APP_Time_ConvertToSecond(const AribDateTime* t) {
  if (!t) return 0;
  return plat::DaysFromCivil(t->year, t->month, t->day) * 86400 + t->hour * 3600 + t->min * 60 + t->sec;
}

}  // extern "C"
