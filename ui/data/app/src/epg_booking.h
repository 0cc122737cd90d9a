// The toolkit's bookings as the programme details and the search results handle them: an event is
// the service id and the start (unimin) of its booking.
#pragma once

#include "corv_ttk.h"

namespace peloapp {
namespace epg {

// Reads the store: the count of its bookings (at most 10; 0 when it cannot be read) and the
// records, valid until the next read.
int ReadBookings(const TTK_BookRecord** records);

// Whether the event may be booked without replacing another: 0 when nothing is booked or the
// first booking is this event; otherwise 1 while `now` is before its start, 0 after.
int MayBook(int serviceId, int start, int now);
// Deletes this event's bookings only, from the highest index down (the store closes its gaps).
void Unbook(int serviceId, int start);
// Deletes every booking, from the highest index down: a new booking replaces them.
void UnbookAll();

}  // namespace epg
}  // namespace peloapp
