// Fuzz target: any text is read as the simulated front end's channel map or refused with a reason,
// and what is read holds channels that keep the reader's rules and are found again by frequency.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/channel_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::ChannelMap map;
  std::string error;
  if (!map.Parse(std::string(reinterpret_cast<const char*>(data), size), "base", &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const sim::ChannelMapEntry& c : map.channels()) {
    if (c.frequency_khz == 0 || c.frequency_khz > sim::ChannelMap::kMaxFrequencyKhz || c.name.empty()) std::abort();
    if (c.system != sim::DeliverySystem::kAnalog && c.file.empty()) std::abort();
    if (map.Find({c.system}, c.frequency_khz) != &c) std::abort();
    map.Find({sim::DeliverySystem::kBs, sim::DeliverySystem::kCs}, c.frequency_khz, 2000);
  }
  return 0;
}
