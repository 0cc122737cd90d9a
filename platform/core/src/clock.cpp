#include "platform/clock.h"

#include <time.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {

int64_t ReadClock(clockid_t id) {
  struct timespec ts;
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Never destroyed: threads that live until the process ends may read the clock while it exits.
SystemClock& TheSystemClock() {
  static SystemClock* clock = new SystemClock;
  return *clock;
}
std::atomic<Clock*> g_clock{nullptr};  // null: the system clock

// A wait made through the installed clock on a clock that may be taken away. Taking the clock
// away sets `released` and wakes the point; the waits of SystemClock and ManualClock (whichever
// one the installed clock's Wait ends up in) look at the calling thread's wait and end early.
struct ReleasableWait {
  WaitPoint* point;
  std::atomic<bool> released{false};
  ReleasableWait* prev = nullptr;
  ReleasableWait* next = nullptr;
};
thread_local ReleasableWait* t_wait = nullptr;

// True when the calling thread's wait at `point` was let go because its clock was taken away.
bool Released(const WaitPoint& point) {
  const ReleasableWait* wait = t_wait;
  return wait && wait->point == &point && wait->released.load(std::memory_order_acquire);
}

}  // namespace

// --- WaitPoint ---

uint64_t WaitPoint::Sequence() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sequence_;
}

void WaitPoint::Signal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sequence_++;
  }
  cond_.notify_all();
}

// --- Clock ---

void Clock::SleepNs(uint64_t ns) {
  WaitPoint never;
  uint64_t now = MonotonicNs();
  uint64_t deadline = (ns > kForever - now) ? kForever : now + ns;
  while (Wait(never, 0, deadline) != WaitResult::kTimedOut) {
  }
}

void Clock::SleepMs(uint64_t ms) { SleepNs(ms > kForever / 1000000u ? kForever : ms * 1000000u); }

uint64_t Clock::DeadlineAfterMs(uint64_t ms) {
  uint64_t now = MonotonicNs();
  uint64_t ns = ms > kForever / 1000000u ? kForever : ms * 1000000u;
  return ns > kForever - now ? kForever : now + ns;
}

// --- SystemClock ---

uint64_t SystemClock::MonotonicNs() { return static_cast<uint64_t>(ReadClock(CLOCK_MONOTONIC)); }

int64_t SystemClock::WallNs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadClock(CLOCK_REALTIME) + wall_offset_ns_;
}

void SystemClock::SetWallNs(int64_t ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  wall_offset_ns_ = ns - ReadClock(CLOCK_REALTIME);
}

WaitResult SystemClock::Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) {
  std::unique_lock<std::mutex> lock(point.mutex_);
  // steady_clock is CLOCK_MONOTONIC on Linux, so deadlines map directly.
  using namespace std::chrono;
  while (point.sequence_ == seen) {
    if (Released(point)) return WaitResult::kTimedOut;
    if (deadline_ns == kForever) {
      point.cond_.wait(lock);
      continue;
    }
    if (MonotonicNs() >= deadline_ns) return WaitResult::kTimedOut;
    point.cond_.wait_until(lock, steady_clock::time_point(nanoseconds(deadline_ns)));
  }
  return WaitResult::kSignalled;
}

// --- ManualClock ---

ManualClock::ManualClock(int64_t wall_start_ns) : wall_offset_ns_(wall_start_ns) {}

uint64_t ManualClock::MonotonicNs() { return mono_ns_.load(); }

int64_t ManualClock::WallNs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wall_offset_ns_ + static_cast<int64_t>(mono_ns_.load());
}

void ManualClock::SetWallNs(int64_t ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  wall_offset_ns_ = ns - static_cast<int64_t>(mono_ns_.load());
}

// A waiter registers itself before it locks the point, and unregisters after it unlocked it; the
// clock locks each registered point only while holding its own mutex. A waiter therefore either
// sees the new time when it checks, or is already asleep when the clock notifies it.
WaitResult ManualClock::Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.insert(&point);
  }
  waiters_changed_.notify_all();
  WaitResult result = WaitResult::kSignalled;
  {
    std::unique_lock<std::mutex> lock(point.mutex_);
    while (point.sequence_ == seen) {
      if (Released(point) || (deadline_ns != kForever && MonotonicNs() >= deadline_ns)) {
        result = WaitResult::kTimedOut;
        break;
      }
      point.cond_.wait(lock);
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.erase(waiting_.find(&point));
  }
  waiters_changed_.notify_all();
  return result;
}

void ManualClock::WakeAll() {
  // Called with mutex_ held.
  for (WaitPoint* point : waiting_) {
    std::lock_guard<std::mutex> lock(point->mutex_);
    point->cond_.notify_all();
  }
}

void ManualClock::AdvanceNs(uint64_t ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  mono_ns_ += ns;
  WakeAll();
}

void ManualClock::SetMonotonicNs(uint64_t ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t wall = wall_offset_ns_ + static_cast<int64_t>(mono_ns_.load());
  mono_ns_ = ns;
  wall_offset_ns_ = wall - static_cast<int64_t>(ns);  // a monotonic step leaves wall time alone
  WakeAll();
}

WaitResult JumpingClock::Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) {
  if (deadline_ns != kForever && deadline_ns > MonotonicNs()) AdvanceNs(deadline_ns - MonotonicNs());
  return ManualClock::Wait(point, seen, deadline_ns);
}

size_t ManualClock::Waiters() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

bool ManualClock::WaitForWaiters(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return waiters_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [&] { return waiting_.size() >= count; });
}

// --- the installed clock ---
//
// GetClock() hands out one clock that lives as long as the process and passes every call on to
// the clock installed at that moment. A call holds the installed clock (`Hold`) for as long as it
// runs; SetClock takes the old clock away, lets go every wait inside it, and returns only when no
// call holds it any more, so the caller may destroy it then. The host's clock is never destroyed
// and needs no holding.

namespace {

std::mutex g_install_mutex;  // one SetClock at a time
std::mutex g_mutex;          // what follows
std::condition_variable g_released;
uint64_t g_generation = 0;  // counts installs
int g_holds = 0;            // calls holding the installed clock (not the host's)
int g_leaving_holds = 0;    // calls still holding a clock taken away
ReleasableWait* g_waits = nullptr;  // the waits among them
thread_local int t_holds = 0;       // holds of the calling thread

// Holds the installed clock for one call; a wait is entered in g_waits in the same step, so a
// SetClock either lets it go or comes after it.
class Hold {
 public:
  explicit Hold(ReleasableWait* wait = nullptr) : wait_(wait) {
    if (!g_clock.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    clock_ = g_clock.load(std::memory_order_acquire);
    if (!clock_) return;
    generation_ = g_generation;
    g_holds++;
    t_holds++;
    if (wait_) {
      wait_->next = g_waits;
      if (g_waits) g_waits->prev = wait_;
      g_waits = wait_;
    }
  }
  ~Hold() {
    if (!clock_) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (wait_) {
      if (wait_->prev) wait_->prev->next = wait_->next;
      else g_waits = wait_->next;
      if (wait_->next) wait_->next->prev = wait_->prev;
    }
    t_holds--;
    if (generation_ == g_generation) {
      g_holds--;
    } else {
      g_leaving_holds--;
      g_released.notify_all();
    }
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  Clock& operator*() const { return clock_ ? *clock_ : TheSystemClock(); }
  Clock* operator->() const { return &**this; }
  bool OnHostClock() const { return clock_ == nullptr; }

 private:
  ReleasableWait* wait_;
  Clock* clock_ = nullptr;
  uint64_t generation_ = 0;
};

}  // namespace

class InstalledClock : public Clock {
 public:
  uint64_t MonotonicNs() override { return Hold()->MonotonicNs(); }
  int64_t WallNs() override { return Hold()->WallNs(); }
  void SetWallNs(int64_t ns) override { Hold()->SetWallNs(ns); }

  // A wait let go because its clock was taken away is made again on the clock installed now:
  // a signal after `seen` still ends it, and its deadline is read on that clock.
  WaitResult Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    for (;;) {
      ReleasableWait wait{&point};
      Hold clock(&wait);
      if (clock.OnHostClock()) return clock->Wait(point, seen, deadline_ns);
      ReleasableWait* outer = t_wait;
      t_wait = &wait;
      const WaitResult result = clock->Wait(point, seen, deadline_ns);
      t_wait = outer;
      if (!wait.released.load(std::memory_order_acquire)) return result;
    }
  }

  // Called with g_mutex held, on taking the clock away. A waiter tests `released` with its point
  // locked, so it either sees it or is asleep when woken here.
  static void ReleaseWaits() {
    for (ReleasableWait* wait = g_waits; wait; wait = wait->next) {
      if (wait->released.exchange(true, std::memory_order_release)) continue;
      std::lock_guard<std::mutex> lock(wait->point->mutex_);
      wait->point->cond_.notify_all();
    }
  }
};

namespace {

InstalledClock& TheInstalledClock() {
  static InstalledClock* clock = new InstalledClock;  // never destroyed, as the host's clock
  return *clock;
}

}  // namespace

Clock& GetClock() { return TheInstalledClock(); }

void SetClock(Clock* clock) {
  std::lock_guard<std::mutex> install(g_install_mutex);
  std::unique_lock<std::mutex> lock(g_mutex);
  Clock* old = g_clock.load(std::memory_order_relaxed);
  if (old == clock) return;
  g_clock.store(clock, std::memory_order_release);
  g_generation++;
  g_leaving_holds += g_holds;
  g_holds = 0;
  if (!old) return;
  InstalledClock::ReleaseWaits();
  // A clock's own Wait may install another clock; its thread's holds cannot end before this does.
  const int own = t_holds;
  while (g_leaving_holds > own) {
    if (!g_released.wait_for(lock, std::chrono::seconds(10), [&] { return g_leaving_holds <= own; }))
      fprintf(stderr, "plat::SetClock: %d call(s) still inside the clock being taken away\n", g_leaving_holds - own);
  }
}

}  // namespace plat
