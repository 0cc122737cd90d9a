// Stand-ins of the application calls tvshell's main makes, until the start-up, system status,
// power-on mode and factory settings work lands in App/. Each does the least main needs.
#include <cstdio>
#include <mutex>

#include "APP_factory.h"
#include "APP_system.h"
#include "Utility.h"
#include "app_trace.h"
#include "tvshell_device.h"

namespace {
std::mutex g_status_mutex;
uint32_t g_system_status = APP_SYS_STATUS_STARTUP;  // set from program start
}  // namespace

extern "C" {

int APP_SYS_Init(AppInitParam* param) {
  if (!param) {
    APP_TRACE(-1, "NULL pointer!!!\n");
    return -1;
  }
  std::printf("\nARIB APP version=1.0.0\n");
  debug_init(1);
  // The toolkit's first start-up phase starts the display layer.
  tvshell::DeviceStart();
  return 0;
}

void APP_SYS_ClearSystemStatus(uint32_t bit) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  if (g_system_status & bit) {
    g_system_status &= ~bit;
  } else {
    APP_TRACE(1, "\n ALERT: System status is wrong[%x]! \n", g_system_status);
  }
  APP_TRACE(1, "System status = %x  \n", g_system_status);
}

int APP_SYS_IsServiceMode(void) { return 0; }

uint32_t APP_SYS_UI_Flag_Get(void) { return 0; }

void APP_SYS_CheckKeyFlowRoutine(void) {}

int APP_FAC_GetAgingMode(uint8_t* out) {
  if (!out) return -1;
  *out = 0;
  return 0;
}

}  // extern "C"
