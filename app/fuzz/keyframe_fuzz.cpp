// Fuzz target: key frames from the microcontroller and the host link.
#include <cstddef>
#include <cstdint>

#include "Cor_Remote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: which link and the aging mode; the rest is the frame.
  const inout::KeyLink link = (data[0] & 1) ? inout::KeyLink::kHost : inout::KeyLink::kMcu;
  const bool aging = (data[0] & 2) != 0;
  InOutEvent event = {0, 0};
  if (inout::DecodeKeyFrame(link, data + 1, size - 1, aging, &event) && event.type != 0 && event.type != 4) {
    __builtin_trap();
  }
  return 0;
}
