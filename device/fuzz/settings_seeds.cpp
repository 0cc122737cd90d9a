// Seeds of the settings-record fuzz target: one record of each size the set stores, with a
// pattern, and a few of the sizes next to them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const size_t sizes[] = {184, 52, 3312, 2184, 80, 720, 96, 0, 51, 185};
  for (size_t size : sizes) {
    std::vector<uint8_t> record(size);
    for (size_t i = 0; i < size; i++) record[i] = static_cast<uint8_t>(i * 29 + 7);
    const std::string path = std::string(argv[1]) + "/record-" + std::to_string(size);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    if (size) std::fwrite(record.data(), 1, size, f);
    std::fclose(f);
  }
  return 0;
}
