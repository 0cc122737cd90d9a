// The clock calibration asked for in the background: only while a window shows a digital tuner
// source, whose broadcast carries the time. Kept apart from the booking check so that a program
// can bring its own background routines.
#include "ttk_internal.h"

extern "C" void TTK_BG_CalibrateTime(void) {
  for (uint32_t window : {0u, 1u}) {
    if (Corv_Ttk_Input_IsDTVID(Corv_Ttk_Input_GetCurSrcID(window))) {
      TTK_Time_CalibrateSystemTime();
      return;
    }
  }
}
