// Writes the seed images of the firmware image fuzz target into <dir>.
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/slave_image.h"

// Builds three images in memory, with and without trailer or code, then writes each into the one
// directory argument.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // bare.bin comes to 32 + 5 = 37 bytes, empty-code.bin to 32 + 0 + 12 = 44.
  const struct {
    const char* name;
    std::vector<uint8_t> image;
  } seeds[] = {
      {"firmware.bin", sim::MakeSlaveImage("model 1", sim::FirmwareModelCode(), true, 0x03800000)},
      {"bare.bin", sim::MakeSlaveImage("v", {1, 2, 3, 4, 5}, false, 0)},
      {"empty-code.bin", sim::MakeSlaveImage("", {}, true, 0xFFFFFFFF)},
  };
  // The first failed write ends the run with status 1, so later seeds are not written.
  for (const auto& s : seeds)
    if (!plat::WriteFileAtomic(dir + "/" + s.name, s.image.data(), s.image.size())) return 1;
  return 0;
}
