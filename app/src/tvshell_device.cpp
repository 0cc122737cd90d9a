// tvshell's devices: the display and device layer (pVDL) and the board's I2C side under it.
#include "tvshell_device.h"

#include <atomic>

#include "APP_system.h"
#include "VDL.h"
#include "app_trace.h"
#include "Utility.h"
#include "busctl_board.h"
#include "screenout_board.h"
#include "tvshell_main.h"

namespace tvshell {

namespace {
std::atomic<bool> g_started{false};
void TickCallback(uintptr_t) { DeviceTick(); }
}  // namespace

void DeviceStart() {
  if (g_started) return;
  if (BusctlBoardUp("tvshell") != 0) {
    APP_TRACE(-1, "the I2C buses are not up: no tuner, no sound chip\n");
    return;
  }
  // The display components open the video display driver's node.
  if (ScreenoutBoardUp("tvshell") != 0) APP_TRACE(-1, "the video display driver is not up\n");
  // The toolkit's first start-up phase fills the whole record from the system record; until it
  // lands only the panel type is known here.
  VDLStartParam param = {};
  param.PanelType = static_cast<uint32_t>(g_InitParam.PanelTypeIndex);
  const VDL_RESULT r = VDLRoutine.Init(&param);
  if (r != VDL_OK) APP_TRACE(-1, "display layer start-up: %u\n", static_cast<unsigned>(r));
  g_started = true;
  Corv_Util_EventTimer_AddCallback(TickCallback, 0, 1000, 1);
  AtStop(DeviceStop);
}

void DeviceTick() {
  if (g_started && VDLRoutine.Misc) VDLRoutine.Misc->BGService();
}

void DeviceStop() {
  if (!g_started || !VDLRoutine.Misc) return;
  VDLRoutine.Misc->Power(1);
  APP_TRACE(1, "display layer settings saved\n");
  VDL_Final();
  ScreenoutBoardDown();
}

}  // namespace tvshell
