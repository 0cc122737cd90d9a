// Shared inside libraster: logging in the library's form, the cancel flag, free memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Utility.h"
#include "raster/image_decoder.h"

namespace raster {

// Trace entry of the picture decoders (the graphics support entry of trace_levels).
constexpr int kTraceModule = 19;

// The red assertion line on standard output; the caller goes on.
void PrintAssert(const char* file, int line, const char* func, const char* condition);

// Free system memory in bytes as /proc/meminfo reports it (MemFree, Buffers and the Cached lines
// among its first 8 lines); 0 when it cannot be read.
uint64_t FreeMemoryBytes();

// The reserve kept free when a picture buffer is taken.
constexpr uint64_t kMemoryReserve = 0x300000;

// True when `bytes` more can be taken with the reserve left: bytes + 3 MiB <= free - used.
bool FitsFreeMemory(uint64_t bytes, uint64_t used = 0);

// The image of a decoder's handle, or null after printing the assertion line of the missing part.
Image* HandleImage(ImageHandle* handle, const char* src);

// The draw-row function registered for the handle's format (`format` when there is no image), or
// null after logging "RegRowCb %d failure".
gfxShowRowFunc RegisteredRowFunc(const ImageHandle* handle, int format, const char* src);

bool CancelRequested();
void ClearCancel();

// Redraws an opened BMP, PNG or GIF picture from its image cache, turned and cut to a region.
int ZoomRotateCached(int id, int rotation, int xOffset, int yOffset, int width, int height);

// Blue, green, red of colormap entry `index` (entry bytes 1, 2, 3: bits 23-16, 15-8, 7-0); black
// for an index the colormap does not have.
inline void ColormapPixel(const Image* image, unsigned index, uint8_t* out) {
  if (!image->colormap || index >= static_cast<unsigned>(image->colors)) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const uint32_t e = image->colormap[index];
  out[0] = static_cast<uint8_t>(e >> 16);
  out[1] = static_cast<uint8_t>(e >> 8);
  out[2] = static_cast<uint8_t>(e);
}

}  // namespace raster

#define RASTER_LOG(src, level, ...) MSG_TRACE_NAMED(::raster::kTraceModule, level, src, __func__, __VA_ARGS__)
#define RASTER_ASSERT_LINE(file, cond) ::raster::PrintAssert(file, __LINE__, __func__, cond)
