// Fuzz target: the image resource file reader over hostile bytes. Each input is read twice: as a
// whole file, and as the body of a file whose header the input's first bytes shape (small picture
// and palette counts), so that mutations reach the index and the picture bounds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "resource_file.h"

namespace {

void ReadAll(const uint8_t* data, size_t size, uint64_t file_size) {
  imagepool::ResourceHeader h;
  std::string error;
  imagepool::HeaderBytesNeeded(data, size);
  if (imagepool::ParseResourceHeader(data, size, file_size, &h, &error) == imagepool::ParseResult::kOk) {
    for (const auto& e : h.index) {
      const uint64_t bytes = imagepool::LineLength(e.width, h.bpp) * e.height;
      if (e.offset + bytes > file_size) __builtin_trap();  // the reader let a picture leave the file
    }
    if (h.palette.size() > 256) __builtin_trap();
  }
}

void PutBe(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; i--) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAll(data, size, size);
  ReadAll(data, size, size + 1024);  // a file longer than the bytes at hand
  if (size < 3) return 0;
  static const uint32_t kBpp[4] = {8, 16, 32, 4};
  std::vector<uint8_t> file;
  const uint32_t bpp = kBpp[data[0] & 3];
  PutBe(file, bpp);
  PutBe(file, data[1] & 7);
  if (bpp == 8) PutBe(file, data[2] % 300);
  file.insert(file.end(), data + 3, data + size);
  ReadAll(file.data(), file.size(), file.size());
  return 0;
}
