// tvshell's data broadcasting: the host layer over the base library and the selection manager, and
// the stand-in browser engine linked in its place.
#include "tvshell_databroadcast.h"

#include "VDLVideo.h"
#include "corv_base.h"
#include "corv_select.h"
#include "dbhost.h"

namespace tvshell {

void InstallDataBroadcast() {
  AribDataBroadcastHooks base = {};
  Peer_GetBaseHooks(&base);
  Corv_Base_SetDataBroadcastHooks(&base);
  PeerHandOverHooks handover = {};
  handover.SELGetChannel = Corv_Base_SELGetChannel;
  DbHostModuleHooks modules = {};
  // ---- graphics planes, text and DRCS
  Peer_GraphicModuleHooks(&modules);
  Peer_GraphicHandOverHooks(&handover);
  // ---- keys, control queries, non-volatile memory, audio and video
  Peer_ControlModuleHooks(&modules);
  Peer_ControlHandOverHooks(&handover);
  VDL_SetBMLStatusQuery(Corv_BML_CheckBMLStatus);
  // ---- system time and sockets
  Peer_NetModuleHooks(&modules);
  // ---- modem basic procedure, PPP dial-up, voting, system status
  Peer_LineModuleHooks(&modules);
  // ---- end of the modules' rows
  Peer_SetModuleHooks(&modules);
  Peer_SetHandOverHooks(&handover);
}

void StopDataBroadcast() {
  Peer_Stop();
  // ---- keys, control queries, non-volatile memory, audio and video
  BMLAudioStop();
  VDL_SetBMLStatusQuery(nullptr);
  // ---- end of the modules' rows
}

}  // namespace tvshell
