// Fuzz target: any text read as the simulated front end's channel map, then looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/channel_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::ChannelMap map;
  std::string error;
  if (map.Parse(std::string(reinterpret_cast<const char*>(data), size), "base", &error)) {
    for (const sim::ChannelMapEntry& c : map.channels()) map.Find(c.system, c.frequency_khz, 100);
  }
  return 0;
}
