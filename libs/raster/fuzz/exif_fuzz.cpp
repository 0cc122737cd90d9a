// Fuzz target of the EXIF thumbnail reader.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "raster/exif_thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;  // the reader reports on stdout
  (void)quiet;
  std::vector<uint8_t> copy(data, data + size);
  copy.push_back(0);
  FILE* f = fmemopen(copy.data(), size, "rb");
  if (!f) return 0;
  ExifReadResult* result = ReadJpegExif(f);
  if (result) {
    if (result->thumbnailLength) {
      // The thumbnail lies inside the segment.
      volatile uint8_t last = result->exifSegment[8 + result->thumbnailOffset + result->thumbnailLength - 1];
      (void)last;
    }
    std::free(result->exifSegment);
  }
  std::fclose(f);
  return 0;
}
