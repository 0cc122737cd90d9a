// The backlight PWM control: the PWM block's period and duty, a dynamic backlight level from the
// luminance histogram and the APL of the DCI4 measurement (pq_dci4.h), low-pass filtered, a fixed
// level from the user, and the contrast scaled with the backlight level.
//
// Duties are in 1/1024 of the period (1024: the whole period); per-cent values convert as
// percent * 1024 / 100. The control has no timer: the DCI4 cycle hands it the APL (attribute 1215)
// and runs one control step per new histogram. No lock: callers hold the display lock.
#pragma once

#include <stdint.h>

// The option record, decoded from (and encoded to) its 52-byte image: every multi-byte field most
// significant byte first, at the offsets of the comments.
struct PWMOption {
  uint32_t dwPeriod;     // 0: PWM period in counter clocks; the full scale of the duty
  uint16_t wAplHigh;     // 4: copy of wAplX[1]
  uint16_t wAplLow;      // 6: copy of wAplX[0]
  uint16_t wHistHigh;    // 8: upper clamp of the darkness ratio (1024 scale)
  uint16_t wHistLow;     // 10: lower clamp
  uint16_t wMinPercent;  // 12: lowest duty of the dynamic control, per cent
  uint16_t wMaxPercent;  // 14: highest duty, per cent
  uint16_t wGainMax;     // 16: contrast gain at duty 512 and below (1024 = 1)
  uint16_t wAplWeight;   // 18: per cent of the APL term in the target
  uint8_t ucRegC7Bit7;   // 20
  uint8_t ucRegC7Bit6;   // 21
  uint8_t ucInvert;      // 22: the count written is period minus count
  uint8_t ucChannel;     // 23: PWM output 0..3; 4 and above the fifth
  uint16_t wContrast;    // 24: the contrast last given to kdPQSetContrast
  uint16_t wAplX[6];     // 26: APL curve x (0..255; 0xFFFF unused)
  uint16_t wAplY[6];     // 38: APL curve y, per cent (0xFFFF unused)
  // 50: two bytes of padding
};
const uint32_t kPWMOptionSize = 52;
void PWMOptionDecode(const uint8_t* image, PWMOption* option);
void PWMOptionEncode(const PWMOption& option, uint8_t* image);

struct PWMGblData {
  uint16_t wDuty;          // duty last written, 0..1024
  uint16_t wLastDuty;      // the filter's memory
  uint8_t ucStatus;        // dynamic control on (1) or off (0)
  uint8_t ucContrastLink;  // contrast coupling; cleared by kdPQPWMInit, set by nothing
  uint16_t wContrastGain;  // gain last computed by the coupling (1024 = 1)
};

extern PWMOption gUserPWMOption;
extern const uint8_t gUserPWMOptionDefault[kPWMOptionSize];
extern PWMGblData gPWMGblData;
extern uint8_t gPWMParam;  // APL (0..255) of the latest histogram

// Attribute write. `value` is the address of a block of `length` bytes (null allowed): 1000 the
// 52-byte record (null: the defaults), 1200..1213 a u32, 1214 three u16 (index, x, y), 1215 one
// byte. A block shorter than its layout is refused with a log line and changes nothing.
void kdPQPWMSet(uint32_t id, uintptr_t value, uint32_t length);
// 1200 the period, 1213 the duty in per cent, as a u32 into `out` (`length` bytes, at least 4).
void kdPQPWMGet(uint32_t id, void* out, uint32_t length);
void kdPQPWMControl();
void kdPQPWMInit();
void kdPWMUpdateParma(const uint8_t* apl);
uint16_t kdPWMCurveFromHistoram();
uint16_t kdPWMCurveFromAPL(uint8_t apl);
void SetPWMDuty(uint16_t duty);
void SetPWMFreq(uint32_t period);
void kdPQSetContrast(uint16_t contrast);
uint16_t kdPQGetContrast();
uint16_t kdPQGetPWMDuty();
void kdPQSetPWMSatus(uint8_t status);
uint8_t kdPQGetPWMSatus();

// Back to the state the library loads with (the default options, everything else zero); tests.
void kdPQPWMReset();
