// The dynamic picture-quality dispatcher: the items of the adaptive algorithms call these entry
// points with their algorithm mask, and the dispatcher forwards each call to every algorithm whose
// bit is set, in a fixed order per entry point (pq_dispatcher.cpp lists it).
//
// Mask bits: 1 DCI4 dynamic contrast, 2 backlight PWM (served through DCI4), 4 super resolution,
// 8 motion level control, 16 VLPF fix, 32 none (the MEMC item), 64 black-bar detection,
// 128 DCI/APL dynamic adjustment.
//
// Values are pointer-sized: a number, or the address of a block whose byte length travels with
// it (0 for a number); an algorithm refuses a block shorter than its layout, with a log line.
//
// No lock of its own: every caller holds the display lock (client calls through the display
// client library; ticks and messages through the timer service and the message manager, which
// deliver under it), so no two calls into one algorithm overlap.
#pragma once

#include <stdint.h>

#include "display/quality.h"

// The source record of a mode change, filled from the input device named in the message.
struct _tagPQSOURCE {
  uint32_t dwChannel;   // input channel of the device
  uint32_t dwSignal;    // signal code (0x20000 + n)
  uint8_t ucFrameRate;  // Hz
  uint16_t wWidth;      // display window width (the black-bar item fills these two)
  uint16_t wHeight;
};

enum : uint32_t {
  PQ_MASK_DCI4 = 1,
  PQ_MASK_PWM = 2,
  PQ_MASK_SRES = 4,
  PQ_MASK_MV = 8,
  PQ_MASK_VLPF = 16,
  PQ_MASK_MEMC = 32,
  PQ_MASK_BBD = 64,
  PQ_MASK_DCIAPL = 128,
};

void kdPQInit(uint32_t mask, uintptr_t param, uint32_t length);
void kdPQSetLevel(uint32_t mask, uint32_t level);
// The frame rate of the last mode change with a record; 0 before the first.
uint8_t kdGetRefreshRate();
// A null record prints a line and changes nothing.
void kdPQModeChange(uint32_t mask, const _tagPQSOURCE* source);
void kdPQSet(uint32_t mask, uint32_t id, uintptr_t value, uint32_t length);
void kdPQGet(uint32_t mask, uint32_t id, void* out, uint32_t length);
void kdPQCheck(uint32_t mask);
void kdPQGetVerInfo(uint32_t mask, char* buffer, uint8_t length);

// The attribute-database module write and read the algorithms call: zero until the display client
// library hands them over with kdPQSetPQCallback (exported by that plain name).
extern TPQCallback g_PQFuncCallback;
extern "C" void kdPQSetPQCallback(TPQCallback* callbacks);
