// System time: the engine's tick on the monotonic clock, the broadcast date, the zone.
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "ctrl_fakes.h"
#include "dbhost_internal.h"
#include "platform/clock.h"

namespace {

// Runs each test on a hand-driven clock with the module's time state reset before and after, so an
// initialisation or tick base from one test cannot reach the next. The clock is a member, so it is
// in place before SetUp and outlives TearDown, and both resets run under it.
class SystemTime : public testing::Test {
 protected:
  void SetUp() override {
    ctrlfake::Reset();
    dbhost::ResetSystemTime();
    // The tests look for log lines by text, so the level is raised here and the old one put back
    // in TearDown.
    saved_level_ = trace_levels[DBHOST_TRACE_MODULE];
    trace_levels[DBHOST_TRACE_MODULE] = 23;  // the module's every line
  }
  void TearDown() override {
    dbhost::ResetSystemTime();
    trace_levels[DBHOST_TRACE_MODULE] = saved_level_;
  }
  int saved_level_ = 0;
  plat::ScopedManualClock clock_;
};

TEST_F(SystemTime, WallClockStepLeavesTheTickSteadyAndASecondInitialisationDoesNotMoveIt) {
  // Time already on the clock before initialisation must not count: the tick starts at 0, not
  // 5000.
  clock_->AdvanceMs(5000);
  ASSERT_EQ(slimSystemInitializePeer(), 0);
  EXPECT_EQ(slimGetTickCountPeer(), 0);
  clock_->AdvanceMs(1500);
  EXPECT_EQ(slimGetTickCountPeer(), 1500);
  clock_->SetWallNs(clock_->WallNs() + 86400LL * 1000000000LL);  // a TOT a day later
  EXPECT_EQ(slimGetTickCountPeer(), 1500);
  clock_->SetWallNs(clock_->WallNs() - 3600LL * 1000000000LL);  // and an hour back
  EXPECT_EQ(slimGetTickCountPeer(), 1500);
  utiltest::MessageCapture log;
  // The repeat reports success but keeps the first start point; a new one would make the tick
  // below 2 instead of 1502.
  ASSERT_EQ(slimSystemInitializePeer(), 0);
  EXPECT_TRUE(log.Contains("already init"));
  clock_->AdvanceNs(2999999);  // part milliseconds are dropped
  EXPECT_EQ(slimGetTickCountPeer(), 1502);
  slimSystemFinalizePeer();
  // Only the second finalise logs, and the tick still answers from the same start point
  // afterwards.
  slimSystemFinalizePeer();
  EXPECT_EQ(log.Count("already finalize"), 1u);
  EXPECT_EQ(slimGetTickCountPeer(), 1502);
}

TEST_F(SystemTime, TickWrapsAsASigned32BitCount) {
  ASSERT_EQ(slimSystemInitializePeer(), 0);
  // 2147483653 ms is 0x80000005 in 32 bits, which read as signed is five above the minimum.
  clock_->AdvanceMs(0x80000000ull + 5);
  EXPECT_EQ(slimGetTickCountPeer(), INT32_MIN + 5);
}

TEST_F(SystemTime, DateIsTheBroadcastTimeWithMonthFromZero) {
  ctrlfake::Answers().now = AribDateTime{};
  ctrlfake::Answers().now.year = 2011;
  ctrlfake::Answers().now.month = 3;
  ctrlfake::Answers().now.day = 4;
  ctrlfake::Answers().now.hour = 5;
  ctrlfake::Answers().now.min = 6;
  ctrlfake::Answers().now.sec = 7;
  // Milliseconds start at -1 so that the 0 expected below shows the call wrote them.
  int32_t y, mo, d, h, mi, s, ms = -1;
  ASSERT_EQ(slimGetCurrentDatePeer(&y, &mo, &d, &h, &mi, &s, &ms), 0);
  EXPECT_EQ(std::vector<int32_t>({y, mo, d, h, mi, s, ms}), std::vector<int32_t>({2011, 2, 4, 5, 6, 7, 0}));
  EXPECT_EQ(slimGetTZOffsetPeer(), -540);
}

TEST_F(SystemTime, NullPointerGivesMinusOneWithoutReadingTheClock) {
  ctrlfake::Answers().time_ok = false;  // a clock read would log its failure
  int32_t v[7];
  utiltest::MessageCapture log;
  for (int missing = 0; missing < 7; missing++) {
    int32_t* p[7];
    for (int i = 0; i < 7; i++) p[i] = i == missing ? nullptr : &v[i];
    EXPECT_EQ(slimGetCurrentDatePeer(p[0], p[1], p[2], p[3], p[4], p[5], p[6]), -1) << missing;
  }
  EXPECT_EQ(log.Count("pointer NULL"), 7u);
  EXPECT_FALSE(log.Contains("get time fail"));
  // With all seven pointers valid the same -1 comes from the failed clock read, which shows that
  // the missing log line above was a real sign.
  EXPECT_EQ(slimGetCurrentDatePeer(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), -1);
  EXPECT_TRUE(log.Contains("get time fail"));
}

}  // namespace
