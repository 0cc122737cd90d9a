// Seeds of the PC store fuzz target: an empty store, one with a chain of three frame rates, and a
// full ExtItem table.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Builds three big-endian store images in memory and writes each to its own file in the directory
// given as the one argument; the exit code is 0 only when all three were written. An image is 8
// header bytes, 512 signal items and 1024 ExtItems of 16 bytes each, 24584 in all.
const size_t kSize = 24584;
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v >> 16));
  Put16(b, at + 2, uint16_t(v));
}
size_t Signal(uint32_t n) { return 8 + 16 * n; }
size_t Ext(uint32_t n) { return 8 + 16 * 512 + 16 * n; }
// The window is the same in each item, 10 to 649 by 20 to 499, which the lookup turns into 640 by
// 480.
void Item(std::vector<uint8_t>& b, size_t at, uint32_t rate, uint16_t next) {
  Put16(b, at, 10);
  Put16(b, at + 2, 649);
  Put16(b, at + 4, 20);
  Put16(b, at + 6, 499);
  Put32(b, at + 8, rate);
  Put16(b, at + 12, next);
}
bool Write(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(b.data(), 1, b.size(), f);
  return fclose(f) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  std::vector<uint8_t> empty(kSize, 0);
  Put32(empty, 0, 0x00010003);
  std::vector<uint8_t> chain = empty;
  Put16(chain, 4, 2);
  Item(chain, Signal(64), 0x3000B, 1);
  Item(chain, Ext(1), 0x30007, 2);
  Item(chain, Ext(2), 0x3000F, 0);
  std::vector<uint8_t> full = empty;
  // ExtItem 0 stays unused, so 1023 is the highest count.
  Put16(full, 4, 1023);
  Item(full, Signal(73), 0x30000, 1);
  for (uint16_t i = 1; i <= 1023; i++) Item(full, Ext(i), 0x30000u + i, uint16_t(i < 1023 ? i + 1 : 0));
  return Write(dir + "/empty", empty) && Write(dir + "/chain", chain) && Write(dir + "/full", full) ? 0 : 1;
}
