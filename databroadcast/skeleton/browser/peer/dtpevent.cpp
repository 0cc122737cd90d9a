// The browser engine's event queue: a 20-event ring that every thread fills through
// Peer_EventManagerAddEvent and only the browser task empties, the event masks through which the
// engine asks for notifications (those of the DSM-CC engine's own events are kept by that engine),
// the used-key list and the key path.
//
// Three locks, never held together: the queue's, the masks' (with the used-key list) and the key
// path's. The filter copies a mask slot under the mask lock and lets it go before the push takes
// the queue lock.
//
// Waits: the engine polls with a sleep in ms. An empty queue answers at once for a sleep below 20
// or of 900 and more; for 20 to 100 five empty polls in a row answer at once and the sixth waits;
// 101 to 899 always waits. A wait lasts sleep x 1024 us of the platform clock, or until an event
// comes, whichever is first. The browser task's own wait for a restart blocks until an event comes.
#include <cstring>
#include <mutex>

#include "dbhost_internal.h"
#include "platform/clock.h"

namespace dbhost {

int16_t BodyHalf(const void* body, int offset) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(body) + offset, sizeof v);
  return v;
}
int32_t BodyWord(const void* body, int offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(body) + offset, sizeof v);
  return v;
}
void SetBodyHalf(void* body, int offset, int16_t value) {
  std::memcpy(static_cast<uint8_t*>(body) + offset, &value, sizeof value);
}
void SetBodyWord(void* body, int offset, int32_t value) {
  std::memcpy(static_cast<uint8_t*>(body) + offset, &value, sizeof value);
}

namespace {

struct Queue {
  std::mutex mutex;
  plat::WaitPoint pushed;  // signalled after every push
  SlimDtvEvent ring[BML_EVENT_QUEUE_SIZE];
  int in = 0, out = 0, count = 0;
  int empty_polls = 0;  // survives the queue's resets
};
Queue& g_queue = *new Queue;  // outlives the threads at exit

struct Masks {
  std::mutex mutex;
  SlimDtvEvent slot[BML_EVENT_MASK_SLOTS];
  uint32_t used_keys = 0;
};
Masks& g_masks = *new Masks;

std::mutex& g_path_mutex = *new std::mutex;
int g_key_path = 1;

constexpr int32_t kSlotType[BML_EVENT_MASK_SLOTS] = {401,   402,   9000,  9001,  9002,  9003,  9004,
                                                      9005,  9006,  9007,  9008,  9009,  11000, 11001,
                                                      11002, 11003, 11004, 11005, 11007, 10000};

int SlotOf(int32_t type) {
  for (int i = 0; i < BML_EVENT_MASK_SLOTS; i++)
    if (kSlotType[i] == type) return i;
  return -1;
}

bool IsEngineType(int32_t type) {
  switch (type) {
    case 9000: case 9001: case 9002: case 9004: case 9007: case 11001: case 11002: case 11004:
      return true;
    default:
      return false;
  }
}

// Key groups of the used-key list.
struct KeyGroup {
  uint32_t first, last, group;
};
constexpr KeyGroup kKeyGroups[] = {
    {0x1001C, 0x1001F, 0x1}, {0x1000A, 0x1000A, 0x1}, {0x10008, 0x10008, 0x1}, {0x10062, 0x10062, 0x2},
    {0x10072, 0x10072, 0x2}, {0x10067, 0x10067, 0x2}, {0x10079, 0x10079, 0x2}, {0x10071, 0x10071, 0x2},
    {0x10030, 0x1003C, 0x4}, {0x10063, 0x10063, 0x8}};

// The slot of the event's type copied under the mask lock (id 0 when it holds no mask).
SlimDtvEvent MaskOf(int32_t type) {
  SlimDtvEvent copy{};
  const int slot = SlotOf(type);
  if (slot < 0) return copy;
  std::lock_guard<std::mutex> lock(g_masks.mutex);
  copy = g_masks.slot[slot];
  return copy;
}

// Takes the oldest event under the queue lock: true with it in *event.
bool TakeLocked(SlimDtvEvent* event) {
  if (g_queue.count == 0) return false;
  *event = g_queue.ring[g_queue.out];
  g_queue.out = (g_queue.out + 1) % BML_EVENT_QUEUE_SIZE;
  g_queue.count--;
  return true;
}

void AfterTake(const SlimDtvEvent& event) {
  if (EventType(event) != SLIM_DTV_EVENT_HALT) return;
  DB_TRACE(2, "uEventType=SLIM_DTV_EVENT_HALT!\n");
  if (const auto hide = ModuleHooks().still_plane_hide_image) hide();
}

}  // namespace
}  // namespace dbhost

using namespace dbhost;

extern "C" {

int EQ_InitBMLEventQueue(void) {
  std::lock_guard<std::mutex> lock(g_queue.mutex);
  std::memset(g_queue.ring, 0, sizeof g_queue.ring);
  g_queue.in = g_queue.out = g_queue.count = 0;
  return 1;
}

int EJC_Initialize(void) {
  std::lock_guard<std::mutex> lock(g_masks.mutex);
  std::memset(g_masks.slot, 0, sizeof g_masks.slot);
  g_masks.used_keys = 0;
  return 1;
}

int BMLEM_Initialize(void) {
  EQ_InitBMLEventQueue();
  EJC_Initialize();
  return 1;
}

int EQ_PushEventToBMLEventQueue(const SlimDtvEvent* event) {
  {
    std::lock_guard<std::mutex> lock(g_queue.mutex);
    if (g_queue.count == BML_EVENT_QUEUE_SIZE) {
      DB_TRACE(1, "BMLEventQueue full!\n");
      return 0;
    }
    g_queue.ring[g_queue.in] = *event;
    g_queue.in = (g_queue.in + 1) % BML_EVENT_QUEUE_SIZE;
    g_queue.count++;
  }
  g_queue.pushed.Signal();
  return 1;
}

int EQ_PopEventFromBMLEventQueue(SlimDtvEvent* event, int32_t sleepMs) {
  plat::Clock& clock = plat::GetClock();
  std::unique_lock<std::mutex> lock(g_queue.mutex);
  if (g_queue.count == 0) {
    if (sleepMs < 20 || sleepMs >= 900) return 0;
    if (sleepMs <= 100) {
      if (g_queue.empty_polls < 5) {
        g_queue.empty_polls++;
        return 0;
      }
      g_queue.empty_polls = 0;
    }
    const uint64_t deadline = clock.MonotonicNs() + static_cast<uint64_t>(sleepMs) * 1024u * 1000u;
    for (;;) {
      const uint64_t seen = g_queue.pushed.Sequence();
      if (g_queue.count > 0) break;
      lock.unlock();
      const plat::WaitResult woke = clock.Wait(g_queue.pushed, seen, deadline);
      lock.lock();
      if (woke == plat::WaitResult::kTimedOut) break;
    }
  }
  SlimDtvEvent taken;
  if (!TakeLocked(&taken)) return 0;
  lock.unlock();
  *event = taken;
  AfterTake(taken);
  return 1;
}

void EQ_WaitEventFromBMLEventQueue(SlimDtvEvent* event) {
  plat::Clock& clock = plat::GetClock();
  std::unique_lock<std::mutex> lock(g_queue.mutex);
  SlimDtvEvent taken;
  for (;;) {
    const uint64_t seen = g_queue.pushed.Sequence();
    if (TakeLocked(&taken)) break;
    lock.unlock();
    clock.Wait(g_queue.pushed, seen, plat::Clock::kForever);
    lock.lock();
  }
  lock.unlock();
  *event = taken;
  AfterTake(taken);
}

int pvEJC_isMaskSet(int32_t type) { return MaskOf(type).fMaskId != 0 ? 1 : 0; }

int EJC_IsShouldBeDiscard(const SlimDtvEvent* event) {
  const int32_t type = EventType(*event);
  switch (type) {
    case SLIM_DTV_EVENT_CCSTATUSCHANGED: {
      const SlimDtvEvent mask = MaskOf(type);
      if (mask.fMaskId == 0) {
        DB_TRACE(4, "mask not set for SLIM_DTV_EVENT_CCSTATUSCHANGED!\n");
        return 1;
      }
      const int32_t tag = BodyWord(mask.fBody, 8);
      if (tag != -2 && tag != BodyWord(event->fBody, 8)) {
        DB_TRACE(4, "cc status comptag not!\n ");
        return 1;
      }
      const uint16_t language = static_cast<uint16_t>(BodyHalf(mask.fBody, 12));
      if (language != 255 && language != static_cast<uint16_t>(BodyHalf(event->fBody, 12))) {
        DB_TRACE(4, "cc status language not!\n ");
        return 1;
      }
      return 0;
    }
    case SLIM_DTV_EVENT_AUDIOSTATUSCHANGED:
    case SLIM_DTV_EVENT_AUDIOCLIPSTATUS:
    case SLIM_DTV_EVENT_DATABUTTONPRESSED:
      if (MaskOf(type).fMaskId != 0) return 0;
      DB_TRACE(4, "event type=%d, BML Engine Not Set Mask!\n", static_cast<int>(type));
      return 1;
    case SLIM_DTV_EVENT_HALT:
      DB_TRACE(4, "event_type == SLIM_DTV_EVENT_HALT!\n");
      return 0;
    case 401: case 402: case 9000: case 9001: case 9002: case 9004: case 9007: case 10000: case 11000:
    case 11001: case 11002: case 11004: case 11005:
      return 0;
    default:
      DB_TRACE(4, "Other defined bml event type=%d!\n", static_cast<int>(type));
      return 0;
  }
}

int Peer_EventManagerAddEvent(const SlimDtvEvent* event) {
  if (!event) {
    DB_TRACE(2, "in_mask_event is illlegal param!\n");
    return 0;
  }
  const SlimDtvEvent copy = *event;
  if (EJC_IsShouldBeDiscard(&copy)) {
    DB_TRACE(4, "event type=%d need Discarded!\n", static_cast<int>(EventType(copy)));
    return 0;
  }
  if (!EQ_PushEventToBMLEventQueue(&copy)) {
    DB_TRACE(2, "add fail event_type=%d\n", static_cast<int>(EventType(copy)));
    return 0;
  }
  return 1;
}

void bml_send_halt_event(void) {
  DB_TRACE(2, "\n*****************************************\nError: UNAVAILABLE DOCUMENT. Press Dbutton Again. \n"
              "*****************************************\n");
  BMLEM_Initialize();
  SlimDtvEvent halt{};
  halt.fBody[0] = SLIM_DTV_EVENT_HALT;
  SetBodyHalf(halt.fBody, 4, 1);
  SetBodyWord(halt.fBody, 8, 0x30);
  Peer_EventManagerAddEvent(&halt);
  DB_TRACE(2, "HHHHHHHHHHHH BML HALT HHHHHHHHHHHHH\n");
}

int bml_need_this_key(uint32_t key) {
  uint32_t used;
  {
    std::lock_guard<std::mutex> lock(g_masks.mutex);
    used = g_masks.used_keys;
  }
  for (const KeyGroup& g : kKeyGroups)
    if (key >= g.first && key <= g.last) return (used & g.group) != 0 ? 1 : 0;
  return 0;
}

void RCS_SetRmtCtlEventSwitchPath(int path) {
  std::lock_guard<std::mutex> lock(g_path_mutex);
  g_key_path = path != 0 ? 1 : 0;
  DB_TRACE(2, "set key path to %s\n\n", g_key_path ? "BML" : "OSD");
}

int RCS_GetRmtCtlEventSwitchPath(void) {
  std::lock_guard<std::mutex> lock(g_path_mutex);
  return g_key_path;
}

int32_t dtvEvent_GetPeer(int32_t* maskId, void* body, int32_t sleepMs) {
  SlimDtvEvent event;
  if (!EQ_PopEventFromBMLEventQueue(&event, sleepMs)) return 0;
  if (maskId) *maskId = event.fMaskId;
  if (body) std::memcpy(body, event.fBody, SLIM_DTV_EVENT_BODY);
  return 1;
}

SlimDtvResult dtvEvent_SetEventMaskPeer(int32_t maskId, const void* mask) {
  if (!mask) return SLIM_E_DTV_ILLEGALPARAMETER;
  const int32_t type = BodyWord(mask, 0);
  if (IsEngineType(type)) {
    DsmccAPI_SetEventMask(maskId, static_cast<const uint8_t*>(mask));
    return SLIM_E_DTV_OK;
  }
  const int slot = SlotOf(type);
  if (slot < 0) {
    DB_TRACE(2, "no mask slot for event type=%d\n", static_cast<int>(type));
    return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  std::lock_guard<std::mutex> lock(g_masks.mutex);
  g_masks.slot[slot].fMaskId = maskId;
  std::memcpy(g_masks.slot[slot].fBody, mask, SLIM_DTV_EVENT_BODY);
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvEvent_UnsetEventMaskPeer(int32_t maskId, const void* mask) {
  if (mask && IsEngineType(BodyWord(mask, 0))) {
    DsmccAPI_UnsetEventMask(maskId, static_cast<const uint8_t*>(mask));
    return SLIM_E_DTV_OK;
  }
  std::lock_guard<std::mutex> lock(g_masks.mutex);
  for (SlimDtvEvent& slot : g_masks.slot) {
    if (maskId == 0 || slot.fMaskId != maskId) continue;
    std::memset(&slot, 0, sizeof slot);
    return SLIM_E_DTV_OK;
  }
  return SLIM_E_DTV_ILLEGALPARAMETER;
}

SlimDtvResult dtvEvent_ClearEventMaskPeer(void) {
  DsmccAPI_ClearEventMask();
  std::lock_guard<std::mutex> lock(g_masks.mutex);
  std::memset(g_masks.slot, 0, sizeof g_masks.slot);
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvEvent_SetUsedKeyListPeer(int32_t groups) {
  std::lock_guard<std::mutex> lock(g_masks.mutex);
  g_masks.used_keys = static_cast<uint32_t>(groups);
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvEvent_InvokeExternalEventPeer(const void*) {
  DB_TRACE(2, "dtvEvent_InvokeExternalEventPeer, Not implemented \n");
  return SLIM_E_DTV_OK;
}

}  // extern "C"
