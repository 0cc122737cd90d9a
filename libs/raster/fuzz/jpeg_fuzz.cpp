// Fuzz target of the JPEG path (picture and EXIF thumbnail) through the picture decoder interface.
#include "fuzz_common.h"

namespace {

// The largest size a frame header states, over every frame header found (the EXIF thumbnail's comes
// before the picture's); 0 when none is found. The codec decodes every block whatever the scale, so
// a big picture only costs the fuzzer time: a picture of 24 x 65303 took 8 ms a run. 131,072 pixels
// still reach every scale (an eighth from 48,540 pixels against the 40 x 30 rectangle) and the
// refusal of what does not fit the free memory.
uint64_t StatedPixels(const uint8_t* data, size_t size) {
  uint64_t largest = 0;
  for (size_t i = 0; i + 9 < size; i++) {
    if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
        data[i + 1] != 0xC8 && data[i + 1] != 0xCC) {
      const uint64_t height = data[i + 5] << 8 | data[i + 6], width = data[i + 7] << 8 | data[i + 8];
      if (width * height > largest) largest = width * height;
    }
  }
  return largest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (StatedPixels(data, size) > 128u * 1024u) return 0;
  rasterfuzz::DecodePicture(data, size, "fuzz.jpg");
  return 0;
}
