// The image resource file ("pva.img8"): its header, palette and picture index.
//
// All integers are 32-bit big-endian: bits per pixel; the number of pictures N; with 8 bits per
// pixel the number of palette entries P and P entries (0xAARRGGBB); then N index entries {id,
// width, height, offset of the pixel data from the start of the file}. A picture's pixels are
// height rows of line-length bytes, line length ((width x bpp) / 8 + 15) & ~15.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagepool {

struct ResourceIndexEntry {
  uint32_t id;
  uint32_t width;
  uint32_t height;
  uint32_t offset;
};

struct ResourceHeader {
  uint32_t bpp = 0;
  uint32_t palette_count = 0;      // P as the file gives it
  uint64_t header_length = 0;      // 8, or 12 + 4 P
  std::vector<uint32_t> palette;   // the first 256 entries at most
  std::vector<ResourceIndexEntry> index;
};

enum class ParseResult { kOk, kTruncated, kCorrupt };

uint64_t LineLength(uint64_t width, uint32_t bpp);

// Bytes a file needs before its index ends, from its first bytes (0 when they are too few to
// tell, or the values cannot describe a file).
uint64_t HeaderBytesNeeded(const uint8_t* data, size_t size);

// Parses the header, palette and index from `data` (the file's first bytes); `file_size` is the
// whole file's length, against which every picture's pixel data is checked. Nothing is read past
// `size`; on failure `out` is left as it was.
ParseResult ParseResourceHeader(const uint8_t* data, size_t size, uint64_t file_size, ResourceHeader* out,
                                std::string* error);

}  // namespace imagepool
