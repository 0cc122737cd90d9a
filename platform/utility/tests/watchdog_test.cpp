/*
 * Drives the thread watchdog on a manual clock, so that periods pass without real waiting, and
 * judges it by the messages it logs. Tests register threads for handles, move time with Advance
 * and reset ticks by handle. Reports are polled for with WaitFor, while a missing report is
 * checked once a waiter is back on the clock.
 */
#include <gtest/gtest.h>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/clock.h"
#include "tvtest/tvtest.h"

namespace {

class Watchdog : public testing::Test {
 protected:
  // Runs before the members are destroyed, so the watchdog stops while the manual clock and the
  // log capture still exist.
  void TearDown() override { Corv_Utility_Mont_Stop(); }
  void Advance(uint64_t ms) {
    // Time must not move before the watchdog waits on the clock, or its wait would start from the
    // later time.
    ASSERT_TRUE(clock_->WaitForWaiters(1));
    clock_->AdvanceMs(ms);
  }

  plat::ScopedManualClock clock_;
  utiltest::MessageCapture log_;
};

TEST_F(Watchdog, ASilentThreadIsLoggedOnceAndAgainWhenItComesBack) {
  int h = Corv_Utility_Mont_RegisterThread("BASE CyclicThread");
  ASSERT_GT(h, 0);
  Advance(CORV_MONT_PERIOD_MS - 1);
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_EQ(log_.Count("BASE CyclicThread"), 0u);
  Advance(1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return log_.Count("\"BASE CyclicThread\"") == 1; }));
  EXPECT_TRUE(log_.Contains("has not reset its tick"));
  // Still silent: no second report.
  Advance(3 * CORV_MONT_PERIOD_MS);
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_EQ(log_.Count("\"BASE CyclicThread\""), 1u);
  Corv_Utility_Mont_ResetTick(h);
  // Checked without polling: the message must be there when ResetTick returns.
  EXPECT_TRUE(log_.Contains("\"BASE CyclicThread\" (handle " + std::to_string(h) + ") is alive again"));
  // Watched again from its new tick.
  Advance(CORV_MONT_PERIOD_MS);
  // The count includes the first report, hence 2.
  ASSERT_TRUE(tvtest::WaitFor([&] { return log_.Count("has not reset its tick") == 2; }));
}

TEST_F(Watchdog, AThreadThatTicksIsNeverReported) {
  int busy = Corv_Utility_Mont_RegisterThread("Main Thread");
  int idle = Corv_Utility_Mont_RegisterThread("APP Background Thread");
  ASSERT_GT(busy, 0);
  ASSERT_NE(busy, idle);
  for (int i = 0; i < 10; i++) {
    Corv_Utility_Mont_ResetTick(busy);
    // Ten thirds pass the period for idle, while busy's tick is never older than one third.
    Advance(CORV_MONT_PERIOD_MS / 3);
  }
  ASSERT_TRUE(tvtest::WaitFor([&] { return log_.Contains("\"APP Background Thread\""); }));
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_FALSE(log_.Contains("\"Main Thread\""));
}

TEST_F(Watchdog, RefusesNullNamesAndAFullTable) {
  EXPECT_EQ(Corv_Utility_Mont_RegisterThread(nullptr), 0);
  int first = 0;
  for (int i = 0; i < 64; i++) {
    int h = Corv_Utility_Mont_RegisterThread("t");
    ASSERT_GT(h, 0);
    if (!first) first = h;
  }
  EXPECT_EQ(Corv_Utility_Mont_RegisterThread("one too many"), 0);
  Corv_Utility_Mont_UnregisterThread(first);
  // A freed handle is given out again, so a stale one may name another thread.
  EXPECT_EQ(Corv_Utility_Mont_RegisterThread("late"), first);
  Corv_Utility_Mont_ResetTick(0);    // ignored
  Corv_Utility_Mont_ResetTick(999);  // ignored
}

TEST_F(Watchdog, AnUnregisteredThreadIsNotReported) {
  int h = Corv_Utility_Mont_RegisterThread("caption display");
  Corv_Utility_Mont_UnregisterThread(h);
  Advance(2 * CORV_MONT_PERIOD_MS);
  // The watchdog must keep waiting even with no thread registered.
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_FALSE(log_.Contains("caption display"));
}

}  // namespace
