// Fuzz target of the firmware image checks: any bytes as a file and as memory; a good image's
// header must describe bytes that are there.
#include <cstdint>
#include <cstdlib>

#include "sim/slave_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool whole_file : {true, false}) {
    sim::SlaveImageInfo info;
    if (sim::CheckSlaveImage(data, size, whole_file, &info)) continue;
    if (uint64_t(sim::kSlaveImageHeader) + info.code_length > size) std::abort();
    if (whole_file && info.has_trailer && uint64_t(sim::kSlaveImageHeader) + info.code_length + 12 != size) std::abort();
  }
  uint32_t address = 0;
  sim::SlaveImageTrailer(data, size, &address);
  return 0;
}
