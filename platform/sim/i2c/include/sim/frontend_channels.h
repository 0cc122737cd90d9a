// The channels on air for the simulated front end: which physical channel carries which transport
// stream, and how well it is received.
//
// The list is read from a channel map file, INI text with one section per physical channel:
//
//   # UHF channel 13: the stream of test-101.ts, received well
//   [uhf13]
//   frequency = 473143        # kHz: the channel's centre (analog: the picture carrier)
//   system = terrestrial      # terrestrial, bs, cs or analog
//   ts = streams/ch13.ts      # the stream (relative to the map's folder); none for analog
//   level = 62                # signal level in dBuV (default 60)
//   cn = 28.5                 # carrier-to-noise ratio in dB (default 30)
//
// Comments start with '#' or ';' (whole lines, or after a value). Keys are case-sensitive. A
// missing frequency or system, an unknown key or system, a key given twice, a section name given
// twice, two channels of one system within 1 MHz of each other, a value that is not a number, or
// a key outside a section is an error naming the line; a file that fails keeps nothing of it.
//
// The reader is behind this small class so that one parser of the format can serve the front end
// and the stream generator's tools alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sim {

enum class BroadcastSystem { kTerrestrial, kBs, kCs, kAnalog };

// "terrestrial", "bs", "cs", "analog".
const char* BroadcastSystemName(BroadcastSystem system);

struct FrontEndChannel {
  std::string name;  // the section name
  uint32_t frequency_khz = 0;
  BroadcastSystem system = BroadcastSystem::kTerrestrial;
  std::string ts_path;  // as usable from the current folder; empty for analog channels
  double level_dbuv = 60.0;
  double cn_db = 30.0;
};

class FrontEndChannels {
 public:
  static constexpr size_t kMaxFileSize = 1u << 20;

  // Reads a map file. On failure `error` says which line and why, and the list is left as it was.
  bool Load(const std::string& path, std::string* error);
  // The same from text; `base_dir` is the folder relative stream paths are taken from.
  bool Parse(const std::string& text, const std::string& base_dir, std::string* error);

  // The channel of one of `systems` nearest to `khz`, within `tolerance_khz`; null when none is.
  const FrontEndChannel* Find(std::initializer_list<BroadcastSystem> systems, uint32_t khz,
                              uint32_t tolerance_khz) const;

  const std::vector<FrontEndChannel>& channels() const { return channels_; }
  bool empty() const { return channels_.empty(); }

 private:
  std::vector<FrontEndChannel> channels_;
};

}  // namespace sim
