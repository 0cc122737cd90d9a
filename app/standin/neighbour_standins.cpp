// Stand-ins of the toolkit calls of tvshell's start-up. They go when the TV toolkit is linked into
// tvshell.
#include "Utility.h"
#include "app_trace.h"
#include "neighbours.h"

int Corv_Ttk_CFG_SetBMLGraphicMode(int hd_panel, int expansion_mode) {
  APP_TRACE(1, "Toolkit stand-in: BML graphic mode %d %d\n", hd_panel, expansion_mode);
  return 0;
}
