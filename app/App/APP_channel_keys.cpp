// Tuning by one-touch key and by number, previous/next channel, and fast channel switching: while
// a tune settles, channel keys only move a target and its banner; one tune follows when they stop.
#include <cstring>

#include "APP_Message.h"
#include "APP_channel.h"
#include "APP_channel_banner.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "InOut.h"
#include "app_assert.h"
#include "app_trace.h"
#include "channel_internal.h"

namespace {

constexpr uint32_t kKeyChannelUp = 0x100012;
constexpr uint32_t kKeyChannelDown = 0x100013;
constexpr uint32_t kKeyOne = 0x100019;  // to 0x100022: keys 1 to 10
constexpr uint32_t kKeyEleven = 0x10007d;
constexpr uint32_t kKeyTwelve = 0x10007e;
constexpr uint32_t kNotifyFastSwitchDue = 0x200025;
constexpr uint32_t kNotifyKeyUnassigned = 0x20002e;
constexpr unsigned int kIoctlDiscardKeys = 0x15f3e004;
// Counted from the last channel key. The shorter retry time below applies when the timer expires
// while an earlier tune is still settling.
constexpr uint32_t kFastSwitchMs = 1500;
constexpr uint32_t kFastSwitchRetryMs = 500;
const char kFastSwitchTimer[] = "Fast Chan Switch";

// The fast-switch target (chan_3digit_num 0: none) and its timer; main thread only.
TTK_ChanStruct s_FastTarget{};
int s_FastTimer = 0;

// The two failures are kept apart because one-touch tuning answers them differently: a
// notification for a key without a number, and an error message for a number without a channel.
enum class Lookup { kFound, kUnassigned, kNoChannel };

bool IsAnalogRecord(const TTK_ChanStruct& c) { return c.ChanType == TV_CABLE_ANALOG || c.ChanType == TV_AIR_ANALOG; }

// The channel of a one-touch key in the current network (analog: by physical channel).
Lookup ChannelOfKey(int key, TTK_ChanStruct* out) {
  TTK_ChanStruct current{};
  // Without a current channel there is no record to judge by, so the window's input decides
  // between analog and digital.
  const bool analog = APP_Chan_GetCurrentChan(0, &current) == 0 ? IsAnalogRecord(current) : APP_Win_IsATV() != 0;
  std::memset(out, 0, sizeof *out);
  if (analog) {
    const uint32_t physical = APP_Chan_GetChanNumberByRC(111, key);
    if (physical == 0) return Lookup::kUnassigned;
    out->ChanType = TV_AIR_ANALOG;
    return Corv_Ttk_Chan_GetATVByPhyNo(static_cast<uint8_t>(physical), out) == 0 ? Lookup::kFound
                                                                                  : Lookup::kNoChannel;
  }
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  // The key indexes the map directly, so callers must have limited it to a valid key. A network
  // without a map is treated like a key without a number.
  const uint32_t* map = appchan::ValidKeyMapOf(network);
  const uint32_t number = map ? map[key] : 0;
  if (number == 0) return Lookup::kUnassigned;
  uint32_t found;
  // In network 0 the map's entry is used as a service ID, and in the others as a three-digit
  // channel number.
  if (network == 0) {
    found = Corv_Ttk_Chan_Get_ChanByServiceID(0, number, out);
  } else {
    uint32_t room = 1;
    found = Corv_Ttk_Chan_Get_ServicesBy3DigitNum(network, static_cast<uint16_t>(number), out, &room);
  }
  return found == 0 ? Lookup::kFound : Lookup::kNoChannel;
}

void ShowNoChannel() {
  APP_Msg_SetSigErrorCode(5);  // E204
  APP_Msg_PutMsg(2);
}

// 0x100019 gives key 1 and 0x100022 gives key 10, while 11 and 12 have codes of their own. 0 means
// no number key, which lets the fast switch use the result as a condition.
int KeyOfCode(uint32_t code) {
  if (code >= kKeyOne && code < kKeyOne + 10) return static_cast<int>(code - kKeyOne + 1);
  if (code == kKeyEleven) return 11;
  if (code == kKeyTwelve) return 12;
  return 0;
}

int TuneOrLog(TTK_ChanStruct* channel) {
  const int r = APP_Chan_TuneChan(0, channel);
  if (r != 0) APP_TRACE(1, "Tune channel fail!/n");
  return r;
}

int Step(TTK_ChanStruct* from, TTK_ChanStruct* out, bool next) {
  // The result starts as a copy of the starting channel, so after an unknown channel type it holds
  // that channel together with the -1.
  std::memcpy(out, from, sizeof *out);
  uint32_t service_type;
  switch (from->ChanType) {
    case TV_CABLE_ANALOG:
    case TV_AIR_ANALOG:
    case TV_AV_INPUT:
    case TV_CS_DIGITAL:
      service_type = 255;
      break;
    case TV_AIR_DIGITAL:
    case TV_BS_DIGITAL:
      service_type = from->serviceType;  // television, audio and data each cycle among their kind
      break;
    default:
      std::printf(next ? "unkown chan type=%d\n" : "unknown chan type=%d\n", static_cast<int>(from->ChanType));
      return -1;
  }
  const uint32_t r = next ? Corv_Ttk_Chan_GetNextChannel(from, out, service_type)
                          : Corv_Ttk_Chan_GetPrevChannel(from, out, service_type);
  if (r == 0) return 0;
  if (next)
    APP_TRACE(1, "Error in get next Chan ret=%d\n", static_cast<int>(r));
  else
    APP_TRACE(1, "Error in get prev Chan\n");
  return -1;
}

int StepFromCurrent(int window, TTK_ChanStruct* out, bool next) {
  TTK_ChanStruct current{};
  const int r = APP_Chan_GetCurrentChan(window, &current);
  if (r != 0) {
    APP_TRACE(1, "Get Current Win:%d Channel Failed\n", window);
    // The error of the current-channel read is passed on as it is, so callers must test for
    // nonzero and not for -1.
    return r;
  }
  return Step(&current, out, next);
}

}  // namespace

extern "C" {

int APP_Chan_OneNumberTune(int key) {
  if (!APP_Win_IsTV(0)) return -1;
  // Has to come before the lookup, which uses the key as an index.
  if (!appchan::IsKey(key)) {
    APP_TRACE(1, "One-touch key %d refused\n", key);
    return -1;
  }
  TTK_ChanStruct channel;
  const Lookup found = ChannelOfKey(key, &channel);
  if (found != Lookup::kFound) {
    APP_TRACE(1, "get chan by chan number fail!\n");
    if (found == Lookup::kUnassigned)
      APP_SYS_SendNotify(kNotifyKeyUnassigned);
    else
      ShowNoChannel();
    return -1;
  }
  return TuneOrLog(&channel);
}

int APP_Chan_ThreeNumberTune(int number) {
  if (APP_Win_IsATV()) {
    // The range is checked before the number is narrowed to 8 bits for the lookup.
    if (number < 13 || number > 63) return -1;
    TTK_ChanStruct channel{};
    channel.ChanType = TV_CABLE_ANALOG;
    if (Corv_Ttk_Chan_GetATVByPhyNo(static_cast<uint8_t>(number), &channel) != 0) return -1;
    return APP_Chan_TuneChan(0, &channel);
  }
  if (!APP_Win_IsDTV(0)) return -1;
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  TTK_ChanStruct channel{};
  uint32_t room = 1;
  // The range test runs first because the cast keeps only 16 bits: 65537 would otherwise be looked
  // up as channel 1.
  if (number < 0 || number > 0xffff ||
      Corv_Ttk_Chan_Get_ServicesBy3DigitNum(network, static_cast<uint16_t>(number), &channel, &room) != 0) {
    APP_TRACE(1, "no such service to tune!\n");
    ShowNoChannel();
    return -1;
  }
  return TuneOrLog(&channel);
}

int APP_Chan_GetPrevChan(int window, TTK_ChanStruct* pPrevChan) {
  if (!pPrevChan) {
    APP_ASSERT_PRINT("pPrevChan");
    return -1;
  }
  return StepFromCurrent(window, pPrevChan, false);
}

int APP_Chan_GetNextChan(int window, TTK_ChanStruct* pNextChan) {
  if (!pNextChan) {
    APP_ASSERT_PRINT("pNextChan != ((void *)0)");
    return -1;
  }
  return StepFromCurrent(window, pNextChan, true);
}

int APP_Chan_GetPrevChanByChan(TTK_ChanStruct* from, TTK_ChanStruct* pPrevChan) {
  if (!from || !pPrevChan) return -1;
  return Step(from, pPrevChan, false);
}

int APP_Chan_GetNextChanByChan(TTK_ChanStruct* from, TTK_ChanStruct* pNextChan) {
  if (!from || !pNextChan) return -1;
  return Step(from, pNextChan, true);
}

int APP_Chan_TunePreChan(void) {
  if (!APP_Win_IsTV(0)) return -1;
  TTK_ChanStruct channel{};
  if (APP_Chan_GetPrevChan(0, &channel) != 0) {
    APP_TRACE(1, "Get prev Chan Failed\n");
    return -1;
  }
  return TuneOrLog(&channel);
}

int APP_Chan_TuneNextChan(void) {
  if (!APP_Win_IsTV(0)) return -1;
  TTK_ChanStruct channel{};
  if (APP_Chan_GetNextChan(0, &channel) != 0) {
    APP_TRACE(1, "Get Next Chan Failed\n");
    return -1;
  }
  return TuneOrLog(&channel);
}

// ---------------------------------------------------------------- fast switching

int APP_Chan_FastChanSwtich(unsigned int code) {
  if (!APP_Win_IsTV(0)) return 0;
  // The first key steps from the channel the banner shows, and later keys step from the target.
  // Three quick presses of channel up therefore move three channels on, with one tune at the end.
  if (s_FastTarget.chan_3digit_num == 0 && APP_Banner_GetCurEventChan(&s_FastTarget) != 0)
    std::memset(&s_FastTarget, 0, sizeof s_FastTarget);
  TTK_ChanStruct next{};
  if (code == kKeyChannelUp) {
    if (APP_Chan_GetNextChanByChan(&s_FastTarget, &next) != 0) return 0;
  } else if (code == kKeyChannelDown) {
    if (APP_Chan_GetPrevChanByChan(&s_FastTarget, &next) != 0) return 0;
  } else if (const int key = KeyOfCode(code)) {
    // A key without a channel is ignored here, without the notification or message that one-touch
    // tuning gives.
    if (ChannelOfKey(key, &next) != Lookup::kFound) return 0;
  } else {
    return 0;
  }
  // Mode 1 shows the new target at once while the tuner stays on the old channel. Any other mode
  // would be held back by the target itself.
  APP_Banner_ShowCurEventInfo(&next, 1);
  InOut_Ioctl(kIoctlDiscardKeys, nullptr);  // the key presses still queued in the link go
  s_FastTarget = next;
  // The first key starts the timer and each further one restarts it. Keys at 0, 600 and 1200 ms
  // lead to one expiry at about 2700 ms.
  if (s_FastTimer == 0) {
    APP_SYS_AddTimer(&s_FastTimer, kFastSwitchTimer, kNotifyFastSwitchDue, kFastSwitchMs, 0);
  } else {
    APP_SYS_ResetTimer(s_FastTimer);
    APP_TRACE(3, "Reset Timer\n");
  }
  return 0;
}

int APP_Chan_TuneFastSwitchChan(void) {
  if (!APP_Win_IsTV(0)) return 0;
  // The previous tune is still settling, so the target is kept and a 500 ms timer takes the place
  // of the expired one. This repeats until the delay is over.
  if (APP_Chan_IsInChanSwitchDelay()) {
    APP_SYS_DelTimer(&s_FastTimer);
    APP_SYS_AddTimer(&s_FastTimer, kFastSwitchTimer, kNotifyFastSwitchDue, kFastSwitchRetryMs, 0);
    APP_TRACE(1, "System is busy, try next time!!!\n");
    return 0;
  }
  APP_SYS_DelTimer(&s_FastTimer);
  if (s_FastTarget.chan_3digit_num == 0) return 0;  // a late expiry with nothing left to tune
  const int r = APP_Chan_TuneChan(0, &s_FastTarget);
  // Clearing the number is enough to mark that there is no target. It happens after the tune, so
  // ordinary banner updates stay held back until the call returns, and also after a failed tune,
  // which is not retried.
  s_FastTarget.chan_3digit_num = 0;
  return r;
}

// Covers both phases: keys still being collected while the timer is set, and a tune that has not
// settled yet.
int APP_Chan_IsFastSwitching(void) { return s_FastTimer != 0 || APP_Chan_IsInChanSwitchDelay() ? 1 : 0; }

int APP_Chan_HasFastSwitchTarget(void) { return s_FastTarget.chan_3digit_num != 0 ? 1 : 0; }

}  // extern "C"

namespace appchan {
// Clears only the state kept here and does not delete a timer that is still running. If that timer
// expires later, it finds no target and tunes nothing.
void ResetFastSwitch() {
  std::memset(&s_FastTarget, 0, sizeof s_FastTarget);
  s_FastTimer = 0;
}
}  // namespace appchan
