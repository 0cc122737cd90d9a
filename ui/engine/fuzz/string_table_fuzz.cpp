// Fuzz target: string table files.
#include <cstddef>
#include <cstdint>

#include "pelo/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const peloxx::StringTableText text = peloxx::ReadStringTableText(data, size);
  if (text.count > 65535 || text.strings.size() > text.count) __builtin_trap();
  volatile size_t sum = 0;
  for (const auto& line : text.strings) {
    // A line holds at most 1000 units; unescaping never makes it longer.
    if (line.text.size() > 1000 || (!line.present && !line.text.empty())) __builtin_trap();
    for (char16_t u : line.text) sum += u;
  }
  (void)sum;
  return 0;
}
