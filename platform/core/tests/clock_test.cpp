#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// Taking a manual clock away lets every thread waiting in it go before the clock can be destroyed;
// the wait carries on against the clock installed then (here the host's), so a signal still ends
// it. The clock lives on the heap so that a wait left inside it would read freed memory.
TEST(ManualClock, UninstallingReleasesAWaiterBeforeTheClockGoes) {
  auto clock = std::make_unique<plat::ScopedManualClock>();
  plat::WaitPoint point;
  const uint64_t seen = point.Sequence();
  std::atomic<int> result{-1};
  std::thread t([&] { result = static_cast<int>(plat::GetClock().Wait(point, seen, plat::Clock::kForever)); });
  ASSERT_TRUE((*clock)->WaitForWaiters(1));
  clock.reset();
  EXPECT_EQ(result, -1) << "no deadline on the host's clock either: still waiting";
  point.Signal();
  t.join();
  EXPECT_EQ(result, static_cast<int>(plat::WaitResult::kSignalled));
}

// A sleep in manual time whose clock goes ends: its deadline, read on the host's clock, has passed.
TEST(ManualClock, UninstallingEndsASleepInManualTime) {
  auto clock = std::make_unique<plat::ScopedManualClock>();
  std::thread t([] { plat::GetClock().SleepMs(1000); });
  ASSERT_TRUE((*clock)->WaitForWaiters(1));
  clock.reset();
  t.join();
}

// A clock of a test's own that waits in a manual clock it holds: its waiters go too when it is
// taken away, though the inner clock was never installed.
class WrappingClock : public plat::Clock {
 public:
  uint64_t MonotonicNs() override { return inner.MonotonicNs(); }
  int64_t WallNs() override { return inner.WallNs(); }
  void SetWallNs(int64_t ns) override { inner.SetWallNs(ns); }
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    return inner.Wait(point, seen, deadline_ns);
  }
  plat::ManualClock inner;
};

TEST(ManualClock, UninstallingAClockThatWaitsInAnotherReleasesItsWaiters) {
  auto clock = std::make_unique<WrappingClock>();
  plat::SetClock(clock.get());
  std::thread t([] { plat::GetClock().SleepMs(1000); });
  ASSERT_TRUE(clock->inner.WaitForWaiters(1));
  plat::SetClock(nullptr);
  clock.reset();
  t.join();
}

// A reference to the clock taken before a swap follows the clock installed after it.
TEST(ManualClock, TheClockReferenceFollowsTheInstalledClock) {
  plat::Clock& clock = plat::GetClock();
  {
    plat::ScopedManualClock manual;
    manual->AdvanceMs(1234);
    EXPECT_EQ(clock.MonotonicMs(), 1234u);
    clock.SetWallNs(7LL * 1000000000LL);
    EXPECT_EQ(manual->WallSeconds(), 7);
  }
  EXPECT_GT(clock.MonotonicMs(), 1234u) << "the host's clock again";
}

// Threads sleeping, reading and waiting on the clock while manual clocks come and go on the heap:
// no wait is left inside a clock that was destroyed, and every thread ends.
TEST(ManualClock, ClocksComeAndGoUnderBusyThreads) {
  std::atomic<bool> stop{false};
  plat::WaitPoint point;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&, i] {
      while (!stop) {
        plat::Clock& clock = plat::GetClock();
        clock.MonotonicNs();
        if (i % 2) {
          clock.SleepMs(5);
        } else {
          const uint64_t seen = point.Sequence();
          if (!stop) clock.Wait(point, seen, clock.DeadlineAfterMs(5));
        }
      }
    });
  }
  for (int round = 0; round < 300; round++) {
    auto clock = std::make_unique<plat::ScopedManualClock>();
    if (round % 3 == 0) (*clock)->WaitForWaiters(1, 1000);
    if (round % 5 == 0) (*clock)->AdvanceMs(3);
  }
  stop = true;
  point.Signal();
  for (auto& t : threads) t.join();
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
