#include "epg_booking.h"

#include <algorithm>

#include "DAppEPGDetail.h"
#include "app_neighbours.h"

namespace peloapp {
namespace epg {
namespace {

// The store's bookings (main thread only).
TTK_BookRecord g_bookings[10];

// The bookings in the store: their count, 0 when it cannot be read.
int Read() {
  uint8_t count = 0;
  if (Corv_Ttk_Booking_GetEvent(g_bookings, &count) != 0) return 0;
  return std::min<int>(count, 10);
}

bool IsEvent(const TTK_BookRecord& b, int serviceId, int start) {
  return DAppEPGDetail::Convert2Unimin(b.start.year, b.start.month, b.start.day, b.start.hour, b.start.min) == start &&
         APP_GetServiceID_by_3digitalnum(b.chan.chan_3digit_num) == serviceId;
}

}  // namespace

int ReadBookings(const TTK_BookRecord** records) {
  if (records) *records = g_bookings;
  return Read();
}

int MayBook(int serviceId, int start, int now) {
  if (Read() == 0 || IsEvent(g_bookings[0], serviceId, start)) return 0;
  return now < start ? 1 : 0;
}

void Unbook(int serviceId, int start) {
  for (int i = Read() - 1; i >= 0; --i)
    if (IsEvent(g_bookings[i], serviceId, start)) APP_EPG_DelBookEvent(i);
}

void UnbookAll() {
  for (int i = Read() - 1; i >= 0; --i) APP_EPG_DelBookEvent(i);
}

}  // namespace epg
}  // namespace peloapp
