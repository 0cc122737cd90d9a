// What the DSM-CC engine tells the host: its events, which go to the browser's queue, and its stop
// on a service, where a tune the browser asked for, or a power-off, goes on. After every stop the
// host is back in the state of a tune start.
//
// The halt reason is one atomic byte: the stop takes it and leaves none, so a reason set while the
// stop runs waits for the next stop instead of being lost.
#include <atomic>
#include <cstring>

#include "corv_ttk.h"
#include "dbhost_internal.h"
#include "dsmcc_peer.h"

namespace {
std::atomic<uint8_t> g_halt_reason{PEER_HALT_NONE};
std::atomic<PeerBrowserReadyFunc> g_ready_notifier{nullptr};
}  // namespace

extern "C" {

uint8_t Peer_GetHaltParameter(void) { return g_halt_reason.load(); }
void Peer_SetHaltParameter(uint8_t reason) { g_halt_reason.store(reason); }
uint8_t Peer_TakeHaltParameter(void) { return g_halt_reason.exchange(PEER_HALT_NONE); }

void Peer_SetBrowserReadyNotifier(PeerBrowserReadyFunc notifier) { g_ready_notifier.store(notifier); }

uint32_t Peer_SourceOfNetwork(int32_t originalNetworkId) {
  if (originalNetworkId == 4) return 154;
  if (originalNetworkId == 6 || originalNetworkId == 7) return 155;
  return 113;
}

int PeerChanSocketSet(void) {
  const PeerEpgTune tune = Peer_GetEpgTune();
  Corv_Ttk_Browser_NotifyBrowserChan(Peer_SourceOfNetwork(tune.fOriginalNetworkID),
                                     static_cast<uint32_t>(tune.fServiceID));
  return 1;
}

int PeerComponentSocketSet(void) {
  const PeerComponentTune tune = Peer_GetComponentTune();
  Corv_Ttk_Browser_NotifyBrowserChan(Peer_SourceOfNetwork(tune.fOriginalNetworkID),
                                     static_cast<uint32_t>(tune.fServiceID));
  return 1;
}

int PeerReadySocketSet(void) {
  if (const PeerBrowserReadyFunc notify = g_ready_notifier.load()) notify();
  return 1;
}

int DsmccPeer_NotifyStatus(int32_t status, int32_t) {
  DB_TRACE(4, "DsmccPeer_NotifyStatus,status=%ld\n", static_cast<long>(status));
  switch (Peer_TakeHaltParameter()) {
    case PEER_HALT_PLAIN:
      PeerReadySocketSet();
      break;
    case PEER_HALT_TUNE:
      PeerChanSocketSet();
      break;
    case PEER_HALT_COMPONENT:
      PeerComponentSocketSet();
      break;
    case PEER_HALT_POWEROFF:
      DB_TRACE(1, "DSM-CC engine stopped for power-off\n");
      Peer_Poweroff_complete_Step1();
      break;
    default:
      DB_TRACE(2, "DsmccPeer_NotifyStatus unknown status=%ld\n", static_cast<long>(status));
      break;
  }
  setPeer_SetChanelSt(0);
  AribStartTuneInit();
  return 0;
}

int DsmccPeer_AddEvent(int32_t requestId, const uint8_t* body) {
  if (!body) return -3;
  SlimDtvEvent event;
  event.fMaskId = requestId;
  std::memcpy(event.fBody, body, SLIM_DTV_EVENT_BODY);
  return Peer_EventManagerAddEvent(&event) ? 0 : -1;
}

}  // extern "C"
