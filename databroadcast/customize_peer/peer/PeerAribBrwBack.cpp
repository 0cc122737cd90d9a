// The filter-data ring (64 slots of one section each) between the SI library's browser thread and
// the DSM-CC task, the filter-data thread that announces each queued section to the engine once,
// and the engine's read of a slot.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "corv_si.h"
#include "dsmcc_api.h"
#include "dbhost_internal.h"
#include "platform/crc.h"
#include "platform/bytes.h"
#include "platform/env.h"

namespace {

struct WakeUp {
  long mtype;
  char text[4];
};

// What the ring knows of a slot's section. These lie together, apart from the sections' bytes: the
// arrival, the announcement and the engine's read each look at them for every section, and among
// the 4 KB of bytes of each slot they were a line apart from one another, one more cache miss each.
struct Slot {
  uint32_t state;  // 0 empty or being filled, 1 ready
  uint32_t pid;
  uint8_t table_id;
  uint32_t length;
};

std::mutex& g_ring_mutex = *new std::mutex;  // outlives the threads at exit
Slot g_ring[PEER_RING_SLOTS];
alignas(64) uint8_t g_ring_data[PEER_RING_SLOTS][PEER_SECTION_MAX];  // each slot's section
// Counters run on (a slot is counter % 64); a reset empties the ring by moving out and announced up
// to in, so a section's handle (counter + 1) never names two sections and an engine message about a
// section from before the reset finds nothing.
uint32_t g_in = 0, g_out = 0, g_announced = 0;
// Raised by every reset (under the lock): a section fetched across a reset is dropped. The arrival
// also looks at it without the lock after each section, so that a run of sections stops there.
std::atomic<uint32_t> g_generation{0};
uint64_t g_sent = 0, g_received = 0, g_refused = 0, g_misread = 0, g_dropped = 0;

// Filters whose waiting sections found the ring full: they stay in the SI library, which is asked
// to report them again once a slot is free (marked and taken under the ring's lock, so that no
// freed slot passes unseen).
bool g_stalled[SI_MAX_FILTERS];
int g_stalled_count = 0;  // how many of g_stalled are set: every read looks, and mostly none is

uint32_t Handle(uint32_t counter) { return (counter & 0x7FFFFFFFu) + 1; }

// Under the ring's lock, after a slot was freed: the stalled filters, cleared. Their number.
int TakeStalled(int out[SI_MAX_FILTERS]) {
  int n = 0;
  if (g_stalled_count == 0) return 0;
  g_stalled_count = 0;
  for (int id = 0; id < SI_MAX_FILTERS; id++)
    if (g_stalled[id]) {
      g_stalled[id] = false;
      out[n++] = id;
    }
  return n;
}

void NotifyAgain(const int* ids, int n) {
  for (int i = 0; i < n; i++)
    if (Corv_Si_Arib_BrowserNotifyAgain(ids[i]) != 0) DB_TRACE(1, "filter %d not reported again\n", ids[i]);
}

// A wake-up on queue 259, not counted yet: 1 when it went.
int PostWakeUp(char what) {
  WakeUp m = {1, {what, 0, 0, 0}};
  if (MsgID_BrowserDataUpate < 0 || msgsnd(MsgID_BrowserDataUpate, &m, sizeof m.text, IPC_NOWAIT) != 0) {
    DB_TRACE(2, "BrowserUpdate msgsnd ERR\n");
    return 0;
  }
  return 1;
}

void SendWakeUp(char what) {
  if (!PostWakeUp(what)) return;
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  g_sent++;
}

// Checks a section the SI library handed over: its table id, its length field against what came
// and the ring's slot, and its CRC-32 when the section syntax indicator is set. `crc` is the CRC of
// the `size` bytes that came, taken as they were copied; the bytes are read again only when the
// section is shorter than what came. 0 to queue it.
const char* Refusal(const uint8_t* data, uint32_t size, uint32_t crc) {
  const uint8_t tid = data[0];
  if (tid != 0x3B && tid != 0x3C && tid != 0x3D) return "Error browser data";
  if (size < 3) return "short section";
  const uint32_t whole = ((data[1] & 0x0Fu) << 8 | data[2]) + 3;
  if (whole > PEER_SECTION_MAX) return "section over 4096 bytes";
  if (whole > size) return "section cut short";
  if ((data[1] & 0x80) && (whole == size ? crc : plat::Crc32Mpeg2(data, whole)) != 0) return "section crc bad";
  return nullptr;
}

int SiFetch(void*, int filterid, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t* crc) {
  return Corv_Si_Arib_GetBrowserDataCrc(filterid, buffer, capacity, size, crc) == SI_OK ? 0 : 1;
}

}  // namespace

dbhost::RingCounters dbhost::RingSnapshot() {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  return dbhost::RingCounters{g_in, g_out, g_announced, g_sent, g_received, g_refused, g_misread, g_dropped};
}


int dbhost::ReadFilterQue(int32_t slot, uint32_t handle, int32_t length, uint32_t* pid, uint8_t* buffer,
                      int32_t capacity) {
  std::unique_lock<std::mutex> lock(g_ring_mutex);
  // Only the section at the out counter, by its own handle and slot, and only once announced.
  if (g_out == g_announced || handle != Handle(g_out) || slot != static_cast<int32_t>(g_out % PEER_RING_SLOTS)) {
    DB_TRACE(2, "no such section, index=%ld handle=%lu\n", static_cast<long>(slot), static_cast<unsigned long>(handle));
    g_misread++;
    return DSMCC_E_GENERIC;
  }
  Slot& s = g_ring[g_out % PEER_RING_SLOTS];
  *pid = s.pid;
  int r = DSMCC_E_GENERIC;
  if (length >= 0 && static_cast<uint32_t>(length) == s.length && length <= capacity && buffer) {
    std::memcpy(buffer, g_ring_data[g_out % PEER_RING_SLOTS], s.length);
    const uint8_t tid = buffer[0];
    if (tid == 0x3B || tid == 0x3C || tid == 0x3D)
      r = 0;
    else
      DB_TRACE(2, "get error data !tid=0x%x\n", tid);
  }
  s.state = 0;
  g_out++;
  int stalled[SI_MAX_FILTERS];
  const int n = TakeStalled(stalled);
  lock.unlock();
  NotifyAgain(stalled, n);
  return r;
}

extern "C" {

int MsgID_BrowserDataUpate = -1;
int MsgID_SyncPowerOff = -1;

int32_t PeerGetFilterQueInIndex(void) {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  if (g_in - g_out >= PEER_RING_SLOTS) {
    DB_TRACE(1, "Peer Dsmcc data queue is full!in=%d,out=%d\n", static_cast<int>(g_in), static_cast<int>(g_out));
    return -1;
  }
  return static_cast<int32_t>(g_in % PEER_RING_SLOTS);
}

void PeerAddFilterQueInIndex(void) {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  g_in++;
}

int32_t PeerGetFilterQueOutIdx(void) {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  if (g_out == g_in) {
    DB_TRACE(2, "Peer Dsmcc data queue is empty!\n");
    return -1;
  }
  return static_cast<int32_t>(g_out % PEER_RING_SLOTS);
}

void PeerAddFilterQueOutIdx(void) {
  int stalled[SI_MAX_FILTERS];
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    if (g_out != g_in) {
      g_ring[g_out % PEER_RING_SLOTS].state = 0;
      g_out++;
      if (g_announced < g_out) g_announced = g_out;
      n = TakeStalled(stalled);
    }
  }
  NotifyAgain(stalled, n);
}

uint32_t GetPidFromFilterQue(int32_t slot) {
  if (slot < 0 || slot >= PEER_RING_SLOTS) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  return g_ring[slot].pid;
}

int Si_Arib_NotifyBrowserUpdate(int filterid) { return dbhost::ArriveSections(filterid, SiFetch, nullptr); }

void PeerNotifyDSMCCGetFilterData(void) { dbhost::AnnounceReady(DsmccAPI_NotifyFilterEvent); }

}  // extern "C"

int dbhost::ArriveSections(int filterid, SectionFetch fetch, void* context) {
  uint32_t pid = 0;  // the filter's PID and table id, looked up at its first good section
  uint8_t table_id = 0;
  bool looked_up = false;
  uint32_t size[PEER_RING_SLOTS];  // of each section filled, for the trace
  uint32_t length[PEER_RING_SLOTS];  // of each section filled, from its length field
  std::unique_lock<std::mutex> lock(g_ring_mutex);
  for (;;) {
    // The slots from in that are free are filled outside the lock and queued together under it: the
    // lock is taken once for a run of sections, and each section's check overlaps the next copy.
    // Only this thread (the SI library's browser thread) writes them; nothing reads a slot before in
    // has passed it.
    const uint32_t first = g_in, room = PEER_RING_SLOTS - (g_in - g_out);
    const uint32_t generation = g_generation.load(std::memory_order_relaxed);
    if (room == 0 && filterid >= 0 && filterid < SI_MAX_FILTERS && !g_stalled[filterid]) {
      g_stalled[filterid] = true;
      g_stalled_count++;
    }
    lock.unlock();
    if (room == 0) {
      // The section stays in the SI library; the wake-up keeps the filter-data thread draining.
      DB_TRACE(1, "filterQueInIdx full, but must send msg!\n");
      SendWakeUp(PEER_WAKEUP_DATA);
      return -1;
    }
    uint32_t filled = 0, refused = 0;
    bool more = true;
    while (filled < room) {
      uint8_t* data = g_ring_data[(first + filled) % PEER_RING_SLOTS];
      uint32_t crc = 0;
      size[filled] = 0;
      if (fetch(context, filterid, data, PEER_SECTION_MAX, &size[filled], &crc) != 0) {
        DB_TRACE(7, "get browser data done!\n");
        more = false;
        break;
      }
      if (size[filled] == 0) {
        DB_TRACE(1, "get browser data size=0!\n");
        more = false;
        break;
      }
      if (const char* why = Refusal(data, size[filled], crc)) {
        // A damaged section goes here, with its line; the ones behind it still come.
        DB_TRACE(1, "%s, tid=0x%x size=%lu refused\n", why, data[0], static_cast<unsigned long>(size[filled]));
        refused++;
        continue;
      }
      if (!looked_up) {
        BML_FM_GetPidAndTableIDByFilterID(filterid, &pid, &table_id);
        looked_up = true;
      }
      length[filled] = ((data[1] & 0x0Fu) << 8 | data[2]) + 3;
      filled++;
      // A reset: this run is dropped below, the sections after it come in a run of their own.
      if (g_generation.load(std::memory_order_relaxed) != generation) break;
    }
    lock.lock();
    g_refused += refused;
    if (generation != g_generation.load(std::memory_order_relaxed)) {  // the ring was reset while these came
      g_dropped += filled;
      filled = 0;
    }
    for (uint32_t i = 0; i < filled; i++) {
      Slot& slot = g_ring[(first + i) % PEER_RING_SLOTS];
      slot.pid = pid;
      slot.table_id = table_id;
      slot.length = length[i];
      slot.state = 1;
    }
    g_in += filled;
    const uint64_t message = g_sent + 1;  // the first wake-up's number, for the trace
    lock.unlock();
    uint32_t sent = 0;  // counted under the lock taken next, not a lock each
    const bool trace = MessageEnabled(DBHOST_TRACE_MODULE, 7);  // one look for the run
    for (uint32_t i = 0; i < filled; i++) {
      if (trace)
        DB_TRACE(7, "send message(%ld) to info dsmcc to get data ,size = %ld\n", static_cast<long>(message + i),
                 static_cast<long>(size[i]));
      sent += PostWakeUp(PEER_WAKEUP_DATA);
    }
    if (!more && !sent) return 0;
    lock.lock();
    g_sent += sent;
    if (!more) return 0;
  }
}

void dbhost::AnnounceReady(SectionAnnounce announce) {
  // Every ready section not yet announced, in ring order, each exactly once: taken under one lock,
  // announced outside it (the engine's read takes the lock).
  uint32_t first, end;
  uint32_t length[PEER_RING_SLOTS];
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    if (g_announced < g_out) g_announced = g_out;
    first = end = g_announced;
    for (; end != g_in; end++) {
      const Slot& slot = g_ring[end % PEER_RING_SLOTS];
      if (slot.state != 1) break;
      length[end - first] = slot.length;
    }
    if (end == g_in)
      DB_TRACE(5, "OK, filteroutindex is empty\n");
    else
      DB_TRACE(5, "index=%d not ready, no real data\n", static_cast<int>(end % PEER_RING_SLOTS));
    g_announced = end;
  }
  for (uint32_t counter = first; counter != end; counter++) {
    if (announce(static_cast<int32_t>(counter % PEER_RING_SLOTS), Handle(counter),
                 static_cast<int32_t>(length[counter - first])) == 0)
      continue;
    DB_TRACE(2, "*************************************\n");
    DB_TRACE(2, "NF DsmccAPI_NotifyFilterEvent ERR!\n");
    DB_TRACE(2, "*************************************\n");
    // Not announced, nor the ones behind it: the next wake-up tries them again. Unless the ring was
    // reset meanwhile (announced moved to in) or out has passed the refused one: announced never
    // goes back behind out, where the engine's read would take a section never announced, or none.
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    if (g_announced == end && end - g_out >= end - counter) g_announced = counter;
    return;
  }
}

extern "C" {

void* PeerBrowDTVLibBackGround_main(void*) {
  const int handle = Corv_Utility_Mont_RegisterThread("BML BrwDTVLibBG");
  if (!handle) std::printf("Failed to register BML BrwDTVLibBG");
  std::printf("PeerBrowDTVLibBackGround_main,pid=%d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  plat::NameThread("PeerBrowDTVLibBackGround_main");
  WakeUp m = {0, {0, 0, 0, 0}};
  for (;;) {
    if (handle) Corv_Utility_Mont_ResetTick(handle);
    DB_TRACE(6, "Waiting........ message to info dsmcc to get data\n");
    if (msgrcv(MsgID_BrowserDataUpate, &m, sizeof m.text, 0, 0) < 0) {
      if (errno == EINTR) continue;
      // The queue is gone (or was never made): nothing more can come; no spinning on the error.
      DB_TRACE(2, "msgrcv ERROR\n");
      break;
    }
    uint64_t received;
    {
      std::lock_guard<std::mutex> lock(g_ring_mutex);
      received = ++g_received;
    }
    DB_TRACE(6, "recv message(%ld times) to info dsmcc to get data\n", static_cast<long>(received));
    if (m.text[0] == PEER_WAKEUP_DATA)
      PeerNotifyDSMCCGetFilterData();
    else if (m.text[0] == PEER_WAKEUP_STOP)
      break;
    else
      DB_TRACE(1, "who are you, msg=%d\n", m.text[0]);
  }
  if (handle) Corv_Utility_Mont_UnregisterThread(handle);
  return nullptr;
}

void PeerBrowDTVLibBackGround_Stop(void) {
  WakeUp m = {1, {PEER_WAKEUP_STOP, 0, 0, 0}};
  if (MsgID_BrowserDataUpate < 0 || msgsnd(MsgID_BrowserDataUpate, &m, sizeof m.text, 0) != 0)
    DB_TRACE(1, "filter-data thread stop not sent\n");
}

int InitDSMCCFilterQueue(void) {
  int stalled[SI_MAX_FILTERS];
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    g_out = g_announced = g_in;
    for (Slot& s : g_ring) s.state = 0;
    g_generation++;
    n = TakeStalled(stalled);
  }
  NotifyAgain(stalled, n);
  if (MsgID_BrowserDataUpate >= 0) {
    WakeUp m;
    while (msgrcv(MsgID_BrowserDataUpate, &m, sizeof m.text, 0, IPC_NOWAIT) >= 0) {
      if (m.text[0] == PEER_WAKEUP_STOP) {  // a stop is not ours to drop
        msgsnd(MsgID_BrowserDataUpate, &m, sizeof m.text, IPC_NOWAIT);
        break;
      }
    }
    DB_TRACE(5, "message queue is ok to clear\n");
    DB_TRACE(5, "end\n");
  } else {
    DB_TRACE(2, "msgqid=-1\n");
  }
  DB_TRACE(5, "queue_idx_in = 0,out=0!\n");
  return 0;
}

int PeerQueInit(void) { return InitDSMCCFilterQueue(); }

int PeerNotifyEvent(const uint8_t* bytes) {
  if (!bytes) return 1;
  // 73 big-endian words: the mask id, then the body's words.
  SlimDtvEvent ev;
  ev.fMaskId = static_cast<int32_t>(plat::LoadBe32(bytes));
  for (int i = 0; i < SLIM_DTV_EVENT_BODY / 4; i++) ev.fBody[i] = static_cast<int32_t>(plat::LoadBe32(bytes + 4 + 4 * i));
  DB_TRACE(4, "notify_event%x<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n", static_cast<unsigned>(ev.fBody[0]));
  return Peer_EventManagerAddEvent(&ev) == 1 ? 0 : 1;
}

}  // extern "C"
