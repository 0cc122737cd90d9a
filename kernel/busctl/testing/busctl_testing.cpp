// Test helpers: the board's I2C controllers with busctl loaded, and a clock that runs on its own.
#include "busctl_testing.h"

#include <chrono>

#include "busctl.h"
#include "kshim/control.h"
#include "sim/i2c_controller.h"
#include "sim/irq.h"

namespace busctltest {

I2cBoard::I2cBoard() {
  for (unsigned b = 0; b < sim::I2cBus::kBuses; b++) sim::I2cController(b).Reset();
  ok_ = sim::AttachI2cControllers() && kshim::Insmod(kshim_module_busctl()) == 0;
}

I2cBoard::~I2cBoard() {
  kshim::Rmmod(kshim_module_busctl());
  for (unsigned b = 0; b < sim::I2cBus::kBuses; b++) sim::I2cController(b).Reset();
}

RunningClock::RunningClock(uint64_t step_ms) : step_ms_(step_ms) {
  plat::SetClock(&clock_);
  thread_ = std::thread([this] { Run(); });
}

RunningClock::~RunningClock() {
  stop_ = true;
  thread_.join();
  plat::SetClock(nullptr);
}

namespace {

// An I2C interrupt is asserted and not yet taken by the driver's handler.
bool InterruptComing() {
  for (int line : sim::kI2cControllerIrq)
    if (sim::Irqs().Pending(line) && !sim::Irqs().Masked(line)) return true;
  return false;
}

}  // namespace

void RunningClock::Run() {
  while (!stop_) {
    if (!clock_.WaitForWaiters(1, 20)) continue;
    if (InterruptComing()) {  // let it arrive; a step takes far less than this
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    // A handler that has taken its interrupt (masking the line) has not yet told the waiting
    // driver: let it finish first.
    for (int line : sim::kI2cControllerIrq) sim::Irqs().Synchronize(line);
    if (InterruptComing()) continue;
    clock_.AdvanceMs(step_ms_);
  }
}

}  // namespace busctltest
