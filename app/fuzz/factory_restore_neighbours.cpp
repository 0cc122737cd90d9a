// What the factory store calls outside itself, answered as a set with nothing attached, for the
// settings-restore fuzz target (it links the store without the modules around it).
#include "APP_factory.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "InOut.h"
#include "VDL.h"

// Notifications are answered by the user store's fakes (tests/config_fakes.cpp), linked beside.
extern "C" {
int APP_FAC_InitMacAddr(void) { return 0; }
int APP_FAC_RestoreMacAddr(void) { return 0; }
int APP_Power_SetPowerOnMode(uint32_t) { return 0; }
int InOut_Ioctl(unsigned int, void*) { return 0; }
VDL_RESULT VDL_Power(uint32_t) { return VDL_OK; }
}
