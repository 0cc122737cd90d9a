/*
 * Checks timer callbacks that run in two stages: when one falls due, the timer thread puts
 * CORV_EVENT_TIMER_CODE on the event queue, and the callback itself runs when the main loop passes
 * that code to the handler. The tests play the main loop: move the manual clock, wait for the
 * descriptor, drain the queue, call the handler. The handler call also allows the next code to be
 * queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Utility.h"
#include "readable.h"
#include "platform/clock.h"
#include "tvtest/tvtest.h"

namespace {

std::atomic<int> g_calls{0};
std::atomic<uintptr_t> g_arg{0};
// Not atomic: Count writes it inside the handler, which runs on the test's own thread.
std::thread::id g_thread;

void Count(uintptr_t arg) {
  g_calls++;
  g_arg = arg;
  g_thread = std::this_thread::get_id();
}

using utiltest::Readable;

// Takes every waiting code off the queue.
std::vector<uint32_t> Drain() {
  std::vector<uint32_t> codes;
  uint32_t c;
  while (Corv_Util_EventQueue_Popup(&c) == 0) codes.push_back(c);
  return codes;
}

class EventTimer : public testing::Test {
 protected:
  void SetUp() override {
    fd_ = Corv_Util_EventQueue_Init();
    // The event queue outlives a test, so codes left by an earlier one are thrown away before the
    // descriptor is checked.
    Drain();
    g_calls = 0;
  }
  // Runs before clock_ is destroyed, so the timer stops while the manual clock is still in place.
  void TearDown() override { Corv_Util_EventTimer_Deinit(); }

  plat::ScopedManualClock clock_;
  int fd_ = -1;
};

TEST_F(EventTimer, DueCallbackRunsOnlyThroughTheHandlerOnTheCallingThread) {
  ASSERT_EQ(Corv_Util_EventTimer_Init(), 0);
  ASSERT_EQ(Corv_Util_EventTimer_AddCallback(Count, 7, 25, 1), 0);
  // The timer thread must be asleep before time moves; otherwise the step could pass before it
  // waits for the 25 ms deadline.
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_FALSE(Readable(fd_));
  clock_->AdvanceMs(25);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Readable(fd_); }));
  EXPECT_EQ(Drain(), std::vector<uint32_t>{CORV_EVENT_TIMER_CODE});
  EXPECT_EQ(g_calls, 0);  // nothing runs on the timer thread
  EXPECT_EQ(Corv_Util_EventTimer_Handler(CORV_EVENT_TIMER_CODE), 0);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_arg, 7u);
  EXPECT_EQ(g_thread, std::this_thread::get_id());
  // A code other than the timer's own is refused with -1.
  EXPECT_EQ(Corv_Util_EventTimer_Handler(0x100001), -1);
}

TEST_F(EventTimer, NeverASecondCodeWhileOneIsPending) {
  ASSERT_EQ(Corv_Util_EventTimer_Init(), 0);
  ASSERT_EQ(Corv_Util_EventTimer_AddCallback(Count, 0, 25, 1), 0);
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  clock_->AdvanceMs(25);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Readable(fd_); }));
  // The main loop is slow: six more periods pass before it looks at the queue.
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(clock_->WaitForWaiters(1));
    clock_->AdvanceMs(25);
  }
  // Waiting once more lets the timer thread finish the last period, at 175 ms, before the queue is
  // checked for a second code.
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_EQ(Drain(), std::vector<uint32_t>{CORV_EVENT_TIMER_CODE});
  // The late callback runs once, not once per missed period.
  Corv_Util_EventTimer_Handler(CORV_EVENT_TIMER_CODE);
  EXPECT_EQ(g_calls, 1);
  // With the mark cleared, the next period (200 ms, keeping the phase) queues the code again.
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_FALSE(Readable(fd_));
  clock_->AdvanceMs(25);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Readable(fd_); }));
  EXPECT_EQ(Drain().size(), 1u);
  Corv_Util_EventTimer_Handler(CORV_EVENT_TIMER_CODE);
  EXPECT_EQ(g_calls, 2);
}

TEST_F(EventTimer, OnlyDueCallbacksRunAndOneShotsRunOnce) {
  static std::atomic<int> fast{0}, slow{0}, once{0};
  ASSERT_EQ(Corv_Util_EventTimer_Init(), 0);
  Corv_Util_EventTimer_AddCallback([](uintptr_t) { fast++; }, 0, 25, 1);
  Corv_Util_EventTimer_AddCallback([](uintptr_t) { slow++; }, 0, 1000, 1);
  Corv_Util_EventTimer_AddCallback([](uintptr_t) { once++; }, 0, 50, 0);
  for (int step = 1; step <= 40; step++) {  // 40 periods of 25 ms: up to 1000 ms
    ASSERT_TRUE(clock_->WaitForWaiters(1));
    clock_->AdvanceMs(25);
    // The 25 ms callback is due in every step, so a code must arrive each time, provided the
    // handler was called in the step before.
    ASSERT_TRUE(tvtest::WaitFor([&] { return Readable(fd_); })) << "step " << step;
    Drain();
    Corv_Util_EventTimer_Handler(CORV_EVENT_TIMER_CODE);
  }
  EXPECT_EQ(fast, 40);
  // Over 1000 ms the 1000 ms callback is due just at step 40, and the 50 ms one-shot at step 2.
  EXPECT_EQ(slow, 1);
  EXPECT_EQ(once, 1);
}

TEST_F(EventTimer, RefusesNullFunctionAndRepeatingZeroPeriod) {
  EXPECT_EQ(Corv_Util_EventTimer_AddCallback(nullptr, 0, 25, 1), -1);
  // A repeating callback with period 0 would be due again at once, without end.
  EXPECT_EQ(Corv_Util_EventTimer_AddCallback(Count, 0, 0, 1), -1);
}

}  // namespace
