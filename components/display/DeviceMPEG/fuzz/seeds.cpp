// Seeds of the decoded-format fuzz target: published records of common broadcast formats.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Bytes go out most significant first, so 720 (0x2D0) becomes 00 00 02 D0.
void Put(std::vector<uint8_t>& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(word >> shift));
}
}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means a wrong argument count and 1 a seed that could not be opened; fopen makes no
  // directory, so the one named must exist.
  if (argc != 2) return 2;
  struct Seed {
    const char* name;
    uint32_t w, h, dw, dh, aspect, rate, flags, afd, par;
  } seeds[] = {
      {"576i", 720, 576, 720, 576, 2, 3, 0, 8, 0},
      {"1080i", 1920, 1088, 1920, 1080, 3, 4, 1u << 30, 10, 0x01000100},
      {"720p", 1280, 720, 1280, 720, 3, 7, 1u << 31 | 3u << 26, 8, 0},
      {"540", 720, 540, 720, 540, 0xFFFFFFFF, 15, 0xFFFFFFFF, 12, 0xFFFFFFFF},
  };
  for (const Seed& s : seeds) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : {s.w, s.h, s.dw, s.dh, s.aspect, s.rate, s.flags, s.afd, s.par}) Put(bytes, word);
    while (bytes.size() < 76) Put(bytes, 0);
    // The nine words above take 36 bytes, zero words pad to 76, and these four offsets end the
    // record at 92.
    for (uint32_t offset : {0u, 8u, 240u, 240u}) Put(bytes, offset);
    FILE* f = fopen((std::string(argv[1]) + "/" + s.name).c_str(), "wb");
    if (!f) return 1;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return 0;
}
