// Fuzz target of the copying CRC-32/MPEG-2: the input (after two bytes that choose the
// destination's alignment and whether to start from another initial value) is copied with its CRC
// taken in the same pass, by the plain function and by every path the processor has, each by name.
// Each copy must equal the input with nothing written around it, and each CRC must equal the table
// walk's, which takes the same bytes in pieces of fewer than 64.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/crc.h"

namespace {

// The copy made by `copy` into a fresh destination at `skew`: its CRC, or a trap when the copy
// differs from the input or anything around it was written.
template <typename Copy>
uint32_t CheckedCopy(Copy copy, const uint8_t* data, size_t size, size_t skew, uint32_t initial) {
  std::vector<uint8_t> destination(size + skew + 64, 0x5A);
  const uint32_t crc = copy(destination.data() + skew, data, size, initial);
  if (size && std::memcmp(destination.data() + skew, data, size) != 0) __builtin_trap();
  const auto untouched = [](uint8_t b) { return b == 0x5A; };
  if (!std::all_of(destination.begin(), destination.begin() + static_cast<std::ptrdiff_t>(skew), untouched) ||
      !std::all_of(destination.begin() + static_cast<std::ptrdiff_t>(skew + size), destination.end(), untouched))
    __builtin_trap();
  return crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t skew = data[0] % 64;
  const uint32_t initial = data[1] & 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(data[1]) * 0x01010101u;
  data += 2;
  size -= 2;
  uint32_t by_table = initial;
  for (size_t at = 0; at < size;) {
    const size_t piece = std::min<size_t>(size - at, 63 - (at % 61));
    by_table = plat::Crc32Mpeg2(data + at, piece, by_table);
    at += piece;
  }
  const auto plain = [](void* d, const void* s, size_t n, uint32_t c) { return plat::Crc32Mpeg2Copy(d, s, n, c); };
  if (CheckedCopy(plain, data, size, skew, initial) != by_table) __builtin_trap();
  for (auto path : {plat::Crc32Mpeg2Path::kTable, plat::Crc32Mpeg2Path::kFold128, plat::Crc32Mpeg2Path::kFold512}) {
    if (!plat::Crc32Mpeg2PathAvailable(path)) continue;
    const auto named = [path](void* d, const void* s, size_t n, uint32_t c) {
      return plat::Crc32Mpeg2CopyBy(path, d, s, n, c);
    };
    if (CheckedCopy(named, data, size, skew, initial) != by_table) __builtin_trap();
    if (plat::Crc32Mpeg2By(path, data, size, initial) != by_table) __builtin_trap();
  }
  return 0;
}
