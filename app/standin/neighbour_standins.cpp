// Stand-ins of the graphics engine and toolkit calls of tvshell's start-up. They go when libozmo
// and the TV toolkit are linked into tvshell.
#include "Utility.h"
#include "app_trace.h"
#include "neighbours.h"

int Corv_Ozmo_PutOSDTop(int plane) {
  APP_TRACE(1, "Ozmo stand-in: OSD plane %d on top\n", plane);
  return 0;
}

int Corv_Ttk_CFG_SetBMLGraphicMode(int hd_panel, int expansion_mode) {
  APP_TRACE(1, "Toolkit stand-in: BML graphic mode %d %d\n", hd_panel, expansion_mode);
  return 0;
}
