// The panel side and the picture-path functions done with register sequences: the LVDS format,
// power saving of the outputs, a PWM output, the message manager's debug switch, the MEMC mode,
// colour adjustment, noise reduction on the MPEG path, the picture read-back, and the scaler mode
// with the memory-bandwidth saving it drives.
#include <atomic>

#include "client.h"
#include "display/frame_rate.h"

namespace {

// Power saving: the last requested state and the registers it overwrote.
uint8_t g_saveEnergy = 0;
uint8_t g_savedPage10[4] = {};  // page 0x10 registers 3, 4, 0x14, 0x2D
uint8_t g_savedPage20AE = 0;
uint8_t g_saved80_62 = 0;
// Position i here belongs to g_savedPage10[i]. Saving and restoring both walk this list, so a
// change of order or length must be made in both arrays and both loops.
const uint8_t kPage10Registers[4] = {0x03, 0x04, 0x14, 0x2D};

// The scaler mode's flags: 0x01 noise reduction lowered, 0x02 the scaler's pages 0x29 and 0x28,
// 0x08 dynamic contrast off, 0x10 pages 0 and 0x17. Set and read under the display lock.
uint8_t g_scalerMode = 0;

// The registers the bandwidth saving changes, as they were the first time it acted.
struct BandwidthSnapshot {
  // Set once and not cleared in this code. Later calls compute from these first values and not
  // from the current registers, so repeated savings do not add up.
  bool taken = false;
  uint8_t nr39, nr20;                                          // logical page 0x1A indirect
  uint8_t page0Reg8, page0Reg10;                               // logical page 0
  uint8_t s00, s02, s15, s16, s11, s1C;                        // logical page 0x29 indirect
  uint8_t t21, t22, t1D;                                       // logical page 0x28 indirect
  uint8_t u3F;                                                 // logical page 0x17 indirect
};
BandwidthSnapshot g_snapshot;

// The main picture timings (the 1080i family) for which the saving acts.
bool SavesBandwidth(uint32_t signal) { return signal == 0x20014 || signal == 0x20017 || signal == 0x20019; }

// Needs the display lock, because each page selection must hold until the reads after it are done.
// It leaves logical page 0x17 selected, so the caller has to select its own page next.
void TakeSnapshot() {
  BandwidthSnapshot& s = g_snapshot;
  kdSetVyroLogicalPage(0x1A);
  s.nr39 = kdReadIndexPort(0x39);
  s.nr20 = kdReadIndexPort(0x20);
  kdSetVyroLogicalPage(0);
  s.page0Reg8 = kdReadReg(0x08);
  s.page0Reg10 = kdReadReg(0x10);
  kdSetVyroLogicalPage(0x29);
  s.s00 = kdReadIndexPort(0x00);
  s.s02 = kdReadIndexPort(0x02);
  s.s15 = kdReadIndexPort(0x15);
  s.s16 = kdReadIndexPort(0x16);
  s.s11 = kdReadIndexPort(0x11);
  s.s1C = kdReadIndexPort(0x1C);
  kdSetVyroLogicalPage(0x28);
  s.t21 = kdReadIndexPort(0x21);
  s.t22 = kdReadIndexPort(0x22);
  s.t1D = kdReadIndexPort(0x1D);
  kdSetVyroLogicalPage(0x17);
  s.u3F = kdReadIndexPort(0x3F);
  s.taken = true;
}

}  // namespace

namespace panelhost {

std::atomic<uint8_t> g_debugFlag{0};

}  // namespace panelhost

// Brings the registers in line with g_scalerMode. Each flag has a branch that saves and one that
// puts the snapshot back, so one call can switch some parts down and others up.
void MiscSetSaveBandwidth(void) {
  CLIENT_TRY
  TIPQDynam* dci = LookUp<TIPQDynam>("hyx.quality.dci", "get hyx.device.dci failed");
  if (!dci) return;
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager", "get hyx.device.sourcemanager failed");
  if (!sourceManager) return;
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  if (!device) return;
  const uint32_t signal = device->GetSignal();
  // For another device or timing the registers stay untouched. The mode remains in g_scalerMode
  // and is used by the next call that passes this test.
  if (device->GetDeviceID() != DEVICE_MPEG || !SavesBandwidth(signal)) return;
  // VexoSetScalerMode already holds this lock when it calls, so the lock must let the same thread
  // take it again. It stays held through the hyxSleep calls below.
  TVexoSemAutoLock lock;
  // Must come before the first write, or the snapshot would record the lowered values as the ones
  // to restore.
  if (!g_snapshot.taken) TakeSnapshot();
  const BandwidthSnapshot& s = g_snapshot;
  const uint8_t m = g_scalerMode;

  // Noise reduction of the MPEG path.
  kdSetVyroLogicalPage(0x1A);
  if (m & 0x01) {
    uint8_t value = 0;
    // With flag 0x10 also set the register gets 0. Otherwise the saved value is masked by frame
    // rate: a saved 0x37 becomes 0x14 at 50 or 25 Hz and 0x12 at other rates.
    if (!(m & 0x10)) {
      const uint32_t hz = FrameRateMaptoOrig(device->GetFramerate());
      value = uint8_t(s.nr39 & ((hz == 50 || hz == 25) ? 0x14 : 0x12));
    }
    kdWriteIndexPort(0x39, value);
    kdSetVyroLogicalPage(0);
    kdSetVyroLogicalPage(0x1A);
    kdWriteIndexPort(0x20, 0);
  } else {
    // Flag 0x10 alone clears bit 1 of the saved value, so 0x37 becomes 0x35; without it the saved
    // value goes back whole.
    kdWriteIndexPort(0x39, (m & 0x10) ? uint8_t(s.nr39 & 0xFD) : s.nr39);
    kdSetVyroLogicalPage(0);
    kdSetVyroLogicalPage(0x1A);
    kdWriteIndexPort(0x20, s.nr20);
  }

  // Dynamic contrast.
  dci->SetLevel((m & 0x08) ? 0 : 0xFF);

  // The scaler's pages 0x29 and 0x28.
  kdSetVyroLogicalPage(0x29);
  // Saving writes 1 to register 0x12, waits, then clears bits 7 and 5 of 0x2E. The other branch
  // runs the opposite way: saved values first, then the two bits set, the wait, and 0x12 back to
  // 0. Keep the two sequences mirrored.
  if (m & 0x02) {
    kdWriteIndexPort(0x12, 1);
    hyxSleep(40);
    kdWriteMaskIndexPort(0x2E, 0xA0, 0x00);
  } else {
    kdWriteIndexPort(0x00, s.s00);
    kdWriteIndexPort(0x02, s.s02);
    kdWriteIndexPort(0x15, s.s15);
    kdWriteIndexPort(0x16, s.s16);
    kdWriteIndexPort(0x11, s.s11);
    kdWriteIndexPort(0x1C, s.s1C);
    kdSetVyroLogicalPage(0x28);
    kdWriteIndexPort(0x21, s.t21);
    kdWriteIndexPort(0x22, s.t22);
    kdWriteIndexPort(0x1D, s.t1D);
    // Page 0x28 was selected for three registers, so 0x29 has to be selected again or the writes
    // to 0x2E and 0x12 would land on the wrong page.
    kdSetVyroLogicalPage(0x29);
    kdWriteMaskIndexPort(0x2E, 0xA0, 0xA0);
    hyxSleep(40);
    kdWriteIndexPort(0x12, 0);
  }

  // Pages 0 and 0x17.
  kdSetVyroLogicalPage(0);
  if (m & 0x10) {
    // Counted from the snapshot, so a saved 0x20 gives 0x1E however often the mode is set.
    kdWriteReg(0x08, uint8_t(s.page0Reg8 - 2));
    kdWriteMask(0x10, 0x80, 0x80);
    kdSetVyroLogicalPage(0x17);
    kdWriteMaskIndexPort(0x3F, 0x60, 0x00);
  } else {
    kdWriteReg(0x08, s.page0Reg8);
    // The mask restores the upper four bits; the lower four keep their current value. The saving
    // branch changes bit 7 alone.
    kdWriteMask(0x10, 0xF0, s.page0Reg10);
    kdSetVyroLogicalPage(0x17);
    kdWriteIndexPort(0x3F, s.u3F);
  }
  CLIENT_CATCH("MiscSetSaveBandwidth")
}

void VexoSetScalerMode(int, uint32_t mode) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetScalerMode");
  TVexoSemAutoLock lock;
  // The low byte replaces all flags at once. Mode 0x03 lowers noise reduction and the scaler's
  // pages and restores the other two parts; mode 0 restores everything.
  g_scalerMode = uint8_t(mode);
  MiscSetSaveBandwidth();
  CLIENT_CATCH("VexoSetScalerMode")
}

void VexoSetLVDS(int, uint32_t state, uint32_t outputFlag) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetLVDS");
  TVexoSemAutoLock lock;
  kdSetPage(0x10);
  // Bit 7 is set when the low byte of outputFlag is 0 and cleared otherwise. This is done before
  // the handler is looked up, so it happens even if there is no handler.
  kdWriteMask(0xB0, 0x80, uint8_t(outputFlag) == 0 ? 0x80 : 0x00);
  TIHXDHandler* handler = LookUp<TIHXDHandler>("hyx.hxdhandler");
  if (!handler) return;
  // Stays 0 when there is no module service, and WriteModule is then called with module 0.
  uint32_t module = 0;
  if (panelhost::g_moduleService) panelhost::g_moduleService->GetDwordValue("dwLVDSFormatID", &module);
  handler->WriteModule(module, uint8_t(state));
  CLIENT_CATCH("VexoSetLVDS")
}

void VexoSetLVDSLevel(uint32_t) {}

void VexoSetSaveEnergy(int, uint32_t on) {
  CLIENT_TRY
  const uint8_t state = uint8_t(on);
  TVexoSemAutoLock lock;  // guards the state too: two callers never both switch
  // A repeated state stops before any register is read. A second identical request to save would
  // otherwise store the values written by the first, and switching back would restore those. As
  // the state starts at 0, an early request for 0 never writes the still empty saved bytes.
  if (state == g_saveEnergy) return;
  g_saveEnergy = state;
  if (state) {
    kdSetPage(0x10);
    // All four registers are read before the first is overwritten; the same holds for 0xAE and
    // 0x62 on their pages below.
    for (int i = 0; i < 4; i++) g_savedPage10[i] = kdReadReg(kPage10Registers[i]);
    kdWriteReg(0x03, 0xFF);
    kdWriteReg(0x04, 0x00);
    kdWriteReg(0x14, 0x00);
    kdWriteReg(0x2D, 0x00);
    kdSetPage(0x20);
    g_savedPage20AE = kdReadReg(0xAE);
    kdWriteReg(0xAE, 0xFF);
    kdSetPage(0x80);
    g_saved80_62 = kdReadReg(0x62);
    kdWriteReg(0x62, 0xFF);
    kdSetVyroLogicalPage(0x2B);
    // This bit is not saved: it is set here and simply cleared in the other branch.
    kdWriteLogicalMask(0x18, 0x01, 0x01);
  } else {
    kdSetPage(0x10);
    for (int i = 0; i < 4; i++) kdWriteReg(kPage10Registers[i], g_savedPage10[i]);
    kdSetPage(0x20);
    kdWriteReg(0xAE, g_savedPage20AE);
    kdSetPage(0x80);
    kdWriteReg(0x62, g_saved80_62);
    kdSetVyroLogicalPage(0x2B);
    kdWriteLogicalMask(0x18, 0x01, 0x00);
  }
  CLIENT_CATCH("VexoSetSaveEnergy")
}

int32_t VexoSetPWMOnOff(uint32_t on) {
  CLIENT_TRY
  TVexoSemAutoLock lock;
  // Sets or clears bit 15 under its mask and leaves the other bits alone. Just the low byte of on
  // counts, so 0x100 switches off.
  kdWriteVeltraRegisterMask(2, 0x1B000066, 0x8000, uint8_t(on) ? 0x8000 : 0);
  return 0;
  CLIENT_CATCH_RETURN("VexoSetPWMOnOff", 0)
}

void VexoSetDebug(int, uint32_t on) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetDebug");
  TIMessageManager* messageManager = LookUp<TIMessageManager>("hyx.messagemanager");
  // Without the message manager the flag is left as it was, so the flag and the manager change
  // together. A non-zero flag makes VexoVeltraProDisplayEnable return without acting.
  if (!messageManager) return;
  messageManager->SetDebug(uint8_t(on));
  panelhost::g_debugFlag = uint8_t(on);
  CLIENT_CATCH("VexoSetDebug")
}

void VexoSetMEMCMode(int, uint32_t mode) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMEMCMode");
  TVexoSemAutoLock lock;
  SetMEMCMode(mode);
  CLIENT_CATCH("VexoSetMEMCMode")
}

void VexoSetOSDExcludeRegion(int, uint32_t, uint32_t) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetOSDExcludeRegion");
  TVexoSemAutoLock lock;
  CLIENT_CATCH("VexoSetOSDExcludeRegion")
}

// values must point to at least eight bytes, as both branches read indexes 0 to 7; null returns at
// once.
void VexoSetColorAdjust(int, uint32_t set, const uint8_t* values) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetColorAdjust");
  if (!values) return;
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x19);
  if (uint8_t(set) == 0) {
    // Set 0 is split over two register ranges: byte 0 gives just its low three bits to 0xBA, bytes
    // 1 to 3 go to 0xBB to 0xBD, and bytes 4 to 7 go to 0x38 to 0x3B. Any other set uses 0x40 to
    // 0x47 in order.
    kdWriteMaskIndexPort(0xBA, 0x07, values[0]);
    for (uint8_t i = 1; i < 4; i++) kdWriteIndexPort(uint8_t(0xBA + i), values[i]);
    for (uint8_t i = 4; i < 8; i++) kdWriteIndexPort(uint8_t(0x38 + i - 4), values[i]);
  } else {
    for (uint8_t i = 0; i < 8; i++) kdWriteIndexPort(uint8_t(0x40 + i), values[i]);
  }
  CLIENT_CATCH("VexoSetColorAdjust")
}

void VexoSetNR(int, uint32_t level) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetNR");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager", "get hyx.device.sourcemanager failed");
  if (!sourceManager) return;
  TVexoSemAutoLock lock;
  TIDevice* main = sourceManager->GetOuputDevice(OUTPUT_MP);
  TIDevice* sub = sourceManager->GetOuputDevice(OUTPUT_PIP);
  const bool mainMPEG = main && main->GetDeviceID() == DEVICE_MPEG;
  const bool subMPEG = sub && sub->GetDeviceID() == DEVICE_MPEG;
  // The main picture has its register on page 0x1A and the second picture on 0x1B; both are
  // written if both show the MPEG path. MiscSetSaveBandwidth writes the same register of page 0x1A
  // from its snapshot, so the later of the two calls decides.
  if (mainMPEG) {
    kdSetVyroLogicalPage(0x1A);
    kdWriteIndexPort(0x39, uint8_t(level));
  }
  if (subMPEG) {
    kdSetVyroLogicalPage(0x1B);
    kdWriteIndexPort(0x39, uint8_t(level));
  }
  CLIENT_CATCH("VexoSetNR")
}

void VexoGetPicture(int, TVexoPictureSetting* picture) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetPicture");
  if (!picture) return;
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x0E);
  picture->ucSaturation = kdReadIndexPort(0x06);
  CLIENT_LOG(HYX_LOG_FINEST, "pictureSetting->ucSaturation = %X\n", unsigned(picture->ucSaturation));
  // Bits 4 and 5 of register 0x09 become bits 8 and 9 of the hue: 0x20 there and 0x45 in register
  // 0x08 give 0x245.
  picture->ucHue = uint16_t((kdReadIndexPort(0x09) & 0x30) << 4 | kdReadIndexPort(0x08));
  CLIENT_LOG(HYX_LOG_FINEST, "pictureSetting->ucHue = %X\n", unsigned(picture->ucHue));
  kdSetVyroLogicalPage(0x14);
  picture->ucSharpness = kdReadIndexPort(0x1C);
  CLIENT_LOG(HYX_LOG_FINEST, "pictureSetting->ucSharpness = %X\n", unsigned(picture->ucSharpness));
  kdSetVyroLogicalPage(0x19);
  // The two low bits of register 0x30 become bits 8 and 9: 0x02 and 0x10 give 0x210.
  picture->ucBrightness = uint16_t((kdReadIndexPort(0x30) & 0x03) << 8 | kdReadIndexPort(0x33));
  CLIENT_LOG(HYX_LOG_INFO, "pictureSetting->ucBrightness = %X\n", unsigned(picture->ucBrightness));
  // One high bit here, so the contrast ranges from 0 to 0x1FF.
  picture->ucContrast = uint16_t((kdReadIndexPort(0x34) & 0x01) << 8 | kdReadIndexPort(0x37));
  CLIENT_LOG(HYX_LOG_FINEST, "pictureSetting->ucContrast = %X\n", unsigned(picture->ucContrast));
  CLIENT_CATCH("VexoGetPicture")
}
