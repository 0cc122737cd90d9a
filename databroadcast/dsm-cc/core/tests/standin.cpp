// The stand-in host over the simulated board: queues 257 and 258, section filters over the SI
// library's browser filters with a 64-slot section ring, engine timers in the base library's timer
// table, the STC, and the start and stop of the DSM-CC task.
#include "standin.h"

#include <pthread.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <cstring>
#include <mutex>

#include "corv_base.h"
#include "corv_si.h"
#include "dsm_internal.h"
#include "demux_play.h"
#include "dsmcc_peer.h"
#include "host_common.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "sim/demux.h"
#include "sim/ts_source.h"
#include "Utility.h"

namespace dsmtest {
namespace {

struct QueueMsg {
  long mtype;
  uint8_t data[sizeof(DsmccMessage)];
};

int g_q_in = -1, g_q_answer = -1;
pthread_t g_task;
bool g_running = false;

// Section filters (Peer_FilterTable): 15 entries.
struct FilterEntry {
  bool in_use;
  int filterid;
  uint32_t pid;
  int table_id;
};
std::mutex& g_filter_mutex = *new std::mutex;  // outlives the threads at exit
FilterEntry g_filters[15];

// The filter-data ring: 64 slots; a section's handle is its in-counter + 1.
constexpr uint32_t kSlots = 64;
struct Slot {
  uint32_t pid;
  int32_t length;
  uint8_t data[SI_SECTION_MAX];
};
std::mutex& g_ring_mutex = *new std::mutex;  // outlives the threads at exit
std::condition_variable& g_ring_cv = *new std::condition_variable;
Slot g_ring[kSlots];
uint32_t g_in = 0, g_out = 0;
bool g_ring_open = false;
uint64_t g_read = 0;

// Peer_TimArr and its lock.
PeerTimerEntry g_timers[PEER_TIMER_ENTRIES] = {{PEER_TIMER_FREE_ID, 0, {}, {}, 0}, {PEER_TIMER_FREE_ID, 0, {}, {}, 0},
                                               {PEER_TIMER_FREE_ID, 0, {}, {}, 0}, {PEER_TIMER_FREE_ID, 0, {}, {}, 0},
                                               {PEER_TIMER_FREE_ID, 0, {}, {}, 0}, {PEER_TIMER_FREE_ID, 0, {}, {}, 0}};
std::mutex& g_timer_mutex = *new std::mutex;  // outlives the threads at exit

uint64_t g_stc = 0;

// Work for the task's thread (RunOnTask): a message of its own type on queue 257 wakes the task in
// DsmccPeer_RcvMessage, which runs the work there and goes on waiting for the engine's messages.
constexpr long kHostWork = 2;
std::mutex& g_work_mutex = *new std::mutex;  // outlives the threads at exit
std::condition_variable& g_work_cv = *new std::condition_variable;
const std::function<void()>* g_work = nullptr;
bool g_work_done = false;

void RunWork() {
  const std::function<void()>* work;
  {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    work = g_work;
  }
  if (work) (*work)();
  {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    g_work = nullptr;
    g_work_done = true;
  }
  g_work_cv.notify_all();
}

// The SI library's browser thread only names the filter that has sections; the filter-data thread
// moves them into the ring, waiting for room there, so the SI library's thread never blocks.
std::mutex& g_pending_mutex = *new std::mutex;  // outlives the threads at exit
std::condition_variable& g_pending_cv = *new std::condition_variable;
std::deque<int>& g_pending = *new std::deque<int>;
bool g_pending_stop = false;
std::thread* g_filter_data = nullptr;

int OnBrowserData(int filterid) {
  std::lock_guard<std::mutex> lock(g_pending_mutex);
  if (std::find(g_pending.begin(), g_pending.end(), filterid) == g_pending.end()) g_pending.push_back(filterid);
  g_pending_cv.notify_all();
  return 0;
}

// Moves every waiting section of one filter into the ring and announces it to the task.
void MoveSections(int filterid) {
  for (;;) {
    std::unique_lock<std::mutex> lock(g_ring_mutex);
    g_ring_cv.wait(lock, [] { return !g_ring_open || g_in - g_out < kSlots; });
    if (!g_ring_open) return;
    Slot& slot = g_ring[g_in % kSlots];
    uint32_t size = 0;
    if (Corv_Si_Arib_GetBrowserData(filterid, slot.data, sizeof slot.data, &size) != SI_OK || size == 0) return;
    const uint8_t tid = slot.data[0];
    if (tid != 0x3B && tid != 0x3C && tid != 0x3D) continue;
    slot.pid = 0xFFFFFFFFu;
    {
      std::lock_guard<std::mutex> f(g_filter_mutex);
      for (const FilterEntry& e : g_filters)
        if (e.in_use && e.filterid == filterid) slot.pid = e.pid;
    }
    slot.length = static_cast<int32_t>((((slot.data[1] & 0x0F) << 8) | slot.data[2]) + 3);
    if (slot.length > static_cast<int32_t>(size)) slot.length = static_cast<int32_t>(size);
    const uint32_t counter = g_in++;
    const uint32_t handle = (counter & 0x7FFFFFFF) + 1;
    const int32_t length = slot.length;
    lock.unlock();
    if (DsmccAPI_NotifyFilterEvent(static_cast<int32_t>(counter % kSlots), handle, length) != 0) {
      // Not announced: the slot goes back (only this thread fills the ring).
      std::lock_guard<std::mutex> again(g_ring_mutex);
      if (g_in == counter + 1) g_in--;
    }
  }
}

void FilterDataThread() {
  for (;;) {
    int filterid;
    {
      std::unique_lock<std::mutex> lock(g_pending_mutex);
      g_pending_cv.wait(lock, [] { return g_pending_stop || !g_pending.empty(); });
      if (g_pending_stop) return;
      filterid = g_pending.front();
      g_pending.pop_front();
    }
    MoveSections(filterid);
  }
}

void LockTimers() { g_timer_mutex.lock(); }
void UnlockTimers() { g_timer_mutex.unlock(); }
void InitTimers() {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  for (PeerTimerEntry& e : g_timers) e = PeerTimerEntry{PEER_TIMER_FREE_ID, 0, {}, {}, 0};
}
int TimeDisp(uint32_t) { return 1; }
int NotifyTimer(uint32_t id) { return DsmccAPI_NotifyTimer(static_cast<int32_t>(id)); }

void RemoveQueues() {
  for (int* q : {&g_q_in, &g_q_answer}) {
    if (*q < 0) continue;
    QueueMsg m;
    while (msgrcv(*q, &m, sizeof m.data, 0, IPC_NOWAIT) >= 0) {
      if (m.mtype == kHostWork) continue;  // carries no body
      DsmccMessage h;
      std::memcpy(&h, m.data, sizeof h);
      if (void* body = DsmccPeer_MemAddress(h.body, 1)) DsmccPeer_MemFree(body);
    }
    msgctl(*q, IPC_RMID, nullptr);
    *q = -1;
  }
}

int OpenQueue(int key) { return msgget(plat::IpcKey(key), IPC_CREAT | 0666); }

}  // namespace

void Start(const Options& options) {
  SetAreaSize(options.area_size);
  SetAddEventResult(0);
  RemoveQueues();
  g_q_in = OpenQueue(257);
  g_q_answer = OpenQueue(258);
  RemoveQueues();  // a queue left by an earlier run goes with its messages
  g_q_in = OpenQueue(257);
  g_q_answer = OpenQueue(258);
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    g_in = g_out = 0;
    g_read = 0;
    g_ring_open = true;
  }
  {
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    g_pending.clear();
    g_pending_stop = false;
  }
  if (options.filter_thread) {
    g_filter_data = new std::thread(FilterDataThread);
    Corv_Arib_SiRegistercallback(SI_CB_BROWSER, reinterpret_cast<SiCallbackFunc>(OnBrowserData));
  } else {
    Corv_Arib_SiDestroyCallback(SI_CB_BROWSER);
  }
  InitTimers();
  AribDataBroadcastHooks hooks = {};
  hooks.TimArr = g_timers;
  hooks.lockTimer = LockTimers;
  hooks.unlockTimer = UnlockTimers;
  // The table is cleared here, before the task can open a timer: a clear by the timer thread as it
  // starts could come after the task's first open and lose that timer.
  hooks.settimerInit = nullptr;
  hooks.TimeDisp = TimeDisp;
  hooks.NotifyTimer = NotifyTimer;
  Corv_Base_SetDataBroadcastHooks(&hooks);
  if (options.timers) COM_Arib_Initilze_thread();
  pthread_create(&g_task, nullptr, DsmccAPI_TaskStart, nullptr);
  g_running = true;
}

void Stop() {
  if (!g_running) return;
  DsmccAPI_TaskEnd();
  pthread_join(g_task, nullptr);
  g_running = false;
  COM_Arib_Free_tread(ARIB_TASK_COUNT);
  Corv_Utility_Mont_Stop();  // the watchdog's monitor the timer threads started
  Corv_Base_SetDataBroadcastHooks(nullptr);
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    g_ring_open = false;
  }
  g_ring_cv.notify_all();
  {
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    g_pending_stop = true;
  }
  g_pending_cv.notify_all();
  if (g_filter_data) {
    g_filter_data->join();
    delete g_filter_data;
    g_filter_data = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_filter_mutex);
    for (FilterEntry& e : g_filters) {
      if (e.in_use) Corv_Si_Arib_StopBrowserFilter(e.filterid);
      e = FilterEntry{};
    }
  }
  RemoveQueues();
}

bool Running() { return g_running; }

void Sync() { DsmccAPI_CheckData(-0x7F000000); }

void RunOnTask(const std::function<void()>& work) {
  {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    g_work = &work;
    g_work_done = false;
  }
  QueueMsg m = {};
  m.mtype = kHostWork;
  if (!g_running || msgsnd(g_q_in, &m, sizeof m.data, 0) != 0) {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    g_work = nullptr;
    return;
  }
  std::unique_lock<std::mutex> lock(g_work_mutex);
  g_work_cv.wait(lock, [] { return g_work_done; });
}

void RestartEngine(const std::function<void()>& before) {
  RunOnTask([&] {
    if (before) before();
    DsmMain_StopEngine();
    InitTimers();
    DsmMain_StartEngine();  // its filter start drops the ring's unread sections
    DS_MessageInit();
  });
}

void MoveWaitingSections() {
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(g_filter_mutex);
    for (const FilterEntry& e : g_filters)
      if (e.in_use) ids.push_back(e.filterid);
  }
  for (int id : ids) MoveSections(id);
}

uint64_t SectionsRead() {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  return g_read;
}

bool WaitSectionsRead(uint64_t n, int timeout_ms) {
  return WaitUntil([&] { return SectionsRead() >= n; }, timeout_ms);
}

void SetStc(uint64_t stc) { __atomic_store_n(&g_stc, stc, __ATOMIC_SEQ_CST); }
uint64_t Stc() { return __atomic_load_n(&g_stc, __ATOMIC_SEQ_CST); }

void Play(sim::DemuxModel& model, sim::TsSource& source) { carousel::PlayIdle(model, source); }

std::vector<int32_t> RunningTimers() {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  std::vector<int32_t> out;
  for (const PeerTimerEntry& e : g_timers)
    if (e.id != PEER_TIMER_FREE_ID) out.push_back(static_cast<int32_t>(e.id));
  return out;
}

}  // namespace dsmtest

using namespace dsmtest;

extern "C" {

int DsmccPeer_Initialize(void) {
  DsmccPeer_DebugPrint("DsmccAPI_TaskStart,pid=%d\n", 0);
  if (g_q_in < 0) g_q_in = OpenQueue(257);
  if (g_q_answer < 0) g_q_answer = OpenQueue(258);
  return 0;
}

void DsmccPeer_Finalize(void) {}

static int QueueOf(int receiver) { return receiver == 0 ? g_q_in : receiver == 2 ? g_q_answer : -2; }

int DsmccPeer_SndMessage(DsmccMessage* msg, int) {
  const int q = QueueOf(msg->receiver);
  QueueMsg m;
  m.mtype = 1;
  std::memcpy(m.data, msg, sizeof m.data);
  if (q == -2 || msgsnd(q, &m, sizeof m.data, IPC_NOWAIT) != 0) {
    DsmccPeer_DebugPrint("msgsnd in DsmccPeer_SndMessage Erro\n ");
    return -1;
  }
  return msg->size;
}

int DsmccPeer_RcvMessage(DsmccMessage* msg, int) {
  const int q = QueueOf(msg->receiver);
  QueueMsg m;
  for (;;) {
    if (q >= 0 && msgrcv(q, &m, sizeof m.data, 0, 0) >= 0) {
      if (m.mtype != kHostWork) break;
      RunWork();
      continue;
    }
    if (q >= 0 && errno == EINTR) continue;
    DsmccPeer_DebugPrint("msgrcv in DsmccPeer_RcvMessage Erro: %s\n", std::strerror(errno));
    return -1;
  }
  std::memcpy(msg, m.data, sizeof *msg);
  return 0;
}

int DsmccPeer_FilterInitialize(void) {
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    g_out = g_in;  // sections not yet read are dropped
  }
  g_ring_cv.notify_all();
  std::lock_guard<std::mutex> lock(g_filter_mutex);
  for (FilterEntry& e : g_filters) {
    if (e.in_use) Corv_Si_Arib_StopBrowserFilter(e.filterid);
    e = FilterEntry{};
  }
  return 0;
}

void DsmccPeer_FilterFinalize(void) {}

int DsmccPeer_FilterStart(uint32_t pid, int32_t table_id, int32_t, int32_t) {
  SiFilterSpec desc = {};
  desc.pid = pid;
  desc.tabletype = 15;
  desc.inputflag = 1;
  SiFilterPattern pattern = {};
  pattern.pattern[0] = static_cast<uint8_t>(table_id);
  pattern.equalmask[0] = 0xFF;
  pattern.dontcare = 19;
  int number = -1;
  std::lock_guard<std::mutex> lock(g_filter_mutex);
  FilterEntry* free = nullptr;
  for (FilterEntry& e : g_filters)
    if (!e.in_use) {
      free = &e;
      break;
    }
  if (!free || Corv_Si_Arib_StartBrowserFilter(&desc, &pattern, &number) != SI_OK) return -3;
  *free = FilterEntry{true, number, pid, table_id};
  Note("filterstart", {pid, table_id});
  return 0;
}

int DsmccPeer_FilterStop(uint32_t pid, int32_t table_id) {
  std::lock_guard<std::mutex> lock(g_filter_mutex);
  for (FilterEntry& e : g_filters) {
    if (!e.in_use || e.pid != pid || e.table_id != table_id) continue;
    const int r = Corv_Si_Arib_StopBrowserFilter(e.filterid);
    e = FilterEntry{};
    Note("filterstop", {pid, table_id});
    return r == SI_OK ? 0 : -3;
  }
  return -3;
}

int DsmccPeer_FilterRead(int32_t filterId, uint32_t section, int32_t length, uint32_t* pid, uint8_t* buffer,
                         int32_t capacity, int32_t* outLength) {
  *outLength = 0;
  std::unique_lock<std::mutex> lock(g_ring_mutex);
  // Only the section at the out counter can be read, by its own handle.
  if (g_out == g_in || section != (g_out & 0x7FFFFFFF) + 1 || static_cast<uint32_t>(filterId) != g_out % kSlots)
    return -1;
  const Slot& slot = g_ring[g_out % kSlots];
  *pid = slot.pid;
  int r = -1;
  if (length == slot.length && length <= capacity) {
    std::memcpy(buffer, slot.data, static_cast<size_t>(length));
    const uint8_t tid = buffer[0];
    if (tid == 0x3B || tid == 0x3C || tid == 0x3D) {
      *outLength = length;
      r = 0;
    }
  }
  g_out++;
  g_read++;
  lock.unlock();
  g_ring_cv.notify_all();
  return r;
}

int DsmccPeer_TimerOpen(int32_t ms) {
  if (ms < 1) return -3;
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  // Entries 1 to 3: the engine keeps 0 to mean no timer.
  for (uint32_t i = 1; i < 4; i++) {
    PeerTimerEntry& e = g_timers[i];
    if (e.id != PEER_TIMER_FREE_ID) continue;
    uint32_t ticks = (static_cast<uint32_t>(ms) + 19) / 20;
    if (ticks < 2) ticks = 2;
    const int64_t ns = plat::GetClock().WallNs();
    e.id = i;
    e.in_msec = ticks;
    e.StartTime = {static_cast<int32_t>(ns / 1000000000), static_cast<int32_t>((ns % 1000000000) / 1000)};
    int64_t usec = e.StartTime.tv_usec + int64_t(ms % 1000) * 1000;
    e.ExpireTime = {static_cast<int32_t>(e.StartTime.tv_sec + ms / 1000 + usec / 1000000),
                    static_cast<int32_t>(usec % 1000000)};
    e.expired = 0;
    Note("timeropen", {static_cast<int64_t>(i), ms});
    return static_cast<int>(i);
  }
  return -1;
}

void DsmccPeer_TimerClose(int32_t id) {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  for (uint32_t i = 1; i < 4; i++)
    if (g_timers[i].id == static_cast<uint32_t>(id)) {
      g_timers[i] = PeerTimerEntry{PEER_TIMER_FREE_ID, 0, {}, {}, 0};
      Note("timerclose", {id});
    }
}

int DsmccPeer_GetSTC(uint32_t stc[2]) {
  uint64_t base = 0;
  uint16_t extension = 0;
  const int r = Corv_Si_Arib_GetPCR(&base, &extension);
  stc[0] = static_cast<uint32_t>((base >> 32) & 1);
  stc[1] = static_cast<uint32_t>(base);
  return r;
}

// The A/V core and the service lists the SI library calls.
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = Stc();
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
int Corv_Base_SELGetServiceList(void*, uint16_t, uint16_t* count) {
  *count = 0;
  return 600;
}
int Corv_Base_GetPhyFromServiceID(uint16_t) { return 0; }
int Corv_Arib_Sat_GetServices(uint32_t, void*, uint32_t* count) {
  *count = 0;
  return 0;
}

}  // extern "C"
