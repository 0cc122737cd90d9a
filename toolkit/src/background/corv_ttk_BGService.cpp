// The background service thread: every 100 ms it runs the registered services whose interval has
// elapsed, in the order of their ids, after any fast services asked for since the last tick.
//
// The table is guarded by one mutex; the routines run outside it, on this thread, one after the
// other. Pausing all services only counts; disabling waits for a running pass to end.
#include <sys/prctl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

constexpr int kTableSize = 20;
constexpr uint32_t kLastId = 7;  // ids 0..7 are known; the rest of the table stays unused
// Intervals in the table are counted in these ticks, so an interval of 100 is 10 seconds.
constexpr uint32_t kTickMs = 100;

// An entry runs only when it is used, enabled and has no pauses. A blank slot starts with one
// pause, and registering sets it to 0. The counter climbs one per runnable tick towards the
// interval; an interval of 0 or 1 is due at every tick.
struct Entry {
  bool used = false;
  bool enabled = false;
  uint32_t pauses = 1;
  TTK_BGRoutine routine = nullptr;
  uint32_t arg = 0;
  uint32_t interval = 0;
  uint32_t counter = 0;
};

std::mutex gMutex;
std::condition_variable gPassEnded;
Entry gTable[kTableSize];
// Indexed like gTable, so repeated requests for one service before a tick collapse into a single
// run.
TTK_BGRoutine gFast[kTableSize];
bool gFastPending = false;
// This and gPauseAllCount nest separately; while either is above 0 no pass starts.
uint32_t gDisableCount = 0;
uint32_t gPauseAllCount = 0;
// True from the moment a pass picks its services until its last routine has returned.
bool gRunning = false;
bool gStop = false;
bool gWaiting = false;
uint64_t gTicks = 0;
std::thread gThread;
plat::WaitPoint gWake;


// A registered entry of a known id, or null (logged). Called with gMutex held.
Entry* Registered(TTK_BGServiceId id, const char* message) {
  int i = TTK_BG_MapIDToIndex(id);
  if (i < 0) return nullptr;
  if (!gTable[i].used) {
    TTK_LOG(3, "%s, ID:%u\n", message, id);
    return nullptr;
  }
  return &gTable[i];
}

// Every runnable service runs at the next tick. Called with gMutex held.
void ArmAll() {
  // A pass increments before it compares, so a counter equal to the interval is due at once.
  // Services that are paused or disabled here keep their old counters.
  for (Entry& e : gTable)
    if (e.used && e.enabled && e.pauses == 0) e.counter = e.interval;
}

// Services are chosen under the lock but called from local copies after it is released, so a
// routine may itself register, pause or re-time services without deadlock. A change made after the
// copy takes effect from the next pass.
void Pass() {
  std::vector<TTK_BGRoutine> fast;
  std::vector<std::pair<TTK_BGRoutine, uint32_t>> due;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Leaving here freezes the counters and keeps fast requests pending until the passes resume.
    if (gDisableCount || gPauseAllCount) return;
    gRunning = true;
    if (gFastPending) {
      for (TTK_BGRoutine& r : gFast) {
        if (r) fast.push_back(r);
        r = nullptr;
      }
      gFastPending = false;
    }
    for (Entry& e : gTable) {
      if (!e.used || !e.enabled || e.pauses != 0) continue;
      // With an interval of 40, 39 passes only count and the 40th runs the routine.
      if (++e.counter < e.interval) continue;
      e.counter = 0;
      if (!e.routine) break;  // a due entry without a routine ends the pass
      due.emplace_back(e.routine, e.arg);
    }
  }
  // A fast run gets argument 0 and leaves the counter alone, so a service that is also due now
  // runs twice in this pass.
  for (TTK_BGRoutine r : fast) r(0);
  for (auto& [routine, arg] : due) routine(arg);
  std::lock_guard<std::mutex> lock(gMutex);
  gRunning = false;
  gPassEnded.notify_all();
}

void ServiceThread() {
  int watchdog = Corv_Utility_Mont_RegisterThread("TTK BGService");
  if (!watchdog) TTK_LOG(1, "Failed to register TTK BGService\n");
  TTK_LOG(4, "TTK_BG_ServiceThread pid:%d\n", static_cast<int>(getpid()));
  prctl(PR_SET_NAME, "TTKBGThrd", 0, 0, 0);
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    if (watchdog) Corv_Utility_Mont_ResetTick(watchdog);
    // Taken before gStop is checked. Stopping sets gStop first and signals afterwards, so a stop
    // that the check misses can only signal after this reading.
    uint64_t seen = gWake.Sequence();
    // Worked out afresh after each pass, so the routines' own time adds to the period: a pass of
    // 30 ms puts about 130 ms between starts.
    uint64_t deadline = clock.DeadlineAfterMs(kTickMs);
    {
      std::lock_guard<std::mutex> lock(gMutex);
      if (gStop) break;
      gWaiting = true;
    }
    // A signal without a stop goes back to waiting for the same deadline, so it cannot bring the
    // tick forward.
    while (clock.Wait(gWake, seen, deadline) == plat::WaitResult::kSignalled) {
      std::lock_guard<std::mutex> lock(gMutex);
      // This leaves only the inner loop; the check after it ends the thread.
      if (gStop) break;
      seen = gWake.Sequence();
    }
    {
      std::lock_guard<std::mutex> lock(gMutex);
      gWaiting = false;
      if (gStop) break;
    }
    Pass();
    std::lock_guard<std::mutex> lock(gMutex);
    // Ticks are counted even when the pass was held off by a pause or disable.
    gTicks++;
  }
  if (watchdog) Corv_Utility_Mont_UnregisterThread(watchdog);
}

}  // namespace

namespace ttk {
uint64_t BgTicks() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gTicks;
}
bool BgWaiting() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gWaiting;
}
bool BgEnabled(TTK_BGServiceId id) {
  std::lock_guard<std::mutex> lock(gMutex);
  // The range test comes first because it guards the index into the table.
  return id <= kLastId && gTable[id].used && gTable[id].enabled;
}
bool BgFastPending(TTK_BGServiceId id) {
  std::lock_guard<std::mutex> lock(gMutex);
  return id <= kLastId && gFastPending && gFast[id] != nullptr;
}
}  // namespace ttk

extern "C" {

void TTK_BG_SaveSysInfo(uint32_t) { TTK_CFG_Save(); }

uint32_t TTK_BG_InitServiceList(void) {
  {
    // The slots must be cleared first, as registering refuses a used one. The lock ends with this
    // block because each registration takes it again.
    std::lock_guard<std::mutex> lock(gMutex);
    for (Entry& e : gTable) e = Entry{};
    for (TTK_BGRoutine& r : gFast) r = nullptr;
    gFastPending = false;
    gPauseAllCount = 0;
  }
  TTK_BG_RegisterService(TTK_BG_SAVE_SYSINFO, TTK_BG_SaveSysInfo, 0, 100);
  TTK_BG_RegisterService(TTK_BG_DISPLAY, TTK_BG_DisplayLayerService, 0, 10);
  TTK_BG_RegisterService(TTK_BG_SIGNAL_FORMAT, TTK_BG_CheckSignalFormat, 0, 20);
  TTK_BG_RegisterService(TTK_BG_SIGNAL_STRENGTH, TTK_BG_CheckSignalStrength, 0, 300);
  TTK_BG_RegisterService(TTK_BG_EIAJ, TTK_BG_CheckEIAJ, 0, 100);
  TTK_BG_RegisterService(TTK_BG_TIME, TTK_BG_CheckTime, 0, 100);
  TTK_BG_RegisterService(TTK_BG_SW_DOWNLOAD, TTK_BG_SWdownload_CheckTime, 0, 40);
  return TTK_OK;
}

uint32_t TTK_BG_StartServiceThread(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  // A thread counts as started until it has been joined, so a second start succeeds without
  // creating another.
  if (gThread.joinable()) return TTK_OK;
  gStop = false;
  try {
    gThread = std::thread(ServiceThread);
  } catch (...) {
    TTK_LOG(1, "create background_service thread failed!\n");
    return TTK_FAIL;
  }
  return TTK_OK;
}

void TTK_BG_StopServiceThread(void) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gThread.joinable()) return;
    gStop = true;
  }
  gWake.Signal();
  // Joined without the lock, which the thread needs in order to see gStop and to finish a pass.
  // This waits for any routine in progress, so it must not be called from one.
  gThread.join();
  std::lock_guard<std::mutex> lock(gMutex);
  gThread = std::thread();
  gWaiting = false;
}

// The interval is in ticks here, whereas Corv_Ttk_BG_SetServiceInterval takes milliseconds.
uint32_t TTK_BG_RegisterService(TTK_BGServiceId id, TTK_BGRoutine routine, uint32_t arg, uint32_t interval) {
  int i = TTK_BG_MapIDToIndex(id);
  if (i < 0) return TTK_FAIL;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gTable[i].used) {
    TTK_LOG(3, "this background service have been resigstered, ID:%u\n", id);
    return TTK_FAIL;
  }
  gTable[i] = Entry{true, true, 0, routine, arg, interval, 0};
  return TTK_OK;
}

uint32_t Corv_Ttk_BG_DeRegisterService(TTK_BGServiceId id) {
  std::lock_guard<std::mutex> lock(gMutex);
  Entry* e = Registered(id, "this background service have already been deresigstered");
  if (!e) return TTK_FAIL;
  e->used = false;
  return TTK_OK;
}

uint32_t TTK_BG_EnableService(TTK_BGServiceId id, uint8_t enable) {
  std::lock_guard<std::mutex> lock(gMutex);
  Entry* e = Registered(id, "this background service is not been resigstered");
  if (!e) return TTK_FAIL;
  e->enabled = enable != 0;
  return TTK_OK;
}

uint32_t TTK_BG_PauseService(TTK_BGServiceId id) {
  std::lock_guard<std::mutex> lock(gMutex);
  Entry* e = Registered(id, "this background service is not been resigstered");
  if (!e) return TTK_FAIL;
  // Pauses nest: two pauses need two resumes before the service counts again, and it then
  // continues from its old counter.
  e->pauses++;
  return TTK_OK;
}

// An unmatched resume leaves the count at 0.
uint32_t TTK_BG_ResumeService(TTK_BGServiceId id) {
  std::lock_guard<std::mutex> lock(gMutex);
  Entry* e = Registered(id, "this background service is not been resigstered");
  if (!e) return TTK_FAIL;
  if (e->pauses) e->pauses--;
  return TTK_OK;
}

uint32_t Corv_Ttk_BG_PauseAllService(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  gPauseAllCount++;
  return TTK_OK;
}

uint32_t Corv_Ttk_BG_ResumeAllService(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  // From 2 the count drops to 1 and nothing else happens; from 1 it reaches 0 and the services are
  // armed. A resume with the count already at 0 arms them too.
  if (gPauseAllCount && --gPauseAllCount) return TTK_OK;
  ArmAll();
  return TTK_OK;
}

uint32_t TTK_BG_DisableAllService(uint8_t disable) {
  std::unique_lock<std::mutex> lock(gMutex);
  // Once this returns with disable set, no routine is running and none starts until the matching
  // enable. A routine must not call it, since gRunning stays true until that routine returns.
  gPassEnded.wait(lock, [] { return !gRunning; });
  if (disable) {
    gDisableCount++;
    return TTK_OK;
  }
  if (gDisableCount && --gDisableCount) return TTK_OK;
  ArmAll();
  return TTK_OK;
}

uint32_t TTK_BG_IsPaused(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  return (gDisableCount || gPauseAllCount) ? 1 : 0;
}

uint32_t Corv_Ttk_BG_SetServiceInterval(TTK_BGServiceId id, uint32_t msec) {
  std::lock_guard<std::mutex> lock(gMutex);
  int i = TTK_BG_MapIDToIndex(id);
  if (i < 0) return TTK_FAIL;
  if (!gTable[i].used) {
    TTK_LOG(3, "service %u is not registered\n", id);
    return TTK_FAIL;
  }
  if (msec < kTickMs) {
    TTK_LOG(3, "Time Interval is too small:%u, min:%u\n", msec, kTickMs);
    return TTK_FAIL;
  }
  // Rounds down to whole ticks: 250 ms becomes 2 and reads back as 200. Clearing the counter
  // starts a full new interval.
  gTable[i].interval = msec / kTickMs;
  gTable[i].counter = 0;
  return TTK_OK;
}

uint32_t Corv_Ttk_BG_GetServiceInterval(TTK_BGServiceId id, uint32_t* msec) {
  if (!msec) {
    TTK_ASSERT_REPORT(pmsec != ((void*)0));
    return TTK_ERR_NULL;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  int i = TTK_BG_MapIDToIndex(id);
  if (i < 0) return TTK_FAIL;
  if (!gTable[i].used) {
    TTK_LOG(3, "service %u is it registered\n", id);
    return TTK_FAIL;
  }
  *msec = gTable[i].interval * kTickMs;
  return TTK_OK;
}

uint32_t TTK_BG_InsertFastService(TTK_BGServiceId id) {
  int i = TTK_BG_MapIDToIndex(id);
  if (i < 0) return TTK_FAIL;
  bool reset_format = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // A service that cannot run is logged and still reported as success. Individual pauses are not
    // looked at, so a paused service can be run this way.
    if (!gTable[i].used || !gTable[i].enabled) {
      TTK_LOG(3, "Service:%u is not runnable now!\n", id);
      return TTK_OK;
    }
    TTK_LOG(4, "insert bg fast service id=%u\n", id);
    switch (id) {
      case TTK_BG_SIGNAL_FORMAT:
        // The fast table takes the built-in routine, not the one registered under this id.
        gFast[i] = TTK_BG_CheckSignalFormat;
        reset_format = true;
        break;
      case TTK_BG_SIGNAL_STRENGTH: gFast[i] = TTK_BG_CheckSignalStrength; break;
      case TTK_BG_SAVE_SYSINFO: gFast[i] = TTK_BG_SaveSysInfo; break;
      case 0: break;
      default: TTK_LOG(1, "unhandled back ground service id\n"); break;
    }
    gFastPending = true;
  }
  // Done after gMutex is released, so the system lock is never taken inside it here.
  if (reset_format) {
    // The next check reports the signal format again.
    TTK_SYS_Lock();
    sysInfo.LastSignalFormat[0] = 0;
    TTK_SYS_Unlock();
  }
  return TTK_OK;
}

// Ids map to themselves, but 8 to 19 are refused although the table has room for them. It takes no
// lock, so it can be called with gMutex held or not.
int TTK_BG_MapIDToIndex(TTK_BGServiceId id) {
  if (id <= kLastId) return static_cast<int>(id);
  TTK_LOG(1, "Service ID is out of range, ID:%u Max:%d\n", id, kTableSize);
  TTK_ASSERT_REPORT(id <= kLastId);
  return -1;
}

}  // extern "C"
