// The standing on-screen messages over the digital-TV picture: nine slots that whoever detects a
// condition raises or lowers, the signal error code with its counters, the message type the UI
// shows, and the temporary services the temporary-service message offers.
//
// Slots and the error state are written from the toolkit's callback thread, the main thread and the
// background thread: each is one atomic word. The temporary-service list is several words and has
// a mutex of its own, never held across a call out of this file.
//
// Also here: the periodic check the background thread runs every 200 ms pass, which judges the
// current digital channel's reception once a second from the tuner's bit error rate and picks the
// message the UI shows. Its state is the background thread's; each item is one atomic word too.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "APP_Message.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_channel_directed.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "VDL.h"
#include "app_trace.h"
#include "message_internal.h"

namespace {

struct SlotInfo {
  uint32_t ui_mask;  // the UI flag set while the message's screen is up
  uint32_t type;     // the message type handed to the UI
};
// Slots 1, 3, 4 and 8 are not used.
constexpr SlotInfo kSlots[APP_MSG_SLOTS] = {
    {0x02000000, 7}, {0, 0}, {0x00800000, 1}, {0, 0}, {0, 0}, {0x00400000, 3}, {0x40000000, 4}, {0x40000000, 5}, {0, 0}};
std::atomic<uint32_t> g_pending[APP_MSG_SLOTS];

// The signal error state.
std::atomic<int32_t> g_error_code{0};
std::atomic<int32_t> g_poor_count{0};
std::atomic<int32_t> g_degraded_count{0};
std::atomic<int32_t> g_good_count{0};
std::atomic<int32_t> g_e204_duration{0};
std::atomic<uint8_t> g_reception_lost{0};
std::atomic<uint8_t> g_error_shown{0};

std::atomic<int32_t> g_disp_type{0};

constexpr int32_t kE204Checks = 15;
constexpr uint32_t kNotifyRemoveMessage = 0x20000c;

// The temporary-service list.
struct TempService {
  uint16_t channel;  // fCh: terrestrial three-digit number, BS/CS service id
  uint16_t service_id;
  uint16_t service_type;
};
struct TempServiceList {
  uint32_t valid;
  uint32_t selected;  // always 0
  uint32_t count;
  TempService services[APP_MSG_TEMP_SERVICES];
};
std::mutex g_temp_mutex;
TempServiceList g_temp{};

void ClearTempServicesLocked() { g_temp = TempServiceList{}; }

void ClearCounts() {
  g_error_code.store(0);
  g_poor_count.store(0);
  g_degraded_count.store(0);
  g_good_count.store(0);
  g_e204_duration.store(0);
}

bool ValidSlot(uint32_t slot) { return slot < APP_MSG_SLOTS; }

// The channel record's fields the selected service is written to (the toolkit's record layout).
static_assert(offsetof(TTK_ChanStruct, serviceType) == 4, "service type at offset 4");
static_assert(offsetof(TTK_ChanStruct, chan_3digit_num) == 8, "channel number at offset 8");
static_assert(offsetof(TTK_ChanStruct, tsid) == 12, "service id at offset 12");

// ---------------------------------------------------------------- the periodic check's state

constexpr uint32_t kPassesPerCheck = 5;      // the quality check runs once a second
constexpr int32_t kLostBer = 200;            // a BER above it: reception lost
constexpr uint32_t kTerrestrialThreshold = 3;  // a BER below the threshold is good
constexpr uint32_t kSatelliteThreshold = 10;
constexpr int32_t kPoorChecks = 5;      // lost readings counted before code 3
constexpr int32_t kDegradedChecks = 4;  // degraded readings counted before code 2
constexpr int32_t kGoodChecks = 5;      // good readings counted before the code clears
constexpr int32_t kGoodAfterError = 4;  // where the good count restarts after an error
constexpr uint32_t kRainPasses = 50;    // code 2 with the rain setting on is cleared after more
constexpr uint32_t kSettlePasses = 2;   // passes a new choice waits before it is shown
constexpr uint32_t kNoSlot = APP_MSG_SLOTS;
// A screen that must not be covered by a message is up.
constexpr uint32_t kNoMessageUiFlags = 0x09003531u;
constexpr uint32_t kNotifyShowMessage = 0x20000b;
constexpr uint32_t kNotifyReceptionRecovered = 0x20001a;
constexpr uint32_t kSourceTerrestrial = 113, kSourceBs = 154, kSourceCs = 155;
constexpr uint32_t kTunerTerrestrial = 3, kTunerSatellite = 5;

std::atomic<uint32_t> g_pass{0};
std::atomic<uint32_t> g_threshold{0};
std::atomic<uint32_t> g_rain_passes{0};
std::atomic<uint32_t> g_last_type{0};
std::atomic<uint32_t> g_change_pending{0};
std::atomic<uint32_t> g_settle{0};
std::atomic<int32_t> g_last_code{0};
std::atomic<uint32_t> g_chosen_slot{kNoSlot};

// The tuner's bit error rate (x 10000) of the current digital source; false off a digital source.
bool ReadBer(int32_t* ber) {
  const TVInputSrcID source = Corv_Ttk_Input_GetCurSrcID(0);
  uint32_t tuner = 0;
  if (source == kSourceTerrestrial) {
    tuner = kTunerTerrestrial;
    g_threshold.store(kTerrestrialThreshold);
  } else if (source == kSourceBs || source == kSourceCs) {
    tuner = kTunerSatellite;
    g_threshold.store(kSatelliteThreshold);
  } else {
    return false;
  }
  TunerStateInfo info;
  std::memset(&info, 0, sizeof info);
  info.Flags = TUNER_INFO_BER;  // the request: one BER reading
  Corv_Ttk_Tuner_GetStateInfo(tuner, &info);  // a failed reading leaves 0
  *ber = info.BER;
  return true;
}

void OnLost(int32_t code) {
  if (g_poor_count.load() < kPoorChecks) {
    g_poor_count.fetch_add(1);
    return;
  }
  APP_TRACE(2, "APP_Msg_BG_CheckDTVErrorMSG IN1\n");
  if (code != 3) {
    APP_Msg_SetSigErrorCode(3);
    APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
  }
  g_good_count.store(kGoodAfterError);
  g_poor_count.store(0);
  if (g_reception_lost.exchange(1) == 0) APP_TRACE(1, "BER > 200 \n");
}

void OnDegraded(int32_t code, uint32_t threshold) {
  APP_TRACE(2, "APP_Msg_BG_CheckDTVErrorMSG IN2\n");
  if (g_degraded_count.load() < kDegradedChecks) {
    g_degraded_count.fetch_add(1);
    return;
  }
  // The degraded service carries on in its other quality, where it has one.
  if (APP_Chan_HasOtherQuality() && code != 2) {
    APP_Msg_SetSigErrorCode(2);
    APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
    APP_TRACE(1, "e201\n");
    APP_Chan_TuneChanByQuality(1);
  }
  g_good_count.store(kGoodAfterError);
  g_degraded_count.store(0);
  if (g_reception_lost.exchange(0) != 0) APP_TRACE(1, "SignalLevelvalue(%u) <BER <200 \n", threshold);
}

void OnGood(int32_t code) {
  APP_TRACE(2, "APP_Msg_BG_CheckDTVErrorMSG IN3\n");
  if (g_good_count.load() < kGoodChecks) {
    g_good_count.fetch_add(1);
    return;
  }
  if (code == 2 || code == 3) APP_Msg_SetSigErrorCode(0);
  g_good_count.store(0);
  g_degraded_count.store(0);
  g_poor_count.store(0);
  if (g_reception_lost.exchange(0) != 0) APP_TRACE(1, "BER < 10 \n");
  if (APP_Chan_HasOtherQuality()) APP_Chan_TuneChanByQuality(0);
}

// Shows slot `slot` when its change is still to be shown or its screen is not up.
void Show(uint32_t slot, uint32_t ui_flags) {
  const SlotInfo& info = kSlots[slot];
  const bool pending = g_change_pending.exchange(0) != 0;
  const bool need_show = pending || (ui_flags & info.ui_mask) == 0;
  APP_TRACE(3, "needshow : %d,i:%u\n", need_show ? 1 : 0, slot);
  if (!need_show) return;
  APP_TRACE(2, "needshow : %d, i:%u\n", 1, slot);
  if (g_last_type.exchange(info.type) != info.type) APP_SYS_SendNotify(kNotifyRemoveMessage);
  APP_Msg_SetDispMsgsType(static_cast<int>(info.type));
  APP_SYS_SendNotify(kNotifyShowMessage);
}

}  // namespace

namespace msg {

void ResetCheck() {
  g_pass.store(0);
  g_threshold.store(0);
  g_rain_passes.store(0);
  g_last_type.store(0);
  g_change_pending.store(0);
  g_settle.store(0);
  g_last_code.store(0);
  g_chosen_slot.store(kNoSlot);
}

}  // namespace msg

extern "C" {

void APP_Msg_Init(void) {
  APP_TRACE(1, "Enter\n");
  ClearCounts();
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  ClearTempServicesLocked();
}

// ---------------------------------------------------------------- slots

int APP_Msg_PutMsg(uint32_t slot) {
  if (!ValidSlot(slot)) return -1;
  g_pending[slot].store(1);
  return 0;
}

int APP_Msg_ClearMsg(uint32_t slot) {
  if (!ValidSlot(slot)) return -1;
  g_pending[slot].store(0);
  return 0;
}

int APP_Msg_IsMsgPending(uint32_t slot) {
  if (!ValidSlot(slot)) return -1;
  return g_pending[slot].load() != 0 ? 1 : 0;
}

int APP_Msg_GetSlotInfo(uint32_t slot, uint32_t* ui_mask, uint32_t* type) {
  if (!ValidSlot(slot) || !ui_mask || !type) return -1;
  *ui_mask = kSlots[slot].ui_mask;
  *type = kSlots[slot].type;
  return 0;
}

int APP_Msg_ClearALLMsg(void) {
  APP_TRACE(1, " APP_Msg_ClearALLMsg\n");
  for (uint32_t slot = APP_MSG_SLOT_SIGNAL; slot < APP_MSG_SLOTS; ++slot) g_pending[slot].store(0);
  ClearCounts();
  g_disp_type.store(0);
  {
    std::lock_guard<std::mutex> lock(g_temp_mutex);
    ClearTempServicesLocked();
  }
  g_reception_lost.store(0);
  g_error_shown.store(0);
  APP_SYS_SendNotify(kNotifyRemoveMessage);
  return 0;
}

// ---------------------------------------------------------------- signal error code

int APP_Msg_SetSigErrorCode(int code) {
  g_error_code.store(code);
  if (code == 0) {
    g_pending[APP_MSG_SLOT_SIGNAL].store(0);
  } else if (code == 3) {
    // The first report of a lost reception; a repeated 3 changes nothing.
    if (g_reception_lost.exchange(1) == 0) {
      APP_TRACE(1, "E202\n");
      g_good_count.store(0);
    }
  } else if (code == 5) {
    g_e204_duration.store(kE204Checks);
  }
  APP_TRACE(1, "Set s_SigErrorMsg.errorcode: %d\n", code);
  return 0;
}

int APP_Msg_GetSigErrorCode(void) { return g_error_code.load(); }

int APP_Msg_GetDispErrorCode(void) { return g_error_code.load(); }

int APP_Msg_SetSigE204Duration(int count) {
  g_e204_duration.store(count);
  return 0;
}

int APP_Msg_GetSigErrorState(APP_MsgSigErrorState* out) {
  if (!out) return -1;
  out->error_code = g_error_code.load();
  out->poor_count = g_poor_count.load();
  out->degraded_count = g_degraded_count.load();
  out->good_count = g_good_count.load();
  out->e204_duration = g_e204_duration.load();
  out->reception_lost = g_reception_lost.load();
  out->error_shown = g_error_shown.load();
  return 0;
}

// ---------------------------------------------------------------- displayed message type

int APP_Msg_SetDispMsgsType(int type) {
  g_disp_type.store(type);
  return 0;
}

int APP_Msg_GetDispMsgsType(void) { return g_disp_type.load(); }

int APP_Msg_UserCancelDispMsg(void) { return 0; }

// ---------------------------------------------------------------- temporary services

// The record's count is a byte but the record holds 27 entries: a larger count takes the 27.
int APP_Msg_SetTempServiceInfo(const AribPatSpecial* info) {
  if (!info) return -1;
  uint32_t count = info->fnum;
  if (count > APP_MSG_TEMP_SERVICES) {
    APP_TRACE(1, "temporary services: %u announced, %d kept\n", count, APP_MSG_TEMP_SERVICES);
    count = APP_MSG_TEMP_SERVICES;
  }
  TempServiceList list{};
  for (uint32_t i = 0; i < count; ++i) {
    const AribPatSpecialEntry& e = info->entries[i];
    APP_TRACE(1, "ch(%d)(%d),service=%x\n", e.fCh, e.fNode, e.service_id);
    list.services[i] = {e.fCh, e.service_id, e.service_type};
  }
  list.count = count;
  list.valid = 1;
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  g_temp = list;
  return 0;
}

int APP_Msg_GetTempServiceChList(uint16_t* channels) {
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  if (!g_temp.valid || g_temp.count == 0 || g_temp.count > APP_MSG_TEMP_SERVICES) return 0;
  if (!channels) {
    APP_TRACE(1, "Valid pointer\n");
    return 0;
  }
  for (uint32_t i = 0; i < g_temp.count; ++i) channels[i] = g_temp.services[i].channel;
  return static_cast<int>(g_temp.count);
}

int APP_Msg_GetTempServiceSelectedChInfo(TTK_ChanStruct* channel) {
  if (!channel) {
    APP_TRACE(1, "Valid pointer\n");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  const TempService& chosen = g_temp.services[g_temp.selected];
  channel->chan_3digit_num = chosen.channel;
  channel->tsid = chosen.service_id;
  channel->serviceType = chosen.service_type;
  return 1;
}

int APP_Msg_CancelTempServiceMsg(void) { return APP_Msg_ClearMsg(APP_MSG_SLOT_TEMP_SERVICE); }

// ---------------------------------------------------------------- the periodic check

void APP_Msg_BG_CheckDTVMsg(void) {
  APP_Msg_BG_CheckDTVSigErrorStatus();
  APP_Msg_BG_CheckDTVDispMsg();
}

void APP_Msg_BG_CheckDTVSigErrorStatus(void) {
  if (g_pass.fetch_add(1) % kPassesPerCheck != kPassesPerCheck - 1) return;
  int32_t ber = 0;
  if (!ReadBer(&ber)) return;
  int32_t code = APP_Msg_GetSigErrorCode();
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  APP_Chan_GetCurrentChan(0, &chan);
  APP_TRACE(2, "CurChan number = %d \n", chan.chan_3digit_num);
  if (chan.chan_3digit_num == 0) return;

  // Recovery notice: one check after reception came back.
  if (g_reception_lost.load()) {
    g_error_shown.store(1);
  } else if (g_error_shown.exchange(0) != 0) {
    APP_TRACE(1, "signal error recover!\n");
    APP_SYS_SendNotify(kNotifyReceptionRecovered);
  }

  // No such channel (code 5) shows for its duration, then clears.
  if (code == 5) {
    if (g_e204_duration.load() > 0) {
      g_e204_duration.fetch_sub(1);
      return;
    }
    APP_Msg_SetSigErrorCode(0);
    code = 0;
  }

  APP_TRACE(2, "BER = %d  \n", ber);
  const uint32_t threshold = g_threshold.load();
  if (ber > kLostBer) {
    OnLost(code);
  } else if (static_cast<uint32_t>(ber) >= threshold) {
    OnDegraded(code, threshold);
  } else {
    OnGood(code);
  }
}

void APP_Msg_BG_CheckDTVDispMsg(void) {
  if (!APP_Win_IsDTV(0) || APP_IsStillImageShow(0)) return;
  const uint32_t ui_flags = APP_SYS_UI_Flag_Get();
  if (ui_flags & kNoMessageUiFlags) return;

  // Code 2 of the rain setting clears itself after about ten seconds.
  const int32_t code = APP_Msg_GetDispErrorCode();
  if (code == 2 && APP_SYS_GetRainBroadcast() == 1) {
    if (g_rain_passes.fetch_add(1) + 1 > kRainPasses) {
      APP_Msg_SetSigErrorCode(0);
      g_rain_passes.store(0);
      return;
    }
  } else {
    g_rain_passes.store(0);
  }

  uint32_t slot = 0;
  while (slot < APP_MSG_SLOTS && g_pending[slot].load() == 0) ++slot;
  if (slot == APP_MSG_SLOTS) {
    // Nothing raised: a message screen still up is removed.
    if (ui_flags & APP_MSG_UI_FLAGS) {
      APP_Msg_SetDispMsgsType(0);
      APP_SYS_SendNotify(kNotifyRemoveMessage);
    }
    return;
  }
  // A new choice, or a new code of the reception message, settles for two passes first.
  if (g_chosen_slot.exchange(slot) != slot || (kSlots[slot].type == 1 && g_last_code.exchange(code) != code)) {
    g_settle.store(0);
    g_change_pending.store(1);
    return;
  }
  if (g_settle.load() < kSettlePasses && g_settle.fetch_add(1) + 1 < kSettlePasses) return;
  Show(slot, ui_flags);
}

}  // extern "C"
