// The second CPU as tests and benchmarks of its users find it on the simulated board: the firmware
// model running behind slavebridge (loaded with the board's regions) and the register map. No test
// framework here, so benchmarks bring the same board.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/slave_cpu.h"

namespace tvtest {

// Brings the firmware up on `chip_register` and loads the driver; false at the first step that
// fails. The Utility library's channel is opened by the caller (Corv_Util_CPUComm_Init).
bool BringSecondCpu(std::unique_ptr<sim::SlaveCpu>* cpu, uint16_t chip_register);
// Closes the channel, unloads the driver and stops the firmware (whatever of it is up).
void DownSecondCpu(std::unique_ptr<sim::SlaveCpu>* cpu);

}  // namespace tvtest
