// Bookings of the programme guide and the data-broadcast reservation tables.
//
// Bookings are kept in start-time order in BookProgramGroup under the record lock and saved as
// configuration item 6. The two reservation tables (viewing and recording) are sized once by the
// data-broadcast host and live in memory only.
#include <cstring>
#include <mutex>

#include "ttk_internal.h"

namespace {

// One reservation table with its own mutex, which each function below takes before touching the
// entries. The entry array is allocated by Configure and released by Forget. The top byte of an
// entry's word[0] is its state: 0 marks a free entry, 1 a reserved one.
struct ReserveTable {
  explicit ReserveTable(const char* p) : prefix(p) {}
  const char* prefix;  // "" or "rec "
  std::mutex mutex;
  TTK_EpgReserve* entries = nullptr;
  uint32_t count = 0;
  bool configured = false;
};
ReserveTable gView(""), gRec("rec ");

// An entry matches only while its state byte is 1, so stale words left in a freed entry are not
// found. The event's own word[0] and word[1] play no part, so callers need not set a state byte to
// look something up.
bool Matches(const TTK_EpgReserve& entry, const TTK_EpgReserve& event) {
  return (entry.word[0] >> 24) == 1 && entry.word[2] == event.word[2] && entry.word[3] == event.word[3] &&
         entry.word[4] == event.word[4];
}

// Works once per table until Forget resets it. The lock spans the check and the assignment, so two
// callers cannot both allocate. A failed call leaves the table unconfigured and may be repeated.
uint32_t Configure(ReserveTable& t, uint32_t entries) {
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.configured) {
    TTK_LOG(1, "already config!\n");
    return TTK_FAIL;
  }
  if (entries == 0) {
    TTK_LOG(1, "num fail!\n");
    return TTK_FAIL;
  }
  void* block = Corv_Util_Malloc("TTK", sizeof(TTK_EpgReserve) * entries, __FILE__, __LINE__);
  if (!block) {
    TTK_LOG(1, "malloc fail!\n");
    return TTK_FAIL;
  }
  // Cleared here, so that a reservation made before the host's init finds free entries.
  std::memset(block, 0, sizeof(TTK_EpgReserve) * entries);
  t.entries = static_cast<TTK_EpgReserve*>(block);
  t.count = entries;
  t.configured = true;
  return TTK_OK;
}

uint32_t Init(ReserveTable& t) {
  std::lock_guard<std::mutex> lock(t.mutex);
  // Clearing the state byte alone frees the entry; the other words stay until Reserve overwrites
  // them. With no table configured, count is 0 and the loop does nothing.
  for (uint32_t i = 0; i < t.count; i++) t.entries[i].word[0] &= 0x00FFFFFFu;
  return TTK_OK;
}

// Takes the first free entry, so holes left by Cancel are reused. Duplicates are not looked for:
// the same event reserved twice fills two entries and needs two cancels. An unconfigured table
// fails in the same way as a full one.
uint32_t Reserve(ReserveTable& t, const TTK_EpgReserve& event) {
  std::lock_guard<std::mutex> lock(t.mutex);
  for (uint32_t i = 0; i < t.count; i++) {
    if ((t.entries[i].word[0] >> 24) == 0) {
      t.entries[i] = event;
      // The caller's top byte is replaced by state 1, whatever it held: 0xFF001234 is stored as
      // 0x01001234.
      t.entries[i].word[0] = (event.word[0] & 0x00FFFFFFu) | 0x01000000u;
      TTK_LOG(4, "%sreserve event id=0x%x ok!\n", t.prefix, event.word[4]);
      return TTK_OK;
    }
  }
  TTK_LOG(1, "%sreserve EPG event id=0x%x FAIL!\n", t.prefix, event.word[4]);
  return TTK_FAIL;
}

uint32_t Cancel(ReserveTable& t, const TTK_EpgReserve& event) {
  std::lock_guard<std::mutex> lock(t.mutex);
  for (uint32_t i = 0; i < t.count; i++) {
    if (Matches(t.entries[i], event)) {
      // Zeroing the entry also sets its state byte to 0, which hands it back to Reserve. Later
      // entries are not moved up.
      std::memset(&t.entries[i], 0, sizeof t.entries[i]);
      TTK_LOG(4, "cancel %sreserve event id=0x%x!\n", t.prefix, event.word[4]);
      return TTK_OK;
    }
  }
  TTK_LOG(4, "cancel %sreserve EPG event id=0x%x not found!\n", t.prefix, event.word[4]);
  return TTK_FAIL;
}

uint32_t IsReserved(ReserveTable& t, const TTK_EpgReserve& event, uint8_t* reserved) {
  if (!reserved) {
    TTK_ASSERT_REPORT(reserved != NULL);
    return TTK_ERR_NULL;
  }
  std::lock_guard<std::mutex> lock(t.mutex);
  *reserved = 0;
  for (uint32_t i = 0; i < t.count; i++)
    if (Matches(t.entries[i], event)) *reserved = 1;
  TTK_LOG(4, *reserved ? "%sreserve event id=0x%x found!\n" : "%sreserve EPG event id=0x%x not found!\n", t.prefix,
          event.word[4]);
  return TTK_OK;
}

// Resetting count and configured along with the pointer keeps the loops off the freed block and
// lets Configure run again.
void Forget(ReserveTable& t) {
  std::lock_guard<std::mutex> lock(t.mutex);
  Corv_Util_Free(t.entries);
  t.entries = nullptr;
  t.count = 0;
  t.configured = false;
}

}  // namespace

namespace ttk {
void ForgetReserveTables() {
  Forget(gView);
  Forget(gRec);
}
}  // namespace ttk

extern "C" {

// Takes no lock itself; Corv_Ttk_Booking_SetEvent calls it with the record lock held.
uint32_t TTK_BookingEvent_Exchange(TTK_BookRecord* a, TTK_BookRecord* b) {
  if (!a || !b) {
    TTK_ASSERT_REPORT((BookingEvent_Src != ((void*)0)) && (BookingEvent_Des != ((void*)0)));
    return TTK_OK;
  }
  TTK_BookRecord temp;
  std::memcpy(&temp, a, sizeof temp);
  std::memcpy(a, b, sizeof temp);
  std::memcpy(b, &temp, sizeof temp);
  return TTK_OK;
}

// Adds or cancels a booking, with the start time as the key: no two bookings added here share one,
// and a cancel ignores the record's other fields.
uint32_t Corv_Ttk_Booking_SetEvent(const TTK_BookRecord* record, uint8_t add) {
  if (!record) {
    TTK_ASSERT_REPORT(record != NULL);
    return TTK_ERR_NULL;
  }
  TTK_LOG(4, "Enter!\n");
  TTK_SYS_Lock();
  // The stored count is capped before use, so the loops below stay inside BookProgramGroup.
  uint32_t n = Total_Booked_Event > TTK_MAX_BOOKINGS ? TTK_MAX_BOOKINGS : Total_Booked_Event;
  if (add) {
    if (n >= TTK_MAX_BOOKINGS) {
      TTK_LOG(1, "Book Too Many Event, Max Count is %d\n", TTK_MAX_BOOKINGS);
      Total_Booked_Event = TTK_MAX_BOOKINGS;
      TTK_SYS_Unlock();
      return TTK_FAIL;
    }
    uint32_t at = 0;
    while (at < n && Corv_Ttk_Time_CompareTime(&BookProgramGroup[at].start, &record->start) < 0) at++;
    // The scan stopped at the first booking that is not earlier, so this one comparison is enough
    // to detect an equal start.
    if (at < n && Corv_Ttk_Time_CompareTime(&BookProgramGroup[at].start, &record->start) == 0) {
      TTK_SYS_Unlock();
      return TTK_BOOK_SAME_START;
    }
    // Moves the unused slot n down to the insert position. With n = 3 and at = 1 it swaps 3 with
    // 2, then 2 with 1, and slot 1 is then overwritten. Slot n exists because a full list was
    // turned away above.
    for (uint32_t i = n; i > at; i--) TTK_BookingEvent_Exchange(&BookProgramGroup[i], &BookProgramGroup[i - 1]);
    std::memcpy(&BookProgramGroup[at], record, sizeof *record);
    Total_Booked_Event = static_cast<uint8_t>(n + 1);
  } else {
    if (n == 0) {
      TTK_LOG(4, "No event to cancel!\n");
      TTK_SYS_Unlock();
      return TTK_FAIL;
    }
    uint32_t at = 0;
    while (at < n && Corv_Ttk_Time_CompareTime(&BookProgramGroup[at].start, &record->start) != 0) at++;
    if (at == n) {
      TTK_SYS_Unlock();
      return TTK_FAIL;
    }
    TTK_LOG(4, "Found to del event!\n");
    // Carries the cancelled booking to the end while the rest keep their order. With n = 4 and at
    // = 1 it swaps 1 with 2, then 2 with 3, and slot 3 is then cleared.
    for (uint32_t i = at; i + 1 < n; i++) TTK_BookingEvent_Exchange(&BookProgramGroup[i], &BookProgramGroup[i + 1]);
    std::memset(&BookProgramGroup[n - 1], 0, sizeof BookProgramGroup[n - 1]);
    Total_Booked_Event = static_cast<uint8_t>(n - 1);
  }
  ttk::PrintBookings();
  TTK_SYS_Unlock();
  // Reached only after a successful change, and called once the record lock has been released.
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_BOOKING);
  return TTK_OK;
}

// The caller's buffer needs room for TTK_MAX_BOOKINGS records, since no size is passed in. Only
// the booked records are written; anything beyond the returned count is left as it was.
uint32_t Corv_Ttk_Booking_GetEvent(TTK_BookRecord* records, uint8_t* count) {
  if (!records || !count) {
    TTK_ASSERT_REPORT(records != NULL && count != NULL);
    return TTK_ERR_NULL;
  }
  TTK_SYS_Lock();
  uint32_t n = Total_Booked_Event > TTK_MAX_BOOKINGS ? TTK_MAX_BOOKINGS : Total_Booked_Event;
  std::memcpy(records, BookProgramGroup, sizeof(TTK_BookRecord) * n);
  *count = static_cast<uint8_t>(n);
  TTK_SYS_Unlock();
  return TTK_OK;
}

uint32_t Corv_Ttk_EPG_ConfigReserveEvent(uint32_t entries) { return Configure(gView, entries); }
uint32_t Corv_Ttk_EPG_ReserveEventInit(void) { return Init(gView); }
uint32_t Corv_Ttk_EPG_ReserveEvent(TTK_EpgReserve event) { return Reserve(gView, event); }
uint32_t Corv_Ttk_EPG_CancelReserveEvent(TTK_EpgReserve event) { return Cancel(gView, event); }
uint32_t Corv_Ttk_EPG_IsReserveEvent(TTK_EpgReserve event, uint8_t* reserved) {
  return IsReserved(gView, event, reserved);
}
// The recording calls mirror the viewing ones on a separate table, so an event can be reserved in
// both and each must be configured and cancelled on its own.
uint32_t Corv_Ttk_EPG_ConfigRecReserveEvent(uint32_t entries) { return Configure(gRec, entries); }
uint32_t Corv_Ttk_EPG_RecReserveEventInit(void) { return Init(gRec); }
uint32_t Corv_Ttk_EPG_RecReserveEvent(TTK_EpgReserve event) { return Reserve(gRec, event); }
uint32_t Corv_Ttk_EPG_CancelRecReserveEvent(TTK_EpgReserve event) { return Cancel(gRec, event); }
uint32_t Corv_Ttk_EPG_IsRecReserveEvent(TTK_EpgReserve event, uint8_t* reserved) {
  return IsReserved(gRec, event, reserved);
}

}  // extern "C"
