// slavefw: writes the simulated board's firmware image for the second CPU (the format of
// sim/slave_image.h): the firmware model's code with its load trailer.
//
//   slavefw [--addr HEX] OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "sim/slave_image.h"

int main(int argc, char** argv) {
  uint32_t address = sim::kSlaveFirmwareAddress;
  const char* out = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--addr") == 0 && i + 1 < argc) {
      address = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
    } else {
      out = argv[i];
    }
  }
  if (!out) {
    std::fprintf(stderr, "usage: slavefw [--addr HEX] OUT\n");
    return 2;
  }
  const auto image = sim::MakeSlaveImage("model 1", sim::FirmwareModelCode(), true, address);
  if (!plat::WriteFileAtomic(out, image.data(), image.size())) {
    std::fprintf(stderr, "slavefw: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
