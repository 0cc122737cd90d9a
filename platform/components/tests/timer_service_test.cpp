// The timer service: ticks every period on the manual clock, under the display lock, ids, kills
// from inside a tick and from another thread, and the tick thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "hyxrt/hyx_os.h"
#include "platform/clock.h"
#include "services_fixture.h"
#include "tvtest/tvtest.h"

namespace systest {
namespace {

// Records ticks that may arrive on the tick thread while the test reads them, so the id list is
// reached only under m_mutex.
class Ticker : public PlainHandler {
 public:
  explicit Ticker(std::function<void(uint32_t)> on = nullptr) : m_on(std::move(on)) {}
  ZuResult ProcessEvent(TTMessage* message) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (message->GetMessageType() != MSG_TIMER) m_wrongType++;
      if (!hyx_vexo_sem_held()) m_unlocked++;
      m_ids.push_back(uint32_t(message->Word(1)));
    }
    // The mutex is already released here, so the callback may block or kill timers while the test
    // still calls Count(). The tick is counted before the callback runs.
    m_changed.notify_all();
    if (m_on) m_on(uint32_t(message->Word(1)));
    return ZU_OK;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ids.size();
  }
  std::vector<uint32_t> Ids() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ids;
  }
  // Waits (in real time, bounded) until `n` ticks came.
  bool WaitForCount(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns at once if the ticks are already there, and false after 20 seconds, so a missing
    // tick fails the test instead of hanging it.
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_ids.size() >= n; });
  }
  int m_wrongType = 0;
  int m_unlocked = 0;

 private:
  std::function<void(uint32_t)> m_on;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<uint32_t> m_ids;
};

class Timers : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    timers = Get<TITimerService>("hyx.timeservice");
    ASSERT_NE(nullptr, timers);
    ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&pump)));
    // `pump` is kept without a reference of its own and lives as long as the module service.
    pump->Release();
  }
  void TearDown() override {
    ReleaseService();  // stops the tick thread before the clock goes
    Services::TearDown();
  }
  plat::ScopedManualClock clock;
  TITimerService* timers = nullptr;
  TITimerServiceTest* pump = nullptr;
};

TEST_F(Timers, ATimerTicksOncePerPeriodOfTheClockWithItsIdAndTheLockHeld) {
  Ticker t;
  const uint32_t id = timers->SetTimer(&t, 30, 1, 1);
  ASSERT_NE(0u, id);
  struct Step {
    uint64_t advanceMs;
    size_t ticks;  // after the pump
  } steps[] = {{0, 0}, {29, 0}, {1, 1}, {1, 1}, {29, 2}, {95, 3}, {29, 3}, {1, 4}};
  // Counted from SetTimer, the pumps run at 0, 29, 30, 31, 60, 155, 184 and 185 ms. The tick at
  // 155 is late, and the next is due at 155 + 30 = 185, not at 180.
  for (const Step& s : steps) {
    clock->AdvanceMs(s.advanceMs);
    pump->RunDueTimers();
    EXPECT_EQ(s.ticks, t.Count()) << "at " << clock->MonotonicMs() << " ms";
  }
  // Behind by three periods: one tick, and the next one a whole period later (no burst).
  EXPECT_EQ(std::vector<uint32_t>(4, id), t.Ids());
  EXPECT_EQ(0, t.m_wrongType);
  EXPECT_EQ(0, t.m_unlocked);
  EXPECT_EQ(ZU_OK, timers->KillTimer(id));
  clock->AdvanceMs(300);
  EXPECT_EQ(0u, pump->RunDueTimers());
}

TEST_F(Timers, IdsAreNeverZeroAndNeverOneInUse) {
  Ticker t;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 50; i++) {
    uint32_t id = timers->SetTimer(&t, 10 + i, 1, 0);
    ASSERT_NE(0u, id);
    for (uint32_t other : ids) ASSERT_NE(other, id);
    ids.push_back(id);
  }
  EXPECT_EQ(50u, pump->GetTimerCount());
  // Zero is the failure result, here for a missing handler and for a period of zero, which is why
  // a valid id must never be zero.
  EXPECT_EQ(0u, timers->SetTimer(nullptr, 10, 1, 1));
  EXPECT_EQ(0u, timers->SetTimer(&t, 0, 1, 1));
  for (uint32_t id : ids) EXPECT_EQ(ZU_OK, timers->KillTimer(id));
  // The id was already killed in the loop above, so a second kill finds nothing.
  EXPECT_EQ(ZU_E_FAIL, timers->KillTimer(ids[0]));
  EXPECT_EQ(0u, pump->GetTimerCount());
}

TEST_F(Timers, NoTickAfterKillTimerAlsoFromInsideATick) {
  uint32_t a = 0, b = 0;
  Ticker second;
  // The first timer's tick kills the second, due in the same pass, and then itself.
  Ticker first([&](uint32_t) {
    EXPECT_EQ(ZU_OK, timers->KillTimer(b));
    EXPECT_EQ(ZU_OK, timers->KillTimer(a));
  });
  // The callback captures `a` and `b` by reference, so it sees the ids assigned here, before the
  // first pump.
  a = timers->SetTimer(&first, 10, 1, 1);
  b = timers->SetTimer(&second, 10, 1, 1);
  clock->AdvanceMs(10);
  // Both timers are due at 10 ms, but only one tick is counted: the second timer was killed before
  // its turn in the same pass.
  EXPECT_EQ(1u, pump->RunDueTimers());
  clock->AdvanceMs(100);
  EXPECT_EQ(0u, pump->RunDueTimers());
  EXPECT_EQ(1u, first.Count());
  EXPECT_EQ(0u, second.Count());
}

TEST_F(Timers, TheThreadTicksAndAKilledTimerStaysSilent) {
  Ticker killed, sentinel;
  const uint32_t a = timers->SetTimer(&killed, 20, 1, 1);
  ASSERT_EQ(ZU_OK, timers->Start());
  ASSERT_EQ(ZU_OK, timers->Start());  // once
  clock->AdvanceMs(20);
  ASSERT_TRUE(killed.WaitForCount(1));
  EXPECT_EQ(ZU_OK, timers->KillTimer(a));
  // A later timer due after the killed one's next tick: once it ticked, the thread has passed the
  // killed one's time.
  timers->SetTimer(&sentinel, 50, 1, 1);
  // Moves the clock from 20 to 70 ms, beyond 40 ms, when the killed timer would have been due
  // again, and up to the sentinel's first tick.
  clock->AdvanceMs(50);
  ASSERT_TRUE(sentinel.WaitForCount(1));
  EXPECT_EQ(1u, killed.Count());
  EXPECT_EQ(0, killed.m_unlocked);
  EXPECT_EQ(0, sentinel.m_unlocked);
  // The sentinel's timer is still set and handlers are not reference counted, so the thread has to
  // stop before the local tickers are destroyed.
  EXPECT_EQ(ZU_OK, pump->StopThread());
}

TEST_F(Timers, StopThreadJoinsTheTickThreadAndAStartTicksAgain) {
  Ticker ticker;
  timers->SetTimer(&ticker, 20, 1, 1);
  // Taken before the first Start, so one more means the tick thread runs and the same number means
  // it was joined.
  const int before = tvtest::Threads();
  for (size_t round = 1; round <= 2; round++) {
    ASSERT_EQ(ZU_OK, timers->Start());
    EXPECT_EQ(before + 1, tvtest::Threads()) << round;
    // The thread must be waiting on the manual clock before the clock moves, so that this advance
    // is what wakes it.
    ASSERT_TRUE(clock->WaitForWaiters(1));
    clock->AdvanceMs(20);
    // The timer outlives StopThread, so the ticks add up: one after the first round, two after the
    // second.
    ASSERT_TRUE(ticker.WaitForCount(round));
    EXPECT_EQ(ZU_OK, pump->StopThread());
    EXPECT_EQ(before, tvtest::Threads()) << round;
  }
}

TEST_F(Timers, KillTimerFromAnotherThreadReturnsAfterTheTickUnderWay) {
  std::mutex m;
  std::condition_variable cv;
  bool inTick = false, release = false;
  // Hands out 1 and 2 to whichever finishes first, the tick or KillTimer.
  std::atomic<int> order{0};
  int tickEnded = 0, killReturned = 0;
  Ticker blocking([&](uint32_t) {
    std::unique_lock<std::mutex> lock(m);
    inTick = true;
    cv.notify_all();
    // Waiting gives up `m`, which lets the test thread see inTick and later set `release`, while
    // the tick itself stays unfinished.
    cv.wait(lock, [&] { return release; });
    tickEnded = ++order;
  });
  const uint32_t id = timers->SetTimer(&blocking, 10, 1, 1);
  ASSERT_EQ(ZU_OK, timers->Start());
  clock->AdvanceMs(10);
  {
    std::unique_lock<std::mutex> lock(m);
    // Makes sure the tick is under way before the killing thread starts.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return inTick; }));
  }
  std::thread killer([&] {
    EXPECT_EQ(ZU_OK, timers->KillTimer(id));
    killReturned = ++order;
  });
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  killer.join();
  // The tick has to take 1 and the kill 2. Once KillTimer has returned, the caller may destroy the
  // handler, which holds only if no tick is still inside it.
  EXPECT_LT(tickEnded, killReturned);
  EXPECT_EQ(ZU_OK, pump->StopThread());
  EXPECT_EQ(1u, blocking.Count());
}

}  // namespace
}  // namespace systest
