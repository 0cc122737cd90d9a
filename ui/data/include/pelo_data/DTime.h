// The clock and timer screens (slot "DataTime", 0 items under the application class): time mode,
// zone and daylight saving, a date and a 12-hour time, the sleep timer, the current time as text,
// the on-timer and a count-down. A fresh item's "Year", "Month" and "Day" read 0, below their minimum.
#pragma once

#include "pelo_data/table_data_set.h"

class DTime : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kTimeMode = 0,
    kTimeZone = 1,
    kDaylightSaving = 2,
    kYear = 3,
    kMonth = 4,
    kDay = 5,
    kHour = 6,
    kMinute = 7,
    kAMPM = 8,
    kSleepTime = 9,
    kCurrentTime = 10,
    kOnTimerFunc = 11,
    kCountDown = 12,
  };

  DTime(unsigned int itemCount, peloxx::IDataSlot* slot);
};
