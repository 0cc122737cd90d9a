// tvshell's data broadcasting: the host layer over the base library and the selection manager, and
// the stand-in browser engine linked in its place.
#include "tvshell_databroadcast.h"

#include "VDLVideo.h"
#include "corv_base.h"
#include "corv_select.h"
#include "dbhost.h"

namespace tvshell {

namespace {
// ---- keys, control queries, non-volatile memory, audio and video: the hand-over's void forms
void RamStatusClear() { Peer_RamStatusClear(); }
void ReceiverinfoPreset() { Peer_ReceiverinfoPreset(); }
}  // namespace

void InstallDataBroadcast() {
  AribDataBroadcastHooks base = {};
  Peer_GetBaseHooks(&base);
  Corv_Base_SetDataBroadcastHooks(&base);
  PeerHandOverHooks handover = {};
  handover.SELGetChannel = Corv_Base_SELGetChannel;
  // ---- keys, control queries, non-volatile memory, audio and video
  handover.dtvControl_GetLinkStatus = dtvControl_GetLinkStatus;
  handover.dtvControl_SetLinkStatus = dtvControl_SetLinkStatus;
  handover.Peer_RamStatusClear = RamStatusClear;
  handover.Peer_ReceiverinfoPreset = ReceiverinfoPreset;
  // ---- end of sections
  Peer_SetHandOverHooks(&handover);
  DbHostModuleHooks modules = {};
  // ---- keys, control queries, non-volatile memory, audio and video
  modules.dtvControl_InitializePeer = dtvControl_InitializePeer;
  modules.dtvControl_FinalizePeer = dtvControl_FinalizePeer;
  modules.dtvNVRAM_InitializePeer = dtvNVRAM_InitializePeer;
  modules.dtvNVRAM_FinalizePeer = dtvNVRAM_FinalizePeer;
  VDL_SetBMLStatusQuery(Corv_BML_CheckBMLStatus);
  // ---- end of sections
  Peer_SetModuleHooks(&modules);
}

void StopDataBroadcast() {
  Peer_Stop();
  // ---- keys, control queries, non-volatile memory, audio and video
  BMLAudioStop();
  VDL_SetBMLStatusQuery(nullptr);
  // ---- end of sections
}

}  // namespace tvshell
