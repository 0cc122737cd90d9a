// Fuzz target of the text conversion: the first byte picks the encoding, the rest is the text.
// Every encoding converts it whole and walks it for control codes; the sanitizers catch any read
// past the text or write past one unit a byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ozmo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int encoding = data[0] % 28;
  // The text lives in a buffer of its own size, so a read past it is seen.
  const std::vector<uint8_t> text(data + 1, data + size);
  std::vector<unsigned short> out(text.size());
  Convert2Unicode(text.data(), encoding, out.data(), unsigned(text.size()));
  size_t at = 0;
  while (at < text.size()) {
    int length = 0;
    const int kind = IsNextCharControlCode(text.data() + at, int(text.size() - at), encoding, &length);
    at += (kind < 0 || length < 1) ? 1 : size_t(length);
  }
  return 0;
}
