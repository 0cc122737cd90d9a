// The channel map of the simulated front end: which transport-stream file each physical channel
// carries, and the signal the tuner and demodulator models report for it. The stream generator
// (hosttools/tsgen) writes it beside its streams; the front end (sim/frontend.h) and the tests read it.
//
// INI text (platform/ini.h), one section per physical channel; the section name is the channel's
// label:
//
//   [UHF13]
//   # comments stand on lines of their own
//   frequency = 473143
//   system = terrestrial
//   file = uhf13.ts
//   level = 62.5
//   cn = 31
//
//   frequency  kHz, a whole number from 1 to 4000000: the figure the tuner is set to. Terrestrial,
//              the channel's centre frequency (UHF 13 is 473143); analog, the picture carrier (VHF 1
//              is 91250); BS and CS, the first intermediate frequency after the dish's converter,
//              the downlink less 10678 MHz (BS-1, 11727.48 MHz, is 1049480)
//   system     terrestrial, BS, CS or analog, in any case
//   file       the .ts file, relative to the map's folder (or absolute); an analog channel carries
//              no stream and needs none
//   level      signal level in dBµV, -20 to 140 (default 60)
//   cn         carrier to noise ratio in dB, -20 to 60 (default 30)
//
// Values are whole: a '#' or ';' after a value is part of it. Errors name the line: a line that is
// not INI, a key outside a section, an unknown key, a key given twice in a section, a section name
// given twice, a missing frequency or system, a digital channel without a file, a value out of its
// range, and two channels of one system less than 1 MHz apart. Real channels stand 6 MHz apart or
// more (terrestrial and analog), tens of MHz on the satellites; two closer than 1 MHz are a slip in
// the map, and a tuner could not tell them apart. The same frequency in two systems is two channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sim {

enum class DeliverySystem { kTerrestrial, kBs, kCs, kAnalog };

struct ChannelMapEntry {
  std::string name;  // the section's label
  uint32_t frequency_khz = 0;
  DeliverySystem system = DeliverySystem::kTerrestrial;
  std::string file;  // resolved against the map's folder; empty for an analog channel without one
  double level_dbuv = 60;
  double cn_db = 30;
  int line = 0;  // of the section header
};

class ChannelMap {
 public:
  static constexpr size_t kMaxFileSize = 1u << 20;
  static constexpr uint32_t kMaxFrequencyKhz = 4000000;
  static constexpr uint32_t kMinSpacingKhz = 1000;  // between two channels of one system

  // Parses map text; relative file names are resolved against `folder`. False with "line N: what"
  // in *error; the map then keeps its last good content.
  bool Parse(const std::string& text, const std::string& folder, std::string* error);
  // Reads and parses a map file of at most kMaxFileSize bytes; errors start with the file's name.
  bool Load(const std::string& path, std::string* error);

  const std::vector<ChannelMapEntry>& channels() const { return channels_; }
  // The channel of one of `systems` nearest to the frequency, within `tolerance_khz` of it (of two
  // as near, the first in the map), or null.
  const ChannelMapEntry* Find(std::initializer_list<DeliverySystem> systems, uint32_t frequency_khz,
                              uint32_t tolerance_khz = 0) const;

 private:
  std::vector<ChannelMapEntry> channels_;
};

// "terrestrial", "BS", "CS", "analog".
const char* DeliverySystemName(DeliverySystem system);

}  // namespace sim
