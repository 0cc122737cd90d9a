// The two clocks of the broadcast stack: the 90 ms cyclic thread that advances the base tick and
// runs every module's cycle step, and the 20 ms timer thread that runs data broadcasting's
// one-shot timers.
#include <unistd.h>

#include <cstdio>

#include "base_internal.h"
#include "platform/clock.h"
#include "platform/env.h"

std::atomic<uint32_t> glAribSystemTime{0};

namespace {

const char kBaseSource[] = "src/corv_base_timer";
constexpr uint64_t kCycleMs = 90;
constexpr uint64_t kTimerMs = 20;

// Where both threads sleep; signalled when the threads are ended.
plat::WaitPoint& SleepPoint() {
  static plat::WaitPoint point;
  return point;
}

// Sleeps `ms` on the platform clock: false when the threads are being ended.
bool Sleep(uint64_t ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(ms);
  for (;;) {
    const uint64_t seen = SleepPoint().Sequence();
    if (COM_Arib_TaskStopping()) return false;
    if (clock.MonotonicNs() >= deadline) return true;
    clock.Wait(SleepPoint(), seen, deadline);
  }
}

int RegisterWatchdog(const char* name) {
  const int handle = Corv_Utility_Mont_RegisterThread(name);
  if (!handle) std::printf("Failed to register %s\n", name);
  return handle;
}

// The wall clock as a 32-bit timeval.
PeerTimeval Now() {
  const int64_t ns = plat::GetClock().WallNs();
  PeerTimeval t;
  t.tv_sec = static_cast<int32_t>(static_cast<uint32_t>(ns / 1000000000));
  t.tv_usec = static_cast<int32_t>((ns % 1000000000) / 1000);
  return t;
}

bool Past(const PeerTimeval& now, const PeerTimeval& expire) {
  return now.tv_sec > expire.tv_sec || (now.tv_sec == expire.tv_sec && now.tv_usec > expire.tv_usec);
}

void Lock(const AribDataBroadcastHooks& db) {
  if (db.lockTimer) db.lockTimer();
}
void Unlock(const AribDataBroadcastHooks& db) {
  if (db.unlockTimer) db.unlockTimer();
}

}  // namespace

void Base_WakeTimers() { SleepPoint().Signal(); }

void com_cyclic_pass(void) {
  glAribSystemTime++;
  // The table modules' steps in their fixed order: NIT, PAT, PMT, SDT, SDTT, download.
  _si_Arib_NitCycle();
  _si_Arib_PatCycle();
  _si_Arib_PmtCycle();
  _si_Arib_SdtCyclicHndlr();
  _si_Arib_SdttCycle();
  _dsmccArib_Cycle();
  const AribCaptionHooks& cc = Base_Caption();
  if (cc.TimerCheck) {
    cc.TimerCheck(1);
    cc.TimerCheck(0);
  }
  if (cc.CC_Cycle) cc.CC_Cycle();
  if (cc.SD_Cycle) cc.SD_Cycle();
  const AribEpgHooks& epg = Base_Epg();
  if (epg.EitFilterTimer) epg.EitFilterTimer();
  if (epg.EitCycle) epg.EitCycle();
}

void Bml_Arib_TimerPass(void) {
  const AribDataBroadcastHooks& db = Base_DataBroadcast();
  PeerTimerEntry* timers = db.TimArr;
  if (!timers) return;
  bool expired[PEER_TIMER_ENTRIES] = {};
  Lock(db);
  for (int i = 0; i < PEER_TIMER_ENTRIES; i++) {
    PeerTimerEntry& e = timers[i];
    if (e.in_msec == 0) continue;
    e.in_msec--;
    if (e.in_msec == 0) {
      e.expired = 1;
      BASE_LOG(7, "Peer_TimArr[id_cnt].in_msec == 0\n");
    } else {
      const PeerTimeval now = Now();
      bool check = true;
      if (e.ExpireTime.tv_sec < 0) {
        // The expiry second wrapped: compare only once the clock has wrapped as well.
        BASE_LOG(7, "\n-- Peer_TimArr[id_cnt].ExpireTime.tv_sec < 0 --\n");
        BASE_LOG(7, "now_day_t.tv_sec=0x%lx\n", static_cast<unsigned long>(static_cast<uint32_t>(now.tv_sec)));
        BASE_LOG(7, "now_day_t.tv_sec:tv_usec=%ld:%06ld\n", static_cast<long>(now.tv_sec),
                 static_cast<long>(now.tv_usec));
        check = now.tv_sec < e.StartTime.tv_sec;
      }
      if (check && Past(now, e.ExpireTime)) {
        BASE_LOG(7, "\nPeer_TimArr[id_cnt].ExpireTime.tv_sec >= 0\n");
        e.expired = 1;
      }
    }
  }
  // The marks are taken under the lock; the entries are closed and reported outside it, so the
  // DSM-CC engine may open the same timer again from its notification.
  for (int i = 0; i < PEER_TIMER_ENTRIES; i++) {
    expired[i] = timers[i].expired != 0;
    timers[i].expired = 0;
  }
  Unlock(db);
  for (int i = 0; i < PEER_TIMER_ENTRIES; i++)
    if (expired[i]) ExpirePeerTimeProc(i);
}

extern "C" {

void* com_cyclic_handler(void*) {
  const int handle = RegisterWatchdog("BASE CyclicThread");
  std::printf("com_cyclic_handler,pid=%d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  plat::NameThread("BASE_CyclicThread");
  for (;;) {
    if (handle) Corv_Utility_Mont_ResetTick(handle);
    if (!Sleep(kCycleMs)) break;
    com_cyclic_pass();
  }
  if (handle) Corv_Utility_Mont_UnregisterThread(handle);
  return nullptr;
}

void* Bml_Arib_TimerThread(void*) {
  const int handle = RegisterWatchdog("BASE BMLTimer");
  std::printf("Bml_Arib_TimerThread,pid=%d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  if (Base_DataBroadcast().settimerInit) Base_DataBroadcast().settimerInit();
  plat::NameThread("BASE_BMLTimer");
  for (;;) {
    if (handle) Corv_Utility_Mont_ResetTick(handle);
    BASE_LOG(30, "Bml_Arib_TimerThread: Main loop\n");
    if (!Sleep(kTimerMs)) break;
    Bml_Arib_TimerPass();
  }
  if (handle) Corv_Utility_Mont_UnregisterThread(handle);
  return nullptr;
}

void ExpirePeerTimeProc(int index) {
  const AribDataBroadcastHooks& db = Base_DataBroadcast();
  if (!db.TimArr || index < 0 || index >= PEER_TIMER_ENTRIES) return;
  Lock(db);
  const uint32_t id = db.TimArr[index].id;
  Unlock(db);
  if (db.TimeDisp) db.TimeDisp(id);
  Lock(db);
  PeerTimerEntry& e = db.TimArr[index];
  e = PeerTimerEntry{};
  e.id = PEER_TIMER_FREE_ID;
  Unlock(db);
  BASE_LOG(7, "Close Timer[%ld]\n", static_cast<long>(id));
  if (id < 4) {
    BASE_LOG(7, "Peer_Timer_DsmccAPI_NotifyTimer[%ld]\n", static_cast<long>(id));
    const int result = db.NotifyTimer ? db.NotifyTimer(id) : -1;
    if (result != 0)
      BASE_LOG(2, "Peer_Timer_DsmccAPI_NotifyTimer[%ld] call ERROR ret = 0x0%lx\n", static_cast<long>(id),
               static_cast<unsigned long>(static_cast<uint32_t>(result)));
  } else {
    BASE_LOG(2, "ExpirePeerTimeProc: Invalid timer id !\n");
  }
}

}  // extern "C"
