// The standing on-screen messages over the digital-TV picture: nine slots that whoever detects a
// condition raises or lowers, the signal error code with its counters, the message type the UI
// shows, and the temporary services the temporary-service message offers.
//
// Slots and the error state are written from the toolkit's callback thread, the main thread and the
// background thread: each is one atomic word. The temporary-service list is several words and has
// a mutex of its own, never held across a call out of this file.
#include <atomic>
#include <cstddef>
#include <mutex>

#include "APP_Message.h"
#include "APP_settings.h"
#include "app_trace.h"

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

}  // namespace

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

}  // extern "C"
