// Remote keys into data broadcasting: the application's remote codes mapped to browser key codes,
// the press / repeat / release judgement that turns them into key events for the browser's queue,
// the data button; and the small OSD event queue the data button is pushed on.
#include <sys/time.h>

#include <mutex>

#include "corv_ttk.h"
#include "dbhost_internal.h"

namespace {

// Turns remote codes into browser key events or, for the data button, into an entry on the OSD
// queue. Corv_BML_RemoteKey_Input takes a code, splits off the data button, asks pvRCM_isBmlKey
// whether the browser wants the rest, and passes those on to the press and release judgement. The
// key state and the OSD lists have a mutex each; the two are never held together, and the key
// mutex is released before an event is sent.
constexpr uint32_t kDataButtonKey = 0x10064;
// An index into the map, not a remote code: the last of the 28 rows, whose default remote code is
// 1.
constexpr int kReleaseEntry = 27;

struct KeyEntry {
  uint32_t remote;
  uint32_t browser;
};

// Row order matters, because Corv_BML_SetRemoteKeyMap replaces the remote codes by index and keeps
// the browser codes. Two remote codes may share a browser code, as 58 and 59 do.
constexpr KeyEntry kDefaultMap[BML_REMOTE_KEY_ENTRIES] = {
    {18, 0x1001C}, {19, 0x1001D}, {20, 0x1001E}, {21, 0x1001F}, {31, 0x10030}, {33, 0x10031}, {34, 0x10032},
    {35, 0x10033}, {36, 0x10034}, {37, 0x10035}, {38, 0x10036}, {39, 0x10037}, {40, 0x10038}, {41, 0x10039},
    {65, 0x1003A}, {32, 0x1003B}, {43, 0x1003C}, {23, 0x1000A}, {27, 0x10008}, {52, 0x10064}, {29, 0x10062},
    {24, 0x10072}, {25, 0x10067}, {26, 0x10079}, {50, 0x10071}, {58, 0x10063}, {59, 0x10063}, {1, 0x10099}};

// The key state: the map, the data button and release codes, and the key whose release is due.
std::mutex g_keys;
KeyEntry g_map[BML_REMOTE_KEY_ENTRIES] = {};
uint32_t g_data_button = 52;
uint32_t g_release = 1;
bool g_pressed = false;
// Wider than a remote code, so that -1 can match no 32-bit code.
int64_t g_last_pressed = -1;
bool g_map_loaded = false;

void EnsureMap() {
  if (g_map_loaded) return;
  for (int i = 0; i < BML_REMOTE_KEY_ENTRIES; i++) g_map[i] = kDefaultMap[i];
  g_map_loaded = true;
}

// The caller holds g_keys. The first matching row wins, and 0 means the code is not mapped.
uint32_t BrowserKeyLocked(uint32_t code) {
  EnsureMap();
  for (const KeyEntry& e : g_map)
    if (e.remote == code) return e.browser;
  return 0;
}

void SendKey(int32_t type, uint32_t key) {
  SlimDtvEvent event{};
  event.fMaskId = 0;
  event.fBody[0] = type;
  event.fBody[1] = static_cast<int32_t>(key);
  Peer_EventManagerAddEvent(&event);  // the result is not examined
}

// ---- the OSD event queue: 256 slots on two lists (busy, idle) of "next" indices ending at 256.
struct OzmoEvent {
  uint32_t code;
  long seconds, microseconds;
};
// The extra element next[256] always holds 256, so popping an empty list reads it, leaves head and
// tail at 256 and returns 256 without a special case.
struct SlotList {
  uint32_t next[OZMO_EVENT_SLOTS + 1];
  uint32_t head, tail;
};

std::mutex g_ozmo;  // ozmo_event_sem: both lists
OzmoEvent ozmo_event[OZMO_EVENT_SLOTS];
SlotList busy_events, idle_events;
uint32_t g_waiting = 0;  // ozmo_event_queue_sem: events on the busy list
bool g_ozmo_ready = false;

void ListInit(SlotList& list) {
  for (uint32_t& n : list.next) n = OZMO_EVENT_SLOTS;
  list.head = list.tail = OZMO_EVENT_SLOTS;
}

void ListPushTail(SlotList& list, uint32_t slot) {
  list.next[slot] = OZMO_EVENT_SLOTS;
  if (list.tail == OZMO_EVENT_SLOTS)
    list.head = slot;
  else
    list.next[list.tail] = slot;
  list.tail = slot;
}

uint32_t ListPopHead(SlotList& list) {
  const uint32_t slot = list.head;
  list.head = list.next[slot];
  // Taking the last slot empties the list: its next is 256, so tail becomes 256 together with
  // head.
  if (list.tail == slot) list.tail = list.next[slot];
  return slot;
}

// The caller holds g_ozmo. Events still waiting are dropped, since all slots return to the idle
// list.
void OzmoInitLocked() {
  ListInit(busy_events);
  ListInit(idle_events);
  for (uint32_t i = 0; i < OZMO_EVENT_SLOTS; i++) ListPushTail(idle_events, i);
  g_waiting = 0;
  g_ozmo_ready = true;
}

}  // namespace

extern "C" {

int EQ_InitOSDEventQueue(void) {
  std::lock_guard<std::mutex> lock(g_ozmo);
  OzmoInitLocked();
  return 1;
}

// Moves a slot from idle to busy and returns its index, 0 to 255. With all 256 slots busy the new
// event is dropped and 256 is returned.
uint32_t ozmo_event_push_tail(uint32_t code) {
  std::lock_guard<std::mutex> lock(g_ozmo);
  if (!g_ozmo_ready) OzmoInitLocked();
  const uint32_t slot = ListPopHead(idle_events);
  if (slot == OZMO_EVENT_SLOTS) return slot;
  struct timeval now = {};
  gettimeofday(&now, nullptr);
  ozmo_event[slot] = {code, static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec)};
  ListPushTail(busy_events, slot);
  g_waiting++;
  return slot;
}

// Returns 1 when an event was taken, oldest first, and 0 when none waits, leaving *code untouched.
// A null code still consumes the event.
int ozmo_event_pop_head(uint32_t* code) {
  std::lock_guard<std::mutex> lock(g_ozmo);
  if (!g_ozmo_ready || g_waiting == 0) return 0;
  const uint32_t slot = ListPopHead(busy_events);
  if (code) *code = ozmo_event[slot].code;
  ListPushTail(idle_events, slot);
  g_waiting--;
  return 1;
}

uint32_t pvRCM_pushKeyEventToOSDEventQueue(uint32_t code) { return ozmo_event_push_tail(code & 0xFFFF); }

uint32_t pvRCM_getKeyValueOfBmlDefine(uint32_t code) {
  std::lock_guard<std::mutex> lock(g_keys);
  return BrowserKeyLocked(code);
}

// The release code passes without a map lookup, since the judgement decides later whether a press
// is open. Other codes need a mapping and the browser's interest, which is asked for after the
// lock is released.
int pvRCM_isBmlKey(uint32_t code) {
  if (RCS_GetRmtCtlEventSwitchPath() != 1) return 0;
  uint32_t key;
  {
    std::lock_guard<std::mutex> lock(g_keys);
    if (code == g_release) return 1;
    key = BrowserKeyLocked(code);
  }
  return key != 0 && bml_need_this_key(key) ? 1 : 0;
}

// Keeps one key open at a time. With the default map, 19 sends a key-down of 0x1001D, a further 19
// is dropped as a repeat, and 1 sends the key-up of 0x1001D. A release with no open press is
// ignored.
void pvRCM_judgeAndThenPassKeyEventToBmlEM(uint32_t code) {
  int32_t type = 0;
  uint32_t key = 0;
  {
    std::lock_guard<std::mutex> lock(g_keys);
    if (code == g_release) {
      if (!g_pressed) {
        DB_TRACE(2, "this release command belong to OSD or DataButton!\n");
        return;
      }
      // The release code does not tell which key went up, so the key comes from the last press.
      key = BrowserKeyLocked(static_cast<uint32_t>(g_last_pressed));
      DB_TRACE(2, "send release event with previouse key code=%d to BML!\n", static_cast<int>(key));
      g_pressed = false;
      type = SLIM_DTV_EVENT_KEYUP;
    } else if (g_pressed && static_cast<int64_t>(code) == g_last_pressed) {
      DB_TRACE(2, "It's repeat key=%d,just ingore!\n", static_cast<int>(code));
      return;
    } else {
      key = BrowserKeyLocked(code);
      if (key == 0) {
        DB_TRACE(2, "This keyevent not defined by BML, Don't pass to BML EventManger \n");
        return;
      }
      DB_TRACE(2, "send event with key code=%d to BML!\n", static_cast<int>(key));
      g_pressed = true;
      g_last_pressed = code;
      type = SLIM_DTV_EVENT_KEYDOWN;
    }
  }
  SendKey(type, key);
}

// Returns 0 when the key was taken, repeats included, and 1 when it is not for data broadcasting.
// Only the low 16 bits of the code count.
int Corv_BML_RemoteKey_Input(uint32_t code) {
  code &= 0xFFFF;
  DB_TRACE(2, "get remote controller key=%d \n", static_cast<int>(code));
  uint32_t data_button;
  {
    std::lock_guard<std::mutex> lock(g_keys);
    EnsureMap();
    data_button = g_data_button;
  }
  // Tested before the map, which also has a row for this button and could otherwise pass it on as
  // an ordinary browser key.
  if (code == data_button) {
    if (!Corv_Ttk_SYS_BMLAvailable()) return 1;
    DB_TRACE(2, "[Rmt_Ctl]:get data button key ,code=%d.\n", static_cast<int>(code));
    pvRCM_pushKeyEventToOSDEventQueue(code);
    TV_Browser_DataButtonPressed();
    return 0;
  }
  if (pvRCM_isBmlKey(code) != 1) return 1;
  pvRCM_judgeAndThenPassKeyEventToBmlEM(code);
  return 0;
}

// codes must hold BML_REMOTE_KEY_ENTRIES values in the row order of kDefaultMap; null returns -1
// and changes nothing. The data button and release codes follow the map: codes[19] = 60 makes 60
// the data button.
int Corv_BML_SetRemoteKeyMap(const uint32_t* codes) {
  if (!codes) return -1;
  std::lock_guard<std::mutex> lock(g_keys);
  EnsureMap();
  for (int i = 0; i < BML_REMOTE_KEY_ENTRIES; i++) {
    g_map[i].remote = codes[i];
    if (g_map[i].browser == kDataButtonKey) g_data_button = codes[i];
  }
  g_release = codes[kReleaseEntry];
  return 0;
}

void Corv_BML_ResetRemoteKeys(void) {
  std::lock_guard<std::mutex> lock(g_keys);
  // Clearing the flag makes EnsureMap copy the defaults over a map set earlier.
  g_map_loaded = false;
  EnsureMap();
  g_data_button = 52;
  g_release = 1;
  g_pressed = false;
  g_last_pressed = -1;
}

}  // extern "C"
