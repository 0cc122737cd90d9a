/*
 * Checks named timer services, each with a thread that sleeps on the platform clock and runs its
 * callbacks itself. The usual course is to add a timer, wait until the service thread sleeps, move
 * the manual clock, and then wait in real time for the callback's effect. Later tests delete
 * timers and destroy services from inside callbacks, where the caller is the very thread being
 * stopped. Services are found by name and addressed by handle, and the fixture keeps one open for
 * each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Utility.h"
#include "platform/clock.h"
#include "tvtest/tvtest.h"

namespace {

// Filled on the service thread and read on the test thread. The tests read at_ms and thread
// directly once Count() has shown the firing and the clock stands still.
struct Record {
  std::mutex mutex;
  std::vector<uint64_t> at_ms;
  std::thread::id thread;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return at_ms.size();
  }
};

void Note(uintptr_t arg) {
  Record* r = reinterpret_cast<Record*>(arg);
  std::lock_guard<std::mutex> lock(r->mutex);
  r->at_ms.push_back(plat::GetClock().MonotonicMs());
  r->thread = std::this_thread::get_id();
}

class Timers : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = Corv_Util_Timer_Init("UI Timer");
    ASSERT_GT(handle_, 0);
  }
  // Ends the service thread while clock_, which it sleeps on, still exists: members are destroyed
  // after TearDown.
  void TearDown() override { Corv_Util_Timer_Destroy("UI Timer"); }
  // Moves manual time once the service thread sleeps.
  void Advance(uint64_t ms) {
    // Time moved while the thread is still busy could be missed or counted from the wrong moment.
    ASSERT_TRUE(clock_->WaitForWaiters(1));
    clock_->AdvanceMs(ms);
  }
  // Moves manual time and returns once the service has run everything due until then: a probe
  // timer due last fires after every timer due before it or at the same moment.
  void Settle(uint64_t ms) {
    // Static so that the lambda can set it without a capture; it is cleared on each call because
    // it outlives the test.
    static std::atomic<bool> fired;
    fired = false;
    ASSERT_GT(Corv_Util_Timer_Add(handle_, "probe", [](uintptr_t) { fired = true; }, 0, static_cast<unsigned>(ms), 0), 0);
    clock_->AdvanceMs(ms);
    ASSERT_TRUE(tvtest::WaitFor([] { return fired.load(); }));
  }

  plat::ScopedManualClock clock_;
  int handle_ = -1;
};

TEST_F(Timers, PeriodicTimerFiresExactlyEachPeriodOnTheServiceThread) {
  Record r;
  // The timer lives until TearDown, longer than r. The clock must not move after the test body
  // ends, or Note would write to a dead Record.
  int id = Corv_Util_Timer_Add(handle_, "tick", Note, reinterpret_cast<uintptr_t>(&r), 1000, 1);
  ASSERT_GT(id, 0);
  for (int n = 1; n <= 3; n++) {
    // Stops 1 ms short of each period: in round 2 the clock stands at 1999 with one firing, and
    // the next step to 2000 brings the second.
    Advance(999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for an early firing to show
    EXPECT_EQ(r.Count(), static_cast<size_t>(n - 1));
    Advance(1);
    ASSERT_TRUE(tvtest::WaitFor([&] { return r.Count() == static_cast<size_t>(n); }));
  }
  EXPECT_EQ(r.at_ms, (std::vector<uint64_t>{1000, 2000, 3000}));
  EXPECT_NE(r.thread, std::this_thread::get_id());
}

TEST_F(Timers, OneShotFiresOnceAndIsThenGone) {
  Record r;
  int id = Corv_Util_Timer_Add(handle_, "once", Note, reinterpret_cast<uintptr_t>(&r), 500, 0);
  ASSERT_GT(id, 0);
  Advance(500);
  ASSERT_TRUE(tvtest::WaitFor([&] { return r.Count() == 1; }));
  // Goes on to 5500 ms, so a timer that wrongly repeated every 500 ms would show.
  Settle(5000);
  EXPECT_EQ(r.Count(), 1u);
  EXPECT_EQ(Corv_Util_Timer_Del(handle_, id), -1);
  EXPECT_EQ(Corv_Util_Timer_Reset(handle_, id), -1);
}

// Handed to the callback by address. del_result starts at 1, which is neither success (0) nor
// failure (-1), so it also shows whether the deletion was tried.
struct SelfDelete {
  int handle;
  std::atomic<int> id{0};
  std::atomic<int> calls{0};
  std::atomic<int> del_result{1};
};

TEST_F(Timers, DeletingATimerFromItsOwnCallbackIsSafe) {
  SelfDelete s;
  s.handle = handle_;
  // The id is known only after Add returns. The callback first reads it at 200 ms, and the clock
  // has not moved yet, so it is set in time.
  s.id = Corv_Util_Timer_Add(
      handle_, "self",
      [](uintptr_t arg) {
        auto* s = reinterpret_cast<SelfDelete*>(arg);
        // The deletion runs inside the timer's own callback, so it must not wait for that callback
        // to finish.
        if (++s->calls == 2) s->del_result = Corv_Util_Timer_Del(s->handle, s->id);
      },
      reinterpret_cast<uintptr_t>(&s), 100, 1);
  ASSERT_GT(s.id, 0);
  for (int n = 1; n <= 2; n++) {
    Advance(100);
    ASSERT_TRUE(tvtest::WaitFor([&] { return s.calls == n; }));
  }
  // From 200 to 500 ms a surviving timer would have fired three more times.
  Settle(300);
  EXPECT_EQ(s.calls, 2);
  EXPECT_EQ(s.del_result, 0);
}

struct Pair {
  int handle;
  std::atomic<int> other_id{0};
  Record other;
};

TEST_F(Timers, ACallbackMayDeleteAnotherTimerDueAtTheSameMoment) {
  Pair p;
  p.handle = handle_;
  // Both are due at 100 ms; whichever runs first, the deleted one must not run after its deletion.
  ASSERT_GT(Corv_Util_Timer_Add(
                handle_, "killer",
                [](uintptr_t arg) {
                  auto* p = reinterpret_cast<Pair*>(arg);
                  Corv_Util_Timer_Del(p->handle, p->other_id);
                },
                reinterpret_cast<uintptr_t>(&p), 100, 0),
            0);
  // Stored before the clock moves, so the killer finds a valid id at 100 ms.
  p.other_id = Corv_Util_Timer_Add(handle_, "victim", Note, reinterpret_cast<uintptr_t>(&p.other), 100, 1);
  Settle(100);
  Settle(1000);
  // 0 if the killer ran first, 1 if the victim did. A victim that survived would have fired ten
  // more times in the second Settle.
  EXPECT_LE(p.other.Count(), 1u);
}

TEST_F(Timers, ResetRestartsThePeriodFromNow) {
  Record r;
  int id = Corv_Util_Timer_Add(handle_, "reset", Note, reinterpret_cast<uintptr_t>(&r), 1000, 0);
  // The reset at 600 ms moves the deadline from 1000 to 1600, so nothing fires by 1200 and the
  // last 400 ms bring the callback.
  Advance(600);
  ASSERT_EQ(Corv_Util_Timer_Reset(handle_, id), 0);
  Settle(600);  // 1200: the original deadline has passed
  EXPECT_EQ(r.Count(), 0u);
  Advance(400);
  ASSERT_TRUE(tvtest::WaitFor([&] { return r.Count() == 1; }));
  EXPECT_EQ(r.at_ms[0], 1600u);
}

TEST_F(Timers, IdsArePositiveAndUniqueAndBadArgumentsFail) {
  std::set<int> ids;
  Record r;
  for (int i = 0; i < 50; i++) {
    // The clock stands still in this test, so none of these timers comes due while they wait for
    // TearDown.
    int id = Corv_Util_Timer_Add(handle_, "t", Note, reinterpret_cast<uintptr_t>(&r), 10000 + i, 1);
    ASSERT_GT(id, 0);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_EQ(Corv_Util_Timer_Add(handle_ + 100, "t", Note, 0, 10, 1), -1);
  EXPECT_EQ(Corv_Util_Timer_Add(handle_, "t", nullptr, 0, 10, 1), -1);
  EXPECT_EQ(Corv_Util_Timer_Add(handle_, "t", Note, 0, 0, 1), -1);
  EXPECT_EQ(Corv_Util_Timer_Del(handle_, 0), -1);
  // A valid id under the wrong handle is refused and the timer stays, so the next call can still
  // delete it.
  EXPECT_EQ(Corv_Util_Timer_Del(handle_ + 100, *ids.begin()), -1);
  EXPECT_EQ(Corv_Util_Timer_Del(handle_, *ids.begin()), 0);
  EXPECT_EQ(Corv_Util_Timer_Init(nullptr), -1);
  EXPECT_EQ(Corv_Util_Timer_Init("UI Timer"), handle_);  // the existing service
}

TEST_F(Timers, DestroyRemovesTheServiceAndItsTimers) {
  Record r;
  int other = Corv_Util_Timer_Init("BML_BASIC");
  ASSERT_GT(other, 0);
  ASSERT_NE(other, handle_);
  ASSERT_GT(Corv_Util_Timer_Add(other, "T1", Note, reinterpret_cast<uintptr_t>(&r), 100, 1), 0);
  // Two services mean two sleeping threads.
  ASSERT_TRUE(clock_->WaitForWaiters(2));
  EXPECT_EQ(Corv_Util_Timer_Destroy("BML_BASIC"), 0);
  // Read without waiting, so Destroy must have ended the thread before it returned.
  EXPECT_EQ(clock_->Waiters(), 1u);  // its thread has ended
  clock_->AdvanceMs(1000);
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_EQ(r.Count(), 0u);
  EXPECT_EQ(Corv_Util_Timer_Add(other, "T1", Note, 0, 100, 1), -1);
  EXPECT_EQ(Corv_Util_Timer_Destroy("BML_BASIC"), -1);
  int again = Corv_Util_Timer_Init("BML_BASIC");
  EXPECT_GT(again, 0);
  // A new service under an old name gets a new handle, so a stale handle does not reach it.
  EXPECT_NE(again, other);
  Corv_Util_Timer_Destroy("BML_BASIC");
}

TEST_F(Timers, ACallbackMayDestroyItsOwnService) {
  static std::atomic<int> result{1};
  int h = Corv_Util_Timer_Init("short-lived");
  // Destroy is called on the service's own thread, which cannot join itself, so the thread has to
  // end after the callback returns.
  ASSERT_GT(Corv_Util_Timer_Add(h, "end", [](uintptr_t) { result = Corv_Util_Timer_Destroy("short-lived"); }, 0, 100, 1),
            0);
  ASSERT_TRUE(clock_->WaitForWaiters(2));
  clock_->AdvanceMs(100);
  ASSERT_TRUE(tvtest::WaitFor([&] { return result == 0; }));
  // Polled, unlike after a Destroy from outside, because the thread may still be on its way out
  // when result is set.
  ASSERT_TRUE(tvtest::WaitFor([&] { return clock_->Waiters() == 1; }));  // only "UI Timer" sleeps
  EXPECT_EQ(Corv_Util_Timer_Add(h, "x", Note, 0, 100, 1), -1);
}

}  // namespace
