// The rows of the browser task's module table that the modem line's modules and the system status
// serve.
#include "dbhost.h"
#include "slim_dtv_peer.h"

namespace {
void EnterStatus(int32_t status) { dtvSystem_EnterStatusPeer(status); }
void LeaveStatus(int32_t status) { dtvSystem_LeaveStatusPeer(status); }
}  // namespace

extern "C" void Peer_LineModuleHooks(DbHostModuleHooks* hooks) {
  if (!hooks) return;
  hooks->dtvPPP_InitializePeer = dtvPPP_InitializePeer;
  hooks->dtvPPP_FinalizePeer = dtvPPP_FinalizePeer;
  hooks->dtvBasicProtocol_InitializePeer = dtvBasicProtocol_InitializePeer;
  hooks->dtvBasicProtocol_FinalizePeer = dtvBasicProtocol_FinalizePeer;
  hooks->dtvVote_InitializePeer = dtvVote_InitializePeer;
  hooks->dtvVote_FinalizePeer = dtvVote_FinalizePeer;
  hooks->dtvSystem_EnterStatusPeer = EnterStatus;
  hooks->dtvSystem_LeaveStatusPeer = LeaveStatus;
}
