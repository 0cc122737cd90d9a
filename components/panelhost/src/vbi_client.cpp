// The blanking-interval entries: the slicer's start, stop and reset bits and buffer addresses on
// the output's register page, the caption, teletext and VPS slicers of "hyx.vbi", the line
// switch, and the raw wide-screen-signalling bytes of the main picture's analog input. The slicer
// entries hold the display lock only around the component call.
#include <string.h>

#include "client.h"
#include "display/vbi.h"

namespace {

// The register page of an output's slicer: 0 the main picture, 3 the sub picture.
uint8_t SlicerPage(uint32_t sub) { return uint8_t(sub) == 0 ? 0 : 3; }

// The caption slicer's own buffer: the caller gets at most its length of it.
constexpr uint32_t kCaptionBytes = 80;
constexpr uint32_t kVPSBytes = 13;

TIVBI* Slicer(const char* name) { return LookUp<TIVBI>(name); }

}  // namespace

// ------------------------------------------------------------------ registers

void VexoVBIOnOff(int, uint32_t) {}

uint32_t VexoGetVBIMode(int) { return 0; }

void VexoResetVBI(int handle, uint32_t sub) {
  // Each write takes the display lock itself: the reset bit is pulsed with the lock free between.
  VexoWriteRegister(handle, SlicerPage(sub), 175, 2, 2);
  VexoWriteRegister(handle, SlicerPage(sub), 175, 2, 0);
}

void VexoStartVBI(int handle, uint32_t sub) {
  TVexoSemAutoLock lock;
  VexoWriteRegister(handle, SlicerPage(sub), 169, 4, 4);
}

void VexoStopVBI(int handle, uint32_t sub) {
  TVexoSemAutoLock lock;
  VexoWriteRegister(handle, SlicerPage(sub), 169, 4, 0);
}

uint32_t VexoGetVBIOffset(uint32_t sub, uint32_t* offset) {
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(SlicerPage(sub));
  const uint32_t r185 = kdReadLogicalReg(185), r187 = kdReadLogicalReg(187), r188 = kdReadLogicalReg(188);
  if (offset) *offset = (((r185 & 0x30) << 12) | (r187 << 8) | r188) << 4;
  return 0;
}

uint32_t VexoGetVBIAddr(uint32_t sub, uint32_t* first, uint32_t* second) {
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(SlicerPage(sub));
  const uint32_t r172 = kdReadLogicalReg(172), r173 = kdReadLogicalReg(173), r174 = kdReadLogicalReg(174);
  const uint32_t r180 = kdReadLogicalReg(180), r181 = kdReadLogicalReg(181), r182 = kdReadLogicalReg(182);
  if (first) *first = (r172 << 20) | (r173 << 12) | (r174 << 4);
  if (second) *second = (((r180 & 0x30) << 12) | (r181 << 8) | r182) << 4;
  return 0;
}

// ------------------------------------------------------------------ slicers

void VexoEnableVBI(int, uint32_t flag) {
  CLIENT_TRY
  TIVBI* caption = Slicer("hyx.vbi.vbicc");
  if (!caption) return;
  TVexoSemAutoLock lock;
  caption->Enable(uint8_t(flag));
  CLIENT_CATCH("VexoEnableVBI")
}

uint8_t VexoGetVBIData(int, uint8_t* buffer, uint32_t length, uint32_t, uint32_t flag) {
  CLIENT_TRY
  if (buffer && length) memset(buffer, 0, length);
  TIVBI* caption = Slicer("hyx.vbi.vbicc");
  if (!caption) return 1;
  uint8_t data[kCaptionBytes] = {};
  uint32_t count = kCaptionBytes;
  {
    TVexoSemAutoLock lock;
    caption->Check(uint8_t(flag) ? OUTPUT_PIP : OUTPUT_MP, data, &count);
  }
  if (count > kCaptionBytes) count = kCaptionBytes;
  if (buffer) memcpy(buffer, data, count < length ? count : length);
  return uint8_t(count);
  CLIENT_CATCH_RETURN("VexoGetVBIData", 1)
}

void VexoIniTTX(int, uint32_t) {
  CLIENT_TRY
  CVEXOInOut trace("VexoIniTTX");
  TIVBI* teletext = Slicer("hyx.vbi.vbittx");
  if (!teletext) return;
  TVexoSemAutoLock lock;
  teletext->Initialize();
  CLIENT_CATCH("VexoIniTTX")
}

uint8_t VexoGetVPSData(int, uint8_t* vps) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetVPSData");
  uint8_t data[kVPSBytes] = {};
  TIVBI* slicer = Slicer("hyx.vbi.vbivps");
  if (!slicer) return 1;
  uint32_t count = kVPSBytes;
  {
    TVexoSemAutoLock lock;
    slicer->Check(OUTPUT_MP, data, &count);
  }
  if (count == 0) return 0;
  if (vps) {
    static const uint8_t kTaken[5] = {2, 8, 9, 10, 11};
    for (unsigned i = 0; i < 5; i++) vps[i] = data[kTaken[i]];
  }
  return 5;
  CLIENT_CATCH_RETURN("VexoGetVPSData", 1)
}

void VexoEnableVBILine(int, uint32_t line, uint32_t type) {
  CLIENT_TRY
  CVEXOInOut trace("VexoEnableVBILine");
  TIHYXVBI* lines = LookUp<TIHYXVBI>("hyx.vbi");
  if (!lines) return;
  TVexoSemAutoLock lock;
  lines->EnableLine(uint16_t(line), uint8_t(type));
  CLIENT_CATCH("VexoEnableVBILine")
}

// ------------------------------------------------------------------ wide-screen signalling

uint8_t VexoGetWSSRawData(int, uint8_t* data) {
  CLIENT_TRY
  if (data) memset(data, 0, 3);
  TVexoSemAutoLock lock;
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return 0;
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  if (!device || !data) return 0;
  TIWSS* wss = nullptr;
  uint8_t path = 0;
  void* family = nullptr;
  switch (device->GetDeviceID()) {
    case 3:  // the component (YPbPr) input
      if (ZU_FAILED(device->QueryInterface(IID_TIDeviceHDScaler, &family)) || !family) return 0;
      wss = static_cast<TIDeviceHDScaler*>(family)->GetWSS();
      static_cast<TIDeviceHDScaler*>(family)->Release();
      path = 1;
      break;
    case 1:  // the analog video decoder
      if (ZU_FAILED(device->QueryInterface(IID_TIDeviceParvo, &family)) || !family) return 0;
      wss = static_cast<TIDeviceParvo*>(family)->GetWSS();
      static_cast<TIDeviceParvo*>(family)->Release();
      path = 0;
      break;
    default:
      return 0;
  }
  return wss ? wss->GetWSSRawData(data, path) : 0;
  CLIENT_CATCH_RETURN("VexoGetWSSRawData", 0)
}
