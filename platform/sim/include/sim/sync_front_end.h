// The sync front end of the video processor's analog capture (PC and component inputs), as a
// hardware model over VideoProcessorModel: given a line and frame frequency, sync widths and
// polarities, it answers the counters the detectors read.
//
// Registers (logical pages of the video processor; the capture page is 5 or 6, both answered):
//   capture 109/110/111/119     line count = chip clock / fH (14 bits), frame count = fH / fV
//                               (14 bits); 119 bit 0 is 1, bit 1 the progressive indication
//   capture 112/113, 114, 118   H sync width in chip clocks (13 bits) for a positive / negative
//                               H sync; only the registers of the signal's polarity are filled
//   capture 115/116, 117, 118   V sync width in lines (positive: bit 12 in 118 bit 3; negative:
//                               bit 13 in 118 bit 2, where the chip puts it)
//   capture 118 bits 1-0        H / V sync positive (of the signal now, not of the last sample)
//   page 34 indirect 34         sync level: `level` while the separator sees sync, else 0
//   page 34 indirect 36         1 while the separator sees no sync, else 0
//   page 16, 22                 the clock divider setting (constructor)
//   chip 0x1B000094             the PLL word of the chip's clock (constructor)
//
// The separator sees sync when a signal is present and its kind fits the configuration: sync on
// green needs capture register 75 bits 7-6 at 11, separate sync needs them anything else; a
// component signal's sync on Y is seen in every configuration.
//
// The counters are sampled when register 109 (the line counter's low byte) is read, so a reader
// reads it first in a sample. Queued signals are taken one per sample before the steady one: a
// test scripts unstable or lost sync with them. Registers the test scripted on the model itself
// (VideoProcessorModel::Script) come before the front end's answers.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sim/video_processor.h"

namespace sim {

class SyncFrontEndModel {
 public:
  struct Signal {
    bool present = false;
    double hHz = 0, vHz = 0;  // line and frame frequency
    double hSyncUs = 0;       // horizontal sync width, microseconds
    uint16_t vSyncLines = 0;  // vertical sync width, lines
    bool hPositive = false, vPositive = false;
    bool syncOnGreen = false;
    bool onLuma = false;  // a component signal's sync on Y: seen in every configuration
    bool progressive = true;
    uint8_t level = 0x30;  // the separator's sync level reading
  };
  // The PLL word gives the chip family's clock from a 24 MHz reference: M bits 7-0, N bits 9-8,
  // P bits 15-10, F = (M + 8) * 24 / (N + 1) / (P + 2) / 2 and the clock 2 F / divider. The
  // default word makes 200 MHz; the divider setting 0 divides by 1.
  static constexpr uint16_t kPllWord = (4 << 10) | 42;
  static constexpr uint32_t kPllRegister = 0x1B000094;

  SyncFrontEndModel(VideoProcessorModel& vp, uint16_t pllWord = kPllWord, uint8_t dividerSetting = 0);
  ~SyncFrontEndModel();
  SyncFrontEndModel(const SyncFrontEndModel&) = delete;
  SyncFrontEndModel& operator=(const SyncFrontEndModel&) = delete;

  void Drive(const Signal& signal);          // the steady signal from now on
  void Queue(std::vector<Signal> samples);   // taken one per sample before the steady signal
  // The chip clock in MHz after the divider, as the chip derives it.
  double ChipClockMHz() const;
  static uint8_t Divider(uint8_t setting);

 private:
  struct Counters {
    uint16_t lines = 0, frames = 0, hWidth = 0, vWidth = 0;
    bool hPositive = false, vPositive = false, progressive = true;
  };
  Counters Count(const Signal& s) const;
  bool Sees(const Signal& s, const VideoProcessorModel::Peek& peek) const;
  uint8_t Answer(uint8_t reg, const VideoProcessorModel::Peek& peek) const;
  uint8_t Polarity(const VideoProcessorModel::Peek& peek) const;

  VideoProcessorModel& vp_;
  uint16_t pll_;
  uint8_t divider_;
  mutable std::mutex mutex_;
  Signal steady_;
  std::deque<Signal> queue_;
  Signal sample_;     // the signal of the current sample
  Counters latched_;  // the counters of the current sample
};

}  // namespace sim
