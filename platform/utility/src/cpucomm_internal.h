// The two ways of the two-CPU calls: the in-process routine table (cpucomm.cpp) and the driver
// (cpucomm_driver.cpp).
#pragma once

#include <cstdint>

namespace cpucomm {

// Runs the routine installed under the name of `id` (the slave-call thread of the driver way);
// false when none is installed.
bool RunInstalled(uint32_t id, const uint32_t* args, uint32_t* results);

// The driver way. DriverOpen: false when the board has no /dev/cpu_comm in this process.
bool DriverOpen();
void DriverClose();
int DriverCall(uint32_t id, const uint32_t* args, uint32_t* results);
void* DriverMalloc(unsigned int size);
bool DriverFree(void* address);
void* DriverShareInfo(unsigned int* length);
void* DriverSingleInfo(uint32_t id, unsigned int size, void* base);
int DriverReset(int on);

}  // namespace cpucomm
