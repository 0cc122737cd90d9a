// tvshell: the main program's entry and main loop.
//
// The main thread is the UI thread: it starts the program up, then waits on the input drivers and
// hands every event to the UI engine or the event timer. Other threads reach the UI only by posting
// codes to the event queue.
#include "tvshell_main.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "APP_system.h"
#include "InOut.h"
#include "Utility.h"
#include "app_trace.h"
#include "ozmo.h"  // the OSD plane on top
#include "pelo_app.h"
#include "platform/env.h"

int g_timer_event;

namespace tvshell {

namespace {

void UpdateCallback(uintptr_t) { Pelo_Update(); }
void UpdateTickCallback(uintptr_t) { Pelo_UpdateTick(); }
void UpdateEPGCallback(uintptr_t) { Pelo_UpdateEPG(); }

// On the PC the program is stopped with a signal instead of losing its power: a thread of its own
// takes SIGTERM, SIGINT and SIGHUP (blocked everywhere else), marks the stop and wakes the main
// loop, which ends and takes the program down in the reverse order of its start-up.
std::atomic<bool> g_stop{false};
pthread_t g_stop_thread;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

std::mutex g_stop_mutex;
std::vector<void (*)()>& StopFunctions() {
  static std::vector<void (*)()> functions;
  return functions;
}

void* StopThread(void*) {
  plat::NameThread("Stop Thread");
  sigset_t set = StopSignals();
  int signal_number = 0;
  while (sigwait(&set, &signal_number) != 0) {
  }
  APP_TRACE(0, "tvshell: stopped by signal %d\n", signal_number);
  g_stop.store(true);
  // The main loop waits on the event queue among its inputs: a timer tick wakes it (it only runs
  // the callbacks that are due). Before the queue exists the loop sees the mark on its first pass.
  Corv_Util_EventQueue_PushTail(APP_EVENT_TIMER_TICK);
  return nullptr;
}

void StartStopThread() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  plat::CreateThread(&g_stop_thread, nullptr, StopThread, nullptr);
}

}  // namespace

void AtStop(void (*stop)()) {
  std::lock_guard<std::mutex> lock(g_stop_mutex);
  StopFunctions().push_back(stop);
}

int StartUp(int argc, char** argv) {
  const char* board = argc > 1 ? argv[1] : nullptr;
  Debug_Online_Server_Start(argc, argv);
  InOut_SetBoardDescription(board);
  InOut_Init();
  APP_SYS_ParamInit(board, &g_InitParam);
  Pelo_Initialize();
  g_timer_event = Corv_Util_Timer_Init("UI Timer");
  APP_SYS_Init(&g_InitParam);
  Pelo_AppInitialize(g_InitParam.StartX, g_InitParam.StartY, g_InitParam.Width, g_InitParam.Height,
                     g_InitParam.OSDPlane);
  Corv_Util_EventTimer_AddCallback(UpdateCallback, 0, 25, 1);
  Corv_Util_EventTimer_AddCallback(UpdateTickCallback, 0, 1000, 1);
  Corv_Util_EventTimer_AddCallback(UpdateEPGCallback, 0, 3000, 1);
  Corv_Ozmo_PutOSDTop(g_InitParam.OSDPlane);
  APP_TRACE(1, "tvshell pid = %d, ppid = %d\n", static_cast<int>(getpid()), static_cast<int>(getppid()));
  int watchdog = Corv_Utility_Mont_RegisterThread("Main Thread");
  if (!watchdog) APP_TRACE(-1, "Failed to register thread\n");
  APP_SYS_ClearSystemStatus(APP_SYS_STATUS_STARTUP);
  InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
  int32_t state = APP_SYS_IsServiceMode() ? 2 : 1;
  InOut_Ioctl(IOCTL_MCU_SET_SW_UPDATE_STATE, &state);
  return watchdog;
}

namespace {

// The application codes modules take before the UI (main thread only; a handful at most).
struct Handover {
  uint32_t code;
  int (*handler)(void);
};
constexpr int kHandovers = 8;
Handover g_handovers[kHandovers];
int g_handover_count = 0;

int (*HandlerOf(uint32_t code))(void) {
  for (int i = 0; i < g_handover_count; ++i)
    if (g_handovers[i].code == code) return g_handovers[i].handler;
  return nullptr;
}

}  // namespace

void HandBeforeUI(uint32_t code, int (*handler)(void)) {
  for (int i = 0; i < g_handover_count; ++i) {
    if (g_handovers[i].code != code) continue;
    g_handovers[i].handler = handler;
    return;
  }
  if (g_handover_count == kHandovers) {
    APP_TRACE(-1, "tvshell: no room to hand code %x over\n", code);
    return;
  }
  g_handovers[g_handover_count++] = {code, handler};
}

void Dispatch(const InOutEvent& event) {
  switch (event.type) {
    case INOUT_TYPE_CODE:
      if (event.code == APP_EVENT_TIMER_TICK) {
        Corv_Util_EventTimer_Handler(event.code);
        break;
      }
      // A module's own code (the guide's present/following refresh among them): to that module,
      // never to the UI.
      if (int (*handler)(void) = HandlerOf(event.code)) {
        handler();
        break;
      }
      APP_TRACE(1, "\n\n----- event = %x         UI = %x  ------\n\n", event.code, APP_SYS_UI_Flag_Get());
      Pelo_HandleEvent(event.code);
      APP_SYS_CheckKeyFlowRoutine();
      break;
    case 1:
    case 3:
    case 5:
      break;
    default:
      std::printf("\n%s[%d]Unknown Type=0x%x\n", "main", 272, event.type);
      break;
  }
}

void LoopPass(int watchdog, InOutEvent& event) {
  if (watchdog) Corv_Utility_Mont_ResetTick(watchdog);
  if (InOut_GetInput(&event) == -1) {
    APP_TRACE(-1, "Fail to get input event\n");
    return;
  }
  Dispatch(event);
}

void TakeDown(int watchdog) {
  {
    std::lock_guard<std::mutex> lock(g_stop_mutex);
    for (auto f = StopFunctions().rbegin(); f != StopFunctions().rend(); ++f) (*f)();
  }
  if (watchdog) Corv_Utility_Mont_UnregisterThread(watchdog);
  Corv_Utility_Mont_Stop();
  Corv_Util_Timer_Destroy("UI Timer");
  Corv_Util_EventTimer_Deinit();
  Debug_Online_Server_Stop();
  APP_TRACE(0, "tvshell: end\n");
  std::fflush(nullptr);
}

int Main(int argc, char** argv, void (*started)(const AppInitParam& param), void (*prepare)()) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  StartStopThread();
  if (prepare) prepare();
  int watchdog = StartUp(argc, argv);
  if (started) started(g_InitParam);
  InOutEvent event = {0, 0};
  while (!g_stop.load()) LoopPass(watchdog, event);
  pthread_join(g_stop_thread, nullptr);
  TakeDown(watchdog);
  return 0;
}

}  // namespace tvshell

extern "C" {

int UpdatePlt(void) {
  Pelo_CloseOSD();
  Corv_Util_Delay(100);
  return Pelo_RestoreOSD();
}

int ACGLogoSysMem2FBCopy(void*, int, int, int) { return 0; }

}  // extern "C"
