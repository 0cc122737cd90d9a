// The banner's time arithmetic: whether a present event runs now, its duration and the 12-hour
// clock texts (inside the application; the tests reach it directly).
#pragma once

#include <cstddef>
#include <cstdint>

#include "APP_epg_pf.h"
#include "corv_ttk.h"

namespace appbanner {

enum class EventTime { kRunning, kNotNow, kNoTime };

struct Duration {
  int hours;
  int minutes;
  int seconds;
};

// kRunning when now lies from the start to start + duration, both ends included (*left: the seconds
// to the end); kNoTime before the system time is set.
EventTime EventTimeOf(const APP_BannerEvent& event, int64_t* left = nullptr);
Duration DurationOf(const APP_BannerEvent& event);
bool DurationUndefined(const APP_BannerEvent& event);
// 午前/午後 (GB2312) and "hh:mm" on the 12-hour clock.
void FormatClock(char* out, size_t size, int hour, int minute);
// The end's hour and minute on the clock (the date is not shown).
void EndClock(const AribDateTime& start, const Duration& d, int* hour, int* minute);

}  // namespace appbanner
