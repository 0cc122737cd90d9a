// Pieces of the PC input device (see pc_scaler_parts.h).
#include "pc_scaler_parts.h"

#include <math.h>

#include "display/component_common.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"

namespace pcscaler {

uint8_t GetPhase() {
  kdSetVyroLogicalPage(0x20);
  return uint8_t((kdReadReg(0xC0) & 0x7E) >> 1);
}

void SetPhase(uint8_t phase) {
  kdSetVyroLogicalPage(0x20);
  kdWriteMask(0xC0, 0x7E, uint8_t((phase << 1) & 0xFF));
}

uint32_t GetPLL() {
  kdSetVyroLogicalPage(0x20);
  // For example a divider of 2200 is 17 x 128 + 24, so 0xBB reads 17 and 0xBC holds 24 shifted
  // left by one.
  return (uint32_t(kdReadReg(0xBB)) << 7) + (kdReadReg(0xBC) >> 1);
}

// The low seven bits go first under mask 0xFE, which keeps bit 0 of 0xBC; the pulse comes once
// both parts of the divider are written.
void WritePLL(uint32_t value) {
  kdSetVyroLogicalPage(0x20);
  kdWriteMask(0xBC, 0xFE, uint8_t((value << 1) & 0xFF));
  kdWriteReg(0xBB, uint8_t((value >> 7) & 0xFF));
  kdWriteBit(0xB5, 0x20, 1);
  kdSleep(5);
  kdWriteBit(0xB5, 0x20, 0);
}

void SetPLL(uint32_t value) {
  kdSetPage(0x10);
  // The whole byte is kept, so a bit 7 that was already set stays set after the restore. The call
  // blocks for about 35 ms, 5 in WritePLL and 30 here.
  const uint8_t saved = kdReadReg(0x0A);
  kdWriteMask(0x0A, 0x80, 0x80);
  WritePLL(value);
  kdSleep(30);
  // WritePLL selects logical page 0x20, so page 0x10 is selected again before its register is
  // restored.
  kdSetPage(0x10);
  kdWriteReg(0x0A, saved);
}

uint32_t ToggledPLL(uint32_t pll) {
  // The comparison sees only 16 bits; without the 0xFFFF test a value such as 65536 + 2200 would
  // count as 2200.
  if (TComponentCommon::Between(uint16_t(pll), uint16_t(2200), 100) && pll <= 0xFFFF) return 2576;
  if (TComponentCommon::Between(uint16_t(pll), uint16_t(2576), 100) && pll <= 0xFFFF) return 2200;
  return pll;
}

bool IsCroppedVideoCapture(uint8_t signal) {
  switch (signal) {
    case 0x81: case 0x83: case 0x85: case 0x87: case 0x8F: case 0x9F: case 0xA1: return true;
    default: return false;
  }
}

uint32_t CurSignal(uint32_t signal, uint32_t syncType) {
  if (syncType != 0x130001) return signal;
  switch (signal) {
    case 0x20009: return 0x2007C;
    case 0x2000B: return 0x2007D;
    case 0x2000D: return 0x2007E;
    case 0x2000F: return 0x2007F;
    case 0x20013: return 0x20080;
    case 0x20014: return 0x20081;
    case 0x20015: return 0x20082;
    default: return signal;
  }
}

namespace {
// One direction of the adjust: position step (when the offsets are known), the stored position
// rewritten when the floor stops it.
void Position(uint16_t* distance, int16_t* position, int floor) {
  // Worked in int so that a sum below zero is seen instead of wrapping. With distance 20, position
  // -30 and floor 0, the distance becomes 0 and the position -20, the step really taken.
  const int c = *distance, a = *position;
  if (c + a >= floor) {
    *distance = uint16_t(c + a);
  } else {
    *position = int16_t(floor - c);
    *distance = uint16_t(floor);
  }
}
}  // namespace

void ApplyWinAdjust(TCustomTiming* t, TPCWinAdjust* adjust, const int8_t* offsets, int verticalMinimum) {
  if (!t || !adjust) return;
  if (offsets) {
    const int sH = offsets[0] + offsets[4];
    const int sV = offsets[1] + offsets[5];
    Position(&t->wHSToHDE, &adjust->HPosition, sH < 0 ? -sH : 0);
    const int vFloor = verticalMinimum - sV;
    Position(&t->wVSToVDE, &adjust->VPosition, vFloor > 0 ? vFloor : 0);
  }
  t->wHActive = uint16_t(t->wHActive + adjust->HSize);
  t->wVActive = uint16_t(t->wVActive + adjust->VSize);
}

bool ScaleMeasuredTiming(TCustomTiming* t, double fh, double fv, uint32_t rateHz) {
  // The negated comparisons also turn away NaN frequencies.
  if (!t || !(fh > 0) || !(fv > 0) || rateHz == 0 || t->wVTotal == 0) return false;
  // Both ratios are taken before any field changes, since wVTotal is scaled below. With wVTotal
  // 1000 at 60 Hz, a measured 66000 Hz line and 60 Hz frame give 1.1 for both.
  const double hRatio = fh / (double(t->wVTotal) * rateHz);
  const double vRatio = (fh / fv) / t->wVTotal;
  if (!isfinite(hRatio) || !isfinite(vRatio)) return false;
  // Scaled fields are truncated, so 768 x 1.1 gives 844, while the percentage bytes are rounded.
  auto scale = [](uint16_t* v, double ratio) { *v = uint16_t(uint32_t(*v * ratio)); };
  scale(&t->wHTotal, hRatio);
  scale(&t->wHActive, hRatio);
  scale(&t->wHSToHDE, hRatio);
  scale(&t->wVTotal, vRatio);
  scale(&t->wVActive, vRatio);
  scale(&t->wVSToVDE, vRatio);
  auto percent = [](double ratio) {
    const long p = lround(ratio * 100.0);
    return uint8_t(p < 1 ? 1 : p > 255 ? 255 : p);
  };
  t->ucHResPercentage = percent(hRatio);
  t->ucVResPercentage = percent(vRatio);
  return true;
}

}  // namespace pcscaler
