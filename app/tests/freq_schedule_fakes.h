// Fakes of what the frequency-change schedule calls: the toolkit's schedule (the record it writes,
// scripted whole) and clock comparison, the user's repack setting, the set's area, and the time
// module's clock, conversions (timegm / gmtime_r, never the host zone) and frequency-list wake-up
// time, which is recorded. Reset() brings every answer back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace freqfake {

struct Answers {
  uint32_t schedule_result = 0;          // Corv_Ttk_Freq_GetSchedule's result
  std::unique_ptr<TTK_FreqUpInfo> info;  // what it writes when it succeeds (zero record at first)
  int32_t repack_setting = 0;            // APP_SYS_GetRepackChannelStatus
  int32_t real_area = 13;                // APP_SYS_GetRealDigitalArea
  AribDateTime now{};                    // APP_Time_GetTime
};

Answers& Given();
// The wake-up times handed to APP_Time_SetFreqListTime, in order.
std::vector<AribDateTime> FreqListTimes();
void Reset();

// A date-time record (weekday 0).
AribDateTime Date(int year, int month, int day, int hour, int minute, int second = 0);
// Seconds since the epoch of a record, as timegm reads its fields.
int64_t Seconds(const AribDateTime& t);

}  // namespace freqfake
