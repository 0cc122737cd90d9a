// The background thread's checks, called as the thread calls them: the signal format and strength
// through a recording display layer, and booked programmes on a manual clock.
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ttk_download_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "tvtest/tvtest.h"

namespace {

using Reasons = std::vector<std::pair<uint32_t, uint32_t>>;
using Calls = std::vector<std::string>;

// Calls the checks directly on the test's own thread, so each run happens exactly where the test
// puts it. The display layer and the toolkit callback are recorded by dlfake. The source and last
// format in sysInfo are shared with other tests and are therefore saved and restored around each
// one.
class ToolkitBgCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlfake::InstallCallback();
    dlfake::Reset();
    dlfake::InstallDisplayLayer();
    // The manual clock is already in place here, because members are built before SetUp runs.
    ttk::ResetClock();
    saved_source_ = sysInfo.CurSrcID;
    std::memcpy(saved_format_, sysInfo.LastSignalFormat, sizeof saved_format_);
    sysInfo.CurSrcID = 113;
    std::memset(sysInfo.LastSignalFormat, 0, sizeof sysInfo.LastSignalFormat);
    ClearBookings();
    TTK_BG_InitServiceList();
  }
  void TearDown() override {
    for (uint32_t id = 1; id <= 7; id++) Corv_Ttk_BG_DeRegisterService(id);
    ClearBookings();
    sysInfo.CurSrcID = saved_source_;
    std::memcpy(sysInfo.LastSignalFormat, saved_format_, sizeof saved_format_);
    dlfake::RemoveDisplayLayer();
    dlfake::Reset();
    // A fired booking leaves the booking item pending, and the test without bookings expects that
    // bit to be clear.
    ttk::ForgetPendingItems();
    ttk::ResetClock();
  }
  // Clears the table and its count together, since the time check reads both.
  static void ClearBookings() {
    std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
    Total_Booked_Event = 0;
  }
  plat::ScopedManualClock clock_;
  uint32_t saved_source_ = 0;
  uint32_t saved_format_[3] = {};
};

// ---------------------------------------------------------------- signal format

TEST_F(ToolkitBgCheckTest, StatesEveryRunTimingsOnlyWhenChanged) {
  struct Run {
    uint32_t code, second, aspect;
    std::vector<uint32_t> reported;  // the record's words, empty for no report
  };
  // The rows form one sequence, and each expectation depends on the format kept by the row before.
  // Codes 2 and 3 are reported with the other two words as 0, whatever was read. Code 50 is kept
  // silently, so the 120/50/2 after it is reported again although it equals the last one reported.
  const Run runs[] = {
      {2, 9, 9, {0, 2, 0, 0}},
      {2, 9, 9, {0, 2, 0, 0}},  // a state is reported on every run
      {150, 60, 1, {0, 150, 60, 1}},
      {150, 60, 1, {}},
      {150, 60, 2, {0, 150, 60, 2}},  // the aspect changed
      {150, 50, 2, {0, 150, 50, 2}},  // the second value changed
      {120, 50, 2, {0, 120, 50, 2}},
      {50, 0, 0, {}},  // states 4 to 100 are kept, not reported
      {120, 50, 2, {0, 120, 50, 2}},
      {3, 0, 0, {0, 3, 0, 0}},
      {4, 0, 0, {}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(std::to_string(r.code) + "/" + std::to_string(r.second) + "/" + std::to_string(r.aspect));
    dlfake::Reset();
    dlfake::Scripted().signal_code = r.code;
    dlfake::Scripted().signal_second = r.second;
    dlfake::Scripted().signal_aspect = r.aspect;
    // The check answers 0 whether or not it reported anything, so the report itself is looked for
    // separately.
    EXPECT_EQ(0u, ttk::CheckSignalFormat());
    std::vector<TTK_UIParam> params = dlfake::Params();
    Reasons reasons = dlfake::Reasons();
    if (r.reported.empty()) {
      EXPECT_TRUE(reasons.empty());
      continue;
    }
    ASSERT_EQ(1u, reasons.size());
    EXPECT_EQ(1u, reasons[0].first);
    // Parameters and reasons are recorded side by side, so index 0 of both belongs to the same
    // callback; reason 1 goes with the SignalFormat member.
    const auto& f = params[0].SignalFormat;
    EXPECT_EQ(r.reported, (std::vector<uint32_t>{f.zero, f.SignalFormat, f.second, f.aspect}));
  }
}

TEST_F(ToolkitBgCheckTest, ResetReportsAnUnchangedTimingAgain) {
  dlfake::Scripted().signal_code = 150;
  ttk::CheckSignalFormat();
  ttk::CheckSignalFormat();
  EXPECT_EQ(1u, dlfake::Reasons().size());
  EXPECT_EQ(0u, TTK_BG_ResetSignalFormat());
  // No format code used here equals 0xFFFFFFFF, so the next comparison finds a change and reports
  // the same 150 again.
  EXPECT_EQ(0xFFFFFFFFu, sysInfo.LastSignalFormat[0]);
  ttk::CheckSignalFormat();
  EXPECT_EQ(2u, dlfake::Reasons().size());
}

TEST_F(ToolkitBgCheckTest, FormatCheckIdleOrFailing) {
  dlfake::Scripted().signal_code = 2;
  sysInfo.CurSrcID = TTK_SRC_NONE;
  // With no source and with the services paused the check gives the same 900, and in neither case
  // does it ask the display layer.
  EXPECT_EQ(900u, ttk::CheckSignalFormat());
  sysInfo.CurSrcID = 113;
  Corv_Ttk_BG_PauseAllService();
  EXPECT_EQ(900u, ttk::CheckSignalFormat());
  Corv_Ttk_BG_ResumeAllService();
  EXPECT_TRUE(dlfake::Calls().empty());  // the display layer was not asked
  dlfake::Scripted().signal_result = 0x30001;
  // An error from the display layer is returned unchanged and nothing is reported.
  EXPECT_EQ(0x30001u, ttk::CheckSignalFormat());
  EXPECT_TRUE(dlfake::Reasons().empty());
  // The one recorded query belongs to the failing run, which confirms that the two idle runs above
  // made none.
  EXPECT_EQ((Calls{"GetSignalInfo 0"}), dlfake::Calls());
}

// ---------------------------------------------------------------- signal strength

TEST_F(ToolkitBgCheckTest, StrengthByChannelType) {
  struct Case {
    uint32_t source;
    uint32_t chan_type;
    uint32_t state_result;
    Calls calls;
    bool reported;
  };
  // Channel types 4, 8 and 9 are queried as tuner types 3, 5 and 7. The source must fit as well:
  // type 4 on source 301 asks nothing. When the state query fails, request 18 is still made but no
  // strength is reported.
  const Case cases[] = {
      {113, 4, 0, {"GetStateInfo 0 3", "request 18"}, true},
      {154, 8, 0, {"GetStateInfo 0 5", "request 18"}, true},
      {155, 9, 0, {"GetStateInfo 0 7", "request 18"}, true},
      {155, 9, 0x30001, {"GetStateInfo 0 7", "request 18"}, false},
      {111, 3, 0, {}, false},  // analog: no strength
      {110, 0, 0, {}, false},
      {113, 6, 0, {}, false},
      {301, 4, 0, {}, false},  // not a tuner source
      {900, 4, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " type " + std::to_string(c.chan_type));
    dlfake::Reset();
    sysInfo.CurSrcID = c.source;
    dlfake::Scripted().current_chan.ChanType = c.chan_type;
    dlfake::Scripted().state_result = c.state_result;
    dlfake::Scripted().strength = 71;
    dlfake::Scripted().cn = 2350;
    TTK_BG_CheckSignalStrength(0);
    EXPECT_EQ(c.calls, dlfake::Calls());
    std::vector<TTK_UIParam> params = dlfake::Params();
    ASSERT_EQ(c.reported ? 1u : 0u, params.size());
    if (!c.reported) continue;
    EXPECT_EQ((Reasons{{2, 0}}), dlfake::Reasons());
    const auto& s = params[0].SignalStrength;
    // The kind word is 4 for all three reported channel types, so it does not follow the channel
    // type.
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 71, 2350}), (std::vector<uint32_t>{s.zero, s.kind, s.strength, s.cn}));
  }
}

// ---------------------------------------------------------------- booked programmes

constexpr int64_t kClockStart = 1293840000;  // 2011-01-01 00:00:00, the manual clock's start

// Builds a record that starts the given number of seconds after the manual clock's start; a
// negative number puts it in the past. The channel number also goes into the first programme byte,
// so records differ in more than their start time.
TTK_BookRecord Booking(int64_t seconds_from_start, uint16_t channel) {
  TTK_BookRecord r{};
  TTK_Time_ConvertSecondsToTime(kClockStart + seconds_from_start, &r.start);
  r.chan.ChanType = 4;
  r.chan.chan_3digit_num = channel;
  r.programme[0] = static_cast<uint8_t>(channel);
  return r;
}

// The time check's own interval: 10000 ms at rest, 1000 ms while a booking is close.
uint32_t Interval() {
  uint32_t ms = 0;
  EXPECT_EQ(0u, Corv_Ttk_BG_GetServiceInterval(TTK_BG_TIME, &ms));
  return ms;
}

// The channels of the bookings that fired, in order.
std::vector<uint32_t> Fired() {
  // Reads all callbacks since the last reset without removing them, so the list grows over several
  // runs within a test.
  std::vector<uint32_t> fired;
  std::vector<TTK_UIParam> params = dlfake::Params();
  Reasons reasons = dlfake::Reasons();
  for (size_t i = 0; i < reasons.size(); i++) {
    EXPECT_EQ(5u, reasons[i].first);
    EXPECT_EQ(0xFF, params[i].BookEvent.flag);
    fired.push_back(params[i].BookEvent.chan.chan_3digit_num);
  }
  return fired;
}

TEST_F(ToolkitBgCheckTest, BookingTwentyFiveSecondsAheadSwitchesToOneSecondAndFiresAtTen) {
  BookProgramGroup[0] = Booking(25, 101);
  BookProgramGroup[1] = Booking(3600, 102);
  Total_Booked_Event = 2;
  ASSERT_EQ(10000u, Interval());
  TTK_BG_CheckTime(0);
  EXPECT_EQ(1000u, Interval());
  EXPECT_TRUE(Fired().empty());
  // The fourteen steps leave the booking 24 down to 11 seconds ahead, and none of them may fire
  // it. The fifteenth step, after the loop, reaches 10.
  for (int s = 1; s < 15; s++) {
    clock_->AdvanceMs(1000);
    TTK_BG_CheckTime(0);
    ASSERT_TRUE(Fired().empty()) << "fired " << 25 - s << " s ahead";
  }
  clock_->AdvanceMs(1000);  // 10 s ahead
  TTK_BG_CheckTime(0);
  EXPECT_EQ((std::vector<uint32_t>{101}), Fired());
  // The remaining booking is still 3585 seconds away, so the check goes back to its slow interval.
  EXPECT_EQ(10000u, Interval());
  EXPECT_EQ(1, Total_Booked_Event);
  // The second record has moved down to slot 0, and the slot it left must be all zero.
  EXPECT_EQ(102, BookProgramGroup[0].chan.chan_3digit_num);
  // Being static, this record has its padding bytes zeroed too, which a byte-wise memcmp relies
  // on.
  static const TTK_BookRecord zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &BookProgramGroup[1], sizeof zero));
  EXPECT_NE(0u, TTK_CFG_PendingItems() & (1u << TTK_CFG_BOOKING));
}

TEST_F(ToolkitBgCheckTest, DueBookingsFireOnePerRunInTableOrder) {
  BookProgramGroup[0] = Booking(-120, 1);  // missed while paused: fires late
  BookProgramGroup[1] = Booking(5, 2);
  BookProgramGroup[2] = Booking(5, 3);
  BookProgramGroup[3] = Booking(600, 4);
  Total_Booked_Event = 4;
  // The clock stands still during the five runs. The first three each fire one booking, and the
  // last two fire nothing, because the fourth is 600 seconds ahead.
  for (int run = 0; run < 5; run++) TTK_BG_CheckTime(0);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), Fired());
  EXPECT_EQ(1, Total_Booked_Event);
  EXPECT_EQ(4, BookProgramGroup[0].chan.chan_3digit_num);
}

TEST_F(ToolkitBgCheckTest, FiringFromAFullTableZeroesTheFreedRecord) {
  // Only entry 0 is due; the others start more than 1000 seconds later. Channels count up from 10,
  // so after the move entry i must hold channel 11 + i.
  for (int i = 0; i < TTK_MAX_BOOKINGS; i++) BookProgramGroup[i] = Booking(i == 0 ? 0 : 1000 + i, 10 + i);
  Total_Booked_Event = TTK_MAX_BOOKINGS;
  TTK_BG_CheckTime(0);
  EXPECT_EQ((std::vector<uint32_t>{10}), Fired());
  EXPECT_EQ(TTK_MAX_BOOKINGS - 1, Total_Booked_Event);
  for (int i = 0; i < TTK_MAX_BOOKINGS - 1; i++) EXPECT_EQ(11 + i, BookProgramGroup[i].chan.chan_3digit_num);
  static const TTK_BookRecord zero{};
  // With the table full there is no record behind the last one to move down, so the last slot has
  // to be cleared separately.
  EXPECT_EQ(0, std::memcmp(&zero, &BookProgramGroup[TTK_MAX_BOOKINGS - 1], sizeof zero));
}

// A count beyond the table (a damaged record) walks the ten entries only.
TEST_F(ToolkitBgCheckTest, WalkStaysWithinTheTable) {
  for (int i = 0; i < TTK_MAX_BOOKINGS; i++) BookProgramGroup[i] = Booking(1000 + i, 10 + i);
  Total_Booked_Event = 200;
  TTK_BG_CheckTime(0);
  EXPECT_TRUE(Fired().empty());
  // Makes the last real entry due, which shows that the walk still reaches index 9 with the count
  // at 200.
  BookProgramGroup[9] = Booking(0, 19);
  TTK_BG_CheckTime(0);
  EXPECT_EQ((std::vector<uint32_t>{19}), Fired());
  // The count is brought down to the table's ten before the fired booking is taken off, giving 9
  // and not 199.
  EXPECT_EQ(9, Total_Booked_Event);
}

TEST_F(ToolkitBgCheckTest, NoBookingsNothingChanges) {
  TTK_BG_CheckTime(0);
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ(10000u, Interval());
  // Without a fired booking the table is unchanged, so the booking item must not be marked as
  // pending.
  EXPECT_EQ(0u, TTK_CFG_PendingItems() & (1u << TTK_CFG_BOOKING));
}

}  // namespace
