// The rates of the frame-rate items (attribute 3) that the input devices report.
#pragma once

#include <stdint.h>

// The rate in Hz of item 0x30000 + n: n 0 to 20 give 24, 24, 25, 30, 30, 43, 48, 50, 56, 0, 60,
// 60, 67, 70, 72, 75, 82, 85, 90, 100, 120; any other item gives 0.
uint32_t FrameRateMaptoOrig(uint32_t item);
