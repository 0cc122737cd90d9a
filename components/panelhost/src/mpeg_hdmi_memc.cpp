// Settings handed to one component each: the data-broadcast graphics of the MPEG video path, the
// HDMI input's callbacks (a hot-plug handler given before start-up is kept for VexoClientInit),
// and the motion-compensation mode of the MEMC quality item.
#include "client.h"
#include "display/quality.h"

namespace panelhost {
TVexoHotPlugHandler g_pendingHotPlug = nullptr;
}  // namespace panelhost

namespace {

// Looks the MPEG path up, then makes one call under the display lock.
template <class Call>
void WithMPEG(Call call) {
  TIDeviceMPEG* mpeg = LookUp<TIDeviceMPEG>("hyx.device.mpeg");
  if (!mpeg) return;
  TVexoSemAutoLock lock;
  call(mpeg);
}

}  // namespace

void VexoSetMHEGOSDPlane(uint32_t plane) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMHEGOSDPlane");
  WithMPEG([&](TIDeviceMPEG* mpeg) { mpeg->SetMHEGOSDPlane(uint8_t(plane)); });
  CLIENT_CATCH("VexoSetMHEGOSDPlane")
}

void VexoSetMHEGOSDAddr(int, uint32_t address) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMHEGOSDAddr");
  WithMPEG([&](TIDeviceMPEG* mpeg) { mpeg->SetMHEGOSDAddr(address >> 4); });  // in 16-byte units
  CLIENT_CATCH("VexoSetMHEGOSDAddr")
}

void VexoMHEGOnOff(int, uint32_t on) {
  CLIENT_TRY
  CVEXOInOut trace("VexoMHEGOnOff");
  WithMPEG([&](TIDeviceMPEG* mpeg) { mpeg->SetMHEGOnOff(uint8_t(on)); });
  CLIENT_CATCH("VexoMHEGOnOff")
}

void VexoBMLOnOff(int, uint32_t on) {
  CLIENT_TRY
  CVEXOInOut trace("VexoMHEGOnOff");
  WithMPEG([&](TIDeviceMPEG* mpeg) { mpeg->SetBMLOnOff(uint8_t(on)); });
  CLIENT_CATCH("VexoBMLOnOff")
}

// OSD planes 0 to 3 keep their buffer address in logical pages 7, 9, 10 and 11, as a 24-bit number
// of 16-byte units in registers 10 (high), 9 and 8 (low). Registers are read under the display
// lock, so another thread's page selection cannot come between.
uint32_t VexoGetMHEGOSDAddr(uint32_t plane) {
  static const uint8_t kPages[4] = {7, 9, 10, 11};
  if (plane > 3) return 0;
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(kPages[plane]);
  const uint32_t high = kdReadLogicalReg(10), middle = kdReadLogicalReg(9), low = kdReadLogicalReg(8);
  return ((high * 256 + middle) * 256 + low) * 16;
}

void VexoSetHDMIHotPlug(TVexoHotPlugHandler handler) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetHDMIHotPlug");
  if (!panelhost::g_moduleService) {
    panelhost::g_pendingHotPlug = handler;
    return;
  }
  if (TIDeviceHDMI* hdmi = LookUp<TIDeviceHDMI>("hyx.device.hdmi")) hdmi->kdSetHDMIHotPlugHandler(handler);
  CLIENT_CATCH("VexoSetHDMIHotPlug")
}

// A handler given before start-up is not kept (the callers install both after VexoClientInit):
// its lookup fails and is logged.
void VexoSetHDMIEQToggle(TVexoEQToggleHandler handler) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetHDMIEQToggle");
  if (TIDeviceHDMI* hdmi = LookUp<TIDeviceHDMI>("hyx.device.hdmi")) hdmi->kdSetHDMIEQToggleHandler(handler);
  CLIENT_CATCH("VexoSetHDMIEQToggle")
}

void SetMEMCMode(uint32_t mode) {
  CLIENT_TRY
  TIPQDynam* memc = LookUp<TIPQDynam>("hyx.quality.memc", "Can not get module hyx.quality.memc");
  if (!memc) return;
  CLIENT_LOG(HYX_LOG_INFO, "SetMEMCMode:%d\n", int(mode));
  memc->Write(0, mode);
  CLIENT_CATCH("SetMEMCMode")
}

void VexoSetMEMCLevel(uint32_t mode) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMEMCMode");
  TVexoSemAutoLock lock;
  SetMEMCMode(mode);
  CLIENT_CATCH("VexoSetMEMCLevel")
}
