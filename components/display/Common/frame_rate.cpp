// Frame-rate items to Hz.
#include "display/frame_rate.h"

// Indexes the table by item minus 0x30000; items outside it give 0.
uint32_t FrameRateMaptoOrig(uint32_t item) {
  static const uint8_t kHz[21] = {24, 24, 25, 30, 30, 43, 48, 50, 56, 0, 60, 60, 67, 70, 72, 75, 82, 85, 90, 100, 120};
  const uint32_t n = item - 0x30000u;
  return n < 21 ? kHz[n] : 0;
}
