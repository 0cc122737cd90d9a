// The pixel probe of the video processor's analog capture, as a hardware model over
// VideoProcessorModel, for the ADC calibration's tests and the board.
//
// Registers (logical pages of the video processor):
//   page 0, 147        probe x bits 7-0
//   page 0, 148        probe y bits 7-0
//   page 0, 149        bits 7-4 probe x bits 11-8, bits 3-0 probe y bits 11-8
//   page 0, 155/156/157  the captured pixel at the probe: green, blue, red (read)
//   page 5, 84 + 85 bits 3-0   capture width (12 bits), set by the model
//   page 5, 87 + 88 bits 3-0   capture height
//   page 32, 152/154/156       ADC gains of red, blue and green (128 passes the input unchanged)
//
// A captured colour is source × (gain + offset) / 128, at most 255: the offsets stand for the
// converters' own error, which the calibration steers out. The source picture is a flat white
// field or the eight bars of a 100% colour-bar pattern across the capture width (white, yellow,
// cyan, green, magenta, red, blue, black), each colour at `level` where it is lit.
#pragma once

#include <cstdint>

#include "sim/video_processor.h"

namespace sim {

class AdcProbeModel {
 public:
  enum class Pattern { kWhite, kColorBars, kFourBars };
  struct Offsets {
    int red, green, blue;
  };

  // Sets the capture size and answers the probe's three pixel registers until destroyed.
  AdcProbeModel(VideoProcessorModel& vp, Pattern pattern, uint16_t width, uint16_t height, uint8_t level,
                Offsets offsets);
  ~AdcProbeModel();
  AdcProbeModel(const AdcProbeModel&) = delete;
  AdcProbeModel& operator=(const AdcProbeModel&) = delete;

  // The colour captured at (x, y) with the gains of the registers now.
  uint8_t Captured(int colour, uint16_t x, uint16_t y) const;  // colour: 0 red, 1 green, 2 blue

 private:
  uint8_t Capture(int colour, uint16_t x, uint16_t y, uint8_t gain) const;
  uint8_t Source(int colour, uint16_t x) const;

  VideoProcessorModel& vp_;
  Pattern pattern_;
  uint16_t width_;
  uint8_t level_;
  Offsets offsets_;
};

}  // namespace sim
