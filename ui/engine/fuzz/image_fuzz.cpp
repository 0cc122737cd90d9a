// Fuzz target: the image file reader and its NRV2B decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pelo/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peloxx::ImageFileHeader header;
  std::vector<uint8_t> pixels;
  if (peloxx::ReadImageFile(data, size, &header, &pixels) == peloxx::ImageFileResult::kOk) {
    const uint64_t expected = uint64_t(header.width) * header.bitsPerPixel / 8 * header.height * header.frameCount;
    if (pixels.size() != expected) __builtin_trap();
  }
  // The decoder alone, into a small buffer.
  uint8_t out[4096];
  peloxx::Image::Decode(data, static_cast<unsigned int>(size), out, sizeof(out));
  return 0;
}
