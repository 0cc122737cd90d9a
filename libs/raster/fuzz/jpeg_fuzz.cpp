// Fuzz target of the JPEG path (picture and EXIF thumbnail) through the picture decoder interface.
#include "fuzz_common.h"

namespace {

// The size the first frame header states; 0 when none is found. Pictures beyond a few million
// pixels only cost the fuzzer time (the codec decodes every block, whatever the scale).
uint64_t StatedPixels(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 9 < size; i++) {
    if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
        data[i + 1] != 0xC8 && data[i + 1] != 0xCC) {
      const uint64_t height = data[i + 5] << 8 | data[i + 6], width = data[i + 7] << 8 | data[i + 8];
      return width * height;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (StatedPixels(data, size) > 4u * 1024u * 1024u) return 0;
  rasterfuzz::DecodePicture(data, size, "fuzz.jpg");
  return 0;
}
