// The second CPU as the A/V core's tests and benchmarks find it: the firmware model running behind
// slavebridge (loaded with the board's regions), the register map, and the Utility library's
// channel open. No test framework here, so the benchmarks bring the same board.
#pragma once

#include <memory>

#include "sim/slave_cpu.h"

namespace avtest {

// Brings the firmware and the channel up on `chip_register`; false at the first step that fails.
bool BringFirmware(std::unique_ptr<sim::SlaveCpu>* cpu, uint16_t chip_register);
// Closes the channel, unloads the driver and stops the firmware (whatever of it is up).
void DownFirmware(std::unique_ptr<sim::SlaveCpu>* cpu);

}  // namespace avtest
