// Background service 4: the display layer's own background pass (its settings saves, the panel
// and signal checks it keeps), run from the toolkit's background thread as the set does.
#include "VDL.h"
#include "ttk_internal.h"

extern "C" void TTK_BG_DisplayLayerService(uint32_t) {
  VDLRoutine_t* root = pVDL;
  if (root && root->Misc && root->Misc->BGService) root->Misc->BGService();
}
