// The browser task: initialises the porting modules in their order, hands the browser engine its
// readiness block and runs it, restarting it by its exit codes, then finalises the modules.
//
// Exit code 0 starts the engine (again) at once, -1 ends the task, any other code keeps the engine
// stopped until a restart event (11008, with its code) or a quit event (11000) comes; the task
// blocks for it. The readiness block is written once, before the first start.
#include <atomic>
#include <cstring>

#include "dbhost_internal.h"
#include "platform/env.h"

namespace dbhost {
namespace {

std::atomic<bool> g_stop_requested{false};

// One optional module: its word of the readiness block and its entries (either may be empty).
struct ModuleRow {
  int word;
  int32_t (*initialize)(void);
  void (*finalize)(void);
};

// The optional modules in the order they are initialised (and finalised in reverse).
constexpr int kModules = 9;
void ModuleRows(const DbHostModuleHooks& h, ModuleRow rows[kModules]) {
  const ModuleRow table[kModules] = {
      {SLIM_DTV_STATUS_PPP, h.dtvPPP_InitializePeer, h.dtvPPP_FinalizePeer},
      {SLIM_DTV_STATUS_BASICPROTOCOL, h.dtvBasicProtocol_InitializePeer, h.dtvBasicProtocol_FinalizePeer},
      {SLIM_DTV_STATUS_VOTE, h.dtvVote_InitializePeer, h.dtvVote_FinalizePeer},
      {SLIM_DTV_STATUS_CC, dtvCC_InitializePeer, dtvCC_FinalizePeer},
      {SLIM_DTV_STATUS_EPG, dtvEPG_InitializePeer, dtvEPG_FinalizePeer},
      {SLIM_DTV_STATUS_SERIES, dtvSeries_InitializePeer, dtvSeries_FinalizePeer},
      {SLIM_DTV_STATUS_DSMCC, dtvDSMCC_InitializePeer, dtvDSMCC_FinalizePeer},
      {SLIM_DTV_STATUS_NVRAM, h.dtvNVRAM_InitializePeer, h.dtvNVRAM_FinalizePeer},
      {SLIM_DTV_STATUS_GREG, dtvGreg_InitializePeer, dtvGreg_FinalizePeer}};
  for (int i = 0; i < kModules; i++) rows[i] = table[i];
}

void ClearScreenToVideo(const DbHostModuleHooks& h) {
  const int32_t rect[4] = {0, 0, 960, 540};
  if (h.dtvGraphic_BeginUpdatePeer) h.dtvGraphic_BeginUpdatePeer();
  if (h.dtvVideoStream_UpdatePeer) h.dtvVideoStream_UpdatePeer(0, rect, 0, 0);
  if (h.dtvGraphic_FillTransparentRectPeer) h.dtvGraphic_FillTransparentRectPeer(rect);
  if (h.dtvGraphic_ExposeRectPeer) h.dtvGraphic_ExposeRectPeer(rect);
  if (h.dtvGraphic_EndUpdatePeer) h.dtvGraphic_EndUpdatePeer();
}

void EnterStatus(const DbHostModuleHooks& h, int32_t status) {
  if (h.dtvSystem_EnterStatusPeer) h.dtvSystem_EnterStatusPeer(status);
}
void LeaveStatus(const DbHostModuleHooks& h, int32_t status) {
  if (h.dtvSystem_LeaveStatusPeer) h.dtvSystem_LeaveStatusPeer(status);
}

// Runs the engine once: its exit code (-1 when it did not start).
int16_t RunEngine(void* context, const int32_t status[SLIM_DTV_STATUS_WORDS]) {
  if (BrowseWin_Initialize(context, status) == 0) {
    DB_TRACE(1, "BrowseWin_Initialize failed\n");
    return -1;
  }
  int32_t scratch = 0;
  int32_t exit_record[3] = {};
  while ((BrowseWin_Progress(context, &scratch, exit_record) & 1) == 0) {
  }
  BrowseWin_Finalize(context);
  int16_t code;
  std::memcpy(&code, exit_record, sizeof code);
  return code;
}

// Waits for a restart or quit event, discarding every other: the new exit code.
int16_t WaitForRestart() {
  for (;;) {
    SlimDtvEvent event;
    EQ_WaitEventFromBMLEventQueue(&event);
    if (EventType(event) == SLIM_DTV_EVENT_QUIT) return -1;
    if (EventType(event) == SLIM_DTV_EVENT_RESTART) return BodyHalf(event.fBody, 4);
    DB_TRACE(4, "event type=%d discarded while the browser is stopped\n", static_cast<int>(EventType(event)));
  }
}

alignas(16) uint8_t g_context[SLIM_DTV_CONTEXT_BYTES];

}  // namespace

void RequestBrowserStop() { g_stop_requested = true; }
void ResetBrowserStop() { g_stop_requested = false; }

}  // namespace dbhost

using namespace dbhost;

extern "C" void* application_main(void*) {
  plat::NameThread("application_main");
  const DbHostModuleHooks hooks = ModuleHooks();
  void* heap = nullptr;
  int32_t heap_size = 0;
  if (dtvMemory_InitializePeer(&heap, &heap_size) != SLIM_E_DTV_OK) return nullptr;

  if (hooks.slimSystemInitializePeer) hooks.slimSystemInitializePeer();
  if (hooks.slimNetInitializePeer) hooks.slimNetInitializePeer();
  if (hooks.dtvGraphic_InitializePeer) hooks.dtvGraphic_InitializePeer();
  if (hooks.dtvControl_InitializePeer) hooks.dtvControl_InitializePeer();

  int32_t status[SLIM_DTV_STATUS_WORDS];
  for (int32_t& word : status) word = SLIM_E_DTV_GENERIC;  // not available unless its module says so
  ModuleRow rows[kModules];
  ModuleRows(hooks, rows);
  for (const ModuleRow& row : rows)
    if (row.initialize) status[row.word] = row.initialize();

  slim_memory_initialize(heap, heap_size);
  slim_clib_initialize();
  std::memset(g_context, 0, sizeof g_context);
  int16_t exit_code = 0;
  while (exit_code != -1 && !g_stop_requested) {
    dtvEvent_SetUsedKeyListPeer(3);
    ClearScreenToVideo(hooks);
    if (exit_code == 0) {
      EnterStatus(hooks, SLIM_DTV_SYSTEMSTATUS_BMLMODE);
      exit_code = RunEngine(g_context, status);
      LeaveStatus(hooks, SLIM_DTV_SYSTEMSTATUS_BMLMODE);
    } else {
      EnterStatus(hooks, SLIM_DTV_SYSTEMSTATUS_WAITRESTART);
      exit_code = WaitForRestart();
      LeaveStatus(hooks, SLIM_DTV_SYSTEMSTATUS_WAITRESTART);
    }
  }

  slim_clib_finalize();
  slim_memory_finalize();
  for (int i = kModules - 1; i >= 0; i--)
    if (status[rows[i].word] == SLIM_E_DTV_OK && rows[i].finalize) rows[i].finalize();
  if (hooks.dtvControl_FinalizePeer) hooks.dtvControl_FinalizePeer();
  if (hooks.dtvGraphic_FinalizePeer) hooks.dtvGraphic_FinalizePeer();
  if (hooks.slimNetFinalizePeer) hooks.slimNetFinalizePeer();
  if (hooks.slimSystemFinalizePeer) hooks.slimSystemFinalizePeer();
  dtvMemory_FinalizePeer();
  return nullptr;
}
