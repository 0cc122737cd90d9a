// The engine's one-shot timers (Peer_TimArr entries 0-3) and the captions' two (entries 4 and 5):
// 20 ms ticks counted down by the base library's BML timer thread, which frees an expired entry and
// reports it through Peer_NotifyTimer.
#include <mutex>

#include "corv_base.h"
#include "dsmcc_peer.h"
#include "dbhost_internal.h"
#include "platform/clock.h"

namespace {

std::mutex& g_timer_mutex = *new std::mutex;  // outlives the threads at exit
constexpr uint32_t kEngineEntries = 4;

// The id alone marks an entry as free: an entry in use carries its own index there, and the open
// calls look at nothing else.
PeerTimerEntry FreeEntry() { return PeerTimerEntry{PEER_TIMER_FREE_ID, 0, {0, 0}, {0, 0}, 0}; }

}  // namespace

extern "C" {

// The free id is written out for each entry because zeroed storage would put 0 in id, which is
// what entry 0 holds while it runs.
PeerTimerEntry Peer_TimArr[PEER_TIMER_ENTRIES] = {
    {PEER_TIMER_FREE_ID, 0, {0, 0}, {0, 0}, 0}, {PEER_TIMER_FREE_ID, 0, {0, 0}, {0, 0}, 0},
    {PEER_TIMER_FREE_ID, 0, {0, 0}, {0, 0}, 0}, {PEER_TIMER_FREE_ID, 0, {0, 0}, {0, 0}, 0},
    {PEER_TIMER_FREE_ID, 0, {0, 0}, {0, 0}, 0}, {PEER_TIMER_FREE_ID, 0, {0, 0}, {0, 0}, 0}};

// Peer_GetBaseHooks hands this pair to the base library, so its timer thread and the functions
// here share one lock. The mutex is not recursive: a thread holding it must not call the open,
// close or init functions, which take it themselves.
void lockBML_Timer_Mtex(void) { g_timer_mutex.lock(); }
void unlockBML_Timer_Mtex(void) { g_timer_mutex.unlock(); }

// Drops running timers of the engine and the captions alike, without a call to Peer_NotifyTimer.
void Peer_settimerInit(void) {
  DB_TRACE(2, "Peer_settimerInit\n");
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  for (PeerTimerEntry& e : Peer_TimArr) e = FreeEntry();
}

// Fills an entry without locking or checking it: the caller holds the timer mutex, has found the
// entry free and passes an index inside the table and a positive ms.
uint32_t PeerTimerStart(uint32_t entry, int32_t ms) {
  PeerTimerEntry& e = Peer_TimArr[entry];
  e.id = entry;
  // Rounds up so that a timer does not get fewer ticks than its time needs: 50 ms gives 69 / 20 =
  // 3 ticks, 20 ms gives 1, which becomes 2 below.
  uint32_t ticks = (static_cast<uint32_t>(ms) + 19) / 20;
  if (ticks == 1) ticks = 2;  // a single tick could end at once: the count-down may be just due
  e.in_msec = ticks;
  const int64_t ns = plat::GetClock().WallNs();
  e.StartTime.tv_sec = static_cast<int32_t>(static_cast<uint32_t>(ns / 1000000000));
  e.StartTime.tv_usec = static_cast<int32_t>((ns % 1000000000) / 1000);
  // Going back through uint32_t undoes the signed storage, so seconds past the signed 32-bit range
  // are not taken as negative.
  int64_t sec = static_cast<int64_t>(static_cast<uint32_t>(e.StartTime.tv_sec)) + ms / 1000;
  int64_t usec = e.StartTime.tv_usec + static_cast<int64_t>(ms % 1000) * 1000;
  // Both parts are below one second, so one carry is enough: 1500 ms from 10.700000 s gives 11 s
  // and 1200000 us, hence 12.200000 s.
  if (usec >= 1000000) {
    usec -= 1000000;
    sec++;
  }
  e.ExpireTime.tv_sec = static_cast<int32_t>(static_cast<uint32_t>(sec));
  e.ExpireTime.tv_usec = static_cast<int32_t>(usec);
  e.expired = 0;
  DB_TRACE(5, "time_id=%ld, in_msec=%ld\n", static_cast<long>(entry), static_cast<long>(ms));
  DB_TRACE(7, "Peer_TimArr[%ld].in_msec=0x%lx\n", static_cast<long>(entry), static_cast<unsigned long>(ticks));
  DB_TRACE(12, "Peer_TimArr[%ld].StartTime.tv_sec:tv_usec=%ld:%06ld\n", static_cast<long>(entry),
           static_cast<long>(e.StartTime.tv_sec), static_cast<long>(e.StartTime.tv_usec));
  DB_TRACE(12, "Peer_TimArr[%ld].ExpireTime.tv_sec:tv_usec=%ld:%06ld\n", static_cast<long>(entry),
           static_cast<long>(e.ExpireTime.tv_sec), static_cast<long>(e.ExpireTime.tv_usec));
  return entry;
}

// Gives the entry's index plus one, so the ids run from 1 to 4; DsmccPeer_TimerClose and
// Peer_NotifyTimer rely on the same shift. With all four entries busy it fails with
// DSMCC_E_GENERIC.
int DsmccPeer_TimerOpen(int32_t ms) {
  if (ms < 1) {
    DB_TRACE(2, "DsmccPeer_TimerOpen ERR ret=DSMCC_E_ILLEGALPARAMETER\n");
    return DSMCC_E_ILLEGALPARAMETER;
  }
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  for (uint32_t i = 0; i < kEngineEntries; i++) {
    if (Peer_TimArr[i].id != PEER_TIMER_FREE_ID) continue;
    PeerTimerStart(i, ms);
    DB_TRACE(7, "open timer =%ld,msec=%ld \n", static_cast<long>(i + 1), static_cast<long>(ms));
    return static_cast<int>(i + 1);
  }
  DB_TRACE(2, "DsmccPeer_TimerOpen ERR ret=DSMCC_E_GENERIC\n");
  return DSMCC_E_GENERIC;
}

void DsmccPeer_TimerClose(int32_t id) {
  DB_TRACE(5, "TimerClose in_id=%ld\n", static_cast<long>(id));
  // The upper bound also keeps the engine off the captions' entries: id 5 would be entry 4.
  if (id < 1 || id > static_cast<int32_t>(kEngineEntries)) return;
  const uint32_t entry = static_cast<uint32_t>(id - 1);
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  if (Peer_TimArr[entry].id == entry) Peer_TimArr[entry] = FreeEntry();
}

int Peer_TimeDisp(uint32_t id) {
  const int64_t ns = plat::GetClock().WallNs();
  DB_TRACE(12, "Peer_timeDisp Tim_ID=%ld, gettimeofday=%ld:%06ld\n", static_cast<long>(id),
           static_cast<long>(ns / 1000000000), static_cast<long>((ns % 1000000000) / 1000));
  DB_TRACE(6, "gettimeofday=0x0%lx\n", static_cast<unsigned long>(ns / 1000000000));
  return 1;
}

void Peer_GetBaseHooks(AribDataBroadcastHooks* hooks) {
  *hooks = AribDataBroadcastHooks{};
  hooks->NotifyBrowserUpdate = Si_Arib_NotifyBrowserUpdate;
  // The library works on this very table, not a copy, which is why it needs the lock hooks too.
  hooks->TimArr = Peer_TimArr;
  hooks->lockTimer = lockBML_Timer_Mtex;
  hooks->unlockTimer = unlockBML_Timer_Mtex;
  // The table is cleared by PeerRamInit and every tune start, not as the timer thread starts: that
  // clear could come after the DSM-CC task's first open and lose its timer.
  hooks->settimerInit = nullptr;
  hooks->TimeDisp = Peer_TimeDisp;
  hooks->NotifyTimer = Peer_NotifyTimer;
}

// Turns the table index back into the id the engine got at open; entries 4 and 5 are refused, so a
// caption timer's expiry does not reach the engine.
int Peer_NotifyTimer(uint32_t entry) {
  if (entry >= kEngineEntries) return DSMCC_E_ILLEGALPARAMETER;
  return DsmccAPI_NotifyTimer(static_cast<int32_t>(entry + 1));
}

// Here the type is itself the table index, with no shift, and 255 means failure. A timer still
// running is not restarted: a second open gets 255 until the entry is free again.
uint32_t AribCC_TimerOpen(uint32_t type, int32_t ms) {
  DB_TRACE(4, "in_type=%ld\n", static_cast<long>(type));
  if ((type != 4 && type != 5) || ms <= 0) {
    DB_TRACE(4, " ret=0x0%d\n", 255);
    return 255;
  }
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  if (Peer_TimArr[type].id != PEER_TIMER_FREE_ID) {
    DB_TRACE(4, " ret=0x0%d\n", 255);
    return 255;
  }
  PeerTimerStart(type, ms);
  DB_TRACE(4, "ret=0x0%d\n", static_cast<int>(type));
  return type;
}

void AribCC_TimerClose(uint32_t type) {
  if (type != 4 && type != 5) return;
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  Peer_TimArr[type] = FreeEntry();
}

}  // extern "C"
