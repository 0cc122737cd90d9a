// Seeds of the audio debug command fuzz target: the commands an engineer types, each file a few
// command words (big endian).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct Seed {
    const char* name;
    std::vector<uint32_t> words;
  } seeds[] = {
      {"print-classes", {0x0001, 0x0101, 0x0201, 0x0401, 0x0400}},
      {"dumps", {0x0301, 0x0304, 0x0500, 0x0600}},
      {"health", {0x0700}},
      {"refused", {0x0801, 0xFF00, 0x10401, 0xFFFFFFFF}},
  };
  for (const Seed& s : seeds) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : s.words)
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(w >> shift));
    FILE* f = fopen((std::string(argv[1]) + "/" + s.name).c_str(), "wb");
    if (!f) return 1;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return 0;
}
