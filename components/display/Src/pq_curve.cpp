/*
 * Builds the complete packed image in memory before touching the chip, so the gate bit stays
 * cleared just for the register writes; page 16 is selected again before the bit is set.
 */
#include "pq_curve.h"

#include "hyxrt/hyx_conn.h"

void PQWriteLumaCurve(const uint16_t* values, uint8_t gate) {
  uint8_t packed[20] = {};
  for (int i = 0; i < 16; i++) {
    const uint32_t v = values[i] > 1023 ? 1023 : values[i];
    for (int bit = 0; bit < 10; bit++)
      if (v >> bit & 1) packed[(10 * i + bit) / 8] |= uint8_t(1 << ((10 * i + bit) % 8));
  }
  kdSetVyroLogicalPage(16);
  kdWriteLogicalReg(23, gate & ~0x40);
  kdSetVyroLogicalPage(19);
  for (int i = 0; i < 20; i++) kdWriteLogicalReg(uint8_t(16 + i), packed[i]);
  kdSetVyroLogicalPage(16);
  kdWriteLogicalReg(23, gate | 0x40);
}
