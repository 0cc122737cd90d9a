// Recording fakes of the application state's neighbours (state_fakes.h).
#include "state_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "APP_background.h"
#include "APP_cc.h"
#include "APP_channel.h"
#include "APP_channel_directed.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "Utility.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "dbhost.h"

namespace statefake {
namespace {
// Guards the call log and the key map, which code under test may touch from other threads. The
// answers and the store are handed out by reference without it, so set them before such threads
// run.
std::mutex g_mutex;
std::vector<std::string> g_calls;
std::vector<uint32_t> g_key_map;
Answers g_answers;
Store g_store;

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments.
void Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Add(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Taken only for the append, after formatting. It is not recursive, so no caller may hold it
  // when calling Add.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.emplace_back(line);
}
}  // namespace

Answers& Given() { return g_answers; }
Store& Stored() { return g_store; }

// Returns a copy, so a test can walk it while calls are still being added.
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

// The name must end the line or be followed by a space. "APP_CFG_SetDigitalArea" finds
// "APP_CFG_SetDigitalArea 3", but a shorter prefix such as "APP_CFG_Set" finds nothing.
std::vector<std::string> CallsTo(const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& c : Calls())
    if (c.compare(0, name.size(), name) == 0 && (c.size() == name.size() || c[name.size()] == ' '))
      out.push_back(c);
  return out;
}

std::vector<uint32_t> KeyMap() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_key_map;
}

// Empties the queue as it reads, so a second call returns only events posted since.
std::vector<uint32_t> TakeEvents() {
  std::vector<uint32_t> codes;
  uint32_t code = 0;
  while (Corv_Util_EventQueue_Popup(&code) == 0) codes.push_back(code);
  return codes;
}

// The event queue is set up before it is drained of an earlier test's events, and both happen
// before the lock is taken.
void Reset() {
  Corv_Util_EventQueue_Init();
  TakeEvents();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  g_key_map.clear();
  g_answers = Answers();
  g_store = Store();
}

}  // namespace statefake

using statefake::Add;
using statefake::Given;
using statefake::Stored;

extern "C" {

int g_timer_event;

int APP_CC_ShowDisable(void) {
  Add("APP_CC_ShowDisable");
  return 0;
}
// Only window 0 has a source; other windows answer 0.
int APP_Win_IsDTV(int window) { return window == 0 && Given().digital_source ? 1 : 0; }
int APP_Win_IsBSCS(int window) { return window == 0 && Given().satellite_source ? 1 : 0; }

// ---- the user settings store's fields
int APP_CFG_GetLNBFlag(int32_t* out) {
  if (!out) return -1;
  *out = Stored().lnb;
  return 0;
}
int APP_CFG_GetDigitalArea(int32_t* out) {
  if (!out) return -1;
  *out = Stored().area;
  return 0;
}
int APP_CFG_SetDigitalArea(uint32_t area) {
  Add("APP_CFG_SetDigitalArea %u", area);
  // The store keeps the low byte while the log keeps the full argument: 300 is logged as 300 and
  // stored as 44.
  Stored().area = static_cast<int32_t>(area & 0xff);
  return 0;
}
char* APP_CFG_GetZipCode(void) { return Stored().zip; }
int APP_CFG_SetZipCode(const char* code) {
  if (!code) return -1;
  Add("APP_CFG_SetZipCode %.7s", code);
  // Exactly seven bytes are copied, so the code needs no terminator but must have seven readable
  // bytes. The eighth is set here.
  std::memcpy(Stored().zip, code, 7);
  Stored().zip[7] = 0;
  return 0;
}
int APP_CFG_IsDTVInfoSet(int32_t* out) {
  if (!out) return -1;
  *out = Stored().dtv_info;
  return 0;
}
int APP_CFG_SetDTVInfoFlag(uint32_t on) {
  Add("APP_CFG_SetDTVInfoFlag %u", on);
  Stored().dtv_info = static_cast<int32_t>(on);
  return 0;
}

// ---- the browser layer
void RCS_SetRmtCtlEventSwitchPath(int path) { Add("RCS_SetRmtCtlEventSwitchPath %d", path); }
int Corv_BML_RemoteKey_Input(uint32_t code) {
  Add("Corv_BML_RemoteKey_Input %u", code);
  // Zero means that the browser took the key.
  return Given().browser_takes_keys ? 0 : 1;
}
int Corv_BML_SetRemoteKeyMap(const uint32_t* codes) {
  Add("Corv_BML_SetRemoteKeyMap");
  if (!codes) return -1;
  // Locked only after Add has returned, since Add takes the same mutex. The map is kept even when
  // the configured result is a failure; a null map leaves the previous one in place.
  std::lock_guard<std::mutex> lock(statefake::g_mutex);
  statefake::g_key_map.assign(codes, codes + BML_REMOTE_KEY_ENTRIES);
  return Given().set_key_map_result;
}
int Peer_ReceiverInfoSet(uint16_t region, uint8_t prefecture, const char postal[7]) {
  // The precision bounds the read to seven characters, as the postal array carries no terminator.
  Add("Peer_ReceiverInfoSet 0x%x %u %.7s", region, prefecture, postal);
  return 0;
}

// ---- the toolkit
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t window) { return window == 0 ? Given().source_id : TTK_SRC_NONE; }
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t source_id, uint32_t service_type, TTK_ChanStruct* chan) {
  Add("Corv_Ttk_Chan_GetDefaultChannel %u %u", source_id, service_type);
  // The record is cleared whatever the result, so a successful answer still carries an all-zero
  // channel.
  if (chan) std::memset(chan, 0, sizeof *chan);
  return Given().default_channel_result;
}

// ---- what the periodic reception check calls (its own test program runs it; here it is only
// linked): no reading, no current channel, no other quality, no still image, rain setting off.
TTK_Result Corv_Ttk_Tuner_GetStateInfo(uint32_t tuner_type, struct TunerStateInfo*) {
  // Reports failure without touching the caller's state record.
  Add("Corv_Ttk_Tuner_GetStateInfo %u", tuner_type);
  return 1;
}
int APP_Chan_GetCurrentChan(int, TTK_ChanStruct* chan) {
  if (chan) std::memset(chan, 0, sizeof *chan);
  return -1;
}
int APP_Chan_HasOtherQuality(void) { return 0; }
void APP_Chan_TuneChanByQuality(uint32_t quality) { Add("APP_Chan_TuneChanByQuality %u", quality); }
int APP_IsStillImageShow(int) { return 0; }
int APP_SYS_GetRainBroadcast(void) { return 0; }

// ---- what the frequency-change schedule calls (its own test program runs it; here only its copy's
// setters and getters are): no schedule, the user setting 0, the time calls on a zero clock.
uint32_t Corv_Ttk_Freq_GetSchedule(TTK_FreqUpInfo*) { return 1; }
// Any two times compare as equal.
int Corv_Ttk_Time_CompareTime(const AribDateTime*, const AribDateTime*) { return 0; }
int APP_SYS_GetRepackChannelStatus(int32_t* status) {
  if (!status) return -1;
  *status = 0;
  return 0;
}
int APP_Time_GetTime(AribDateTime* now) {
  if (!now) return -1;
  std::memset(now, 0, sizeof *now);
  return 0;
}
int64_t APP_Time_ConvertToSecond(const AribDateTime*) { return 0; }
// Fails without writing a date.
int APP_Time_ConvertToSysDate(int64_t, AribDateTime*) { return -1; }
int APP_Time_SetFreqListTime(AribDateTime) {
  Add("APP_Time_SetFreqListTime");
  return 0;
}

}  // extern "C"
