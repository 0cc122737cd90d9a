// Fuzz target of the channel map reader: any text is read or refused, and what is read holds
// channels that keep the reader's rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/frontend_channels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::FrontEndChannels map;
  std::string error;
  if (!map.Parse(std::string(reinterpret_cast<const char*>(data), size), "/base", &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const sim::FrontEndChannel& c : map.channels()) {
    if (c.frequency_khz == 0 || c.name.empty()) std::abort();
    if (c.system != sim::BroadcastSystem::kAnalog && c.ts_path.empty()) std::abort();
    if (map.Find({c.system}, c.frequency_khz, 0) != &c) std::abort();
  }
  return 0;
}
