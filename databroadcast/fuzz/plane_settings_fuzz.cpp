// Fuzz target of the plane settings file: any text gives a value for every key, keys found in
// order only, and nothing is read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../skeleton/browser/peer/dtpgraph_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const dtpgraph::PlaneSettings s = dtpgraph::ParsePlaneSettings(reinterpret_cast<const char*>(data), size);
  if (s.found < 0 || s.found > dtpgraph::kSettingCount) std::abort();
  const dtpgraph::PlaneSettings defaults = dtpgraph::DefaultPlaneSettings();
  for (int k = s.found; k < dtpgraph::kSettingCount; k++)
    if (s.value[k] != defaults.value[k]) std::abort();
  return 0;
}
