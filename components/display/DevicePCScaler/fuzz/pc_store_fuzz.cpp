// The PC auto-position store's reader over hostile file bytes: taken or refused, then every
// signal's chain walked by the lookup.
#include <cstddef>
#include <cstdint>

#include "pc_auto_pos_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TPCAutoPosStore store("/nonexistent/PCInfo");
  if (!store.Load(data, size)) return 0;
  volatile uint32_t sink = 0;
  for (uint32_t n = 0; n < TPCAutoPosStore::kSignalItems; n++) {
    for (uint32_t rate : {0x30007u, 0x3000Bu, 0x3000Fu, 0u}) {
      TCustomTiming t;
      if (store.GetAutoPosCustomTiming(&t, 0x20000 + n, rate)) sink = sink ^ t.wHActive ^ t.wVActive;
    }
  }
  (void)sink;
  return 0;
}
