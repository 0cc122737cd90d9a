// The main window's video signal status: for each window what the viewer should see (no signal,
// weak, good, unknown or unsupported format), whether a cover hides the picture and in which
// colour, and whether a still picture stands for a locked or blocked programme. Fed by the
// toolkit's reports (format, strength, audio/video data, rating block), by the channel and input
// services around a tune or an input change, and by the parental protection; every change ends in
// APP_Video_CheckStatus, which hands the result to the background thread.
//
// Threads: the toolkit's callback thread, the main thread and the background thread call in. The
// status fields sit under g_status_mutex, which is never held across a call out of this file. A
// check runs whole under g_check_mutex (it orders the reports of two checks of one window the way
// their results were reached); the background thread never waits for it. The freeze flag has a
// lock of its own because the background thread sets the freeze under its window lock.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "APP_Message.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_scan.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_signal.h"
#include "APP_system.h"
#include "APP_video.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "video_status_internal.h"

namespace {

constexpr int kWindows = 2;

// Signal states.
constexpr int32_t kNoSignal = 0;
constexpr int32_t kWeak = 1;
constexpr int32_t kGood = 3;
constexpr int32_t kUnknownFormat = 4;
constexpr int32_t kUnknown = -1;  // after a tune, until the toolkit reports

constexpr int32_t kStrengthNone = 208;  // and above: nothing received
constexpr int32_t kStrengthWeak = 176;  // and above: weak reception
constexpr int kRecoverChecks = 2;       // good checks still reported lost after a loss
constexpr int32_t kDataPresent = 4;     // the data counters when data was reported
constexpr int32_t kDataAfterTune = 3;

constexpr int kSigErrorLost = 3;           // E202
constexpr uint32_t kPmtReceived = 4502;    // no PID playing, the PMT was received
constexpr uint32_t kLockUiFlag = 0x10000000;
constexpr uint32_t kNotifyFormatChanged = 0x200004;
constexpr uint32_t kNotifyBlocked = 0x200006;
constexpr uint32_t kNotifyUnblocked = 0x200007;
constexpr int kSyncLockSlot = 6;  // of the display layer's video-ext table

struct WindowStatus {
  uint8_t audio_chan = 0;
  uint8_t chan_lock = 0;
  uint8_t rating_block = 0;
  int32_t signal_state = kNoSignal;
  uint32_t signal[4] = {0, 0, 0, 0};  // window, format, refresh rate, further word
  int32_t strength = 0;
  int32_t video_count = 0;
  int32_t audio_count = 0;
};

std::mutex g_status_mutex;  // every field below
WindowStatus g_win[kWindows];
uint8_t g_protect = 1;
uint8_t g_blue_enable = 0;
uint8_t g_signal_lost = 1;
int g_recover_count = 0;

std::mutex g_check_mutex;  // one check at a time, with its reports

std::mutex g_freeze_mutex;
uint8_t g_freeze = 0;

bool ValidWindow(int window, const char* routine) {
  if (window >= 0 && window < kWindows) return true;
  APP_ASSERT_PRINT_IN(routine, "WinType < _MAX_WIN_");
  return false;
}

bool IsDigital(int source) { return Corv_Ttk_Input_IsDTVID(static_cast<TVInputSrcID>(source)) != 0; }
bool IsAnalogTv(int source) { return Corv_Ttk_Input_IsATVID(static_cast<TVInputSrcID>(source)) != 0; }
bool IsPc(int source) { return Corv_Ttk_Input_IsVGAID(static_cast<TVInputSrcID>(source)) != 0; }
bool IsDecodedFormat(uint32_t format) { return format >= 101 && format <= 129; }
bool IsGoodState(int32_t state) { return state == 1 || state == 2 || state == 3; }

void SetSyncLock(uint32_t on) {
  const VDLSlot slot = VDLVideoExt.Slot[kSyncLockSlot];
  if (slot) slot(on, 0, 0, 0, 0);
}

// What a digital window without a decoded video format still shows, by its service type and the
// PIDs playing.
bool KeepWithoutVideoFormat(uint32_t service_type) {
  uint32_t video = 0, audio = 0;
  const uint32_t video_result = Corv_Ttk_AV_Arib_GetCurrentPlayingPid(0, &video);
  const bool has_video = video_result == 0;
  const bool has_audio = Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &audio) == 0;
  switch (service_type) {
    case 0x01:
    case 0xA1:
    case 0xA5:  // television: a radio-like service (sound, no video) keeps its state
      return !has_video && has_audio;
    case 0xC0:
    case 0xA3:
    case 0xA7:  // data: kept only without video once the PMT came
      return !has_video && video_result == kPmtReceived;
    default:
      return has_video || has_audio;
  }
}

// The digital signal state of a window (under g_status_mutex; the toolkit answers are read first).
struct DigitalFacts {
  bool have_channel;
  uint32_t service_type;
  int sig_error;
};

int32_t DigitalStateLocked(const WindowStatus& w, const DigitalFacts& facts) {
  const int32_t format = static_cast<int32_t>(w.signal[1]);
  if (format == -1 || w.strength == -1 || facts.sig_error == kSigErrorLost) {
    g_signal_lost = 1;
    g_recover_count = 0;
    APP_TRACE(3, "E202!\n");
    return kNoSignal;
  }
  if (w.strength >= kStrengthNone) {
    g_signal_lost = 1;
    g_recover_count = 0;
    APP_TRACE(3, "Signal Strength is none!\n");
    return kNoSignal;
  }
  const int32_t state = w.strength < kStrengthWeak ? kGood : kWeak;
  if (g_signal_lost) {
    if (g_recover_count < kRecoverChecks) {
      g_recover_count++;
      APP_TRACE(3, " signal strengh recover count = %d \n", g_recover_count);
      return kNoSignal;
    }
    g_recover_count = 0;
    g_signal_lost = 0;
  }
  return state;
}

struct CheckResult {
  int32_t state;
  uint32_t colour;
  int still;
};

// The cover and still picture of a state (under g_status_mutex).
CheckResult CoverLocked(const WindowStatus& w, int32_t state, bool digital, bool analog_tv) {
  const uint32_t blue_or_black = g_blue_enable ? APP_SCREEN_COVER_BLUE : APP_SCREEN_COVER_BLACK;
  if (IsGoodState(state)) {
    if (!digital) return {state, APP_SCREEN_COVER_NONE, _STILL_IMAGE_NONE_};
    APP_TRACE(2, "ChanLock:%d Protect:%d\n", w.chan_lock, g_protect);
    if (w.chan_lock && g_protect) return {state, APP_SCREEN_COVER_BLACK, _STILL_IMAGE_CHANLOCK_};
    if (w.rating_block && g_protect) return {state, APP_SCREEN_COVER_BLACK, _STILL_IMAGE_BLOCKED_};
    return {state, IsDecodedFormat(w.signal[1]) ? APP_SCREEN_COVER_NONE : APP_SCREEN_COVER_BLACK, _STILL_IMAGE_NONE_};
  }
  if (analog_tv) return {state, g_blue_enable ? APP_SCREEN_COVER_BLUE : APP_SCREEN_COVER_NONE, _STILL_IMAGE_NONE_};
  if (!digital && (state == 4 || state == 5)) return {state, APP_SCREEN_COVER_BLACK, _STILL_IMAGE_NONE_};
  return {state, blue_or_black, _STILL_IMAGE_NONE_};
}

// Stores a flag of the window, then checks the window; 0.
int SetFlagAndCheck(int window, uint8_t WindowStatus::*flag, int on) {
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_win[window].*flag = on ? 1 : 0;
  }
  APP_Video_CheckStatus(window);
  return 0;
}

void StoreState(int window, int32_t state) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  g_win[window].signal_state = state;
}

// One value of the window's status, read under the lock: the getters' shared checks.
template <class T, class Read>
int GetWith(int window, T* out, const char* name, const char* routine, Read read) {
  if (!out) {
    APP_ASSERT_PRINT_IN(routine, name);
    return -1;
  }
  if (!ValidWindow(window, routine)) return -1;
  std::lock_guard<std::mutex> lock(g_status_mutex);
  *out = read(g_win[window]);
  return 0;
}

template <class T>
int Get(int window, T* out, const char* name, const char* routine, T WindowStatus::*field) {
  return GetWith(window, out, name, routine, [field](const WindowStatus& w) { return w.*field; });
}

// One word of the window's last signal report (1 the format, 2 the refresh rate).
int GetSignalWord(int window, int32_t* out, const char* name, const char* routine, int word) {
  return GetWith(window, out, name, routine,
                 [word](const WindowStatus& w) { return static_cast<int32_t>(w.signal[word]); });
}

}  // namespace

namespace videostatus {

void Reset() {
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    for (WindowStatus& w : g_win) w = WindowStatus();
    g_protect = 1;
    g_blue_enable = 0;
    g_signal_lost = 1;
    g_recover_count = 0;
  }
  std::lock_guard<std::mutex> lock(g_freeze_mutex);
  g_freeze = 0;
}

}  // namespace videostatus

extern "C" {

// ------------------------------------------------------------------ the check

int APP_Video_CheckStatus(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  std::lock_guard<std::mutex> check(g_check_mutex);
  const int source = APP_Input_GetInputSrcID(window);
  const bool digital = IsDigital(source);
  const bool analog_tv = IsAnalogTv(source);

  DigitalFacts facts{false, 0, 0};
  bool keep_without_format = true;
  if (digital) {
    TTK_ChanStruct channel{};
    facts.have_channel = APP_Chan_GetCurrentChan(window, &channel) == 0;
    facts.service_type = facts.have_channel ? channel.serviceType : 0;
    facts.sig_error = APP_Msg_GetSigErrorCode();
    uint32_t format;
    {
      std::lock_guard<std::mutex> lock(g_status_mutex);
      format = g_win[window].signal[1];
    }
    if (static_cast<int32_t>(format) >= 0 && format < 100) keep_without_format = KeepWithoutVideoFormat(facts.service_type);
  }

  CheckResult result;
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    WindowStatus& w = g_win[window];
    if (digital) {
      int32_t state = DigitalStateLocked(w, facts);
      const uint32_t format = w.signal[1];
      if (state != kNoSignal) {
        if (format < 100) {
          if (!keep_without_format) state = kNoSignal;
        } else if (!IsDecodedFormat(format)) {
          state = kNoSignal;  // 100, and 130 on
        }
      }
      w.signal_state = state;
    }
    result = CoverLocked(w, w.signal_state, digital, analog_tv);
  }
  APP_BG_UpdateStillImageType(window, result.still);
  APP_BG_UpdateScreenColor(window, result.colour);
  APP_BG_UpdateSignalStatus(window, static_cast<uint32_t>(result.state));
  return 0;
}

// ------------------------------------------------------------------ change handlers

int APP_Video_HandleSignalFormatChange(APP_SignalRecord signal) {
  const int window = static_cast<int>(signal.Window);
  if (!ValidWindow(window, __func__)) return -1;
  const int source = APP_Input_GetInputSrcID(window);
  uint32_t stored_format, stored_rate;
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    stored_format = g_win[window].signal[1];
    stored_rate = g_win[window].signal[2];
  }
  const uint32_t format = signal.Format;
  if (IsDigital(source)) {
    if (format != stored_format) {
      int32_t state;
      if (format == 0 || format == 1) {
        APP_TRACE(1, "No Signal.\n");
        state = kNoSignal;
        SetSyncLock(0);
      } else if (format == 2 || format == 3) {
        APP_TRACE(1, "Unknown Signal.\n");
        state = kUnknownFormat;
        SetSyncLock(0);
      } else {
        APP_TRACE(1, "Good Signal:%d\n", static_cast<int>(format));
        state = kGood;
        SetSyncLock(1);
      }
      std::lock_guard<std::mutex> lock(g_status_mutex);
      WindowStatus& w = g_win[window];
      w.signal_state = state;
      w.signal[0] = signal.Window;
      w.signal[1] = signal.Format;
      w.signal[2] = signal.RefreshRate;
      w.signal[3] = signal.Extra;
    }
    return APP_Video_CheckStatus(window), 0;
  }

  if (format == stored_format && signal.RefreshRate == stored_rate) return APP_Video_CheckStatus(window), 0;
  const bool pc = IsPc(source);
  int32_t state;
  bool supported = false;
  if (format == 0) {
    APP_TRACE(1, "No Signal.\n");
    state = kNoSignal;
    SetSyncLock(0);
  } else if (format == 2) {
    APP_TRACE(1, "Unknown Signal.\n");
    state = kUnknownFormat;
    SetSyncLock(0);
  } else if (!APP_Signal_CheckSupport(&signal)) {
    APP_TRACE(1, "No_Supported Signal:%d  rate = %d \n", static_cast<int>(format), static_cast<int>(signal.RefreshRate));
    state = kUnknownFormat;
    if (!pc) SetSyncLock(1);
  } else {
    APP_TRACE(1, "Good Signal:%d\n", static_cast<int>(format));
    state = kGood;
    if (!pc) SetSyncLock(1);
    supported = true;
  }
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    WindowStatus& w = g_win[window];
    w.signal_state = state;
    w.signal[0] = signal.Window;
    w.signal[1] = signal.Format;
    w.signal[2] = signal.RefreshRate;
    w.signal[3] = signal.Extra;
  }
  if (supported) APP_Video_CheckAspect();
  APP_SYS_SendNotify(kNotifyFormatChanged);
  APP_BG_UpdateFreezeStatus(0, 0);
  APP_Video_CheckStatus(window);
  return 0;
}

int APP_Video_HandleSignalStrengthChange(int window, int32_t strength) {
  if (!ValidWindow(window, __func__)) return -1;
  if (IsDigital(APP_Input_GetInputSrcID(window))) {
    APP_TRACE(2, "wintype=%d, signal strength=%d\n", window, static_cast<int>(strength));
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_win[window].strength = strength;
  } else {
    APP_TRACE(2, "2wintype=%d, signal strength=%d\n", window, static_cast<int>(strength));
  }
  APP_Video_CheckStatus(window);
  return 0;
}

int APP_Video_HandleAVDataChange(int window, int video_present, int audio_present) {
  if (!ValidWindow(window, __func__)) return -1;
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    WindowStatus& w = g_win[window];
    w.video_count = video_present ? kDataPresent : w.video_count - 1;
    w.audio_count = audio_present ? kDataPresent : w.audio_count - 1;
  }
  APP_Video_CheckStatus(window);
  return 0;
}

int APP_Video_HandleVChipBlockChange(int window, int blocked) {
  if (!ValidWindow(window, __func__)) return -1;
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    const uint8_t value = blocked ? 1 : 0;
    if (g_win[window].rating_block == value) return 0;
    g_win[window].rating_block = value;
  }
  APP_TRACE(1, "wintype=%d, bVChipBlock=%d\n", window, blocked ? 1 : 0);
  APP_Video_CheckStatus(window);
  return 0;
}

int APP_Video_SetAudioChanFlag(int window, int audio_only) {
  if (!ValidWindow(window, __func__)) return -1;
  APP_TRACE(2, "bAudioChan = %d \n", audio_only);
  return SetFlagAndCheck(window, &WindowStatus::audio_chan, audio_only);
}

int APP_Video_SetChanLockFlag(int window, int locked) {
  if (!ValidWindow(window, __func__)) return -1;
  APP_TRACE(1, "Channel Lock:%d\n", locked);
  return SetFlagAndCheck(window, &WindowStatus::chan_lock, locked);
}

int APP_Video_SetSignalState(int window, int32_t state) {
  if (!ValidWindow(window, __func__)) return -1;
  StoreState(window, state);
  APP_Video_CheckStatus(window);
  return 0;
}

int APP_Video_ActiveProtect(int on) {
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_protect = on ? 1 : 0;
  }
  APP_Video_CheckStatus(1);
  APP_Video_CheckStatus(0);
  return 0;
}

// ------------------------------------------------------------------ around a tune or an input change

int APP_Video_BeforeTuneChan(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  if (IsAnalogTv(APP_Input_GetInputSrcID(window))) return 0;
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    WindowStatus& w = g_win[window];
    w.strength = -1;
    w.rating_block = 0;
    w.audio_chan = 0;
    w.chan_lock = 0;
    w.signal[1] = static_cast<uint32_t>(-1);
    w.signal[2] = static_cast<uint32_t>(-1);
    w.video_count = kDataAfterTune;
    w.audio_count = kDataAfterTune;
    w.signal_state = kUnknown;
  }
  APP_BG_UpdateSignalStatus(window, kNoSignal);
  return 0;
}

int APP_Video_AfterTuneChan(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  if (IsAnalogTv(APP_Input_GetInputSrcID(window))) {
    // Read as the set always has; the values serve nothing here.
    uint32_t fine_tune = 0;
    uint8_t afc = 0;
    APP_Scan_ATVGetFineTune(static_cast<uint32_t>(window), &fine_tune);
    APP_Scan_GetATVAFC(static_cast<uint32_t>(window), &afc);
  }
  APP_SYS_SaveCurEventParentCtl(0);
  return 0;
}

int APP_Video_BeforeSetInput(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  std::lock_guard<std::mutex> lock(g_status_mutex);
  g_win[window].signal[1] = static_cast<uint32_t>(-1);
  g_win[window].signal[2] = static_cast<uint32_t>(-1);
  return 0;
}

// ------------------------------------------------------------------ queries

int APP_Video_GetSignalState(int window, int32_t* out) {
  return Get(window, out, "pSignalState", __func__, &WindowStatus::signal_state);
}
int APP_Video_GetSignalStrength(int window, int32_t* out) {
  return Get(window, out, "pSignalStrength", __func__, &WindowStatus::strength);
}
int APP_Video_GetSignalFormat(int window, int32_t* out) {
  return GetSignalWord(window, out, "pSignalFormat", __func__, 1);
}
int APP_Video_GetSignalRefreshRate(int window, int32_t* out) {
  return GetSignalWord(window, out, "pRefreshRate", __func__, 2);
}

int APP_Video_GetFreeze(int window, uint8_t* on) {
  (void)window;  // one flag for both windows
  if (!on) {
    APP_ASSERT_PRINT("pbFreeze");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_freeze_mutex);
  *on = g_freeze;
  return 0;
}

int APP_Video_SetFreeze(int window, uint8_t on) {
  {
    // Stored first: the background thread calls in under its window lock, and the display layer
    // and the background thread's update are called with no lock of ours held.
    std::lock_guard<std::mutex> lock(g_freeze_mutex);
    if (on == g_freeze) return 0;
    g_freeze = on;
  }
  const VDL_RESULT result = VDL_Ext_Disp_SetVideoFreeze(static_cast<uint32_t>(window), on);
  APP_BG_UpdateFreezeStatus(window, on);
  return result == VDL_OK ? 0 : -1;
}

int APP_Video_GetBlueScreenEnable(uint8_t* on) {
  if (!on) {
    APP_ASSERT_PRINT("pbEnable");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_status_mutex);
  *on = g_blue_enable;
  return 0;
}

int APP_Video_SetBlueScreenEnable(int32_t on) {
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_blue_enable = on ? 1 : 0;
  }
  APP_CFG_SetBlueScreenEnable(on ? 1u : 0u);
  return 0;
}

int APP_Video_DetectSVideoStatus(int32_t* status) {
  if (!status) {
    APP_ASSERT_PRINT("pStatus");
    return -1;
  }
  *status = 1;  // connected
  APP_TRACE(3, "%d\n", static_cast<int>(*status));
  return 0;
}

int APP_Video_IsSubWinOpen(void) { return Corv_Ttk_Win_GetSubWinState() != 0 ? 1 : 0; }

// ------------------------------------------------------------------ start-up and parental lock

int APP_Video_Init(void) {
  uint8_t blue = 0;
  APP_CFG_GetBlueScreenEnable(&blue);
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_blue_enable = blue ? 1 : 0;
  }
  char pin[8] = {};
  APP_SYS_GetPWD(pin);
  APP_SYS_ActiveProtect(pin[0] != '\0' ? 1 : 0);
  APP_Screen_ShowBlackCover(0);
  return 0;
}

int APP_Video_CheckParentLock(void) {
  uint8_t blocked, protect;
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    blocked = g_win[0].rating_block;
    protect = g_protect;
  }
  const bool lock_ui = (APP_SYS_UI_Flag_Get() & kLockUiFlag) != 0;
  if (APP_BG_SignalIsGOOD(0) && IsDigital(APP_Input_GetInputSrcID(0)) && blocked && protect) {
    if (!APP_Screen_IsBlackCoverOn(0)) APP_Screen_ShowBlackCover(0);
    if (!lock_ui) APP_SYS_SendNotify(kNotifyBlocked);
    return 1;
  }
  if (lock_ui) APP_SYS_SendNotify(kNotifyUnblocked);
  return 0;
}

}  // extern "C"
