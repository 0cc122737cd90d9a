// Background service 7: the software download's time check, every 4 seconds. Kept apart from the
// download module so that a program can bring its own background routines.
#include "ttk_internal.h"

extern "C" void TTK_BG_SWdownload_CheckTime(uint32_t) {
  TTK_ClockChipRecord chip{};
  ttk::ReadClockChip(&chip);
  AribDateTime local{};
  Corv_Ttk_Time_GetSystemTime(&local);
  if (local.year >= 2000) {
    TTK_SW_Download_CheckTime(local);
    return;
  }
  // No broadcast time yet: the clock chip's time of day; the check takes the schedule's date.
  AribDateTime t{};
  t.hour = chip.hour;
  t.min = chip.minute;
  t.sec = chip.second;
  TTK_SW_Download_CheckTime(t);
}
