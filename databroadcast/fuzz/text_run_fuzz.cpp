// Fuzz target of text runs: the walk over a run's characters stays inside the run, takes every
// byte exactly once and never stops before the end unless the last character is cut short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../skeleton/browser/peer/dtpgraph_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  const int32_t length = int32_t(size);
  int32_t at = 0;
  while (at < length) {
    const dtpgraph::CharClass k = dtpgraph::CharacterAt(data + at, length - at);
    if (k.bytes < 0 || k.bytes > 3 || at + k.bytes > length) std::abort();
    if (k.bytes == 0) {
      if (length - at >= 3) std::abort();  // only the run's last bytes can be cut short
      break;
    }
    if (k.kind < -1 || k.kind > 2) std::abort();
    at += k.bytes;
  }
  return 0;
}
