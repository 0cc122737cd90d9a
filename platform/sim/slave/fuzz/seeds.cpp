// Writes the seed images of the firmware image fuzz target into <dir>.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/slave_image.h"

namespace {

void Save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& b) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  Save(dir, "firmware.bin", sim::MakeSlaveImage("model 1", sim::FirmwareModelCode(), true, 0x03800000));
  Save(dir, "bare.bin", sim::MakeSlaveImage("v", {1, 2, 3, 4, 5}, false, 0));
  Save(dir, "empty-code.bin", sim::MakeSlaveImage("", {}, true, 0xFFFFFFFF));
  return 0;
}
