// A recording fake of the services of application control that the TV services call (status,
// timers, notifications, messages, switch modes, sources, the settings record with its key tables,
// time). Every call is recorded as "name(arguments)"; the answers come from the state below, which
// tests set. Sources and the CS path are the toolkit's (Corv_Ttk_Input_GetCurSrcID,
// Corv_Ttk_SYS_GetCurrentCSPath): the test's toolkit, scripted or real, answers them.
//
// A program links this instead of fakes.cpp's status calls (it defines APP_SYS_ClearSystemStatus
// and APP_SYS_IsServiceMode too). Tests call appsvc::Reset() first. Any thread may call the fake.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "InOut.h"

namespace appsvc {

// Key tables of the settings record, in the record's order.
enum KeyTable {
  kIsdbtKeyMap,
  kBsKeyMap,
  kIsdbtValid,
  kBsValid,
  kCs1KeyMap,
  kCs1Valid,
  kCs2KeyMap,
  kCs2Valid,
  kAtvKeyMap,
  kAtvValid,
  kKeyTables
};

struct Timer {
  int handle;
  std::string name;
  uint32_t code;
  uint32_t period_ms;
  bool repeat;
  uint64_t due_ms;  // monotonic, on plat::GetClock()
};

struct State {
  std::vector<std::string> calls;
  std::vector<uint32_t> notifications;  // codes posted through APP_SYS_SendNotify
  uint32_t status = 0;                  // the system status word
  int service_mode = 0;
  int rain = 0;
  int32_t area = 0;
  int put_msg_result = 0;
  int last_tv_source = 113;
  uint32_t digital_service_type = 1;
  uint32_t source_delay_ms = 600;
  int time_updated = 0;
  AribDateTime now{};
  uint32_t key_tables[kKeyTables][APP_CFG_KEYMAP_ENTRIES] = {};
  int saves = 0;
  std::vector<Timer> timers;
  int next_handle = 1;
  // Caption settings of the settings record, the UI flag word and the user mute of the main window.
  uint8_t cc_setting = 0;
  uint8_t sd_setting = 0;
  uint32_t cc_language = 0;
  uint32_t sd_language = 0;
  uint32_t ui_flags = 0;
  int32_t user_mute = 0;
};

// The state under its lock: auto lock = appsvc::Lock(); lock.state.rain = 1;
struct Locked {
  std::unique_lock<std::mutex> hold;
  State& state;
};
Locked Lock();

void Reset();
// The calls since Reset (or the last Take), and forgets them.
std::vector<std::string> Take();
// The calls recorded so far whose names are `name`.
std::vector<std::string> CallsTo(const std::string& name);
std::vector<uint32_t> Notifications();
size_t CountNotify(uint32_t code);
uint32_t Status();
// Copies the running timer of that name into *out (when not null); false when there is none.
bool FindTimer(const std::string& name, Timer* out);
// Posts the codes of the timers due on the clock now (one-shot timers go) and returns how many.
int FireDueTimers();

}  // namespace appsvc
