// What the firmware update calls beyond its store, answered as on a normal start (the fuzz target
// only restores the store).
#include <cstdint>

#include "APP_power.h"
#include "APP_system.h"
#include "InOut.h"

extern "C" {
int32_t APP_SYS_GetPowerOnMode(void) { return 0; }
const char* APP_SYS_GetKernelVersion(void) { return ""; }
const char* APP_SYS_GetMCUVersion(void) { return ""; }
int InOut_Ioctl(unsigned int, void*) { return -1; }
}
