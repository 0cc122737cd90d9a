// Fuzz target: the resource index text (resource.rs).
#include <cstddef>
#include <cstdint>

#include "pelo/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const peloxx::ResourceIndexText text = peloxx::ReadResourceIndexText(data, size);
  if (text.count > 65535 || text.lines.size() > text.count) __builtin_trap();
  volatile size_t sum = 0;
  for (const peloxx::ResourceIndexLine& line : text.lines) {
    if (line.kind > peloxx::ResourceBinary) __builtin_trap();
    for (char c : line.name) {
      // A file name ends at a colon, a line end or a NUL.
      if (c == ':' || c == '\r' || c == '\n' || c == 0) __builtin_trap();
      sum += static_cast<unsigned char>(c);
    }
  }
  (void)sum;
  return 0;
}
