// The pixel probe of the analog capture: answers the probe's pixel registers from a test pattern
// scaled by the ADC gain registers.
#include "sim/adc_probe.h"

namespace sim {

namespace {
// Lit colours of the eight bars (red, green, blue).
const bool kBars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
// Both register tables are indexed by colour, 0 red, 1 green, 2 blue. The register numbers do not
// ascend in that order.
const uint8_t kGainRegister[3] = {152, 156, 154};  // red, green, blue
const uint8_t kPixelRegister[3] = {157, 155, 156};

// Register 149 holds the top four bits of both coordinates, X in its upper half and Y in its
// lower. With 149 = 0x21 and 147 = 0x40, X is 0x240.
uint16_t ProbeX(const VideoProcessorModel::Peek& peek) { return uint16_t((peek(0, 149) >> 4) << 8 | peek(0, 147)); }
uint16_t ProbeY(const VideoProcessorModel::Peek& peek) { return uint16_t((peek(0, 149) & 0x0F) << 8 | peek(0, 148)); }
}  // namespace

AdcProbeModel::AdcProbeModel(VideoProcessorModel& vp, Pattern pattern, uint16_t width, uint16_t height, uint8_t level,
                             Offsets offsets)
    : vp_(vp), pattern_(pattern), width_(width), level_(level), offsets_(offsets) {
  vp_.Set(5, 84, uint8_t(width));
  // Only the low four bits belong to the width; the rest of the register is kept.
  vp_.Set(5, 85, uint8_t((vp_.Get(5, 85) & 0xF0) | ((width >> 8) & 0x0F)));
  vp_.Set(5, 87, uint8_t(height));
  vp_.Set(5, 88, uint8_t((vp_.Get(5, 88) & 0xF0) | ((height >> 8) & 0x0F)));
  for (int c = 0; c < 3; c++) {
    // The pixel is worked out at each read, so new coordinates or gains take effect without any
    // update call.
    vp_.OnRead(0, kPixelRegister[c], [this, c](const VideoProcessorModel::Peek& peek) {
      return Capture(c, ProbeX(peek), ProbeY(peek), peek(32, kGainRegister[c]));
    });
  }
}

AdcProbeModel::~AdcProbeModel() {
  // The handlers hold this object's address, so they must be removed before it goes away.
  for (uint8_t reg : kPixelRegister) vp_.OnRead(0, reg, nullptr);
}

uint8_t AdcProbeModel::Source(int colour, uint16_t x) const {
  if (pattern_ == Pattern::kWhite) return level_;
  const int bars = pattern_ == Pattern::kColorBars ? 8 : 4;
  // A width of 0 selects the first bar instead of dividing by zero, and x beyond the width is held
  // to the last bar. With eight bars and width 1920, x = 960 gives bar 4.
  int bar = width_ ? x * bars / width_ : 0;
  if (bar >= bars) bar = bars - 1;
  return kBars[bar][colour] ? level_ : 0;
}

uint8_t AdcProbeModel::Capture(int colour, uint16_t x, uint16_t, uint8_t gain) const {
  const int offset = colour == 0 ? offsets_.red : colour == 1 ? offsets_.green : offsets_.blue;
  // A gain plus offset of 128 leaves the level unchanged. Level 200 with a sum of 192 gives 300,
  // which is limited to 255; a negative sum gives 0.
  int value = Source(colour, x) * (gain + offset) / 128;
  return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

uint8_t AdcProbeModel::Captured(int colour, uint16_t x, uint16_t y) const {
  return Capture(colour, x, y, vp_.Get(32, kGainRegister[colour]));
}

}  // namespace sim
