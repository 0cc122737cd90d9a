// DCI4 dynamic contrast: each new 16-bin luminance histogram of the video processor gives a tone
// curve (a clipped equalisation run on a dark, a middle and a bright region), mixed with the
// identity by a strength and by the histogram's shape, moved towards by an adaptive temporal filter
// and written to the chip's 16-point curve. The same cycle runs the backlight control
// (pq_backlight.h) on the same measurement.
//
// Registers: page 14 26/41 and 43/44 (measuring window sizes), 49 (APL); page 23 144 (measurement
// counter); page 19 0..15 (bin edges / 4), 16..35 (curve, 10-bit points packed least significant bit
// first), 36 bits 0-1 (curve on), 40..71 (histogram, 16-bit counts low byte first); page 16 23 bit
// 6 (curve update gate). Integer arithmetic, unsigned 32 bits unless said.
#pragma once

#include <stdint.h>

// The option record, decoded from its 104-byte image (16-bit fields most significant byte first);
// bytes 52..103 are the backlight's option record.
struct DCI4Option {
  uint8_t ucReserved[2];  // 0: carried, read by nothing
  uint8_t ucStrength;     // 2: 0..10
  uint8_t ucShapeMix;     // 3: per cent of the shape gain in the strength
  uint8_t ucDarkBins;     // 4
  uint8_t ucMidBins;      // 5
  uint8_t ucBrightBins;   // 6
  uint8_t ucDarkWidth;    // 7: width of a dark bin in 10-bit codes
  uint8_t ucMidWidth;     // 8
  uint8_t ucBrightWidth;  // 9
  uint16_t wDarkMax, wDarkMin;      // 10, 12: slope limits (1024: a flat histogram's slope)
  uint16_t wMidMax, wMidMin;        // 14, 16
  uint16_t wBrightMax, wBrightMin;  // 18, 20
  uint16_t wDarkKernel[5];          // 22: smoothing weights of bins i-2..i+2
  uint16_t wMidKernel[5];           // 32
  uint16_t wBrightKernel[5];        // 42
  uint8_t ucPWM[52];                // 52: the backlight's option image
};
const uint32_t kDCI4OptionSize = 104;
void DCI4OptionDecode(const uint8_t* image, DCI4Option* option);

struct DCI4GblData {
  uint8_t ucFrameCount;
  uint32_t dwTotal;
  uint16_t wBin[16];
  uint16_t wPwmHist[16];  // the backlight control's filtered histogram
  uint16_t wDensity[16];
  uint32_t dwSmooth[16];
  uint32_t dwStretch[16];
  uint32_t dwSlope[16];
  uint32_t dwPrevDensity[16];
  uint16_t wEdge[16];
  uint16_t wDefaultCurve[16];
  uint16_t wTargetCurve[16];
  uint16_t wAppliedCurve[16];  // in 1/32 codes
  uint8_t ucCurAPL;
  uint8_t ucShapeGain;
  uint8_t ucAPL1, ucAPL2, ucAPL3;
  uint16_t wHistChange;
  uint16_t wCurveChange;
  uint8_t ucDarkScene;
  uint8_t ucPrevDarkScene;
  uint8_t ucSceneChange;
  uint8_t ucFixedStep;
  uint8_t ucEnable;
  uint8_t ucDarkBoost;
  uint8_t ucPwmState[8];
};

extern DCI4Option gUserDCIOption;
extern DCI4GblData gDCIGblData;
extern const uint8_t gUserDCIOptionDefault[kDCI4OptionSize];
extern const uint8_t s_TDCI4_Param[kDCI4OptionSize];

// Attribute write: `value` is the address of a block of `length` bytes (null allowed); 1000 and
// 1003 take the 104-byte record, the other ids a u32. A block shorter than its layout is refused
// with a log line and changes nothing.
void kdPQDCI4SetFacMode(uint32_t id, uintptr_t value, uint32_t length);

// Back to the state the library loads with; tests.
void kdPQDCI4Reset();
