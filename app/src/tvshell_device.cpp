// tvshell's display and device layer (pVDL): its stop.
#include "tvshell_device.h"

#include "VDL.h"
#include "app_trace.h"

namespace tvshell {

void DeviceStop() {
  if (!VDLRoutine.Misc) return;
  VDLRoutine.Misc->Power(1);
  APP_TRACE(1, "display layer settings saved\n");
  VDL_Final();
}

}  // namespace tvshell
