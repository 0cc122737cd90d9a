// Fuzz target of the BMP decoder through the picture decoder interface.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rasterfuzz::DecodePicture(data, size, "fuzz.bmp");
  return 0;
}
