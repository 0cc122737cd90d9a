// Stand-ins of what the TV toolkit calls of subsystems that are not linked into tvshell yet. Each
// logs its call at the application's trace level 1 and answers as an idle neighbour would; each
// goes when its owner is linked.
#include "Utility.h"
#include "app_trace.h"
#include "corv_ttk.h"

extern "C" {

// ---------------------------------------------------------------- data-broadcast modules of the next stretch
// (graphics planes); the host layer itself is linked.
uint32_t PeerSetBMLVisible(uint32_t visible) {
  APP_TRACE(1, "Toolkit stand-in: data broadcasting visible %u\n", visible);
  return 0;
}
uint32_t Corv_BML_IsMPFullScreen(void) { return 0; }
void Corv_BML_ConfigGraphicForHD(uint32_t hd, uint32_t mode) {
  APP_TRACE(1, "Toolkit stand-in: BML graphic mode %u %u\n", hd, mode);
}

}  // extern "C"
