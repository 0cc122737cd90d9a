// Seeds of the infoframe fuzz target: AVI infoframes of version 2 as sources send them (RGB and
// YCbCr, 4:3 and 16:9, with and without an active format), and one cut short.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct Seed {
    const char* name;
    uint8_t length, byte1, byte2, vic;
  } seeds[] = {
      {"rgb-4x3", 13, 0x00, 0x18, 2},    {"ycbcr444-16x9", 13, 0x40, 0x2A, 16},
      {"ycbcr422-afd", 13, 0x30, 0x29, 5}, {"no-aspect", 13, 0x00, 0x08, 0},
      {"short", 2, 0x40, 0x28, 0},
  };
  for (const Seed& s : seeds) {
    std::vector<uint8_t> frame = {0x82, 0x02, s.length, 0};
    frame.resize(4 + s.length, 0);
    frame[4] = s.byte1;
    if (s.length >= 2) frame[5] = s.byte2;
    if (s.length >= 4) frame[7] = s.vic;
    uint8_t sum = 0;
    for (uint8_t b : frame) sum = uint8_t(sum + b);
    frame[3] = uint8_t(0x100 - sum);
    FILE* f = fopen((std::string(argv[1]) + "/" + s.name).c_str(), "wb");
    if (!f) return 1;
    fwrite(frame.data(), 1, frame.size(), f);
    fclose(f);
  }
  return 0;
}
