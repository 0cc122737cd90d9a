// The channel map of the simulated front end: which transport-stream file each physical channel
// carries, and the signal the tuner and demodulator models report for it. The stream generator
// (hosttools/tsgen) writes it beside its streams; the front end and the tests read it.
//
// INI text (platform/ini.h), one section per physical channel; the section name is a label:
//
//   [UHF13]
//   # comments stand on lines of their own
//   frequency = 473143
//   system = terrestrial
//   file = uhf13.ts
//   level = 62.5
//   cn = 31
//
//   frequency  kHz, the figure the tuner is set to: terrestrial, the channel's centre frequency
//              (UHF 13 is 473143); BS and CS, the first intermediate frequency after the dish's
//              converter, the downlink less 10678 MHz (BS-1, 11727.48 MHz, is 1049480)
//   system     terrestrial, BS or CS
//   file       the .ts file, relative to the map's folder (or absolute)
//   level      signal level in dBµV (default 60)
//   cn         carrier to noise ratio in dB (default 30)
//
// Unknown keys, a missing frequency, system or file, and two channels on one frequency of one
// system are errors that name the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class DeliverySystem { kTerrestrial, kBs, kCs };

struct ChannelMapEntry {
  std::string name;  // the section's label
  uint32_t frequency_khz = 0;
  DeliverySystem system = DeliverySystem::kTerrestrial;
  std::string file;  // resolved against the map's folder
  double level_dbuv = 60;
  double cn_db = 30;
  int line = 0;  // of the section header
};

class ChannelMap {
 public:
  // Parses map text; relative file names are resolved against `folder`. False with "line N: what"
  // in *error; the map then keeps its last good content.
  bool Parse(const std::string& text, const std::string& folder, std::string* error);
  // Reads and parses a map file; errors start with the file's name.
  bool Load(const std::string& path, std::string* error);

  const std::vector<ChannelMapEntry>& channels() const { return channels_; }
  // The channel of the system within `tolerance_khz` of the frequency (the nearest), or null.
  const ChannelMapEntry* Find(DeliverySystem system, uint32_t frequency_khz, uint32_t tolerance_khz = 0) const;

 private:
  std::vector<ChannelMapEntry> channels_;
};

// "terrestrial", "BS", "CS".
const char* DeliverySystemName(DeliverySystem system);

}  // namespace sim
