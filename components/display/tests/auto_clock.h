// A manual platform clock on which every wait with a deadline ends at once, time jumping to the
// deadline: sleeps and polling waits of the code under test pass instantly and deterministically.
#pragma once

#include "platform/clock.h"

namespace displaytest {

class AutoClock : public plat::ManualClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    const uint64_t now = MonotonicNs();
    if (deadline_ns != kForever && deadline_ns > now) AdvanceNs(deadline_ns - now);
    return plat::ManualClock::Wait(point, seen, deadline_ns);
  }
};

// Installs an AutoClock for the life of the object.
class ScopedAutoClock {
 public:
  ScopedAutoClock() { plat::SetClock(&clock_); }
  ~ScopedAutoClock() { plat::SetClock(nullptr); }
  AutoClock* operator->() { return &clock_; }

 private:
  AutoClock clock_;
};

}  // namespace displaytest
