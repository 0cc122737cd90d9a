// Logging, free memory and the library's small shared helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utility.h"
#include "raster_internal.h"

namespace raster {

void PrintAssert(const char* file, int line, const char* func, const char* condition) {
  std::printf("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \033[0m \n",
              file, line, func, condition);
  std::fflush(stdout);
}

// Where free memory is read: the host's own /proc/meminfo, never a file under the run root (/proc
// is the host's); tests may name a file of their own.
std::string g_meminfo = "/proc/meminfo";

uint64_t FreeMemoryBytes() {
  FILE* f = std::fopen(g_meminfo.c_str(), "r");
  if (!f) return 0;
  uint64_t kb = 0;
  char line[200];
  for (int i = 0; i < 8 && std::fgets(line, sizeof line, f); i++) {
    if (!std::strstr(line, "MemFree") && !std::strstr(line, "Buffers") && !std::strstr(line, "Cached")) continue;
    uint64_t value = 0;
    for (const char* p = line; *p; p++) {
      // Every digit of the line, run together (the swap-cached line counts too).
      if (*p >= '0' && *p <= '9' && value < (UINT64_MAX - 9) / 10) value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    kb += value;
  }
  std::fclose(f);
  return kb > UINT64_MAX / 1024 ? UINT64_MAX : kb * 1024;
}

Image* HandleImage(ImageHandle* handle, const char* src) {
  if (!handle) {
    PrintAssert(src, __LINE__, __func__, "pImg != ((void *)0)");
    return nullptr;
  }
  if (!handle->image) PrintAssert(src, __LINE__, __func__, "image != ((void *)0)");
  return handle->image;
}

gfxShowRowFunc RegisteredRowFunc(const ImageHandle* handle, int format, const char* src) {
  if (handle && handle->image) format = handle->image->format;
  const ImageDecoderInfo* info = getDecoderInfo(format);
  if (!info || !info->gfxShowRow) {
    MSG_TRACE_NAMED(kTraceModule, 0, src, "ShowImage", "RegRowCb %d failure\n", format);
    return nullptr;
  }
  return info->gfxShowRow;
}

bool FitsFreeMemory(uint64_t bytes, uint64_t used) {
  uint64_t free_bytes = FreeMemoryBytes();
  if (used > free_bytes) return false;
  free_bytes -= used;
  return bytes <= free_bytes && kMemoryReserve <= free_bytes - bytes;
}

}  // namespace raster

extern "C" {

void CopyReaderRecord(ImageReader* destination, const ImageReader* source) {
  if (destination && source) *destination = *source;
}

void* AllocCountedArray(size_t count, size_t size) {
  if (count == 0) return nullptr;
  uint64_t total = static_cast<uint64_t>(count) * size;
  if (size != 0 && (total / size != count || total > UINT32_MAX)) return nullptr;
  return std::malloc(static_cast<size_t>(total));
}

void FreeIfSet(void* pointer) {
  if (pointer) std::free(pointer);
}

void set_meminfo_file(const char* path) { raster::g_meminfo = path ? path : "/proc/meminfo"; }

}  // extern "C"
