// Fuzz target: frames gathered from hostile serial bytes and checked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "serialbridge/Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  serialbridge::FrameAssembler assembler;
  uint8_t frame[PUART_MAX_FRAME + 1];
  for (size_t i = 0; i < size; i++) {
    if (!assembler.Push(data[i])) continue;
    int length = 0;
    int result = assembler.Take(frame, &length);
    // A negative result is a refusal and passes. Any other must equal the length minus 3, with a
    // zero at that index, or the run traps.
    if (result >= 0 && (result != length - 3 || frame[result] != 0)) __builtin_trap();
  }
  return 0;
}
