// The application's shared state and signalling: the system status word that serialises long
// operations, the UI flag word, notification codes posted to the main loop, UI timers, the routing
// of remote keys between the UI and the data-broadcast browser, and the digital-source state.
//
// Every function here may run on any thread. The status word is written under its mutex and read
// atomically; a caller that waits for it waits on the platform clock outside the mutex, and wakes
// as soon as the word is cleared. The flag words are atomic. No lock is held across a call out of
// this file (the toolkit and the browser layer call back into the application).
#include <atomic>
#include <mutex>

#include "APP_cc.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "Utility.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "dbhost.h"
#include "platform/clock.h"

namespace {

// ---- system status word
std::mutex g_status_mutex;                                   // serialises writers
std::atomic<uint32_t> g_status{APP_SYS_STATUS_STARTUP};      // set from program start
plat::WaitPoint g_status_changed;                            // signalled after every write

constexpr int kStatusLooks = 10;          // the tenth look writes by force
constexpr uint64_t kStatusLookMs = 1000;  // between two looks

void WriteStatusLocked(uint32_t value) { g_status.store(value); }

void LogForcedWrite() { APP_TRACE(1, "\n ALERT:  System status is wrong! Set the value by force!\n"); }
void LogStatus() { APP_TRACE(1, "System status = %x  \n", g_status.load()); }

// Waits until the word is 0 or the look's time is over.
void WaitForIdleStatus() {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(kStatusLookMs);
  for (;;) {
    const uint64_t seen = g_status_changed.Sequence();
    if (g_status.load() == 0) return;
    if (clock.Wait(g_status_changed, seen, deadline) == plat::WaitResult::kTimedOut) return;
  }
}

// ---- UI flags, browser exit flag, digital-source state
std::atomic<uint32_t> g_ui_flags{0};
std::atomic<int> g_bml_exit{1};

std::mutex g_dtv_mutex;  // the countdown's decrement and reset
std::atomic<int> g_dtv_source_init{1};
int g_no_service_countdown = 4;
constexpr int kNoServiceChecks = 4;
constexpr uint32_t kNotifyNoServices = 0x200011;
constexpr uint32_t kAnyServiceType = 255;

// UI elements during which keys belong to the application.
constexpr uint32_t kKeysToOSDFlags = 0xfd197575;

// ---- keys for the browser: the application's key code of each row and the browser's key code
// handed on (28 rows in the browser's key-map order; rows 24 to 26 are empty).
constexpr uint32_t kRepeatFlag = 0x1000000;
struct KeyRow {
  uint32_t code;
  uint32_t browser_key;
};
constexpr KeyRow kKeyList[BML_REMOTE_KEY_ENTRIES] = {
    {0x100007, 1},   {0x100006, 2},   {0x100008, 3},   {0x100009, 4},   {0x100022, 45},  {0x100019, 17},
    {0x10001a, 18},  {0x10001b, 19},  {0x10001c, 20},  {0x10001d, 21},  {0x10001e, 22},  {0x10001f, 23},
    {0x100020, 24},  {0x100021, 25},  {0x100022, 45},  {0x10007d, 16},  {0x10007e, 46},  {0x10000b, 5},
    {0x100016, 6},   {0x100083, 64},  {0x10005a, 59},  {0x100058, 56},  {0x100059, 57},  {0x10005b, 58},
    {0, 0},          {0, 0},          {0, 0},          {0x100100, 127}};

int SetKeyPath(int path, const char* line) {
  APP_TRACE(1, "%s", line);
  RCS_SetRmtCtlEventSwitchPath(path);
  return 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- system status

void APP_SYS_SetSystemStatus(uint32_t value, uint32_t wait) {
  if ((wait & 0xff) == 0) {
    {
      std::lock_guard<std::mutex> lock(g_status_mutex);
      WriteStatusLocked(value);
      LogForcedWrite();
      LogStatus();
    }
    g_status_changed.Signal();
    return;
  }
  for (int look = 1;; ++look) {
    {
      std::lock_guard<std::mutex> lock(g_status_mutex);
      const bool idle = g_status.load() == 0;
      if (idle || look == kStatusLooks) {
        WriteStatusLocked(value);
        if (!idle) LogForcedWrite();
        LogStatus();
        break;
      }
      APP_TRACE(1, "\n ALERT:  System status is busy! Pls wait......\n");
    }
    WaitForIdleStatus();
  }
  g_status_changed.Signal();
}

void APP_SYS_ClearSystemStatus(uint32_t bit) {
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    const uint32_t word = g_status.load();
    if (word & bit) {
      WriteStatusLocked(word & ~bit);
    } else {
      APP_TRACE(1, "\n ALERT: System status is wrong[%x]! \n", word);
    }
    LogStatus();
  }
  g_status_changed.Signal();
}

int APP_SYS_IsSystemStatusOnIdle(void) { return g_status.load() == 0 ? 1 : 0; }

uint32_t APP_SYS_GetSystemStatus(void) { return g_status.load(); }

// ---------------------------------------------------------------- UI flags

uint32_t APP_SYS_UI_Flag_Get(void) { return g_ui_flags.load(); }

int APP_SYS_UI_Flag_Add(unsigned int bits) {
  g_ui_flags.fetch_or(bits);
  APP_CC_ShowDisable();
  return 0;
}

int APP_SYS_UI_Flag_Remove(unsigned int bits) {
  g_ui_flags.fetch_and(~static_cast<uint32_t>(bits));
  return 0;
}

int APP_SYS_UI_Flag_Exist(unsigned int mask) { return (g_ui_flags.load() & mask) != 0 ? 1 : 0; }

int APP_SYS_UI_Flag_HasUI(void) { return g_ui_flags.load() != 0 ? 1 : 0; }

// ---------------------------------------------------------------- notifications and UI timers

// Pending microcontroller input is left alone: discarding it here (from whichever thread posts)
// dropped the keys the user pressed meanwhile, a whole scan's worth while the scan posts its progress,
// and read the link's sockets beside the main loop that reads them.
int APP_SYS_SendNotify(uint32_t code) {
  APP_TRACE(1, "Event = %x \n", code);
  return Corv_Util_EventQueue_PushTail(code);
}

// A timer that could not be created leaves the handle at 0, so that a later call may create it
// (a stored -1 would read as a timer in use and never be replaced).
int APP_SYS_AddTimer(int* handle, const char* name, uint32_t code, uint32_t period_ms, uint32_t repeat) {
  if (!handle) {
    APP_ASSERT_PRINT("timerID != ((void *)0)");
    return -1;
  }
  if (!name) {
    APP_ASSERT_PRINT("Name != ((void *)0)");
    return -1;
  }
  if (*handle != 0) return 1;
  const int id = Corv_Util_Timer_Add(
      g_timer_event, name, [](uintptr_t c) { APP_SYS_SendNotify(static_cast<uint32_t>(c)); }, code, period_ms,
      repeat ? 1 : 0);
  if (id <= 0) {
    APP_TRACE(-1, "UI timer %s could not be created\n", name);
    return -1;
  }
  *handle = id;
  return 0;
}

int APP_SYS_ResetTimer(int handle) {
  if (handle == 0) return 1;
  return Corv_Util_Timer_Reset(g_timer_event, handle) == 0 ? 0 : -1;
}

int APP_SYS_DelTimer(int* handle) {
  if (!handle) {
    APP_ASSERT_PRINT("timerID != ((void *)0)");
    return -1;
  }
  if (*handle == 0) return 1;
  Corv_Util_Timer_Del(g_timer_event, *handle);  // a one-shot timer that fired is gone already
  *handle = 0;
  return 0;
}

// ---------------------------------------------------------------- key flow

int APP_SYS_SetKeyToOSD(void) { return SetKeyPath(0, "key to osd\n"); }

int APP_SYS_SetKeyToBML(void) { return SetKeyPath(1, "key to bml\n"); }

void APP_SYS_CheckKeyFlowRoutine(void) {
  if (APP_SYS_UI_Flag_Exist(kKeysToOSDFlags)) {
    APP_SYS_SetKeyToOSD();
  } else if (APP_Win_IsDTV(0)) {
    APP_SYS_SetKeyToBML();
  }
}

int APP_SYS_RemoteKeyFlowControl(unsigned int code) {
  code &= ~kRepeatFlag;
  for (int row = 0; row < BML_REMOTE_KEY_ENTRIES; ++row) {
    if (kKeyList[row].code != code || code == 0) continue;
    if (Corv_BML_RemoteKey_Input(kKeyList[row].browser_key) == 0) {
      APP_TRACE(1, "BML handled the key!\n");
      return 0;
    }
    APP_TRACE(1, "BML didn't handle the key: %d", row);
    return 1;
  }
  return 1;
}

// The browser's key map: each row is the browser key of the key list's row (the stored rows are
// two 16-bit halves, 0 and the key: one 32-bit word holding the key).
int APP_SYS_SetBMLkeyMap(void) {
  uint32_t map[BML_REMOTE_KEY_ENTRIES];
  for (int row = 0; row < BML_REMOTE_KEY_ENTRIES; ++row) map[row] = kKeyList[row].browser_key;
  return Corv_BML_SetRemoteKeyMap(map);
}

int APP_SYS_SetBMLExitFlag(int flag) {
  g_bml_exit.store(flag);
  return 0;
}

int APP_SYS_GetBMLExitFlag(void) { return g_bml_exit.load(); }

// ---------------------------------------------------------------- digital-source state

void APP_SYS_SetDTVSourceInitStatus(int flag) { g_dtv_source_init.store(flag); }

namespace {
bool OnSatelliteWithAntennaFlag() {
  if (!APP_Win_IsBSCS(0)) return false;
  int32_t lnb = 0;
  APP_CFG_GetLNBFlag(&lnb);
  return lnb != 0;
}
}  // namespace

int APP_SYS_GetDTVSourceInitStatus(void) {
  if (OnSatelliteWithAntennaFlag()) return 1;
  return g_dtv_source_init.load();
}

void APP_SYS_CheckDTVSourceInitStatus(void) {
  if (!APP_Win_IsDTV(0)) return;
  TTK_ChanStruct channel{};
  if (Corv_Ttk_Chan_GetDefaultChannel(Corv_Ttk_Input_GetCurSrcID(0), kAnyServiceType, &channel) == 0) {
    g_dtv_source_init.store(1);
    return;
  }
  APP_TRACE(1, " Can't get default  service!\n");
  g_dtv_source_init.store(0);
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(g_dtv_mutex);
    if (--g_no_service_countdown <= 0) {
      g_no_service_countdown = kNoServiceChecks;
      report = true;
    }
  }
  if (report && !OnSatelliteWithAntennaFlag()) APP_SYS_SendNotify(kNotifyNoServices);
}

}  // extern "C"
