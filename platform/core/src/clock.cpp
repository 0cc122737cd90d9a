#include "platform/clock.h"

#include <time.h>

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
      if (deadline_ns != kForever && MonotonicNs() >= deadline_ns) {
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

Clock& GetClock() {
  Clock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : TheSystemClock();
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace plat
