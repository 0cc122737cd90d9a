// DCI/APL dynamic adjustment: an S-shaped tone curve from the APL alone (a pivot that follows the
// APL, a dark and a bright key point placed by length and angle, a smooth monotone curve through
// the key points) moved towards by a filter whose speed follows the APL's stability, written to the
// same chip curve as DCI4 (page 19). Reached through the dispatcher with mask 128; nothing in the
// set passes that mask today. No lock: callers hold the display lock.
#pragma once

#include <stdint.h>

struct DCIAPLAdjust {
  uint8_t ucAPL;
  uint8_t ucDarkLength, ucBrightLength;
  uint8_t ucDarkAngle, ucBrightAngle;
  uint8_t ucDarkHeight, ucBrightHeight;
  uint16_t wAttr4;
  uint8_t ucAttr5, ucAttr6;
  uint8_t ucPivotLow, ucPivotHigh, ucPivotShift, ucPivotShiftLimit, ucPivotMid;
  uint8_t ucDarkSlopeDiv;
  uint16_t wBrightGainLow, wBrightGainHigh;
  uint8_t ucPivotMin, ucPivotMax;
  uint8_t ucPrevAPL;
  uint16_t wSWIIR;
  uint16_t wStableCount;
  uint16_t wIIRMax;
  uint8_t ucChangeDiv;
  uint16_t wStableLimitLow, wStableLimit;
  uint8_t ucAPLChanged;
  uint8_t ucLowCount;
  uint8_t ucAttr7;
  uint16_t wAttr8;
  uint8_t ucStableCnt[5];
  uint8_t ucAPLStable;
  uint16_t wStableBonus;
  uint8_t ucSpeedRow;
  uint8_t ucDCIMode;  // 1 hold, 2 hold within an APL range, 4 key replacement
  uint8_t ucHold;
  uint8_t ucHoldHigh, ucHoldLow;
  uint8_t ucAPLKeyHigh, ucAPLKeyLow, ucAPLKeyTarget;
  const uint8_t* pParam;
};
const uint32_t kDCIAPLParamSize = 36;  // the parameter block of kdInitDynamicAdjust

extern uint16_t s_ucOption;
extern uint8_t ucCurveEnable;
extern uint16_t Point[10];  // x0, y0, .. x4, y4
extern DCIAPLAdjust s_Adjust;

// The curves (16 points each): base positions, piecewise-linear, smooth, shown.
const uint16_t* DCIAPLCurve(int which);
void kdPQDebugInfo();

// Back to the state the library loads with; tests.
void kdDCIAPLReset();
