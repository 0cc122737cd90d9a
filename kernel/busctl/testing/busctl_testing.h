// Test helpers for code that talks to the I2C buses: the board's controllers with the driver
// loaded, and a clock that moves on whenever the code under test sleeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/clock.h"

namespace busctltest {

// The three controllers reset and attached, busctl loaded; unloaded again by the destructor.
// Faults and logs of the controllers are cleared both ways.
class I2cBoard {
 public:
  I2cBoard();
  ~I2cBoard();
  I2cBoard(const I2cBoard&) = delete;
  I2cBoard& operator=(const I2cBoard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// A manual clock, installed for the object's lifetime, that runs on by itself: whenever a thread
// waits on it and no I2C interrupt is on its way to the driver (asserted and not yet taken, or being
// handled), it moves `step_ms` on. Sleeps of the code under test pass at once; a step of the bus
// driver never times out while its interrupt is still coming.
class RunningClock {
 public:
  explicit RunningClock(uint64_t step_ms = 5);
  ~RunningClock();
  RunningClock(const RunningClock&) = delete;
  RunningClock& operator=(const RunningClock&) = delete;
  plat::ManualClock& clock() { return clock_; }

 private:
  void Run();
  plat::ManualClock clock_;
  uint64_t step_ms_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace busctltest
