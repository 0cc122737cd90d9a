// Recording fakes of what the time module calls outside itself and outside the microcontroller link:
// the toolkit's clock (a settable now), its TOT conversion and software-download schedule, the user
// settings store's time fields, the factory's guide download slots, the notifications and the
// channel, scan and input services behind the UI's entry points. Every fake takes one lock, so the
// module's callers may run on several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corv_ttk.h"

namespace timefake {

struct State {
  AribDateTime now{};      // Corv_Ttk_Time_GetSystemTime (weekday set by SetNow)
  bool now_fails = false;
  std::vector<AribDateTime> clock_sets;      // Corv_Ttk_Time_SetSystemTime
  std::vector<AribDateTime> download_times;  // Corv_Ttk_SW_DownloadSetTime
  AribDateTime tot{};                        // what a TOT converts to; 0xFF bytes fail to convert
  // The user settings store.
  int32_t auto_on_mode = 1;
  AribDateTime auto_on_time{};
  int32_t auto_off_mode = 0;
  uint8_t auto_download = 1;
  uint8_t epg_status = 1;
  uint8_t epg_finished = 0;
  uint32_t es_time = 0, fl_time = 0, bs_time = 0, cs_time = 0;
  // The factory settings: the three daily slots (hour, minute) and the last finished download.
  int32_t slots[3][2] = {{20, 0}, {3, 0}, {12, 0}};
  AribDateTime epg_last{};
  // Every store write, notification and forwarded call, as "name argument".
  std::vector<std::string> calls;
};

// The state (tests set it before they run the module, and read it after every thread is done).
State& S();
void Reset();
// Now as a date-time of the toolkit's local clock, with its weekday (1 Monday).
void SetNow(int year, int month, int day, int hour, int minute, int second);
// The calls starting with `prefix`.
std::vector<std::string> CallsTo(const std::string& prefix);

}  // namespace timefake
