// The main window's background supervision thread, "APP Background Thread": every 200 ms it ticks
// the thread watchdog, counts the factory watchdog's notice, waits out switch modes and their settle
// passes, runs the periodic service checks and turns the status changes the picture module reports
// into covers, mutes and application notifications. The switch modes, the status reports and the
// settle delays of the sources live here too.
//
// Threads and locks. The main thread (UI handlers, channel and input services), the toolkit's
// callback threads (through the picture module) and this thread call in. Each window has two locks:
//   - the record lock guards the window's status record: the status reports compare, store and
//     raise their change bit under it, and the thread copies the record and clears the change bits
//     in the same locked section, so no change reported in between is lost;
//   - the switch lock orders the screen work: the Enter operations and the thread's handling of
//     the changes each hold it for their whole body, so a cover the thread removes never lands after
//     the black cover of a switch that started meanwhile. The record lock is taken inside it, never
//     the other way round, and is never held across a call out of this file (the cover, mute and
//     freeze calls may report back into the Update operations).
// The switch flag and the settle-pass count of a window are atomics the thread reads without a lock.
#include "APP_background.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "APP_audio.h"
#include "APP_cc.h"
#include "APP_factory.h"
#include "APP_power.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_thread_start.h"
#include "APP_video.h"
#include "InOut.h"
#include "Utility.h"
#include "app_trace.h"
#include "background_internal.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

constexpr int kWindows = 2;
constexpr unsigned kPassMs = 200;
constexpr int32_t kWatchdogNoticePasses = 6;
constexpr int32_t kNoSignalNoticeReset = 10;

constexpr uint32_t kNotifySourceChanged = 0x200003;  // signal state changed; input switch started
constexpr uint32_t kNotifyStillBlocked = 0x200006;
constexpr uint32_t kNotifyStillCleared = 0x200007;
constexpr uint32_t kNotifyFreezeReleased = 0x20002d;
constexpr uint32_t kNotifyWatchdog = 0x200042;

constexpr uint32_t kCoverNone = APP_SCREEN_COVER_NONE;
constexpr uint32_t kCoverBlack = APP_SCREEN_COVER_BLACK;

// The status record of a window as the picture module last reported it.
struct AppSystemStatus {
  uint32_t SignalStatus;   // 0 none, 1-3 good, 4 unknown format, 5 not good
  uint32_t ScreenColor;    // ARGB cover wanted: 0 none
  uint8_t StillImageShow;  // a still-image type other than 0 is in force
  uint32_t StillImageType;
  uint8_t Freeze;
  uint32_t ChangedStatus;  // APP_BG_CHANGED_* bits not handled yet
};

struct Window {
  std::mutex record_mutex;
  std::mutex switch_mutex;
  AppSystemStatus record{};
  std::atomic<uint8_t> in_switch_mode{0};
  std::atomic<int32_t> settle_passes{0};
};

Window g_windows[kWindows];
// Shared with the no-signal notice of the service checks: the reports and switches reset it.
std::atomic<int32_t> g_no_signal_notice{kNoSignalNoticeReset};

// The thread: started once by APP_BG_Init, ended and joined by APP_BG_Stop.
std::mutex g_thread_mutex;
pthread_t g_thread;
bool g_thread_running = false;
std::atomic<bool> g_stop{false};

using Lock = std::lock_guard<std::mutex>;

bool ValidWindow(int window) { return window >= 0 && window < kWindows; }

bool SignalIsGood(uint32_t state) { return state >= 1 && state <= 3; }

// The record's switch-time state: black cover wanted, nothing frozen, no still image, nothing
// pending. Under the record lock.
void ResetForSwitch(AppSystemStatus& r) {
  r.ScreenColor = kCoverBlack;
  r.Freeze = 0;
  r.StillImageType = _STILL_IMAGE_NONE_;
  r.ChangedStatus = 0;
}

uint8_t FrozenOf(Window& w) {
  Lock lock(w.record_mutex);
  return w.record.Freeze;
}

// Cover, mute, captions and freeze of a window entering a switch (under its switch lock).
void CoverForSwitch(int window, bool hide_captions_first) {
  APP_Screen_ShowColorCover(window, kCoverBlack);
  APP_Audio_SetNoVideoMute(window, 1);
  if (hide_captions_first) APP_CC_ShowDisable();
  if (FrozenOf(g_windows[window])) APP_Video_SetFreeze(window, 0);
  if (!hide_captions_first) APP_CC_ShowDisable();
}

void Leave(int window, uint32_t delay_ms) {
  Window& w = g_windows[window];
  w.in_switch_mode.store(0);
  w.settle_passes.store(static_cast<int32_t>(delay_ms / kPassMs));
}

// Raises change bits again after a failed cover (the next supervising pass repeats it).
void Raise(Window& w, uint32_t bits) {
  Lock lock(w.record_mutex);
  w.record.ChangedStatus |= bits;
}

// ---------------------------------------------------------------- status handling of window 0

// A still-image change took effect: covers and mutes of its type. Under the switch lock.
void HandleStillImage(Window& w, const AppSystemStatus& copy) {
  APP_TRACE(1, "Handle Still Image\n");
  switch (copy.StillImageType) {
    case _STILL_IMAGE_NONE_: {
      w.settle_passes.fetch_add(5);  // one more second of quiet
      APP_SYS_SendNotify(kNotifyStillCleared);
      APP_Video_SetAVOutVideoEnable(1);
      int cover;
      if (!SignalIsGood(copy.SignalStatus)) {
        APP_TRACE(1, "no signal, stop AV!\n");
        APP_Audio_SetNoVideoMute(0, 1);
        cover = APP_Screen_ShowColorCover(0, kCoverBlack);
      } else {
        APP_TRACE(1, "start AV!\n");
        APP_Audio_SetNoVideoMute(0, 0);
        cover = APP_Screen_ShowColorCover(0, kCoverNone);
      }
      if (cover != 0) {
        Lock lock(w.record_mutex);
        w.record.StillImageType = _STILL_IMAGE_NONE_;
        w.record.ChangedStatus |= APP_BG_CHANGED_STILLIMAGE;
      }
      break;
    }
    case _STILL_IMAGE_BLOCKED_:
    case _STILL_IMAGE_CHANLOCK_: {
      APP_TRACE(1, "stop AV!\n");
      if (copy.StillImageType == _STILL_IMAGE_BLOCKED_) APP_SYS_SendNotify(kNotifyStillBlocked);
      APP_Video_SetAVOutVideoEnable(0);
      APP_TRACE(1, "av out disable!\n");
      APP_Audio_SetNoVideoMute(0, 1);
      if (APP_Screen_ShowColorCover(0, kCoverBlack) != 0) {
        Lock lock(w.record_mutex);
        w.record.StillImageType = copy.StillImageType;
        w.record.ChangedStatus |= APP_BG_CHANGED_STILLIMAGE;
      }
      break;
    }
    default:
      break;
  }
  const uint8_t show = copy.StillImageType != _STILL_IMAGE_NONE_ ? 1 : 0;
  {
    Lock lock(w.record_mutex);
    w.record.StillImageShow = show;
  }
  APP_TRACE(2, "clear still image show flag=%d\n", show);
}

// A signal or cover-colour change: the cover and the no-video mute the signal asks for. Under the
// switch lock.
void HandleSignalAndColour(Window& w, const AppSystemStatus& copy) {
  APP_TRACE(1, "Handle Signal & Screen Color Change !\n");
  uint32_t colour = copy.ScreenColor;
  if (!SignalIsGood(copy.SignalStatus)) {
    APP_Audio_SetNoVideoMute(0, 1);
    if (colour != kCoverNone) {
      APP_TRACE(1, "stop AV!\n");
      colour = kCoverBlack;
    } else {
      APP_TRACE(1, "start AV!\n");
    }
  } else {
    APP_Audio_SetNoVideoMute(0, 0);
    if (colour != kCoverNone) {
      APP_TRACE(1, "color = %d \n", static_cast<int>(colour));
    } else {
      APP_TRACE(1, "start Video!\n");
    }
  }
  if (APP_Screen_ShowColorCover(0, colour) != 0) {
    Lock lock(w.record_mutex);
    w.record.ScreenColor = colour;
    w.record.ChangedStatus |= APP_BG_CHANGED_SCREENCOLOR;
  }
}

void HandleStatusChanges() {
  Window& w = g_windows[0];
  Lock switch_lock(w.switch_mutex);
  AppSystemStatus copy;
  {
    Lock lock(w.record_mutex);
    copy = w.record;
    w.record.ChangedStatus = 0;
  }
  APP_TRACE(2,
            "\n APP_BG_ClearStatusChanged  clear STATUS=_CHANGED_STATUS_NONE_ WinType=%d,SwitchModeTimeOut[WinType]=%d\n",
            0, static_cast<int>(w.settle_passes.load()));
  const uint32_t changed = copy.ChangedStatus;
  if (changed & APP_BG_CHANGED_FREEZE) {
    APP_TRACE(1, "Handle freeze\n");
    APP_Video_SetFreeze(0, copy.Freeze);
    if (copy.Freeze == 0) APP_SYS_SendNotify(kNotifyFreezeReleased);
  }
  if (changed & APP_BG_CHANGED_STILLIMAGE) {
    HandleStillImage(w, copy);
    // A signal or colour change of the same pass waits for the next pass: the still image's cover
    // decides this pass, and the change must not be lost (it would leave the picture covered).
    const uint32_t waiting = changed & (APP_BG_CHANGED_SIGNAL | APP_BG_CHANGED_SCREENCOLOR);
    if (waiting) Raise(w, waiting);
  } else if (changed & (APP_BG_CHANGED_SIGNAL | APP_BG_CHANGED_SCREENCOLOR)) {
    HandleSignalAndColour(w, copy);
  }
}

// ---------------------------------------------------------------- the thread

// One pass after the 200 ms sleep; the thread's watchdog tick follows every pass.
void Pass(int32_t& watchdog_countdown) {
  int32_t factory_watchdog = 0;
  APP_FAC_GetWatchdogFlag(&factory_watchdog);
  if (factory_watchdog && --watchdog_countdown <= 0) {
    watchdog_countdown = kWatchdogNoticePasses;
    APP_SYS_SendNotify(kNotifyWatchdog);
  }
  Window& w = g_windows[0];
  if (w.in_switch_mode.load()) {
    APP_TRACE(2, "IsInSwitchMode[WinType]=TRUE!\n");
    return;
  }
  const int32_t settle = w.settle_passes.load();
  if (settle > 0) {
    w.settle_passes.fetch_sub(1);
    APP_TRACE(2, "wait switch mode timeout=%d\n", static_cast<int>(settle - 1));
    return;
  }
  if (!APP_SYS_IsSystemInFalsePowerOffMode()) APP_BG_Service();
  HandleStatusChanges();
}

void* ServiceThread(void*) {
  APP_TRACE(1, "APP Background Thread pid = %d, ppid = %d\n", static_cast<int>(getpid()), static_cast<int>(getppid()));
  const int watchdog = Corv_Utility_Mont_RegisterThread("APP Background Thread");
  if (watchdog) {
    Corv_Utility_Mont_ResetTick(watchdog);
  } else {
    APP_TRACE(-1, "Failed to register thread\n");
  }
  int32_t watchdog_countdown = kWatchdogNoticePasses;
  for (;;) {
    Corv_Util_Delay(kPassMs);
    if (g_stop.load()) break;
    Pass(watchdog_countdown);
    // Every pass ticks, switch mode and settle passes included: a long stand-by is not a hang.
    if (watchdog) Corv_Utility_Mont_ResetTick(watchdog);
  }
  if (watchdog) Corv_Utility_Mont_UnregisterThread(watchdog);
  APP_TRACE(1, "APP Background Thread ends\n");
  return nullptr;
}

// The cover of a window under its switch lock, for the switch modes that only cover.
int EnterWithCover(int window, uint32_t colour) {
  Window& w = g_windows[window];
  Lock switch_lock(w.switch_mutex);
  w.in_switch_mode.store(1);
  APP_Screen_ShowColorCover(window, colour);
  return 0;
}

template <class Field, class Value>
int Update(int window, Field AppSystemStatus::*field, Value value, uint32_t bit, bool releases_freeze,
           bool resets_notice) {
  if (!ValidWindow(window)) return -1;
  Window& w = g_windows[window];
  {
    Lock lock(w.record_mutex);
    AppSystemStatus& r = w.record;
    if (r.*field == static_cast<Field>(value)) return 0;
    r.*field = static_cast<Field>(value);
    r.ChangedStatus |= bit;
    if (releases_freeze && r.Freeze) {
      r.Freeze = 0;
      r.ChangedStatus |= APP_BG_CHANGED_FREEZE;
    }
  }
  if (resets_notice) {
    g_no_signal_notice.store(kNoSignalNoticeReset);
    APP_SYS_SendNotify(kNotifySourceChanged);
  }
  return 0;
}

}  // namespace

namespace bg {

void RequestStop() { g_stop.store(true); }

std::atomic<int32_t>& NoSignalNotice() { return g_no_signal_notice; }

}  // namespace bg

extern "C" {

// ---------------------------------------------------------------- start-up and service control

int APP_BG_ServiceInit(void) {
  for (int i = 0; i < kWindows; i++) {
    Window& w = g_windows[i];
    Lock lock(w.record_mutex);
    w.record = AppSystemStatus{};
    w.in_switch_mode.store(0);
    w.settle_passes.store(0);
  }
  {
    Lock lock(g_windows[0].record_mutex);
    g_windows[0].record.ScreenColor = kCoverBlack;
  }
  g_no_signal_notice.store(kNoSignalNoticeReset);
  return 0;
}

void APP_BG_Init(void) {
  Lock lock(g_thread_mutex);
  if (g_thread_running) return;
  APP_BG_ServiceInit();
  APP_BG_LeaveChannelSwitchMode(0, 400);
  g_stop.store(false);
  if (appthread::Start(&g_thread, "APP Background", ServiceThread, nullptr) != 0) {
    APP_TRACE(-1, "create background_service thread failed!\n");
    return;
  }
  g_thread_running = true;
}

void APP_BG_Stop(void) {
  Lock lock(g_thread_mutex);
  if (!g_thread_running) return;
  bg::RequestStop();
  pthread_join(g_thread, nullptr);
  g_thread_running = false;
}

int APP_BG_EnableService(int window) {
  if (!ValidWindow(window)) return -1;
  APP_TRACE(1, "**EnableService SwitchMode**\n\n");
  g_windows[window].in_switch_mode.store(0);
  return 0;
}

int APP_BG_DisableService(int window) {
  if (!ValidWindow(window)) return -1;
  APP_TRACE(1, "**DisableService SwitchMode**\n\n");
  g_windows[window].in_switch_mode.store(1);
  return 0;
}

// ---------------------------------------------------------------- switch modes

int APP_BG_EnterChannelSwitchMode(int window) {
  if (window != 0) return 0;
  Window& w = g_windows[0];
  Lock switch_lock(w.switch_mutex);
  if (w.in_switch_mode.load()) return 0;
  w.in_switch_mode.store(1);
  CoverForSwitch(0, true);
  Lock lock(w.record_mutex);
  ResetForSwitch(w.record);
  return 0;
}

int APP_BG_LeaveChannelSwitchMode(int window, uint32_t delay_ms) {
  if (!ValidWindow(window)) return -1;
  Lock switch_lock(g_windows[window].switch_mutex);
  Leave(window, delay_ms);
  return 0;
}

int APP_BG_EnterInputSwitchMode(int window) {
  if (window < 0) return -1;
  const bool serviced = window == 0 || (window == 1 && Corv_Ttk_Win_GetSubWinState() != 0);
  if (!serviced) {
    // The sub window while closed, and windows the set does not have: only the pending input goes.
    Lock switch_lock(g_windows[1].switch_mutex);
    InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
    return 0;
  }
  Window& w = g_windows[window];
  Lock switch_lock(w.switch_mutex);
  InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
  if (w.in_switch_mode.load()) return 0;
  w.in_switch_mode.store(1);
  CoverForSwitch(window, false);
  APP_SYS_SendNotify(kNotifySourceChanged);
  g_no_signal_notice.store(kNoSignalNoticeReset);
  Lock lock(w.record_mutex);
  ResetForSwitch(w.record);
  return 0;
}

int APP_BG_LeaveInputSwitchMode(int window, uint32_t delay_ms) {
  if (!ValidWindow(window)) return -1;
  Leave(window, delay_ms);
  return 0;
}

int APP_BG_EnterScanSwitchMode(void) { return EnterWithCover(0, kCoverBlack); }

int APP_BG_LeaveScanSwitchMode(uint32_t delay_ms) {
  Leave(0, delay_ms);
  return 0;
}

int APP_BG_EnterStandByFunctionMode(void) {
  g_windows[0].in_switch_mode.store(1);
  return 0;
}

int APP_BG_LeaveStandByFunctionMode(void) {
  Leave(0, 2 * kPassMs);
  return 0;
}

int APP_BG_EnterScreenSwitchMode(int window, uint32_t colour) {
  if (!ValidWindow(window)) return -1;
  APP_TRACE(1, "win=%d, IsInSwitchMode=TRUE\n", window);
  return EnterWithCover(window, colour);
}

int APP_BG_LeaveScreenSwitchMode(int window) {
  if (!ValidWindow(window)) return -1;
  Window& w = g_windows[window];
  Lock switch_lock(w.switch_mutex);
  APP_Screen_ShowColorCover(window, kCoverNone);
  Leave(window, 4 * kPassMs);
  return 0;
}

int APP_BG_IsInSwitchMode(void) { return g_windows[0].in_switch_mode.load(); }

uint32_t APP_BG_GetSourceDelayTime(int) {
  const TVInputSrcID id = Corv_Ttk_Input_GetCurSrcID(0);
  switch (id) {
    case 110:
    case 111:
      return 1300;
    case 112:
    case 113:
    case 301:
    case 302:
    case 351:
    case 352:
      return 1000;
    case 154:
    case 155: {
      TTK_ChanStruct chan{};
      const bool data_service = Corv_Ttk_Chan_GetCurrentChan(0, &chan) == 0 && chan.serviceType == 0xC0;
      return data_service ? 1000 : 1500;
    }
    case 401:
    case 402:
    case 501:
    case 502:
    case 503:
    case 551:
    case 552:
      return 1600;
    case 451:
      return 800;
    default:
      APP_TRACE(1, "what WinInputID=%d\n", static_cast<int>(id));
      return 600;
  }
}

// ---------------------------------------------------------------- status reports

int APP_BG_UpdateSignalStatus(int window, uint32_t status) {
  return Update(window, &AppSystemStatus::SignalStatus, status, APP_BG_CHANGED_SIGNAL, true, true);
}

int APP_BG_UpdateScreenColor(int window, uint32_t colour) {
  if (!ValidWindow(window)) return -1;
  APP_TRACE(2, "Really want to update Screen Color status=%x\n", colour);
  return Update(window, &AppSystemStatus::ScreenColor, colour, APP_BG_CHANGED_SCREENCOLOR, false, false);
}

int APP_BG_UpdateStillImageType(int window, int type) {
  return Update(window, &AppSystemStatus::StillImageType, static_cast<uint32_t>(type), APP_BG_CHANGED_STILLIMAGE,
                true, false);
}

int APP_BG_UpdateFreezeStatus(int window, int freeze) {
  return Update(window, &AppSystemStatus::Freeze, static_cast<uint8_t>(freeze ? 1 : 0), APP_BG_CHANGED_FREEZE,
                false, false);
}

int APP_BG_SetStatusChanged(int window, uint32_t bits) {
  if (!ValidWindow(window)) return -1;
  APP_TRACE(2, "SET STATUS=%d\n", static_cast<int>(bits));
  Raise(g_windows[window], bits);
  return 0;
}

int APP_BG_SignalIsGOOD(int window) {
  if (!ValidWindow(window)) return 0;
  Window& w = g_windows[window];
  Lock lock(w.record_mutex);
  return SignalIsGood(w.record.SignalStatus) ? 1 : 0;
}

int APP_IsStillImageShow(int window) {
  if (!ValidWindow(window)) return 0;
  Window& w = g_windows[window];
  Lock lock(w.record_mutex);
  return w.record.StillImageShow;
}

}  // extern "C"
