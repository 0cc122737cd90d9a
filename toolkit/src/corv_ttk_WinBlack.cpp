// Black screen (the work is in the window module). The entry stands alone in its file so that a
// program can bring its own without taking the rest of the window requests.
#include "ttk_internal.h"
#include "ttk_neighbours.h"

extern "C" uint32_t Corv_Ttk_Disp_SetBlackScreen(uint32_t, uint32_t on) { return ttk::BlackScreen(on); }
