// Bookings in start-time order and the data-broadcast reservation tables.
#include <cstring>
#include <vector>

#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

// Exercises the booking list and the two reservation tables through their public calls, then
// checks the return codes and the stored state. Records built by At go through Set, where add 1
// books and add 0 cancels, and are read back from BookProgramGroup and Total_Booked_Event. Those
// are globals, so the booking fixture clears them around each test. A reservation table can be
// given its size once only, so its fixture drops the tables after each test.
TTK_BookRecord At(uint8_t day, uint8_t hour, uint8_t tag = 0) {
  TTK_BookRecord r{};
  r.start = AribDateTime{2026, 12, day, 0, hour, 0, 0};
  r.chan.ChanType = 4;
  r.programme[0] = tag;
  return r;
}

uint32_t Set(const TTK_BookRecord& r, uint8_t add) { return Corv_Ttk_Booking_SetEvent(&r, add); }

// Reads just the counted records, so one comparison checks both the order and the number of
// bookings.
std::vector<int> Hours() {
  std::vector<int> h;
  for (uint32_t i = 0; i < Total_Booked_Event; i++) h.push_back(BookProgramGroup[i].start.hour);
  return h;
}

class ToolkitBookingTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  // The records are zeroed along with the count because tests compare raw record bytes, also
  // beyond the count. Dropping the pending items makes a later save mark the test's own.
  static void Clear() {
    std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
    Total_Booked_Event = 0;
    ttk::ForgetPendingItems();
  }
};

TEST_F(ToolkitBookingTest, BookingsStayInStartOrder) {
  // Hours 21, 19 and 20 are booked in turn, so the inserts land at the end, the front and the
  // middle.
  ASSERT_EQ(0u, Set(At(15, 21), 1));
  ASSERT_EQ(0u, Set(At(15, 19), 1));
  EXPECT_EQ(1u << TTK_CFG_BOOKING, TTK_CFG_PendingItems());
  TTK_BookRecord eight = At(15, 20, 0x5A);
  ASSERT_EQ(0u, Corv_Ttk_Booking_SetEvent(&eight, 1));
  EXPECT_EQ((std::vector<int>{19, 20, 21}), Hours());
  EXPECT_EQ(0x5A, BookProgramGroup[1].programme[0]);

  // An earlier day sorts first although its hour is later.
  ASSERT_EQ(0u, Set(At(14, 23), 1));
  EXPECT_EQ((std::vector<int>{23, 19, 20, 21}), Hours());

  // Same start as the record tagged 0x5A but another programme: the answer is 18, the count stays
  // 4, and index 2 still holds the first booking.
  TTK_BookRecord same = At(15, 20, 0x77);
  EXPECT_EQ(18u, Corv_Ttk_Booking_SetEvent(&same, 1));
  EXPECT_EQ(4, Total_Booked_Event);
  EXPECT_EQ(0x5A, BookProgramGroup[2].programme[0]);

  TTK_BookRecord out[10];
  uint8_t count = 0;
  ASSERT_EQ(0u, Corv_Ttk_Booking_GetEvent(out, &count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(0, std::memcmp(out, BookProgramGroup, sizeof(TTK_BookRecord) * 4));
}

TEST_F(ToolkitBookingTest, FullTableRefusesTheEleventh) {
  for (uint8_t h = 0; h < 10; h++) ASSERT_EQ(0u, Set(At(20, h), 1)) << int(h);
  TTK_BookRecord before[10];
  std::memcpy(before, BookProgramGroup, sizeof before);
  // Day 19 would sort before all ten, so an insert that moved records before checking for room
  // would show in the comparison.
  EXPECT_EQ(1u, Set(At(19, 1), 1));
  EXPECT_EQ(10, Total_Booked_Event);
  EXPECT_EQ(0, std::memcmp(before, BookProgramGroup, sizeof before));

  // Cancelling from a full table clears the freed last record.
  ASSERT_EQ(0u, Set(At(20, 4), 0));
  EXPECT_EQ(9, Total_Booked_Event);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9}), Hours());
  // Hours 5 to 9 have moved up one place, so index 9 must be zero and not a second copy of hour 9.
  static const TTK_BookRecord zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &BookProgramGroup[9], sizeof zero));
}

TEST_F(ToolkitBookingTest, CancelRefusals) {
  EXPECT_EQ(1u, Set(At(15, 20), 0));  // nothing booked
  ASSERT_EQ(0u, Set(At(15, 20), 1));
  // Drops the mark the booking left, so the zero below proves that a refused cancel marks nothing.
  ttk::ForgetPendingItems();
  EXPECT_EQ(1u, Set(At(15, 21), 0));  // not booked
  EXPECT_EQ(1, Total_Booked_Event);
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  ASSERT_EQ(0u, Set(At(15, 20), 0));
  EXPECT_EQ(0, Total_Booked_Event);
  EXPECT_EQ(0, BookProgramGroup[0].start.year);
  EXPECT_EQ(1u << TTK_CFG_BOOKING, TTK_CFG_PendingItems());
}

// The event id is word[4] and extra is word[7]; the other words are the same for each event.
TTK_EpgReserve Event(uint32_t event_id, uint32_t extra = 0) {
  return TTK_EpgReserve{{0x00ABCDEF, 4, 0x7FE0, 0x0400, event_id, 1, 2, extra}};
}

class ToolkitReserveTest : public ::testing::Test {
 protected:
  void TearDown() override { ttk::ForgetReserveTables(); }
};

TEST_F(ToolkitReserveTest, TwentyEntriesTakeTwentyReservations) {
  EXPECT_EQ(1u, Corv_Ttk_EPG_ReserveEvent(Event(1)));  // not configured
  // Starts at 9 so that the 0 below must have been written by the call, even with no table
  // configured.
  uint8_t found = 9;
  EXPECT_EQ(0u, Corv_Ttk_EPG_IsReserveEvent(Event(1), &found));
  EXPECT_EQ(0, found);
  EXPECT_EQ(1u, Corv_Ttk_EPG_ConfigReserveEvent(0));
  ASSERT_EQ(0u, Corv_Ttk_EPG_ConfigReserveEvent(20));
  EXPECT_EQ(1u, Corv_Ttk_EPG_ConfigReserveEvent(20));  // once only
  ASSERT_EQ(0u, Corv_Ttk_EPG_ReserveEventInit());
  for (uint32_t id = 1; id <= 20; id++) ASSERT_EQ(0u, Corv_Ttk_EPG_ReserveEvent(Event(id))) << id;
  EXPECT_EQ(1u, Corv_Ttk_EPG_ReserveEvent(Event(21)));

  // A cancelled entry is the first free one again; the recording table is a separate one.
  ASSERT_EQ(0u, Corv_Ttk_EPG_CancelReserveEvent(Event(5)));
  EXPECT_EQ(1u, Corv_Ttk_EPG_CancelReserveEvent(Event(5)));
  ASSERT_EQ(0u, Corv_Ttk_EPG_ReserveEvent(Event(21)));
  EXPECT_EQ(0u, Corv_Ttk_EPG_IsReserveEvent(Event(21), &found));
  EXPECT_EQ(1, found);
  EXPECT_EQ(0u, Corv_Ttk_EPG_IsRecReserveEvent(Event(21), &found));
  EXPECT_EQ(0, found);
}

TEST_F(ToolkitReserveTest, SameEventTwiceCancelsOneAtATime) {
  ASSERT_EQ(0u, Corv_Ttk_EPG_ConfigRecReserveEvent(3));
  // Unlike bookings with equal starts, a repeated event is accepted and takes an entry of its own.
  ASSERT_EQ(0u, Corv_Ttk_EPG_RecReserveEvent(Event(7, 1)));
  ASSERT_EQ(0u, Corv_Ttk_EPG_RecReserveEvent(Event(7, 2)));
  // Matching looks at the TS, service and event ids only.
  TTK_EpgReserve other_words = Event(7);
  other_words.word[1] = 99;
  uint8_t found = 0;
  ASSERT_EQ(0u, Corv_Ttk_EPG_CancelRecReserveEvent(other_words));
  EXPECT_EQ(0u, Corv_Ttk_EPG_IsRecReserveEvent(Event(7), &found));
  EXPECT_EQ(1, found);
  ASSERT_EQ(0u, Corv_Ttk_EPG_CancelRecReserveEvent(Event(7)));
  EXPECT_EQ(0u, Corv_Ttk_EPG_IsRecReserveEvent(Event(7), &found));
  EXPECT_EQ(0, found);
  // Init frees every entry.
  for (uint32_t id = 1; id <= 3; id++) ASSERT_EQ(0u, Corv_Ttk_EPG_RecReserveEvent(Event(id)));
  EXPECT_EQ(1u, Corv_Ttk_EPG_RecReserveEvent(Event(4)));
  // Init keeps the configured size of 3: reserving works again without another configure call.
  ASSERT_EQ(0u, Corv_Ttk_EPG_RecReserveEventInit());
  EXPECT_EQ(0u, Corv_Ttk_EPG_RecReserveEvent(Event(4)));
}

}  // namespace
