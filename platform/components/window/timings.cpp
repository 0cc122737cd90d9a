// The standard timings of the Window stand-in: the analog colour systems, CEA-861 video formats and
// VESA DMT PC formats, under the signal items of the settings database (board/Misc/database.txt
// names them).
#include "window_internal.h"

namespace hyxwin {

namespace {

struct Row {
  uint32_t signal;
  uint32_t hz;
  bool interlaced;
  uint16_t hTotal, vTotal, hActive, vActive, hStart, vStart;  // starts: sync plus back porch
};

// Interlaced formats: frame totals and active lines; the vertical start counts lines of a field.
// Standard-definition formats at 720 samples a line (13.5 MHz, no pixel repetition).
const Row kRows[] = {
    {0x20002, 60, true, 858, 525, 720, 480, 119, 18},      // analog NTSC: 525 lines as 480i
    {0x20003, 50, true, 864, 625, 720, 576, 132, 22},      // analog PAL: 625 lines as 576i
    {0x20004, 50, true, 864, 625, 720, 576, 132, 22},      // analog SECAM
    {0x20005, 60, true, 858, 525, 720, 480, 119, 18},      // analog PAL-M
    {0x20006, 50, true, 864, 625, 720, 576, 132, 22},      // analog PAL-N combination
    {0x20007, 60, true, 858, 525, 720, 480, 119, 18},      // analog NTSC 4.43
    {0x20008, 60, true, 858, 525, 720, 480, 119, 18},      // analog PAL 60
    {0x20009, 60, true, 858, 525, 720, 480, 119, 18},      // 480i, CEA-861 VIC 6
    {0x2000B, 60, false, 858, 525, 720, 480, 122, 36},     // 480p, VIC 2
    {0x2000D, 50, true, 864, 625, 720, 576, 132, 22},      // 576i, VIC 21
    {0x2000F, 50, false, 864, 625, 720, 576, 132, 44},     // 576p, VIC 17
    {0x20013, 60, false, 1650, 750, 1280, 720, 260, 25},   // 720p60, VIC 4
    {0x20013, 50, false, 1980, 750, 1280, 720, 260, 25},   // 720p50, VIC 19
    {0x20014, 60, true, 2200, 1125, 1920, 1080, 192, 20},  // 1080i60, VIC 5
    {0x20014, 50, true, 2640, 1125, 1920, 1080, 192, 20},  // 1080i50, VIC 20
    {0x20015, 60, false, 2200, 1125, 1920, 1080, 192, 41}, // 1080p60, VIC 16
    {0x20015, 50, false, 2640, 1125, 1920, 1080, 192, 41}, // 1080p50, VIC 31
    {0x20015, 24, false, 2750, 1125, 1920, 1080, 192, 41}, // 1080p24, VIC 32
    {0x20040, 60, false, 800, 525, 640, 480, 144, 35},     // 640x480@60, VESA DMT
    {0x20045, 60, false, 1056, 628, 800, 600, 216, 27},    // 800x600@60
    {0x20049, 60, false, 1344, 806, 1024, 768, 296, 35},   // 1024x768@60
    {0x2004D, 60, false, 1688, 1066, 1280, 1024, 360, 41}, // 1280x1024@60
    {0x20052, 60, false, 1792, 795, 1360, 768, 368, 24},   // 1360x768@60
};

// Rates of the frame-rate items 0x30000 to 0x30014.
const uint8_t kRates[] = {24, 24, 25, 30, 30, 43, 48, 50, 56, 0, 60, 60, 67, 70, 72, 75, 82, 85, 90, 100, 120};

void Fill(const Row& row, TCustomTiming* t) {
  t->wHTotal = row.hTotal;
  t->wVTotal = row.vTotal;
  t->wHActive = row.hActive;
  t->wVActive = row.vActive;
  t->wHSToHDE = row.hStart;
  t->wVSToVDE = row.vStart;
  t->ucHResPercentage = 100;
  t->ucVResPercentage = 100;
  t->wPitch = 0;
}

}  // namespace

uint32_t FrameRateHz(uint32_t frameRate) {
  const uint32_t n = frameRate - 0x30000u;
  return n < sizeof kRates ? kRates[n] : 0;
}

bool StandardTiming(uint32_t signal, uint32_t frameRate, TCustomTiming* timing, bool* interlaced) {
  const Row* first = nullptr;
  const uint32_t hz = FrameRateHz(frameRate);
  for (const Row& row : kRows) {
    if (row.signal != signal) continue;
    if (!first) first = &row;
    if (row.hz == hz) {
      first = &row;
      break;
    }
  }
  if (!first) return false;
  if (timing) Fill(*first, timing);
  if (interlaced) *interlaced = first->interlaced;
  return true;
}

}  // namespace hyxwin
