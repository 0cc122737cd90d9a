// Black-bar detection and the chip's measuring windows: the detector programmed over display
// window 2 (inset by 3 pixels), its top and bottom edges accepted once stable, and the DCI/APL
// windows (1, 2; page 14), the band windows (4, 8, 16; page 23) and the band-meter windows of super
// resolution (32, 64, 128; page 30) moved inside the content. Also the DCI/APL windows by a fixed
// margin in per cent, and a margin that grows while a letterbox is seen.
//
// Only the top and bottom bars are measured. No lock: callers hold the display lock.
#pragma once

#include <stdint.h>

// The option record, decoded from its 26-byte image (big-endian u16 after the two flags).
struct BBDOption {
  uint8_t enable;            // 1013
  uint8_t windowReady;       // set by kdPQSetBBDetectWindow: checks wait for it
  uint16_t windowMask;       // 1001: bit n moves window 1 << n
  uint16_t refWidth;         // 1002: reference size of windows 1 and 2
  uint16_t refHeight;
  uint16_t insetX1, insetY1;  // 1003, 1004: in 1/1024 of the reference size
  uint16_t insetX2, insetY2;  // 1005, 1006
  uint16_t insetBands;        // 1007: sides of windows 4, 8, 16 in 1/1024 of the area width
  uint16_t topBandStart;      // 1008: start of window 16, in 1/1024 of the content height
  uint16_t middleBandHeight;  // 1009: height of window 4
  uint16_t bottomBandHeight;  // 1010: height of window 8, which ends at the content's bottom
  uint16_t bandSize;          // 1011: start of window 4 and height of window 16
};
const uint32_t kBBDOptionSize = 26;

struct BBDGblData {
  uint16_t areaX, areaWidth, areaY, areaHeight;  // the detection area
  uint16_t edgeTop, edgeBottom;                  // accepted edges, in the area's coordinates
  uint8_t edgeFlags;                             // bits 0 and 1: both accepted in this pass
  uint8_t edgeStability;
  uint8_t barFlag;  // debounced; always 0 here, as the side margins are never measured
};

extern BBDOption gUserBBDOption;
extern BBDGblData gBBDGblData;

// Attribute read: 1013 the enable, 1014 the bar flag, as a u32 into `out` (at least 4 bytes).
void kdPQBBDGet(uint32_t id, void* out, uint32_t length);
void kdPQSetBBDetectWindow(uint16_t width, uint16_t height);
// Windows 1 and 2 inset by the per-cent margins; margins of 50 % and more are refused.
void kdAdjustDCIAPLWindow(uint16_t width, uint16_t height, uint8_t horizontal, uint8_t vertical);
// Four u32: width, height, horizontal and vertical per cent.
void kdAdjustWindowManual(const uint32_t* values);
void kdInitDynaDCIAPLWindow(uint16_t width, uint16_t height);
int kdSetDynaDCIAPLWindow();
// Writes one measuring window (ids as above); other ids write nothing.
void SetMeasureWindow(uint32_t id, uint16_t x, uint16_t width, uint16_t y, uint16_t height);

// A two-state debounce over a caller's three bytes (state, set counter, clear counter; all 0 to
// start): the state turns to 1 after `setThreshold` + 1 set inputs in a row, back to 0 after
// `clearThreshold` + 1 clear inputs; a missing input clears a counter below its reload value, else
// takes one off it; each change preloads the opposite counter with its reload.
void StableStateMachine(uint8_t* record, uint8_t set, uint8_t clear, uint8_t setThreshold, uint8_t setReload,
                        uint8_t clearThreshold, uint8_t clearReload);

// Back to the state the library loads with; tests.
void kdPQBBDReset();
