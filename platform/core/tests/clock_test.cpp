#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tvtest/tvtest.h"

namespace {

TEST(ManualClock, SleepFollowsManualTime) {
  plat::ScopedManualClock clock;
  std::atomic<bool> woke{false};
  std::thread t([&] {
    plat::GetClock().SleepMs(1000);
    woke = true;
  });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  clock->AdvanceMs(999);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  clock->AdvanceMs(1);
  t.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock->MonotonicMs(), 1000u);
}

TEST(ManualClock, SignalWakesBeforeTheDeadline) {
  plat::ScopedManualClock clock;
  plat::WaitPoint point;
  std::atomic<int> result{-1};
  uint64_t seen = point.Sequence();
  std::thread t([&] { result = static_cast<int>(plat::GetClock().Wait(point, seen, 5000000000ull)); });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  point.Signal();
  t.join();
  EXPECT_EQ(result, static_cast<int>(plat::WaitResult::kSignalled));
}

TEST(ManualClock, ASignalBeforeTheWaitIsNotLost) {
  plat::ScopedManualClock clock;
  plat::WaitPoint point;
  uint64_t seen = point.Sequence();
  point.Signal();
  EXPECT_EQ(plat::GetClock().Wait(point, seen, plat::Clock::kForever), plat::WaitResult::kSignalled);
}

TEST(ManualClock, WallTimeMovesWithMonotonicTimeAndCanBeSet) {
  plat::ScopedManualClock clock(1000LL * 1000000000LL);
  EXPECT_EQ(clock->WallSeconds(), 1000);
  clock->AdvanceMs(2500);
  EXPECT_EQ(clock->WallSeconds(), 1002);
  clock->SetWallNs(5000LL * 1000000000LL);
  EXPECT_EQ(clock->WallSeconds(), 5000);
  EXPECT_EQ(clock->MonotonicMs(), 2500u);
}

TEST(ManualClock, ManyWaitersAllWake) {
  plat::ScopedManualClock clock;
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&, i] {
      plat::GetClock().SleepMs(100 * (i + 1));
      done++;
    });
  }
  ASSERT_TRUE(clock->WaitForWaiters(8));
  clock->AdvanceMs(800);
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, 8);
}

TEST(SystemClock, TimedWaitExpires) {
  plat::WaitPoint point;
  auto& clock = plat::GetClock();
  uint64_t start = clock.MonotonicNs();
  EXPECT_EQ(clock.Wait(point, point.Sequence(), clock.DeadlineAfterMs(20)), plat::WaitResult::kTimedOut);
  EXPECT_GE(clock.MonotonicNs() - start, 20000000u);
}

TEST(SystemClock, SetWallNeverTouchesTheHostClock) {
  plat::SystemClock clock;
  clock.SetWallNs(86400LL * 1000000000LL);
  EXPECT_NEAR(static_cast<double>(clock.WallSeconds()), 86400.0, 2.0);
  EXPECT_GT(time(nullptr), 1600000000);
}

}  // namespace
