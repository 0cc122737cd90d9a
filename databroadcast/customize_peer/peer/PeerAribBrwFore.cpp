// Power-on of data broadcasting: the host's queues, the three threads (the DSM-CC task, the browser
// task, the filter-data thread) and the filter-data ring; their orderly stop; the power-off
// hand-shake over queue 260.
//
// Power-off: Peer_PowerOff asks the engine to stop with the power-off reason and puts the DSM-CC
// engine idle; the engine's stop report ('2') or the tenth tick of a platform-clock timer ('3')
// ends the wait. Messages on queue 260 carry the status byte itself.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "dbhost_internal.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace dbhost {
namespace {

void StopBrowser() {
  RequestBrowserStop();
  // The quit event ends both the running engine and the task's wait for a restart; a halt first
  // empties the queue, so the quit always finds room.
  bml_send_halt_event();
  SlimDtvEvent quit{};
  quit.fBody[0] = SLIM_DTV_EVENT_QUIT;
  Peer_EventManagerAddEvent(&quit);
}

void StopDsmccTask() { DsmccAPI_TaskEnd(); }

constexpr PeerThreadRow kRows[PEER_THREAD_ROWS] = {
    {DsmccAPI_TaskStart, StopDsmccTask, 80, SCHED_RR},
    {application_main, StopBrowser, 10, SCHED_OTHER},
    {PeerBrowDTVLibBackGround_main, PeerBrowDTVLibBackGround_Stop, 80, SCHED_RR}};

std::mutex& g_threads_mutex = *new std::mutex;
PeerThreadRow g_rows[PEER_THREAD_ROWS] = {kRows[0], kRows[1], kRows[2]};
PeerThreadCreator g_creator = plat::CreateThread;
pthread_t g_handle[PEER_THREAD_ROWS];
bool g_started[PEER_THREAD_ROWS] = {};

DbHostModuleHooks& g_hooks = *new DbHostModuleHooks{};

// Stops and joins the rows started, last first.
void StopRows(int count) {
  for (int i = count - 1; i >= 0; i--) {
    if (!g_started[i]) continue;
    if (g_rows[i].stop) g_rows[i].stop();
    pthread_join(g_handle[i], nullptr);
    g_started[i] = false;
  }
}

// The power-off wait's ticks and its status byte.
std::atomic<int> g_poweroff_ticks{0};

}  // namespace

const DbHostModuleHooks& ModuleHooks() { return g_hooks; }

}  // namespace dbhost

using namespace dbhost;

extern "C" {

void Peer_SetModuleHooks(const DbHostModuleHooks* hooks) { g_hooks = hooks ? *hooks : DbHostModuleHooks{}; }

void Peer_SetThreadTable(const PeerThreadRow* rows) {
  std::lock_guard<std::mutex> lock(g_threads_mutex);
  for (int i = 0; i < PEER_THREAD_ROWS; i++) g_rows[i] = rows ? rows[i] : kRows[i];
}

void Peer_SetThreadCreator(PeerThreadCreator creator) {
  std::lock_guard<std::mutex> lock(g_threads_mutex);
  g_creator = creator ? creator : plat::CreateThread;
}

void Peer_Arib_SysError(void) { DB_TRACE(2, "Peer send data error !\n"); }

int Peer_NF_Pthread(void) {
  std::lock_guard<std::mutex> lock(g_threads_mutex);
  for (int i = 0; i < PEER_THREAD_ROWS; i++) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, g_rows[i].policy);
    sched_param param{};
    param.sched_priority = g_rows[i].policy == SCHED_OTHER ? 0 : g_rows[i].priority;
    pthread_attr_setschedparam(&attr, &param);
    const int r = g_creator(&g_handle[i], &attr, g_rows[i].start, nullptr);
    pthread_attr_destroy(&attr);
    if (r != 0) {
      DB_TRACE(6, "\n BML Create thread NG %d\n\n", i);
      DB_TRACE(1, "fail BML creat thread common_thread\n");
      StopRows(i);
      return 401;
    }
    g_started[i] = true;
    DB_TRACE(6, "\n\n\n BML Create thread %lu\n\n", static_cast<unsigned long>(g_handle[i]));
  }
  return 0;
}

void Peer_PowerOnInit(void) {
  {
    std::lock_guard<std::mutex> lock(g_threads_mutex);
    for (bool started : g_started)
      if (started) {
        DB_TRACE(1, "data broadcasting already started\n");
        return;
      }
  }
  BMLEM_Initialize();
  Peer_SetHaltParameter(PEER_HALT_NONE);
  ResetBrowserStop();
  OpenDsmccQueues();
  if (PeerDsmccQueReg() != 0) {
    DB_TRACE(1, "PeerDsmccQueReg NG\n");
    Peer_Arib_SysError();
  }
  DrainQueue(MsgID_SyncPowerOff);  // a hand-shake an earlier run left
  if (Peer_NF_Pthread() != 0) {
    DB_TRACE(1, "Peer_NF_Pthread NG\n");
    Peer_Arib_SysError();
  }
  PeerQueInit();
}

void Peer_Stop(void) {
  std::lock_guard<std::mutex> lock(g_threads_mutex);
  // The browser first (it still calls the DSM-CC task while it finalises), then the others.
  if (g_started[1]) {
    g_rows[1].stop();
    pthread_join(g_handle[1], nullptr);
    g_started[1] = false;
  }
  StopRows(PEER_THREAD_ROWS);
  RemoveDsmccQueues();
  RemoveHostQueues();
}

int PeerSndMsg(uint8_t status) {
  const int id = MsgID_SyncPowerOff;
  struct {
    long mtype;
    uint8_t text[16];
  } m{};
  m.mtype = 1;
  m.text[8] = status;
  const int32_t size = 1;
  std::memcpy(m.text + 12, &size, sizeof size);
  if (id < 0 || msgsnd(id, &m, sizeof m.text, IPC_NOWAIT) != 0) {
    DB_TRACE(1, "power-off message not sent: %s\n", id < 0 ? "no queue" : std::strerror(errno));
    return 1;
  }
  return 0;
}

void Peer_Poweroff_timer(void) {
  int ticks = g_poweroff_ticks.load();
  while (ticks > 0 && !g_poweroff_ticks.compare_exchange_weak(ticks, ticks - 1)) {
  }
  if (ticks == 1) PeerSndMsg(PEER_POWEROFF_TIMEOUT);
}

void Peer_Poweroff_complete_Step1(void) { PeerSndMsg(PEER_POWEROFF_DONE); }

int Peer_PowerOff(void) {
  DB_TRACE(4, "Peer_PowerOff\n");
  const int id = MsgID_SyncPowerOff;
  if (id < 0) {
    DB_TRACE(1, "no power-off queue\n");
    return -1;
  }
  DrainQueue(id);  // a late answer to an earlier power-off does not end this one
  g_poweroff_ticks = 10;
  Peer_SetHaltParameter(PEER_HALT_POWEROFF);
  bml_send_halt_event();
  DsmccAPI_SetIdleStatus();

  // The timer: a tick every PEER_POWEROFF_TICK_MS of the platform clock until the wait ends.
  plat::WaitPoint done_point;
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    plat::Clock& clock = plat::GetClock();
    uint64_t deadline = clock.DeadlineAfterMs(PEER_POWEROFF_TICK_MS);
    for (;;) {
      const uint64_t seen = done_point.Sequence();
      if (done) return;
      if (clock.Wait(done_point, seen, deadline) == plat::WaitResult::kTimedOut) {
        Peer_Poweroff_timer();
        deadline += static_cast<uint64_t>(PEER_POWEROFF_TICK_MS) * 1000000u;
      }
    }
  });

  uint8_t status = 0;
  for (;;) {
    struct {
      long mtype;
      uint8_t text[16];
    } m;
    const ssize_t got = msgrcv(id, &m, sizeof m.text, 0, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      DB_TRACE(1, "power-off msgrcv: %s\n", std::strerror(errno));
      break;
    }
    status = m.text[8];
    if (status == PEER_POWEROFF_DONE || status == PEER_POWEROFF_TIMEOUT) break;
  }
  g_poweroff_ticks = 0;
  done = true;
  done_point.Signal();
  ticker.join();
  DB_TRACE(4, "\n Peer_PowerOff msgrcv msg_rcv.fData[0] = %x\n\n", status);
  return status;
}

}  // extern "C"
