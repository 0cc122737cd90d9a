// tvshell's data broadcasting: the host layer over the base library and the selection manager, and
// the stand-in browser engine linked in its place.
#include "tvshell_databroadcast.h"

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
  // ---- end of the modules' rows
  Peer_SetModuleHooks(&modules);
  Peer_SetHandOverHooks(&handover);
}

void StopDataBroadcast() { Peer_Stop(); }

}  // namespace tvshell
