// Private to the Window stand-in: the standard timings its window component knows.
#pragma once

#include "hyx_window.h"

namespace hyxwin {

// The rate in Hz of a frame-rate item (0x30000 + n); 0 for an item outside the table.
uint32_t FrameRateHz(uint32_t frameRate);

// The standard timing of a signal item at a frame-rate item: the row of that rate, else the
// signal's first row. False for a signal without a row.
bool StandardTiming(uint32_t signal, uint32_t frameRate, TCustomTiming* timing, bool* interlaced);

}  // namespace hyxwin
