// The video processor's start-up reset and its two clock resets.
#include "custom_container.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"

namespace {

// Clears, sets and clears again a bit, `ms` after each write.
void Pulse(uint8_t reg, uint8_t bit, uint32_t ms) {
  // The register page must already be selected by the caller. The whole pulse takes at least three
  // times `ms`.
  kdWriteBit(reg, bit, 0);
  kdSleep(ms);
  kdWriteBit(reg, bit, 1);
  kdSleep(ms);
  kdWriteBit(reg, bit, 0);
  kdSleep(ms);
}

}  // namespace

// Bit 0x04 of register 0x1C stays set around the whole pulse of register 0x17 and is cleared last.
// The routine leaves page 0x10 selected, so a caller must select its own page again.
ZuResult TChip::CLKReset() {
  kdSetPage(0x10);
  kdWriteBit(0x1C, 0x04, 0);
  kdSleep(1);
  kdWriteBit(0x1C, 0x04, 1);
  kdSleep(1);
  Pulse(0x17, 0x80, 1);
  kdWriteBit(0x1C, 0x04, 0);
  return ZU_OK;
}

ZuResult TChip::PCLKReset(uint8_t holdPixelClock) {
  if (holdPixelClock) {
    kdSetPage(0x10);
    kdWriteBit(0xB0, 0x80, 1);
  }
  // The page is selected here even without the hold, because the read of 0x12 depends on it.
  kdSetPage(0x10);
  const uint8_t v = kdReadReg(0x12);
  kdWaitForVSync();
  kdSleep(1);
  kdSetPage(0x10);
  // With v = 0x41 the register goes to 0x03 (bit 0x40 off, bit 0x02 on) and then back to 0x41. If
  // neither bit of 0x42 is set, this write is skipped and the later one just stores v again.
  if (v & 0x42) kdWriteReg(0x12, uint8_t((v & ~0x40) | 0x02));
  kdSleep(1);
  kdSetPage(0x10);
  kdWriteReg(0x12, v);
  if (holdPixelClock) kdWriteBit(0xB0, 0x80, 0);
  return ZU_OK;
}

ZuResult TChip::VEXOReset() {
  kdSetPage(0x20);
  kdWriteBit(0xB5, 0x20, 0);
  kdSleep(1);
  kdWriteBit(0xB5, 0x20, 1);
  kdSleep(5);
  kdWriteBit(0xB5, 0x20, 0);
  kdSleep(5);

  static_cast<TIChip*>(this)->CLKReset();
  kdSleep(1);

  kdSetVyroLogicalPage(0x2F);
  kdWriteMaskIndexPort(0x80, 0x20, 0x00);

  const uint8_t family = kdGetChipID();
  // Only these two chip IDs get registers 0x02 and 0x03 driven to all zeros, all ones and all
  // zeros again.
  if (family == 0xE0 || family == 0xF0) {
    kdSetPage(0x10);
    kdWriteReg(0x02, 0x00);
    kdWriteReg(0x03, 0x00);
    kdSleep(1);
    kdWriteReg(0x02, 0xFF);
    kdWriteReg(0x03, 0xFF);
    kdSleep(1);
    kdWriteReg(0x02, 0x00);
    kdWriteReg(0x03, 0x00);
  }
  // On the page selected last (page 0x10 after the writes above, else logical page 0x2F).
  kdWriteBit(0x3F, 0x01, 0);
  kdSleep(1);
  kdWriteBit(0x3F, 0x01, 1);
  kdSleep(1);

  kdSetVyroLogicalPage(0x0C);
  Pulse(0x8E, 0x01, 1);

  kdSetVyroLogicalPage(0x0D);
  kdWriteBit(0x3F, 0x01, 0);
  kdSleep(1);

  kdSetPage(0x10);
  kdWriteBit(0xD0, 0x20, 0);
  kdSleep(1);
  Pulse(0x02, 0x10, 1);
  kdWriteBit(0x17, 0x40, 1);
  kdSleep(1);

  // The argument 1 keeps bit 0x80 of register 0xB0 set for the length of the pixel clock reset.
  static_cast<TIChip*>(this)->PCLKReset(1);

  // The resets are already done at this point, so a failure below concerns only the sub picture's
  // window setting. Value 0 needs no write, 1 to 3 select logical page 7, 9 or 10, and anything
  // larger is refused before it can index past the table.
  uint32_t window = 0;
  if (!m_pModuleService || ZU_FAILED(m_pModuleService->GetDwordValue("PIPDisplayWindow", &window))) return ZU_E_FAIL;
  static const uint8_t kPipPages[4] = {0, 7, 9, 10};
  if (window == 0) return ZU_OK;
  if (window > 3) return ZU_E_FAIL;
  kdSetVyroLogicalPage(kPipPages[window]);
  kdWriteBit(0x1F, 0x01, 1);
  return ZU_OK;
}
