// The one clock of the system: monotonic time, wall time, sleeping and timed waits.
//
// Intervals use monotonic time. The wall clock is the set's own: broadcast time (TOT) sets it
// through SetWallNs, which never touches the host's clock. Tests install a ManualClock and move
// time by hand; every sleep and timed wait of the system then follows manual time. Taking a clock
// away (SetClock) lets go the threads waiting in it before it may be destroyed.
//
// Timed waits go through a WaitPoint, a place where threads wait for a signal or a deadline:
//
//   uint64_t seen = point.Sequence();     // 1. read the sequence
//   if (condition) ...                    // 2. test the condition (under the caller's own lock)
//   clock.Wait(point, seen, deadline_ns); // 3. wait; a Signal() after step 1 is never missed
//
// and whoever changes the condition calls point.Signal() afterwards.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace plat {

class InstalledClock;

class WaitPoint {
 public:
  uint64_t Sequence();
  void Signal();  // wakes every thread waiting at this point

 private:
  friend class SystemClock;
  friend class ManualClock;
  friend class InstalledClock;
  std::mutex mutex_;
  std::condition_variable cond_;
  uint64_t sequence_ = 0;
};

enum class WaitResult { kSignalled, kTimedOut };

class Clock {
 public:
  static constexpr uint64_t kForever = UINT64_MAX;

  virtual ~Clock() = default;
  virtual uint64_t MonotonicNs() = 0;
  virtual int64_t WallNs() = 0;  // nanoseconds since 1970-01-01 00:00:00 UTC
  virtual void SetWallNs(int64_t ns) = 0;
  // Waits until `point` is signalled after `seen` was read, or monotonic time reaches
  // `deadline_ns` (kForever: no deadline).
  virtual WaitResult Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) = 0;

  uint64_t MonotonicMs() { return MonotonicNs() / 1000000u; }
  int64_t WallSeconds() { return WallNs() / 1000000000; }
  void SleepMs(uint64_t ms);
  void SleepNs(uint64_t ns);
  // Monotonic deadline `ms` from now (saturating).
  uint64_t DeadlineAfterMs(uint64_t ms);
};

// The host's clocks: CLOCK_MONOTONIC, and CLOCK_REALTIME plus the offset SetWallNs established.
class SystemClock : public Clock {
 public:
  uint64_t MonotonicNs() override;
  int64_t WallNs() override;
  void SetWallNs(int64_t ns) override;
  WaitResult Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override;

 private:
  std::mutex mutex_;
  int64_t wall_offset_ns_ = 0;
};

// Time that moves only when a test moves it. Monotonic time starts at 0; wall time at the value
// given (default 2011-01-01 00:00:00 UTC) and moves with it.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t wall_start_ns = 1293840000LL * 1000000000LL);
  uint64_t MonotonicNs() override;
  int64_t WallNs() override;
  void SetWallNs(int64_t ns) override;
  WaitResult Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override;

  void AdvanceMs(uint64_t ms) { AdvanceNs(ms * 1000000u); }
  void AdvanceNs(uint64_t ns);
  // Moves monotonic time to an absolute value; moving it backwards is allowed (a clock step).
  void SetMonotonicNs(uint64_t ns);
  // Threads currently blocked in Wait (or sleeping) on this clock.
  size_t Waiters();
  // Blocks (in real time, up to timeout_ms) until at least `count` threads wait on this clock.
  bool WaitForWaiters(size_t count, int timeout_ms = 5000);

 private:
  void WakeAll();

  std::mutex mutex_;
  std::condition_variable waiters_changed_;
  std::atomic<uint64_t> mono_ns_{0};  // read without mutex_ (waiters hold a point's lock)
  int64_t wall_offset_ns_;  // wall = wall_offset + monotonic
  std::multiset<WaitPoint*> waiting_;
};

// A manual clock whose waits move monotonic time on to their deadline as they start: every sleep
// passes at once and in order (tools that replay a recording, fuzz targets).
class JumpingClock : public ManualClock {
 public:
  using ManualClock::ManualClock;
  WaitResult Wait(WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override;
};

// The clock the system uses. GetClock() is one object for the life of the process that passes each
// call on to the clock installed at that moment, so a reference to it may be kept across a swap.
// SetClock(nullptr) goes back to the host clock. SetClock takes the old clock away safely: every
// wait inside it is let go and made again on the new clock (a signal still ends it; its deadline
// is read on the new clock, so a manual-time deadline has long passed on the host's), and SetClock
// returns only when no call is inside the old clock any more, so it may be destroyed then. A clock
// of one's own lets its waits go if they end in a SystemClock or ManualClock wait at the same point.
// GetClock() is never the installed object itself: a test moves time through its own ManualClock.
Clock& GetClock();
void SetClock(Clock* clock);

// Installs a ManualClock for the lifetime of the object (tests).
class ScopedManualClock {
 public:
  explicit ScopedManualClock(int64_t wall_start_ns = 1293840000LL * 1000000000LL)
      : clock_(wall_start_ns) {
    SetClock(&clock_);
  }
  ~ScopedManualClock() { SetClock(nullptr); }
  ManualClock& operator*() { return clock_; }
  ManualClock* operator->() { return &clock_; }

 private:
  ManualClock clock_;
};

}  // namespace plat
