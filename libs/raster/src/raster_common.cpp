// Logging, free memory and the library's small shared helpers.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utility.h"
#include "platform/paths.h"
#include "raster_internal.h"

namespace raster {

void Log(const char* src, int line, const char* func, int level, const char* format, ...) {
  if (!MessageEnabled(kTraceModule, level)) return;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  MessageModule(kTraceModule);
  MessageLevelInfo(level);
  Message("file:%s [%d] func:%s  ", src, line, func);
  Message("%s", text);
  MessageFlush();
}

void PrintAssert(const char* file, int line, const char* func, const char* condition) {
  std::printf("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \033[0m \n",
              file, line, func, condition);
  std::fflush(stdout);
}

uint64_t FreeMemoryBytes() {
  FILE* f = std::fopen(plat::Path("/proc/meminfo").c_str(), "r");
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

}  // extern "C"
