// Background service 5: fires the first booked programme that is due (reason 5) and runs every
// second while one is less than 30 seconds ahead, every 10 seconds otherwise.
//
// The bookings are walked and changed under the record lock, bounded by the count; the application
// is called outside it, so that its routine may book or cancel.
#include <cstring>

#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

constexpr int64_t kDueWithin = 11;     // seconds: a booking this close fires
constexpr int64_t kCloseWithin = 30;   // seconds: a booking this close makes the check run every second
constexpr uint32_t kFastMs = 1000;
constexpr uint32_t kNormalMs = 10000;

bool SameBooking(const TTK_BookRecord& a, const AribDateTime& start, const TTK_ChanStruct& chan) {
  return std::memcmp(&a.start, &start, sizeof start) == 0 && std::memcmp(&a.chan, &chan, sizeof chan) == 0;
}

}  // namespace

extern "C" void TTK_BG_CheckTime(uint32_t) {
  AribDateTime now{};
  Corv_Ttk_Time_GetSystemTime(&now);
  int64_t now_s = TTK_Time_ConvertTimeToSeconds(&now);
  bool due = false, close = false;
  AribDateTime start{};
  TTK_ChanStruct chan{};
  {
    ttk::SysLock sys;
    uint32_t count = Total_Booked_Event < TTK_MAX_BOOKINGS ? Total_Booked_Event : TTK_MAX_BOOKINGS;
    for (uint32_t i = 0; i < count; i++) {
      int64_t ahead = TTK_Time_ConvertTimeToSeconds(&BookProgramGroup[i].start) - now_s;
      if (ahead < kDueWithin) {
        due = true;
        start = BookProgramGroup[i].start;
        chan = BookProgramGroup[i].chan;
        break;
      }
      if (ahead < kCloseWithin) close = true;
    }
  }
  uint32_t interval = 0;
  if (close && Corv_Ttk_BG_GetServiceInterval(TTK_BG_TIME, &interval) == TTK_OK && interval > kFastMs) {
    TTK_LOG(1, "There's only 30 seconds reserved, change interval to 1s.\n");
    Corv_Ttk_BG_SetServiceInterval(TTK_BG_TIME, kFastMs);
  }
  if (!due) return;

  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.BookEvent.chan = chan;
  p.BookEvent.flag = 0xFF;
  TTK_UICallback(_BOOK_EVENT_ARRIVAL_, &p);

  {
    // The booking fired is removed where it now stands; the freed last record is zeroed, also
    // when the table was full.
    ttk::SysLock sys;
    uint32_t count = Total_Booked_Event < TTK_MAX_BOOKINGS ? Total_Booked_Event : TTK_MAX_BOOKINGS;
    for (uint32_t i = 0; i < count; i++) {
      if (!SameBooking(BookProgramGroup[i], start, chan)) continue;
      std::memmove(&BookProgramGroup[i], &BookProgramGroup[i + 1], (count - 1 - i) * sizeof(TTK_BookRecord));
      std::memset(&BookProgramGroup[count - 1], 0, sizeof(TTK_BookRecord));
      Total_Booked_Event = static_cast<uint8_t>(count - 1);
      break;
    }
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_BOOKING);
  if (Corv_Ttk_BG_GetServiceInterval(TTK_BG_TIME, &interval) == TTK_OK && interval <= kNormalMs) {
    TTK_LOG(1, "booked event time has past, set it to 10s to check.\n");
    Corv_Ttk_BG_SetServiceInterval(TTK_BG_TIME, kNormalMs);
  }
}
