// Seeds of the key-frame target: a byte choosing the link (bit 0: host) and the aging mode (bit 1),
// then a frame of the kinds the microcontroller and the host send.
#include <cstdint>
#include <string>
#include <vector>

#include "tvtest/section.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  std::vector<uint8_t> longFrame(29, 0);
  longFrame[0] = 'a';
  longFrame[1] = 0x83;
  const struct {
    const char* name;
    uint8_t mode;
    std::vector<uint8_t> frame;
  } seeds[] = {
      {"mcu_key", 0, {'a', 0x05, 0, 0, 0}},
      {"mcu_repeat", 0, {'a', 0x85, 0, 0, 0, 6}},
      {"mcu_table2", 0, {'a', 0x3c, 1, 0, 0}},
      {"mcu_aging", 2, {'a', 0xbc, 2, 0, 0}},
      {"mcu_raw", 0, {'x', 0x12, 0x34, 0x56, 0x78}},
      {"mcu_long", 0, longFrame},
      {"host_key", 1, {'a', 0x05, 0, 0, 0}},
      {"host_code", 1, {'P', 0x20, 0x00, 0x04, 0x99}},
      {"host_raw", 1, {'x', 0, 0, 1, 2}},
  };
  bool ok = true;
  for (const auto& s : seeds) ok &= tvtest::WriteSeed(dir + "/" + s.name, s.mode, s.frame);
  return ok ? 0 : 1;
}
