// The basic picture controls: brightness, contrast, hue, saturation and sharpness, written into the
// video processor's colour-processing registers and read back from them. The registers are the
// only state.
#include <initializer_list>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "quality_items.h"

namespace {

// Colour-processing writes are framed by clearing, then setting bit 6 of page 16 register 23.
void HoldUpdates() {
  kdSetVyroLogicalPage(16);
  kdWriteBit(23, 0x40, 0);
}
void ReleaseUpdates() {
  kdSetVyroLogicalPage(16);
  kdWriteBit(23, 0x40, 1);
}

HYX_Logger* HueLog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("THue");
  return s_log;
}

}  // namespace

// ------------------------------------------------------------------ brightness

uint8_t TBrightness::WriteChip(uint8_t window, uint32_t value) {
  // 0x2A5 goes out as 0xA5 in the three low-byte registers, while its top two bits, 2, are
  // repeated three times as 0x2A in the register just below them.
  if (value > 0x3FF) value = 0x3FF;  // ten bits: more is the brightest setting, not a wrapped one
  HoldUpdates();
  // HoldUpdates leaves page 16 selected, so the page must be chosen again before the index writes;
  // ReleaseUpdates selects page 16 for itself.
  kdSetVyroLogicalPage(25);
  const uint8_t low = uint8_t(value);
  const uint8_t high = uint8_t(value >> 8) & 3;
  const uint8_t highBits = uint8_t(high << 4 | high << 2 | high);
  const uint8_t first = window == 0 ? 49 : 61;
  kdWriteIndexPort(first, low);
  kdWriteIndexPort(first + 1, low);
  kdWriteIndexPort(first + 2, low);
  kdWriteIndexPort(first - 1, highBits);
  ReleaseUpdates();
  return 1;
}

uint8_t TBrightness::ReadChip(uint8_t window, uint32_t* value) {
  // WriteChip gives the three channels the same value, so one of them is enough: the lowest bit
  // pair of the high register with the third low byte, 48 and 51 for window 0, 60 and 63 for the
  // others.
  kdSetVyroLogicalPage(25);
  const uint8_t high = window == 0 ? 48 : 60;
  *value = uint16_t((kdReadIndexPort(high) & 3) << 8 | kdReadIndexPort(high + 3));
  return 1;
}

// ------------------------------------------------------------------ contrast

uint8_t TContrast::WriteChip(uint8_t window, uint32_t value) {
  // Inputs from 512 up are halved with rounding up, so 800 becomes 400, and 1023 becomes 512,
  // which the next clamp brings down to 511.
  if (value >= 512) value = (value + 1) >> 1;
  if (value > 511) value = 511;  // nine bits: more is the highest setting, not a wrapped one
  kdSetVyroLogicalPage(16);
  // Read, change and write back, so that the other bits of register 23 survive; the closing write
  // sets the same bit again.
  kdWriteReg(23, kdReadReg(23) & ~0x40);
  kdSetVyroLogicalPage(25);
  const uint8_t first = window == 0 ? 53 : 65;
  kdWriteIndexPort(first, uint8_t(value));
  kdWriteIndexPort(first + 1, uint8_t(value));
  kdWriteIndexPort(first + 2, uint8_t(value));
  // Bit 8 is shared by three channels, one bit each, hence 7 or 0: 300 (0x12C) goes out as 0x2C
  // three times and 7.
  kdWriteIndexPort(first - 1, (value & 0x100) ? 7 : 0);
  kdSetVyroLogicalPage(16);
  kdWriteReg(23, kdReadReg(23) | 0x40);
  return 1;
}

// The contrast the chip measures in use, not the value last written.
uint8_t TContrast::ReadChip(uint8_t window, uint32_t* value) {
  // Only one register is read, so the result stays within 0 to 255 although WriteChip takes nine
  // bits.
  kdSetVyroLogicalPage(window == 0 ? 14 : 15);
  *value = kdReadIndexPort(37);
  return 1;
}

// ------------------------------------------------------------------ hue

uint8_t THue::WriteChip(uint8_t window, uint32_t value) {
  // Window 1 is refused before any register is touched. Windows above 1 pass through the hold and
  // release, write no hue and still report 1.
  if (window == 1) return 0;
  HoldUpdates();
  if (window == 0) {
    kdSetVyroLogicalPage(14);
    kdWriteIndexPort(8, uint8_t(value));
    // Bits 8 and 9 of the value land in bits 4 and 5 of register 9, and the mask leaves its other
    // bits alone: 0x2A5 gives 0xA5 in register 8 and 0x20 here. ReadChip shifts them back by the
    // same four places.
    kdWriteMaskIndexPort(9, 0x30, uint8_t((value & 0x300) >> 4));
  }
  ReleaseUpdates();
  return 1;
}

uint8_t THue::ReadChip(uint8_t window, uint32_t* value) {
  if (window == 1) return 0;
  kdSetVyroLogicalPage(14);
  *value = uint16_t((kdReadIndexPort(9) & 0x30) << 4 | kdReadIndexPort(8));
  return 1;
}

ZuResult THue::Activate(TIModuleService* service) {
  m_service = service;
  uint32_t id = 0;
  // A missing id is not an early failure: -1 goes on to the handler's lookup below, and that
  // lookup decides.
  m_hscbModuleId = service && ZU_SUCCEEDED(service->GetDwordValue("HSCBModuleID", &id)) ? int32_t(id) : -1;
  m_hscb = nullptr;
  m_handler = nullptr;
  if (!service || ZU_FAILED(service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&m_handler))) ||
      !m_handler)
    return ZU_E_FAIL;
  if (m_handler->GetModuleInstance(uint32_t(m_hscbModuleId), IID_THSCBModule, reinterpret_cast<void**>(&m_hscb)) &&
      m_hscb)
    return ZU_OK;
  m_hscb = nullptr;
  HYX_LOG(HueLog(), HYX_LOG_FATAL, "Get HSCB Module Failed");
  return ZU_E_FAIL;
}

ZuResult THue::DeActivate() {
  // Clearing the pointer keeps a second call from releasing the module twice and makes
  // SetHueSaturation fail from here on.
  if (m_hscb) {
    m_hscb->Release();
    m_hscb = nullptr;
  }
  return ZU_OK;
}

ZuResult THue::SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  if (!m_hscb) return ZU_E_FAIL;
  return m_hscb->SetHueSaturation(a, b, c, d);
}

// ------------------------------------------------------------------ saturation

uint8_t TSaturation::WriteChip(uint8_t window, uint32_t value) {
  if (window == 1) return 0;
  // This write waits for the vertical sync instead of using the hold and release pair.
  hyxWaitForVSync();
  if (window != 0) return 1;
  kdSetVyroLogicalPage(14);
  kdWriteIndexPort(6, uint8_t(value));
  return 1;
}

// The output is zeroed first, so a caller asking for window 1 gets 0 along with the refusal.
uint8_t TSaturation::ReadChip(uint8_t window, uint32_t* value) {
  *value = 0;
  if (window == 1) return 0;
  kdSetVyroLogicalPage(14);
  *value = kdReadIndexPort(6);
  return 1;
}

// ------------------------------------------------------------------ sharpness (the whole picture)

uint8_t TSharpness::WriteChip(uint8_t, uint32_t value) {
  HoldUpdates();
  kdSetVyroLogicalPage(20);
  // Six registers take the same low byte, which is why ReadChip can answer from register 28 alone.
  for (uint8_t reg : {28, 29, 37, 38, 44, 45}) kdWriteIndexPort(reg, uint8_t(value));
  ReleaseUpdates();
  return 1;
}

uint8_t TSharpness::ReadChip(uint8_t, uint32_t* value) {
  kdSetVyroLogicalPage(20);
  *value = kdReadIndexPort(28);
  return 1;
}
