// The chip-reset module "hyx.custom.chip", a sub-module of the custom container "hyx.custom":
// register sequences that bring the video processor up. The display client library runs
// VEXOReset once at start-up, with the display lock held; the sleeps inside keep the lock.
#pragma once

#include <stdint.h>

#include "zuno/zuno.h"

#define IID_TIChip 0x000C7002u

struct TIChip : TIUnknown {
  // The start-up reset: reset pulses of the processor's blocks, both clock resets, then the
  // sub-picture display window chosen by the named value "PIPDisplayWindow". ZU_E_FAIL when that
  // value is missing or above 3 (the register sequence has run).
  virtual ZuResult VEXOReset() = 0;
  virtual ZuResult CLKReset() = 0;
  // With `holdPixelClock` non-zero the pixel clock is held during the reset.
  virtual ZuResult PCLKReset(uint8_t holdPixelClock) = 0;
  ZUNO_DECLARE_IID(IID_TIChip)
};
