// The periodic service checks of the main window, run by "APP Background Thread" on every
// supervising pass (every 200 ms while no switch or settle delay runs and the set is not in false
// power-off). The fast part, every pass: the reception messages, the headphone plug and the analog
// stereo. The slow part, every fifth pass (about once a second): digital sound, the component
// aspect, the PC mode change, the sleep timer, the no-signal auto power-off and notice, the caption
// auto display, the antenna power, the parental lock, the DHCP address, the digital source
// initialisation and the HDMI +5V.
//
// The checks act through other modules and post application events the UI handles on the main
// thread. Their state is this thread's; the two flags the main thread sets (the user-changed
// component aspect and the no-signal restart) are atomics, and so is the rest, so a test or a
// stop that reads it never races the thread.
//
// The sleep timer and the no-signal power-off measure the monotonic clock: the broadcast time and
// the microcontroller move the wall clock, and a wall-clock interval would end early after a
// forward step or, compared unsigned, at once after a backward one.
#include <atomic>
#include <cstdint>

#include "APP_Burner.h"
#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_cc.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "VDL.h"
#include "VDLHdmiSwitch.h"
#include "app_trace.h"
#include "background_internal.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kSlowPassEvery = 5;
constexpr int64_t kNoSignalPowerOffMs = 840 * 1000;
constexpr int32_t kNoticeReload = 10;
constexpr int32_t kNoticeAfterPowerOff = 30;
constexpr uint32_t kCaptionMenuChecks = 15;

constexpr uint32_t kNotifyNoSignal = 0x200002;
constexpr uint32_t kNotifySignalBack = 0x200003;
constexpr uint32_t kNotifyCaptionMenu = 0x200008;
constexpr uint32_t kNotifyPowerOffCountDown = 0x20000a;
constexpr uint32_t kNotifyHeadphone = 0x20000f;
constexpr uint32_t kNotifyPcModeChanged = 0x200010;
constexpr uint32_t kNotifyCaptionShow = 0x20001b;
constexpr uint32_t kNotifyCaptionHide = 0x20001c;

constexpr uint32_t kUiFlagMenu = 8;
constexpr uint32_t kUiFlagNoSignalShown = 8;  // the notice itself: not a UI that holds it back
constexpr uint32_t kUiFlagsAll = 0x7FFFFFFFu;
constexpr uint32_t kUiFlagSignalNotice = 0x40000;

constexpr uint32_t kAspectAutomatic = 10;
constexpr uint32_t kSourceComponent1 = 401;
constexpr uint32_t kSourceComponent2 = 402;
constexpr uint32_t kSourceHdmiFirst = 501;
constexpr uint32_t kSourceHdmiLast = 503;
constexpr uint8_t kHdmi5V = 0x10;  // the switch's status bit of the selected port

// Slots of the display layer's tables this module calls.
constexpr int kGpioSelectInput = 3;
constexpr int kGpioHeadphone = 12;
constexpr int kGpioLnbStatus = 13;
constexpr int kSmModeChanged = 5;  // video signal-mode table: read and clear the PC mode-change latch

std::atomic<uint8_t> g_headphone{0};
std::atomic<uint32_t> g_passes{0};
std::atomic<uint32_t> g_user_changed_d4_aspect{0};
// Sleep timer: the last value seen (minutes), when it was first seen, whether it has fired.
std::atomic<int32_t> g_sleep_minutes{-1};
std::atomic<uint64_t> g_sleep_start_ms{0};
std::atomic<bool> g_sleep_expired{false};
// No-signal power-off: the measurement restarts when set.
std::atomic<bool> g_no_signal_restart{true};
std::atomic<uint64_t> g_no_signal_start_ms{0};
std::atomic<uint32_t> g_caption_checks{0};
std::atomic<uint8_t> g_lnb_status{1};
std::atomic<uint32_t> g_hdmi_source{VDL_INPUT_NONE};
std::atomic<bool> g_hdmi_5v_seen{true};
std::atomic<uint8_t> g_hdmi_5v{0};

uint64_t NowMs() { return plat::GetClock().MonotonicMs(); }

VDL_RESULT CallSlot(VDLSlot slot, uintptr_t a, uintptr_t b = 0) { return slot ? slot(a, b, 0, 0, 0) : VDL_FAILED; }

template <class T>
uintptr_t Address(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}

int32_t Read(int (*getter)(int32_t*)) {
  int32_t value = 0;
  getter(&value);
  return value;
}

bool HotelMode() { return Read(APP_FAC_Hotel_GetHotelMode) != 0; }

void DetectHeadphone() {
  uint8_t plugged = 0;
  CallSlot(VDLGPIO.Slot[kGpioHeadphone], Address(&plugged));
  if (plugged == g_headphone.load()) return;
  uint8_t mute = 1;
  if (!plugged) {
    // The hotel's speaker lock keeps the speakers silent without the headphone too.
    const int32_t lock = HotelMode() ? Read(APP_FAC_Hotel_GetSpeaklock) : 0;
    mute = lock != 0 ? static_cast<uint8_t>(lock) : 0;
  }
  APP_TRACE(1, "headphone %s, mute %d\n", plugged ? "plugged" : "unplugged", mute);
  APP_Audio_SetHeadPhoneDetectMute(mute);
  g_headphone.store(plugged);
  APP_SYS_SendNotify(kNotifyHeadphone);
}

void FollowComponentAspect() {
  int32_t aspect = 0;
  APP_Video_GetAspectRatio(&aspect);
  if (static_cast<uint32_t>(aspect) != kAspectAutomatic || g_user_changed_d4_aspect.load() != 0) return;
  if (!APP_BG_SignalIsGOOD(0)) return;
  const uint32_t source = static_cast<uint32_t>(APP_Input_GetInputSrcID(0));
  if (source == kSourceComponent1) APP_Video_SetDSubAspect(1);
  if (source == kSourceComponent2) APP_Video_SetDSubAspect(2);
}

void CheckPcModeChange() {
  if (!APP_Win_IsVGA(0)) return;
  uint32_t changed = 0;
  CallSlot(VDLVideoSM.Slot[kSmModeChanged - 5], Address(&changed));
  if (changed) APP_SYS_SendNotify(kNotifyPcModeChanged);
}

void CheckSleepTimer() {
  const int32_t minutes = APP_Time_GetSleepTime();
  if (minutes == 0) g_sleep_minutes.store(0);
  if (minutes != g_sleep_minutes.load()) {
    g_sleep_minutes.store(minutes);
    g_sleep_start_ms.store(NowMs());
    g_sleep_expired.store(false);
  }
  if (minutes <= 0 || g_sleep_expired.load()) return;
  // The last minute is the UI's count-down.
  const uint64_t warn_after_ms = (static_cast<uint64_t>(minutes) - 1) * 60 * 1000;
  if (NowMs() - g_sleep_start_ms.load() < warn_after_ms) return;
  APP_TRACE(1, "sleep timer: last minute\n");
  APP_Time_SetSleepTime(0);
  g_sleep_expired.store(true);
  APP_SYS_SendNotify(kNotifyPowerOffCountDown);
}

void DetectLnbPower() {
  int32_t flag = 0;
  APP_CFG_GetLNBFlag(&flag);
  uint8_t status = 1;
  if (APP_Win_IsBSCS(0)) {
    if (Read(APP_CFG_GetBSCSPower) != 0) {
      CallSlot(VDLGPIO.Slot[kGpioLnbStatus], Address(&status));
      g_lnb_status.store(status);
      APP_TRACE(2, "LNBPowerStatus:%d\n", status);
      if (status == 0) {
        APP_SYS_SetBSCSPower(0);
        if (flag == 0) {
          APP_Msg_PutMsg(0);
          APP_CFG_SetLNBFlag(1);
        }
      } else if (flag == 1) {
        APP_Msg_ClearMsg(0);
        APP_CFG_SetLNBFlag(0);
      }
    } else if (flag == 1) {
      APP_Msg_PutMsg(0);
    }
    return;
  }
  if (flag == 1) {
    APP_Msg_ClearMsg(0);
    return;
  }
  CallSlot(VDLGPIO.Slot[kGpioLnbStatus], Address(&status));
  g_lnb_status.store(status);
  if (status == 0) {
    APP_SYS_SetBSCSPower(0);
    APP_CFG_SetLNBFlag(1);
  }
}

}  // namespace

extern "C" {

void APP_SetUserChangeD4AspectFlag(uint32_t flag) { g_user_changed_d4_aspect.store(flag); }

void APP_BG_CheckNoSignalTimerOff_Reset(void) { g_no_signal_restart.store(true); }

void APP_BG_CheckNoSignalTimerOff(void) {
  if (APP_BG_SignalIsGOOD(0) || Read(APP_Time_GetAutoTurnOffMode) != 1) {
    g_no_signal_restart.store(true);
    return;
  }
  uint8_t aging = 0;
  APP_FAC_GetAgingMode(&aging);
  if ((HotelMode() && Read(APP_FAC_Hotel_GetAutoPowerOff) == 1) || aging != 0) {
    g_no_signal_restart.store(true);
    return;
  }
  const uint64_t now = NowMs();
  if (g_no_signal_restart.exchange(false)) g_no_signal_start_ms.store(now);
  const uint64_t start = g_no_signal_start_ms.load();
  APP_TRACE(2, "CurSysTime = %d, Start_Time = %d\n", static_cast<int>(now / 1000), static_cast<int>(start / 1000));
  if (static_cast<int64_t>(now - start) < kNoSignalPowerOffMs) return;
  APP_TRACE(1, "no signal for 840 s: power-off count-down\n");
  bg::NoSignalNotice().store(kNoticeAfterPowerOff);
  APP_SYS_SendNotify(kNotifyPowerOffCountDown);
  g_no_signal_restart.store(true);
}

void APP_BG_CheckNoSignal(void) {
  if (APP_Win_IsTV(0)) return;
  std::atomic<int32_t>& notice = bg::NoSignalNotice();
  const uint32_t flags = APP_SYS_UI_Flag_Get();
  if (APP_BG_SignalIsGOOD(0)) {
    if (flags & kUiFlagSignalNotice) APP_SYS_SendNotify(kNotifySignalBack);
    notice.store(kNoticeReload);
    return;
  }
  if (flags & (kUiFlagsAll & ~kUiFlagNoSignalShown)) {
    notice.store(kNoticeReload);
  } else if (notice.load() <= 0) {
    APP_SYS_SendNotify(kNotifyNoSignal);
    notice.store(kNoticeReload);
  } else {
    notice.fetch_sub(1);
  }
}

void APP_BG_CheckCCTurnOn(void) {
  if (!APP_Win_IsDTV(0)) return;
  if (APP_CFG_GetCCSetting() == 0 && APP_CFG_GetSDSetting() == 0) return;
  int32_t state = 0;
  APP_Video_GetSignalState(0, &state);
  if ((state == 2 || state == 3) && APP_CC_DoesCurEventHaveCC()) {
    const uint32_t flags = APP_SYS_UI_Flag_Get();
    if (flags == kUiFlagMenu) {
      if (g_caption_checks.load() >= kCaptionMenuChecks) {
        APP_SYS_SendNotify(kNotifyCaptionMenu);
        g_caption_checks.store(0);
      } else {
        g_caption_checks.fetch_add(1);
      }
    } else if (flags != 0) {
      g_caption_checks.store(0);
    }
    if (!APP_SYS_UI_Flag_HasUI()) {
      if (APP_CC_GetShowStatus() == 0) APP_SYS_SendNotify(kNotifyCaptionShow);
      return;
    }
  }
  if (APP_CC_GetShowStatus() == 1) APP_SYS_SendNotify(kNotifyCaptionHide);
}

void APP_BG_DetectLNBPower(void) { DetectLnbPower(); }

int APP_BG_DetectHDMIPWR5V(void) {
  const uint32_t source = static_cast<uint32_t>(APP_Input_GetInputSrcID(0));
  if (source != g_hdmi_source.load()) {
    g_hdmi_source.store(source);
    g_hdmi_5v_seen.store(true);
  }
  if (source < kSourceHdmiFirst || source > kSourceHdmiLast) {
    g_hdmi_5v_seen.store(true);
    return 1;
  }
  uint8_t status = 0;
  HDMISwtich_GetPWR5VStatus(&status);
  g_hdmi_5v.store(status);
  const bool present = (status & kHdmi5V) != 0;
  if (present && !g_hdmi_5v_seen.load()) {
    APP_TRACE(1, "HDMI +5V back on %u: port selected again\n", source);
    g_hdmi_5v_seen.store(true);
    CallSlot(VDLGPIO.Slot[kGpioSelectInput], 0, source);
  } else if (!present && g_hdmi_5v_seen.load()) {
    g_hdmi_5v_seen.store(false);
  }
  return 1;
}

void APP_BG_Service(void) {
  APP_Msg_BG_CheckDTVMsg();
  DetectHeadphone();
  if (APP_Win_IsATV()) APP_Audio_DetectATVStereo();
  if (g_passes.fetch_add(1) % kSlowPassEvery != kSlowPassEvery - 1) return;

  APP_Burner_BGService();
  if (APP_Win_IsDTV(0)) APP_Audio_DetectDTVAudioMode();
  FollowComponentAspect();
  CheckPcModeChange();
  CheckSleepTimer();
  APP_BG_CheckNoSignalTimerOff();
  APP_BG_CheckNoSignal();
  APP_BG_CheckCCTurnOn();
  APP_BG_DetectLNBPower();
  APP_Video_CheckParentLock();
  APP_CFG_BGGetDHCPIP();
  if (APP_SYS_GetDTVSourceInitStatus() == 0) APP_SYS_CheckDTVSourceInitStatus();
  APP_BG_DetectHDMIPWR5V();
}

}  // extern "C"

namespace bg {

void ResetServiceChecks() {
  g_headphone.store(0);
  g_passes.store(0);
  g_user_changed_d4_aspect.store(0);
  g_sleep_minutes.store(-1);
  g_sleep_start_ms.store(0);
  g_sleep_expired.store(false);
  g_no_signal_restart.store(true);
  g_no_signal_start_ms.store(0);
  g_caption_checks.store(0);
  g_lnb_status.store(1);
  g_hdmi_source.store(VDL_INPUT_NONE);
  g_hdmi_5v_seen.store(true);
  g_hdmi_5v.store(0);
}

}  // namespace bg
